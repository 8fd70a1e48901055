/*
 * Gives the tests a scratch directory each, ways to run the tool as a child process, and helpers
 * that make and read files. A test usually starts with freshTestDir, writes its input there and
 * passes that directory as the child's working directory. Both ways of running the tool end in
 * execProgram after a fork: one captures output through temporary files, the other through a
 * pseudo-terminal. The helpers that use ASSERT macros return void, as those macros require, and a
 * failure there leaves only the helper, not the calling test.
 */
#include "ToolTestSupport.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

// Tests that draw in their own process (the report's close-ups) load fontconfig through cairo,
// which keeps its configuration to the end of the process, as lsan.supp says for the tool.
extern "C" const char* __lsan_default_suppressions();
// LeakSanitizer finds this hook by its exact name, hence the C linkage. It covers the test process
// only; children get their suppressions through LSAN_OPTIONS in execProgram.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}

namespace orvpcm_test {

namespace {

void removeTree(const std::string& path) {
    if (path.empty() || path == "/") return;
    std::string command = "rm -rf '" + path + "'";
    ASSERT_EQ(0, system(command.c_str()));
}

// Adds everything below root to entries, keyed by the path relative to root. Directories map to a
// marker and anything else to its content. A directory that cannot be opened adds nothing below
// itself.
void walk(const std::string& root, const std::string& relative,
          std::map<std::string, std::string>& entries) {
    DIR* handle = opendir((root + "/" + relative).c_str());
    if (handle == nullptr) return;
    // The names are collected and the handle closed before recursing, so a deep tree never holds
    // more than one directory open.
    std::vector<std::string> names;
    while (struct dirent* entry = readdir(handle)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    closedir(handle);
    for (const std::string& name : names) {
        const std::string path = relative.empty() ? name : relative + "/" + name;
        struct stat status;
        // lstat does not follow links, so a link to a directory is not descended into and a
        // looping link cannot cause endless recursion.
        if (lstat((root + "/" + path).c_str(), &status) != 0) continue;
        if (S_ISDIR(status.st_mode)) {
            entries[path] = "<dir>";
            walk(root, path, entries);
        } else {
            entries[path] = readBytes(root + "/" + path);
        }
    }
}

}  // namespace

// Must be called while a test is running, because the name comes from the current test. Each call
// empties the directory, so a second call in the same test discards what the first one held.
std::string freshTestDir() {
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name();
    // Parameterised tests have slashes in their names, which would otherwise create nested
    // directories: Table/StatsFailOn becomes Table.StatsFailOn.
    std::replace(name.begin(), name.end(), '/', '.');
    const std::string dir = std::string(ORVPCM_TEST_TMP) + "/" + name;
    removeTree(dir);
    makeDir(dir);
    return dir;
}

namespace {

// In a forked child: runs @p program with @p args in @p cwd; never returns.
[[noreturn]] void execProgram(const std::string& program, const std::vector<std::string>& args,
                              const std::string& cwd) {
    // _exit skips the exit handlers and stream buffers inherited from the test process, which must
    // not run a second time in the child.
    if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(127);
    // Under LeakSanitizer, the tool's libraries' own leaks are not the tool's.
    const char* lsanOptions = getenv("LSAN_OPTIONS");
    // Options already set by the caller are kept, with a colon between: "verbosity=1" becomes
    // "verbosity=1:suppressions=...". If unset or empty, no colon is added.
    std::string options = std::string(lsanOptions ? lsanOptions : "") +
                          (lsanOptions && *lsanOptions ? ":" : "") +
                          "suppressions=" ORVPCM_LSAN_SUPPRESSIONS;
    setenv("LSAN_OPTIONS", options.c_str(), 1);
    std::vector<char*> argv;
    // execv wants pointers to mutable characters, so argv points into these copies. They must stay
    // alive and unchanged until the call.
    std::string programCopy = program;
    argv.push_back(programCopy.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execv(programCopy.c_str(), argv.data());
    _exit(127);
}

}  // namespace

// The child's input, output and error streams are all the terminal, so error text arrives in
// run.out as well and run.err is not filled.
ToolRun runToolOnTerminal(const std::vector<std::string>& args, const std::string& cwd) {
    ToolRun run;
    int terminal = -1;
    const pid_t child = forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) execProgram(ORVPCM_EXE, args, cwd);
    if (child < 0) return run;
    char buffer[4096];
    // Reading comes before waiting: a terminal buffers little, and a child blocked on a full
    // buffer would never exit.
    for (;;) {
        const ssize_t n = read(terminal, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // EIO once the child has closed its side
        run.out.append(buffer, static_cast<size_t>(n));
    }
    close(terminal);
    int status = 0;
    // A child ended by a signal has no exit status, so exitCode then keeps its initial value.
    if (waitpid(child, &status, 0) == child && WIFEXITED(status))
        run.exitCode = WEXITSTATUS(status);
    return run;
}

ToolRun runTool(const std::vector<std::string>& args, const std::string& cwd) {
    return runToolAs(kSameUser, ORVPCM_EXE, args, cwd);
}

std::string toolPath() {
    return ORVPCM_EXE;
}

// Output goes to files instead of pipes, so the parent can wait first and read afterwards without
// a deadlock, however much the child prints.
ToolRun runToolAs(uid_t uid, const std::string& program, const std::vector<std::string>& args,
                  const std::string& cwd) {
    ToolRun run;
    // The captured output lives under the build tree too, beside the tests' directories.
    mkdir(ORVPCM_TEST_TMP, 0777);
    char outTemplate[] = ORVPCM_TEST_TMP "/stdout-XXXXXX";
    char errTemplate[] = ORVPCM_TEST_TMP "/stderr-XXXXXX";
    // mkstemp writes the chosen name back into the array, and the reading and unlinking below rely
    // on it.
    const int outFd = mkstemp(outTemplate);
    const int errFd = mkstemp(errTemplate);
    if (outFd < 0 || errFd < 0) return run;
    pid_t child = fork();
    if (child == 0) {
        // The output files stay open across the change of user.
        dup2(outFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        if (uid != kSameUser) {
            const gid_t gid = static_cast<gid_t>(uid);
            // The order matters: once the user id is given up, the process may no longer change
            // its groups. Status 126 sets this failure apart from the 127 of execProgram.
            if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
                setresuid(uid, uid, uid) != 0) {
                _exit(126);
            }
        }
        execProgram(program, args, cwd);
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        run.exitCode = WEXITSTATUS(status);
    }
    close(outFd);
    close(errFd);
    run.out = readBytes(outTemplate);
    run.err = readBytes(errTemplate);
    unlink(outTemplate);
    unlink(errTemplate);
    return run;
}

void writeBytes(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << path;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string readBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

void makeDir(const std::string& path) {
    std::string command = "mkdir -p '" + path + "'";
    ASSERT_EQ(0, system(command.c_str()));
}

// lstat looks at the entry itself, so a link whose target is gone still counts as existing.
bool exists(const std::string& path) {
    struct stat status;
    return lstat(path.c_str(), &status) == 0;
}

// The map is sorted by path, so two snapshots compare equal regardless of the order in which the
// directory was read.
std::map<std::string, std::string> snapshot(const std::string& dir) {
    std::map<std::string, std::string> entries;
    walk(dir, "", entries);
    return entries;
}

// Writes the low byte first whatever the host's byte order: -2 is 0xfffe and becomes fe ff.
std::string pcm16Bytes(const std::vector<int16_t>& samples) {
    std::string bytes(samples.size() * 2, '\0');
    for (size_t i = 0; i < samples.size(); ++i) {
        const uint16_t value = static_cast<uint16_t>(samples[i]);
        bytes[2 * i] = static_cast<char>(value & 0xff);
        bytes[2 * i + 1] = static_cast<char>(value >> 8);
    }
    return bytes;
}

// The amplitude is a fraction of full scale and must not exceed 1, or the cast would overflow.
// With 0.5, 440 Hz and 48000 Hz, sample 0 is 0 and sample 1 rounds to 943.
std::vector<int16_t> sine16(double amplitude, double frequencyHz, int sampleRateHz, size_t frames) {
    std::vector<int16_t> samples(frames);
    for (size_t n = 0; n < frames; ++n) {
        const double value =
                amplitude * 32767.0 * std::sin(2 * M_PI * frequencyHz * n / sampleRateHz);
        samples[n] = static_cast<int16_t>(std::lround(value));
    }
    return samples;
}

}  // namespace orvpcm_test
