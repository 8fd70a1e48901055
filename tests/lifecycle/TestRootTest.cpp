// The dump root a test runs on (tests/support/TestRoot.h): no other test uses it meanwhile,
// whether it is a root of the test process's own or the shared one under its lock.

#include <errno.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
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
    const ChildOutcome run = runChild(
            [](int) {
                setenv("ORV_TEST_ROOT", "shared", 1);
                const std::string filter = std::string("--gtest_filter=") + kThisTest;
                execl("/proc/self/exe", "test_root_child", filter.c_str(),
                      static_cast<char*>(nullptr));
                return 127;
            },
            std::chrono::seconds(60), ChildOutput::kCaptured);
    const std::string text = run.out + run.err;
    ASSERT_FALSE(run.timedOut) << "the test on the shared root did not end within 60 s";
    if (run.exitedWith(127)) {
        GTEST_SKIP() << "this system cannot execute the test program itself (under qemu-user "
                        "without binfmt_misc)";
    }
    EXPECT_TRUE(run.exitedWith(0)) << run.describe() << "\n" << text;
    EXPECT_NE(std::string::npos, text.find("the shared dump root, one test at a time")) << text;
    EXPECT_NE(std::string::npos, text.find("[  PASSED  ] 1 test.")) << text;
}

}  // namespace
}  // namespace orv_test
