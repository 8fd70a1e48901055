// A second writer of a live stream: another process with the library loaded, or a second copy of
// a dumper in this one, writing the same stream into the same directory. The first writer keeps
// every byte of its file; the second is refused with one line naming the file, and may create
// the file afresh once the first has closed it.

#include <OrvCoreUtils.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <utils/String8.h>

#include "CaseName.h"
#include "ChildProcess.h"
#include "DumpWriters.h"
#include "DumperLines.h"
#include "TestSupport.h"

namespace {

using namespace orv_test;
using android::String8;

std::vector<std::string> heldMessagesIn(const std::vector<std::string>& messages) {
    std::vector<std::string> held;
    for (const std::string& message : messages) {
        if (message.find("is held by another writer") != std::string::npos) {
            held.push_back(message);
        }
    }
    return held;
}

// ---- Two copies of a dumper in one process ----

// One copy of a dumper, writing the stream "s" through one of its writers.
class StreamWriter {
  public:
    virtual ~StreamWriter() = default;
    virtual void write(const std::string& bytes) = 0;
    // Closes the stream (and, for the main dumper, ends the open-failure latch).
    virtual void stop() = 0;
    /** The lines of this copy of the dumper. */
    virtual DumperLines lines() const = 0;
};

PcmDumpConfig configOf(PcmDumpUse use, PcmDumpPoint point, int32_t flags) {
    return PcmDumpConfig{use, point, flags, PCM_DUMP_FORMAT_PCM_16_BIT, 0, 0, nullptr};
}

class MainWriter : public StreamWriter {
  public:
    void write(const std::string& bytes) override {
        mDumper.write(bytes.data(), static_cast<uint32_t>(bytes.size()),
                      configOf(PCM_DUMP_USE_DEBUG, PCM_DUMP_POINT_TRACK, PCM_DUMP_FLAG_FORCE),
                      String8("s"));
    }
    void stop() override { mDumper.stopByPoint(PCM_DUMP_POINT_TRACK); }
    DumperLines lines() const override { return DumperLines::main(&mDumper); }

  private:
    android::OrvPcmDump mDumper;
};

class RecordWriter : public StreamWriter {
  public:
    RecordWriter() { mDumper.setRecDumpState(1); }
    void write(const std::string& bytes) override {
        mDumper.rec_write(bytes.data(), static_cast<uint32_t>(bytes.size()),
                          configOf(PCM_DUMP_USE_RECORD, PCM_DUMP_POINT_PROXY, 0), String8("s"));
    }
    void stop() override { mDumper.stopByPoint(PCM_DUMP_POINT_PROXY); }
    DumperLines lines() const override { return DumperLines::main(&mDumper); }

  private:
    android::OrvPcmDump mDumper;
};

class APCallWriter : public StreamWriter {
  public:
    APCallWriter() { mDumper.setAPDumpState(1, PCM_DUMP_POINT_HAL); }
    void write(const std::string& bytes) override {
        mDumper.write(bytes.data(), static_cast<uint32_t>(bytes.size()),
                      configOf(PCM_DUMP_USE_APCALL, PCM_DUMP_POINT_HAL, 0), String8("s"));
    }
    void stop() override { mDumper.stopByPoint(PCM_DUMP_POINT_HAL); }
    DumperLines lines() const override { return DumperLines::apCall(&mDumper); }

