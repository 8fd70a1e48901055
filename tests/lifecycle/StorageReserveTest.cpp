// The storage reserve on a small file system made for the test: a tmpfs of 8 MiB mounted over the
// dump directory in a mount namespace of the test's own (needs root and mount namespaces; skipped
// otherwise, saying why).

#include <OrvCoreUtils.h>

#include <errno.h>
#include <sched.h>
#include <string.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "DumpWriters.h"
#include "DumperLines.h"
#include "TestSupport.h"

namespace {

using namespace orv_test;

constexpr size_t kFileSystemBytes = 8u << 20;
constexpr size_t kBufferBytes = 16u << 10;

uint64_t freeBytes(const std::string& path) {
    struct statvfs fs;
    if (statvfs(path.c_str(), &fs) != 0) return 0;
    return static_cast<uint64_t>(fs.f_bavail) * fs.f_frsize;
}

// One buffer of kBufferBytes, forced, to the debug stream of @p label.
void forcedBuffer(const std::string& label) {
    forcedWrite(label, std::string(kBufferBytes, 'x'));
}

// The child's exit code when it could not mount the file system; its report says why.
constexpr int kCannotMount = 3;

// Puts a small file system of its own over the dump directory, in this process only. Empty when
// it did; otherwise the step that failed and its error.
std::string mountSmallDumpFileSystem() {
    auto failed = [](const char* step) { return std::string(step) + ": " + strerror(errno); };
    if (unshare(CLONE_NEWNS) != 0) return failed("unshare(CLONE_NEWNS)");
    if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
        return failed("making / private");
    }
    const std::string options = "size=" + std::to_string(kFileSystemBytes) + ",mode=0777";
    if (mount("orv-test", dumpDir().c_str(), "tmpfs", 0, options.c_str()) != 0) {
        return failed("mounting a tmpfs");
    }
    return "";
}

// Fills the file system until @p left bytes stay free.
bool fillLeaving(const std::string& filler, uint64_t left) {
    const uint64_t available = freeBytes(dumpDir());
    if (available < left) return false;
    FILE* file = fopen(filler.c_str(), "w");
    if (file == nullptr) return false;
    const std::string block(64 << 10, 'f');
    for (uint64_t written = 0; written + left < available;) {
        const size_t piece =
                static_cast<size_t>(std::min<uint64_t>(block.size(), available - left - written));
        if (fwrite(block.data(), 1, piece, file) != piece) break;
        written += piece;
    }
    return fclose(file) == 0;
}

class StorageReserve : public RootTest {
  protected:
    void SetUp() override {
        if (geteuid() != 0) GTEST_SKIP() << "needs root to mount a small file system";
        RootTest::SetUp();
    }

    // Runs @p body in a child process whose dump directory is a small file system of its own, into
    // @p outcome. A chroot or a container without mount namespaces cannot make one: the test is
    // skipped then (IsSkipped()).
    void runOnSmallDisk(const std::function<int(int reportFd)>& body, ChildOutcome& outcome) {
        outcome = runChild([&body](int reportFd) {
            const std::string mountError = mountSmallDumpFileSystem();
            if (!mountError.empty()) {
                writeReport(reportFd, mountError);
                return kCannotMount;
            }
            return body(reportFd);
        });
        if (outcome.exitedWith(kCannotMount)) {
            GTEST_SKIP() << "cannot mount a small file system over the dump directory ("
                         << outcome.report << ")";
        }
    }
};

