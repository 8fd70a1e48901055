// The host system log: logcat's brief format on standard error, one write per line even from
// many threads, and the settable sink.

#include <log/log.h>

#include <sys/socket.h>
#include <unistd.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "CaseName.h"

namespace orv_test {
namespace {

/**
 * Points standard error at a packet socket while it lives: every write(2) to it arrives as one
 * packet, so the packets are exactly the writes that the log made.
 */
class StderrWrites {
  public:
    StderrWrites() {
        // SOCK_SEQPACKET keeps message boundaries. A stream socket could join two writes or split
        // one, and the number of writes would be lost.
        EXPECT_EQ(0, socketpair(AF_UNIX, SOCK_SEQPACKET, 0, mSockets));
        mSavedStderr = dup(STDERR_FILENO);
        dup2(mSockets[1], STDERR_FILENO);
        // Descriptor 2 is now the only write end. If this copy stayed open, restoring standard
        // error would not give the reader its end of file, and the join in finish() would hang.
        close(mSockets[1]);
        // The packets are drained while the test is still logging; otherwise a full socket buffer
        // would block the threads that write.
        mReader = std::thread([this] {
            // A packet larger than this would be cut by recv. The longest line logged here is a
            // little over 4000 bytes.
            char packet[65536];
            ssize_t got;
            while ((got = recv(mSockets[0], packet, sizeof(packet), 0)) > 0) {
                mWrites.emplace_back(packet, static_cast<size_t>(got));
            }
        });
    }
    ~StderrWrites() { finish(); }

    /** Restores standard error and returns the writes made until then. */
    const std::vector<std::string>& finish() {
        // The saved descriptor also marks that the redirection is still active. A second call,
        // such as the destructor's after an explicit finish(), skips the teardown and only returns
        // the collected writes.
        if (mSavedStderr >= 0) {
            dup2(mSavedStderr, STDERR_FILENO);  // drops the last write end: the reader sees EOF
            close(mSavedStderr);
            mSavedStderr = -1;
            // The reader appends to mWrites without a lock, so the vector may be read only after
            // this join.
            mReader.join();
            close(mSockets[0]);
        }
        return mWrites;
    }

  private:
    int mSockets[2] = {-1, -1};
    int mSavedStderr = -1;
    std::thread mReader;
    std::vector<std::string> mWrites;
};

/** "(" + the process id right-aligned in 5 columns + ")". */
std::string pidField() {
    std::string pid = std::to_string(getpid());
    // Process id 42 becomes "(   42)"; an id of five or more digits is kept whole, without
    // padding.
    if (pid.size() < 5) pid.insert(0, 5 - pid.size(), ' ');
    return "(" + pid + ")";
}

struct PriorityCase {
    const char* name;
    int priority;
    char letter;
};

class LogLineFormat : public ::testing::TestWithParam<PriorityCase> {};

TEST_P(LogLineFormat, OneBriefLineOnStderr) {
    StderrWrites writes;
    __android_log_print(GetParam().priority, "OrvPcmDump", "create fileName %s [%p]", "/a/b.pcm",
                        reinterpret_cast<void*>(0x1234));
    const std::string expected = std::string(1, GetParam().letter) + "/OrvPcmDump" + pidField() +
                                 ": create fileName /a/b.pcm [0x1234]\n";
    // Comparing the whole vector checks the number of writes as well as the text: a line sent in
    // two writes would arrive as two elements.
    EXPECT_EQ(std::vector<std::string>{expected}, writes.finish());
}

const PriorityCase kPriorities[] = {
        {"Verbose", ANDROID_LOG_VERBOSE, 'V'}, {"Debug", ANDROID_LOG_DEBUG, 'D'},
        {"Info", ANDROID_LOG_INFO, 'I'},       {"Warn", ANDROID_LOG_WARN, 'W'},
        {"Error", ANDROID_LOG_ERROR, 'E'},     {"Fatal", ANDROID_LOG_FATAL, 'F'},
};

INSTANTIATE_TEST_SUITE_P(Priorities, LogLineFormat, ::testing::ValuesIn(kPriorities), CaseName());

TEST(LogStderr, PathLongMessageStaysOneWholeLine) {
    // With the slash the path has 4001 characters, so a formatter with a short fixed buffer would
    // cut it and lose the final newline.
    const std::string path = "/" + std::string(4000, 'p');
    StderrWrites writes;
    __android_log_print(ANDROID_LOG_DEBUG, "T", "could not open fileName %s", path.c_str());
    EXPECT_EQ(std::vector<std::string>{"D/T" + pidField() + ": could not open fileName " + path +
                                       "\n"},
              writes.finish());
}

TEST(LogStderr, LinesOfConcurrentThreadsNeverInterleave) {
    constexpr int kThreads = 8;
    constexpr int kLinesEach = 200;
    const std::string filler(300, 'f');
    // Thread and line number make each of the 8 * 200 = 1600 lines unique, so a set can hold them
    // all while ignoring the order in which the threads happen to run.
    std::set<std::string> expected;
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kLinesEach; ++i) {
            expected.insert("D/Thread" + std::to_string(t) + pidField() + ": line " +
                            std::to_string(i) + " " + filler + "\n");
        }
    }
    StderrWrites writes;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &filler] {
            const std::string tag = "Thread" + std::to_string(t);
            for (int i = 0; i < kLinesEach; ++i) {
                __android_log_print(ANDROID_LOG_DEBUG, tag.c_str(), "line %d %s", i,
                                    filler.c_str());
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    const std::vector<std::string>& made = writes.finish();
    // The count is compared separately because the set built below would hide a line that was
    // written twice.
    EXPECT_EQ(expected.size(), made.size());
    EXPECT_EQ(expected, std::set<std::string>(made.begin(), made.end()));
}

struct SinkLine {
    int priority;
    std::string tag;
    std::string message;
};
// Filled without a lock, since only the test's own thread logs while the sink is installed.
std::vector<SinkLine> gSinkLines;

void sink(const struct __android_log_message* message) {
    // Tag and text are copied into strings, so the record does not depend on the message's
    // pointers after the callback returns.
    gSinkLines.push_back({message->priority, message->tag, message->message});
}

TEST(LogSink, TakesLinesInsteadOfStderrUntilReset) {
    StderrWrites writes;
    __android_log_set_logger(sink);
    __android_log_print(ANDROID_LOG_VERBOSE, "OrvPcmDump", "%s create, %s", "makeDir", "/d");
    __android_log_write(ANDROID_LOG_DEBUG, "Other", "plain text");
    // A null logger is expected to bring back the default output, which the "Back" line then
    // proves.
    __android_log_set_logger(nullptr);
    __android_log_print(ANDROID_LOG_DEBUG, "Back", "on stderr");

    ASSERT_EQ(2u, gSinkLines.size());
    EXPECT_EQ(ANDROID_LOG_VERBOSE, gSinkLines[0].priority);
    EXPECT_EQ("OrvPcmDump", gSinkLines[0].tag);
    EXPECT_EQ("makeDir create, /d", gSinkLines[0].message);
    EXPECT_EQ(ANDROID_LOG_DEBUG, gSinkLines[1].priority);
    EXPECT_EQ("Other", gSinkLines[1].tag);
    EXPECT_EQ("plain text", gSinkLines[1].message);
    // Only the line logged after the reset may show up here; a sink line that also went to
    // standard error would add an element.
    EXPECT_EQ(std::vector<std::string>{"D/Back" + pidField() + ": on stderr\n"}, writes.finish());
}

}  // namespace
}  // namespace orv_test
