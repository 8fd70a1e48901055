// The library through its host's process life when other threads are inside it: an exit from a
// signal handler that interrupted a write, forks while closes are pending, a child that reuses
// the dump descriptors' numbers, and a writer thread that is cancelled.

#include <OrvCoreUtils.h>

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "DumpWriters.h"
#include "FileWorkGate.h"
#include "TestSupport.h"

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ORV_HAS_TSAN 1
#endif
#endif
#ifndef ORV_HAS_TSAN
#define ORV_HAS_TSAN 0
#endif

namespace {

using namespace orv_test;
using std::chrono::milliseconds;

// The descriptors of this process open on something under the dump directory.
int dumpDescriptorCount(int except = -1) {
    int count = 0;
    DIR* fds = opendir("/proc/self/fd");
    if (fds == nullptr) return -1;
    const std::string prefix = dumpDir() + "/";
    while (const struct dirent* entry = readdir(fds)) {
        const int fd = atoi(entry->d_name);
        if (entry->d_name[0] == '.' || fd == dirfd(fds) || fd == except) continue;
        char link[64];
        snprintf(link, sizeof(link), "/proc/self/fd/%d", fd);
        char target[PATH_MAX];
        const ssize_t length = readlink(link, target, sizeof(target) - 1);
        if (length <= 0) continue;
        target[length] = '\0';
        if (strncmp(target, prefix.c_str(), prefix.size()) == 0) ++count;
    }
    closedir(fds);
    return count;
}

using ProcessLife = RootTest;

// A SIGTERM handler that calls exit() on the thread it interrupted inside a write: the exit
// hook must not wait for what that very thread holds.
TEST_F(ProcessLife, ExitFromASignalHandlerInsideAWriteEnds) {
#if defined(__SANITIZE_THREAD__) || ORV_HAS_TSAN
    GTEST_SKIP() << "ThreadSanitizer reports the exit() from a signal handler itself, which is the "
                    "case under test";
#endif
    const ChildOutcome outcome = runChild(
            [](int) {
                signal(SIGTERM, [](int) { exit(7); });
                forcedWrite("live", "first");
                raiseInNextDumpWrite(SIGTERM, 4);
                forcedWrite("live", "second");
                return 0;  // not reached: the handler exits
            },
            std::chrono::seconds(10));
    EXPECT_TRUE(outcome.exitedWith(7)) << outcome.describe();
    // The interrupted write never returned; the one before it is whole.
    EXPECT_EQ("first", readFile(forcedPath("live")));
}

// Children forked while another thread closes many streams inherit no dump descriptor that no
// table of theirs knows: once the child has closed its tables' streams, none is left open.
TEST_F(ProcessLife, ChildrenForkedWhileClosesArePendingKeepNoStrayDescriptor) {
    std::atomic<bool> stop{false};
    std::thread closer([&stop] {
        for (int round = 0; !stop.load(); ++round) {
            for (int i = 0; i < 32; ++i) forcedWrite("s" + std::to_string(i), "x");
            orv_pcm_set_dumpstate(PCM_DUMP_CMD_ALL_OFF);
        }
    });
    int strays = 0;
    for (int run = 0; run < 150; ++run) {
        const ChildOutcome outcome = runChild(
                [](int reportFd) {
                    orv_pcm_set_dumpstate(PCM_DUMP_CMD_ALL_OFF);
                    writeReport(reportFd, std::to_string(dumpDescriptorCount()));
                    return 0;
                },
                std::chrono::seconds(10));
        ASSERT_TRUE(outcome.exitedWith(0)) << "run " << run << ": " << outcome.describe();
        if (atoi(outcome.report.c_str()) != 0) ++strays;
    }
    stop.store(true);
    closer.join();
    EXPECT_EQ(0, strays) << "children with dump descriptors left open";
}

// A child that closes every descriptor and opens a file of its own under a stream's number
// receives no audio in it: the stream checks its descriptor before its first write there.
TEST_F(ProcessLife, ChildReusingAStreamsDescriptorNumberGetsNoAudio) {
    forcedWrite("live", "parent");
    const ChildOutcome outcome = runChild([](int reportFd) {
        const std::string own = root() + "/data/own";
        const int fd = open(own.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        for (int each = 3; each < 1024; ++each) {
            if (each != reportFd && each != fd) close(each);
        }
        // The file takes every low number, so whatever the stream had is its now.
        for (int each = 3; each < 64; ++each) {
            if (each != reportFd && each != fd) dup2(fd, each);
        }
        forcedWrite("live", "child");
        writeReport(reportFd, readFile(own));
        return 0;
    });
    ASSERT_TRUE(outcome.exitedWith(0)) << outcome.describe();
    EXPECT_EQ("", outcome.report);
    EXPECT_EQ("parent", readFile(forcedPath("live")));
}

// A writer thread that is cancelled while it writes and stops streams ends cleanly: the request
// acts at the thread's own cancellation point, never inside the library, so nothing aborts the
// process and no lock stays held (the next calls of other threads come back).
TEST_F(ProcessLife, CancelledWriterThreadEndsCleanly) {
    const ChildOutcome outcome = runChild(
            [](int) {
                for (int run = 0; run < 30; ++run) {
                    pthread_t writer;
                    pthread_create(
                            &writer, nullptr,
                            [](void*) -> void* {
                                for (unsigned i = 0;; ++i) {
                                    forcedWrite("c" + std::to_string(i % 40), "x");
                                    if (i % 40 == 39) orv_pcm_set_dumpstate(PCM_DUMP_CMD_ALL_OFF);
                                    // As an audio thread waits for its next period.
                                    pthread_testcancel();
                                }
                                return nullptr;
                            },
                            nullptr);
                    std::this_thread::sleep_for(milliseconds(2 + run % 5));
                    pthread_cancel(writer);
                    void* result = nullptr;
                    pthread_join(writer, &result);
                    if (result != PTHREAD_CANCELED) return 3;
                }
                forcedWrite("after", "a");
                orv_pcm_set_dumpstate(PCM_DUMP_CMD_DELETE_FILES);
                return 0;
            },
            std::chrono::seconds(20));
    EXPECT_TRUE(outcome.exitedWith(0)) << outcome.describe();
}

}  // namespace