  private:
    android::OrvAPCallPcmDump mDumper;
};

struct InProcessCase {
    const char* name;
    std::function<std::unique_ptr<StreamWriter>()> make;
    const char* file;  // below the dump directory
};
class SecondWriterInProcess : public RootTest,
                              public ::testing::WithParamInterface<InProcessCase> {};

// Each copy opens the file through a descriptor of its own (another open file description, as a
// second copy of the library in a linker namespace has it): the first copy's file is not taken.
TEST_P(SecondWriterInProcess, IsRefusedWhileTheFirstWrites) {
    const InProcessCase c = GetParam();
    const std::string path = dumpDir() + "/" + c.file;
    std::unique_ptr<StreamWriter> first = c.make();
    std::unique_ptr<StreamWriter> second = c.make();
    first->write("first ");
    mLog.clear();
    second->write("second");
    const DumperLines lines = second->lines();
    EXPECT_EQ(std::vector<std::string>{lines.heldByAnotherWriter(path)},
              mLog.messages(lines.tag()));
    first->write("writer");
    first->stop();
    EXPECT_EQ("first writer", readFile(path));

    // Closed, the file is the first copy's no more: the second creates it afresh.
    second->stop();
    second->write("again");
    second->stop();
    EXPECT_EQ("again", readFile(path));
}

const InProcessCase kInProcessCases[] = {
        {"MainDumper", [] { return std::make_unique<MainWriter>(); }, "s.pcm"},
        {"RecordDump", [] { return std::make_unique<RecordWriter>(); }, "rec_1/s.pcm"},
        {"APCallDump", [] { return std::make_unique<APCallWriter>(); }, "apcall_1/s.pcm"},
};

INSTANTIATE_TEST_SUITE_P(Table, SecondWriterInProcess, ::testing::ValuesIn(kInProcessCases),
                         CaseName());

using SecondWriter = RootTest;

// The writer's lock is seen by any other open file description, from the file's creation to its
// close.
TEST_F(SecondWriter, LockIsHeldFromCreationToClose) {
    const std::string path = forcedPath("s");
    const char* kBytes = "abcd";
    orv_pcm_writec(kBytes, 4, PCM_DUMP_USE_DEBUG, PCM_DUMP_POINT_TRACK, PCM_DUMP_FLAG_FORCE, 0, 0,
                   0, "s");
    const int look = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(look, 0);
    EXPECT_EQ(-1, flock(look, LOCK_SH | LOCK_NB));
    EXPECT_EQ(EWOULDBLOCK, errno);
    orv_pcm_stopc(PCM_DUMP_USE_DEBUG, PCM_DUMP_POINT_TRACK, 0, 0, 0, 0, "s");
    EXPECT_EQ(0, flock(look, LOCK_SH | LOCK_NB));
    close(look);
}

// A forked child shares the parent's open streams and their locks: its exit closes its copies
// and leaves the parent's stream locked.
TEST_F(SecondWriter, ForkedChildThatExitsLeavesTheParentItsLock) {
    const std::string path = forcedPath("s");
    orv_pcm_writec("ab", 2, PCM_DUMP_USE_DEBUG, PCM_DUMP_POINT_TRACK, PCM_DUMP_FLAG_FORCE, 0, 0, 0,
                   "s");
    const ChildOutcome outcome = runChild([](int) {
        exit(0);  // the exit hook closes the child's streams
        return 0;
    });
    ASSERT_TRUE(outcome.exitedWith(0)) << outcome.describe();
    const int look = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(look, 0);
    EXPECT_EQ(-1, flock(look, LOCK_SH | LOCK_NB));
    close(look);
}

// A command gives the locks of the files it closes up at once, before its deferred closes: writes
// racing it in another thread create their streams afresh and are never refused. (All points off
// closes the 32 streams in one go, the first one written last.)
TEST_F(SecondWriter, CommandWhileAnotherThreadWritesNeverRefusesAStream) {
    std::atomic<bool> done{false};
    std::thread commands([&done] {
        while (!done.load()) orv_pcm_set_dumpstate(PCM_DUMP_CMD_ALL_OFF);
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end && heldMessagesIn(mLog.messages()).empty()) {
        for (int stream = 0; stream < 32; ++stream) {
            orv_pcm_write("x", 1, PCM_DUMP_USE_DEBUG, PCM_DUMP_POINT_TRACK, PCM_DUMP_FLAG_FORCE, 0,
                          0, 0, "s%d", stream);
        }
    }
    done.store(true);
    commands.join();
    EXPECT_EQ(std::vector<std::string>{}, heldMessagesIn(mLog.messages()));
}

// ---- Another process ----

// A child forked before the first writer opens the stream, so that its own tables do not have it:
// it runs @p body when told to, reports what the body returns, and then keeps its streams open
// until it is let go.
class WaitingChild {
  public:
    explicit WaitingChild(const std::function<std::string()>& body) {
        if (pipe(mGo) != 0 || pipe(mReport) != 0) return;
        fflush(stdout);  // the test's own output only, as runChild() does
        fflush(stderr);
        mPid = fork();
        if (mPid == 0) {
            close(mGo[1]);
            close(mReport[0]);
            char go = 0;
            if (read(mGo[0], &go, 1) != 1) _exit(2);
            writeReport(mReport[1], body());
            close(mReport[1]);
            while (read(mGo[0], &go, 1) > 0) {
            }
            _exit(0);
        }
        close(mGo[0]);
        close(mReport[1]);
    }
    ~WaitingChild() { letGo(); }
    WaitingChild(const WaitingChild&) = delete;
    WaitingChild& operator=(const WaitingChild&) = delete;

    /** Tells the child to run; returns what it reported (waiting 10 s at most). */
    std::string run() {
        std::string report;
        if (mPid <= 0 || ::write(mGo[1], "g", 1) != 1) return "(no child)";
        struct pollfd readable = {mReport[0], POLLIN, 0};
        char chunk[4096];
        for (;;) {
            if (poll(&readable, 1, 10000) != 1) return report + "(timed out)";
            const ssize_t got = read(mReport[0], chunk, sizeof(chunk));
            if (got <= 0) return report;
            report.append(chunk, static_cast<size_t>(got));
        }
    }

    /** Lets the child end (it is killed when it takes more than 10 s); true when it exited 0. */
    bool letGo() {
        if (mPid <= 0) return false;
        close(mGo[1]);
        close(mReport[0]);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (waitpid(mPid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(mPid, SIGKILL);
                waitpid(mPid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        mPid = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

  private:
    pid_t mPid = -1;
    int mGo[2] = {-1, -1};
    int mReport[2] = {-1, -1};
};

struct ProcessCase {
    const char* name;
    void (*start)();  // before the fork: the dump both processes then write
    void (*write)(const std::string& bytes);
    const char* file;        // below the dump directory
    DumperLines (*lines)();  // of the process-wide dumper that refuses
};
class SecondWriterProcess : public RootTest, public ::testing::WithParamInterface<ProcessCase> {};

TEST_P(SecondWriterProcess, IsRefusedAndTheFirstKeepsEveryByte) {
    const ProcessCase c = GetParam();
    const std::string path = dumpDir() + "/" + c.file;
    c.start();
    const DumperLines lines = c.lines();
    WaitingChild child([&] {
        mLog.clear();
        c.write("from the second process");
        std::string report;
        for (const std::string& message : mLog.messages(lines.tag())) report += message + "\n";
        return report;
    });
    c.write("first ");
    EXPECT_EQ(lines.heldByAnotherWriter(path) + "\n", child.run());
    EXPECT_TRUE(child.letGo());
    c.write("writer");
    orv_pcm_set_dumpstate(PCM_DUMP_CMD_ALL_OFF);
    orv_rec_pcm_set_dumpstate(0, PCM_DUMP_POINT_PROXY);
    orv_pcm_stopc(PCM_DUMP_USE_RECORD, PCM_DUMP_POINT_PROXY, PCM_DUMP_FLAG_STOP_BY_USE_POINT, 0, 0,
                  0, nullptr);
    orv_ap_call_pcm_set_dumpstate(0, PCM_DUMP_POINT_HAL);
    EXPECT_EQ("first writer", readFile(path));
}

const ProcessCase kProcessCases[] = {
        {"MainDumper", [] {},
         [](const std::string& bytes) {
             orv_pcm_writec(bytes.data(), static_cast<uint32_t>(bytes.size()), PCM_DUMP_USE_DEBUG,
                            PCM_DUMP_POINT_TRACK, PCM_DUMP_FLAG_FORCE, 0, 0, 0, "s");
         },
         "debug_track_s.pcm", [] { return DumperLines::main(); }},
        {"RecordDump", [] { orv_rec_pcm_set_dumpstate(1, PCM_DUMP_POINT_PROXY); },
         [](const std::string& bytes) {
             orv_rec_pcm_dump("s", bytes.data(), static_cast<uint32_t>(bytes.size()),
                              PCM_DUMP_POINT_PROXY);
         },
         "rec_1/s.pcm", [] { return DumperLines::main(); }},
        {"APCallDump", [] { orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_HAL); },
         [](const std::string& bytes) {
             orv_pcm_writec(bytes.data(), static_cast<uint32_t>(bytes.size()), PCM_DUMP_USE_APCALL,
                            PCM_DUMP_POINT_HAL, 0, 0, 0, 0, "s");
         },
         "apcall_1/apcall_hal_s.pcm", [] { return DumperLines::apCall(); }},
};

INSTANTIATE_TEST_SUITE_P(Table, SecondWriterProcess, ::testing::ValuesIn(kProcessCases),
                         CaseName());

struct StartCase {
    const char* name;
    void (*plant)(const std::string& path);  // what lies at the stream's name before the starts
};
class TwoWritersStarting : public RootTest, public ::testing::WithParamInterface<StartCase> {};

// Two processes start the same new stream at once, over and over, with their starts shifted
// against each other: the file is left to one of them, holding every buffer of that one, and the
// other says why it writes none (no writer loses its file after being told it has it).
TEST_P(TwoWritersStarting, LeaveTheStreamToOne) {
    constexpr int kRuns = 200;
    constexpr int kBuffers = 20;
    const std::string path = forcedPath("s");
    const auto writeAll = [](char mark) {
        for (int i = 0; i < kBuffers; ++i) {
            orv_pcm_writec(&mark, 1, PCM_DUMP_USE_DEBUG, PCM_DUMP_POINT_TRACK, PCM_DUMP_FLAG_FORCE,
                           0, 0, 0, "s");
        }
    };
    const auto created = [](const std::vector<std::string>& messages) {
        int count = 0;
        for (const std::string& message : messages) count += message.rfind("create ", 0) == 0;
        return count;
    };
    for (int run = 0; run < kRuns; ++run) {
        resetRoot();
        GetParam().plant(path);
        WaitingChild child([&] {
            mLog.clear();
            writeAll('c');
            return std::to_string(created(mLog.messages(kMainTag)));
        });
        mLog.clear();
        const auto shift = std::chrono::microseconds(run % 25 * 8);
        std::string report;
        std::thread waiter([&] { report = child.run(); });
        for (const auto start = std::chrono::steady_clock::now();
             std::chrono::steady_clock::now() - start < shift;) {
        }
        writeAll('p');
        waiter.join();
        // Both streams stay open until both processes have written all their buffers.
        ASSERT_TRUE(child.letGo()) << "run " << run;
        const int parentCreated = created(mLog.messages(kMainTag));
        orv_pcm_set_dumpstate(PCM_DUMP_CMD_ALL_OFF);
        const std::string content = readFile(path);
        ASSERT_EQ(1, parentCreated + atoi(report.c_str()))
                << "run " << run << ": the parent and the child both created the file";
        ASSERT_EQ(std::string(kBuffers, parentCreated == 1 ? 'p' : 'c'), content) << "run " << run;
    }
}

const StartCase kStartCases[] = {
        {"OnAnEmptyName", [](const std::string&) {}},
        {"OverALeftover", [](const std::string& path) { writeFile(path, "an earlier run"); }},
        {"OverALink", [](const std::string& path) { ASSERT_EQ(0, symlink("gone", path.c_str())); }},
};

INSTANTIATE_TEST_SUITE_P(Table, TwoWritersStarting, ::testing::ValuesIn(kStartCases), CaseName());

}  // namespace
