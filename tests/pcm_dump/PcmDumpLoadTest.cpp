// What loading the library does: the main dumper's constructor makes the dump directory. Each
// case loads the library afresh in a child process (which does not link it) after preparing the
// root, and checks the directory and the child's standard error.

#include <OrvCoreUtils.h>

#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TestSupport.h"

namespace orv_test {
namespace {

struct ProbeResult {
    pid_t pid = -1;
    int exitCode = -1;
    std::string out;  // the dumper's address
    std::string err;  // the log lines
};

std::string readAll(int fd) {
    std::string text;
    char chunk[4096];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof(chunk))) > 0) text.append(chunk, static_cast<size_t>(got));
    close(fd);
    return text;
}

ProbeResult loadInChild(mode_t mask) {
    ProbeResult result;
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) return result;
    result.pid = fork();
    if (result.pid == 0) {
        umask(mask);
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        close(out[0]);
        close(err[0]);
        execl(ORV_LOAD_PROBE, ORV_LOAD_PROBE, ORV_LIBRARY_FILE, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    result.out = readAll(out[0]);  // both texts are a line or two: no pipe fills up
    result.err = readAll(err[0]);
    int status = 0;
    waitpid(result.pid, &status, 0);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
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
    EXPECT_EQ(verboseLine(probe.pid, "makeDir create, " + dumpDir() + " [" + probe.out + "]"),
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
    EXPECT_EQ(verboseLine(probe.pid, "makeDir is failed, " + dumpDir() + " [" + probe.out + "]"),
              probe.err);
}

}  // namespace
}  // namespace orv_test
