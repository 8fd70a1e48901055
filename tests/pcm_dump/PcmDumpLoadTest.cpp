// What loading the library does: the main dumper's constructor makes the dump directory. Each
// case loads the library afresh in a child process (which does not link it) after preparing the
// root, and checks the directory and the child's standard error.

#include <OrvCoreUtils.h>

#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "DumperLines.h"
#include "TestSupport.h"

namespace orv_test {
namespace {

struct ProbeResult {
    pid_t pid = -1;
    int exitCode = -1;
    std::string out;  // the dumper's address
    std::string err;  // the log lines
};

ProbeResult loadInChild(mode_t mask) {
    const ChildOutcome child = runChild(
            [mask](int) {
                umask(mask);
                execl(ORV_LOAD_PROBE, ORV_LOAD_PROBE, ORV_LIBRARY_FILE,
                      static_cast<char*>(nullptr));
                return 127;
            },
            std::chrono::seconds(20), ChildOutput::kCaptured);
    ProbeResult result;
    result.pid = child.pid;
    result.exitCode = child.exited ? child.exitCode : -1;
    result.out = child.out;
    result.err = child.err;
    if (!result.out.empty() && result.out.back() == '\n') result.out.pop_back();
    return result;
}

std::string verboseLine(pid_t pid, const std::string& message) {
    char prefix[32];
    snprintf(prefix, sizeof(prefix), "V/OrvPcmDump(%5d): ", static_cast<int>(pid));
    return prefix + message + "\n";
}

TEST(PcmDumpLoad, MakesMissingDumpDirWithMode0777) {
    resetRoot(false);
    const ProbeResult probe = loadInChild(077);
    ASSERT_EQ(0, probe.exitCode) << probe.out;
    EXPECT_TRUE(isDirectory(dumpDir()));
    EXPECT_EQ(0777, modeOf(dumpDir()));
    EXPECT_TRUE(listDir(dumpDir()).empty());
    EXPECT_EQ(
            verboseLine(probe.pid, DumperLines::mainAtAddress(probe.out).makeDirCreated(dumpDir())),
            probe.err);
}

TEST(PcmDumpLoad, PresentDumpDirIsLeftAsItIs) {
    resetRoot(true);
    ASSERT_EQ(0, chmod(dumpDir().c_str(), 0750));
    writeFile(dumpDir() + "/kept.pcm", "kept");
    const ProbeResult probe = loadInChild(022);
    ASSERT_EQ(0, probe.exitCode) << probe.out;
    EXPECT_EQ(0750, modeOf(dumpDir()));
    EXPECT_EQ("kept", readFile(dumpDir() + "/kept.pcm"));
    EXPECT_EQ("", probe.err);
}

TEST(PcmDumpLoad, DumpDirThatCannotBeMadeIsLoggedAndLoadGoesOn) {
    resetRoot(false);
    removeTree(root() + "/data/vendor");
    const ProbeResult probe = loadInChild(022);
    ASSERT_EQ(0, probe.exitCode) << probe.out;
    EXPECT_FALSE(exists(dumpDir()));
    EXPECT_EQ(
            verboseLine(probe.pid, DumperLines::mainAtAddress(probe.out).makeDirFailed(dumpDir())),
            probe.err);
}

}  // namespace
}  // namespace orv_test