// Below the reserve no file is opened and buffers are dropped, each logged once; once there is
// room again, writing resumes. A stream never runs into the full disk.
TEST_F(StorageReserve, DumpsStopAboveAFullDiskAndResumeWithRoom) {
    ChildOutcome outcome;
    runOnSmallDisk(
            [this](int reportFd) {
                const uint64_t reserve = kFileSystemBytes / 20;
                const std::string filler = dumpDir() + "/filler";
                if (!fillLeaving(filler, reserve + (1u << 20))) return 4;
                std::ostringstream report;
                mLog.clear();
                for (int i = 0; i < 200; ++i) forcedBuffer("a");  // 3.2 MiB offered, 1 MiB of room
                report << "free-after-a " << freeBytes(dumpDir()) << "\n";
                forcedBuffer("b");
                forcedBuffer("b");
                report << "b-exists " << (access(forcedPath("b").c_str(), F_OK) == 0) << "\n";
                unlink(filler.c_str());
                const long sizeBefore = static_cast<long>(readFile(forcedPath("a")).size());
                for (int i = 0; i < 20; ++i) forcedBuffer("a");
                forcedBuffer("b");
                report << "a-grew "
                       << static_cast<long>(readFile(forcedPath("a")).size()) - sizeBefore << "\n";
                report << "b-size " << readFile(forcedPath("b")).size() << "\n";
                for (const std::string& message : mLog.messages(kMainTag)) {
                    report << "log " << message << "\n";
                }
                writeReport(reportFd, report.str());
                return 0;
            },
            outcome);
    if (IsSkipped()) return;
    ASSERT_TRUE(outcome.exitedWith(0)) << outcome.describe() << "\n" << outcome.report;
    const uint64_t reserve = kFileSystemBytes / 20;
    std::istringstream report(outcome.report);
    std::vector<std::string> logLines;
    uint64_t freeAfterA = 0;
    int bExists = -1;
    long aGrew = -1;
    long bSize = -1;
    for (std::string line; std::getline(report, line);) {
        std::istringstream fields(line);
        std::string key;
        fields >> key;
        if (key == "free-after-a") fields >> freeAfterA;
        if (key == "b-exists") fields >> bExists;
        if (key == "a-grew") fields >> aGrew;
        if (key == "b-size") fields >> bSize;
        if (key == "log") logLines.push_back(line.substr(4));
    }
    // The stream stopped near the reserve, never at the full disk.
    EXPECT_GT(freeAfterA, reserve - 2 * kBufferBytes - (64u << 10));
    EXPECT_LT(freeAfterA, reserve);
    EXPECT_EQ(0, bExists);
    EXPECT_GT(aGrew, 0);
    EXPECT_EQ(static_cast<long>(kBufferBytes), bSize);
    const std::string a = forcedPath("a");
    const std::string b = forcedPath("b");
    ASSERT_EQ(5u, logLines.size()) << outcome.report;
    const DumperLines lines = DumperLines::main();  // the child's is the parent's, forked
    EXPECT_EQ(lines.create(a), logLines[0]);
    EXPECT_EQ(0u, logLines[1].find("storage low, dropping fileName " + a + " (")) << logLines[1];
    EXPECT_EQ(0u, logLines[2].find("storage low, dropping fileName debug_track_b.pcm ("))
            << logLines[2];
    EXPECT_EQ(lines.storageBack(a), logLines[3]);
    EXPECT_EQ(lines.create(b), logLines[4]);
}

// However many streams write at once, together they stop above the reserve: what may be written
// between two looks at the storage is the process's budget, not each stream's.
TEST_F(StorageReserve, ManyStreamsTogetherStopAboveTheReserve) {
    constexpr int kStreams = 16;
    ChildOutcome outcome;
    runOnSmallDisk(
            [](int reportFd) {
                const uint64_t reserve = kFileSystemBytes / 20;
                if (!fillLeaving(dumpDir() + "/filler", reserve + (1u << 20))) return 4;
                for (int round = 0; round < 25; ++round) {  // 6.4 MiB offered, 1 MiB of room
                    for (int stream = 0; stream < kStreams; ++stream) {
                        forcedBuffer("s" + std::to_string(stream));
                    }
                }
                writeReport(reportFd, std::to_string(freeBytes(dumpDir())));
                return 0;
            },
            outcome);
    if (IsSkipped()) return;
    ASSERT_TRUE(outcome.exitedWith(0)) << outcome.describe() << "\n" << outcome.report;
    const uint64_t reserve = kFileSystemBytes / 20;
    const uint64_t freeAfter = std::stoull(outcome.report);
    EXPECT_GT(freeAfter, reserve - 160u * 1024) << "the streams ran far into the reserve";
    EXPECT_LT(freeAfter, reserve);
}

// Each dumper says for itself that a new file was refused for the storage reserve: one's
// refusal does not silence the other's.
TEST_F(StorageReserve, EachDumperLogsItsOwnRefusal) {
    ChildOutcome outcome;
    runOnSmallDisk(
            [this](int reportFd) {
                orv_ap_call_pcm_set_dumpstate(1, PCM_DUMP_POINT_HAL);
                if (!fillLeaving(dumpDir() + "/filler", kFileSystemBytes / 40)) return 4;
                mLog.clear();
                forcedBuffer("m");
                const std::string bytes(kBufferBytes, 'c');
                orv_pcm_writec(bytes.data(), static_cast<uint32_t>(bytes.size()),
                               PCM_DUMP_USE_PLAYBACK, PCM_DUMP_POINT_HAL, 0, 0, 0, 0, "c");
                std::ostringstream report;
                for (const char* tag : {"OrvPcmDump", "OrvAPCallPcmDump"}) {
                    for (const std::string& message : mLog.messages(tag)) {
                        if (message.find("storage low") == 0) report << tag << "\n";
                    }
                }
                writeReport(reportFd, report.str());
                return 0;
            },
            outcome);
    if (IsSkipped()) return;
    ASSERT_TRUE(outcome.exitedWith(0)) << outcome.describe() << "\n" << outcome.report;
    EXPECT_EQ("OrvPcmDump\nOrvAPCallPcmDump\n", outcome.report);
}

}  // namespace
