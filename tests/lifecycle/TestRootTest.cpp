// The dump root a test runs on (tests/support/TestRoot.h): no other test uses it meanwhile,
// whether it is a root of the test process's own or the shared one under its lock.

#include <errno.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestRoot.h"
#include "TestSupport.h"

namespace orv_test {
namespace {

constexpr char kThisTest[] = "TestRoot.NoOtherTestUsesItMeanwhile";

TEST(TestRoot, NoOtherTestUsesItMeanwhile) {
    if (orv_test_take_root(0) == ORV_TEST_ROOT_OWN) {
        // A root of its own: a fresh tmpfs over the root directory alone, laid out as a device.
        struct stat rootStatus;
        struct stat parentStatus;
        ASSERT_EQ(0, stat(root().c_str(), &rootStatus));
        ASSERT_EQ(0, stat((root() + "/..").c_str(), &parentStatus));
        EXPECT_NE(parentStatus.st_dev, rootStatus.st_dev);
        struct statfs fileSystem;
        ASSERT_EQ(0, statfs(root().c_str(), &fileSystem));
        EXPECT_EQ(static_cast<long>(TMPFS_MAGIC), static_cast<long>(fileSystem.f_type));
        EXPECT_EQ((std::vector<std::string>{"data"}), listDir(root()));
        EXPECT_EQ((std::vector<std::string>{"snd", "vendor"}), listDir(root() + "/data"));
        EXPECT_TRUE(isDirectory(dumpDir()));
        return;
    }
    // The shared root: this process holds its lock, so another open of it cannot take it.
    const int lock = open((root() + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(lock, 0) << "no lock beside the shared root";
    EXPECT_NE(0, flock(lock, LOCK_EX | LOCK_NB)) << "the shared root is not locked";
    EXPECT_EQ(EWOULDBLOCK, errno);
    close(lock);
}

// Asked for the shared root, a test program takes it under the lock, before the library loads,
// and runs the test above there (in this process's namespace, the shared root is this test's own).
TEST(TestRoot, SharedRootIsTakenUnderItsLock) {
    if (orv_test_take_root(0) == ORV_TEST_ROOT_SHARED) {
        GTEST_SKIP() << "this test runs on the shared root already: the program run again would "
                        "wait for this test's own lock";
    }
    char outputTemplate[] = "/tmp/orv-test-root-XXXXXX";
    const int output = mkstemp(outputTemplate);
    ASSERT_GE(output, 0);
    unlink(outputTemplate);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        dup2(output, STDOUT_FILENO);
        dup2(output, STDERR_FILENO);
        setenv("ORV_TEST_ROOT", "shared", 1);
        const std::string filter = std::string("--gtest_filter=") + kThisTest;
        execl("/proc/self/exe", "test_root_child", filter.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    const time_t deadline = time(nullptr) + 60;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (time(nullptr) > deadline) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "the test on the shared root did not end within 60 s";
        }
        poll(nullptr, 0, 5);
    }
    std::string text(4096, '\0');
    const ssize_t got = pread(output, &text[0], text.size(), 0);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    close(output);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127) {
        GTEST_SKIP() << "this system cannot execute the test program itself (under qemu-user "
                        "without binfmt_misc)";
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    EXPECT_NE(std::string::npos, text.find("the shared dump root, one test at a time")) << text;
    EXPECT_NE(std::string::npos, text.find("[  PASSED  ] 1 test.")) << text;
}

}  // namespace
}  // namespace orv_test
