// main() of the library's test programs. The library's dumpers, locks and audio log live once per
// process and are made when it loads, so every test needs a process of its own, as ctest gives
// it. Run on its own, a test program therefore runs each of its tests in a child process forked
// before any test ran, shows what a passing test printed itself and all the output of a failing
// one (the library's log lines, on standard error, only then), and sums up as gtest does. A program
// asked for one test (as ctest asks), for its list, or run with ORV_TEST_IN_PROCESS=1 runs in
// this process. Each process that runs tests first takes a dump root of its own (TestRoot.h), so
// that test programs can run side by side.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestRoot.h"

namespace {

// As ctest's TIMEOUT of every test.
constexpr int kTestTimeoutSeconds = 120;

// gtest's filter matching: '*' any text, '?' one character.
bool globMatches(const char* pattern, const char* name) {
    if (*pattern == '\0') return *name == '\0';
    if (*pattern == '*')
        return globMatches(pattern + 1, name) || (*name && globMatches(pattern, name + 1));
    if (*name == '\0') return false;
    return (*pattern == '?' || *pattern == *name) && globMatches(pattern + 1, name + 1);
}

bool anyMatches(const std::string& patterns, const std::string& name) {
    size_t start = 0;
    while (start <= patterns.size()) {
        size_t end = patterns.find(':', start);
        if (end == std::string::npos) end = patterns.size();
        if (globMatches(patterns.substr(start, end - start).c_str(), name.c_str())) return true;
        start = end + 1;
    }
    return false;
}

// "positive[-negative]", each ':'-separated, as --gtest_filter reads.
bool filterMatches(const std::string& filter, const std::string& name) {
    const size_t dash = filter.find('-');
    const std::string positive = filter.substr(0, dash);
    if (!anyMatches(positive.empty() ? "*" : positive, name)) return false;
    return dash == std::string::npos || !anyMatches(filter.substr(dash + 1), name);
}

bool namesOneTest(const std::string& filter) {
    return !filter.empty() && filter.find_first_of("*?:-") == std::string::npos;
}

double nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

std::string readAll(int fd) {
    std::string text;
    lseek(fd, 0, SEEK_SET);
    char chunk[4096];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof(chunk))) > 0) text.append(chunk, static_cast<size_t>(got));
    return text;
}

// What a test printed itself: its output without gtest's own lines.
std::string ownLines(const std::string& output) {
    std::string kept;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        end = end == std::string::npos ? output.size() : end + 1;
        const std::string line = output.substr(start, end - start);
        if (line.rfind("[", 0) != 0 && line.rfind("Note: Google Test filter", 0) != 0 &&
            line != "\n") {
            kept += line;
        }
        start = end;
    }
    return kept;
}

enum class Outcome { kPassed, kSkipped, kFailed };

struct Result {
    Outcome outcome;
    std::string out;  // the child's standard output: gtest's lines and the test's own
    std::string err;  // its standard error: the library's log lines, among others
    std::string why;  // how the child ended, when it did not exit with 0
};

// Runs test @p name in a child process that starts from this process as it is now: nothing of any
// test has run in it.
Result runInChild(const std::string& name) {
    FILE* out = tmpfile();
    FILE* err = tmpfile();
    if (out == nullptr || err == nullptr) return {Outcome::kFailed, "", "", "no temporary file"};
    fflush(stdout);
    fflush(stderr);
    const pid_t child = fork();
    if (child < 0) return {Outcome::kFailed, "", "", "fork failed"};
    if (child == 0) {
        dup2(fileno(out), STDOUT_FILENO);
        dup2(fileno(err), STDERR_FILENO);
        GTEST_FLAG_SET(filter, name);
        GTEST_FLAG_SET(color, "no");
        orv_test_take_root(0);
        // exit(), not _exit(): the sanitizers' leak check and the library's destructors run.
        exit(RUN_ALL_TESTS());
    }

    int status = 0;
    const double deadlineMs = nowMs() + kTestTimeoutSeconds * 1e3;
    std::string why;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (nowMs() > deadlineMs) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            why = "timed out after " + std::to_string(kTestTimeoutSeconds) + " s";
            break;
        }
        poll(nullptr, 0, 5);
    }
    if (why.empty() && WIFSIGNALED(status)) {
        why = std::string("killed by signal ") + strsignal(WTERMSIG(status));
    } else if (why.empty() && WEXITSTATUS(status) != 0) {
        why = "exit status " + std::to_string(WEXITSTATUS(status));
    }
    Result result{Outcome::kPassed, readAll(fileno(out)), readAll(fileno(err)), why};
    fclose(out);
    fclose(err);
    if (!why.empty()) {
        result.outcome = Outcome::kFailed;
    } else if (result.out.find("[  SKIPPED ]") != std::string::npos) {
        result.outcome = Outcome::kSkipped;
    }
    return result;
}

std::string plural(size_t count, const char* what) {
    return std::to_string(count) + " " + what + (count == 1 ? "" : "s");
}

int runEachInItsOwnProcess() {
    const std::string filter = GTEST_FLAG_GET(filter);
    const bool withDisabled = GTEST_FLAG_GET(also_run_disabled_tests);
    std::vector<std::string> names;
    const testing::UnitTest& unit = *testing::UnitTest::GetInstance();
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const testing::TestSuite& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const testing::TestInfo& test = *suite.GetTestInfo(t);
            const std::string name = std::string(suite.name()) + "." + test.name();
            const bool disabled = std::string(suite.name()).rfind("DISABLED_", 0) == 0 ||
                                  std::string(test.name()).rfind("DISABLED_", 0) == 0;
            if ((withDisabled || !disabled) && filterMatches(filter, name)) names.push_back(name);
        }
    }

    printf("[==========] Running %s, each in a process of its own.\n",
           plural(names.size(), "test").c_str());
    std::vector<std::string> skipped, failed;
    const double startMs = nowMs();
    for (const std::string& name : names) {
        printf("[ RUN      ] %s\n", name.c_str());
        const double testStartMs = nowMs();
        const Result result = runInChild(name);
        const long elapsedMs = static_cast<long>(nowMs() - testStartMs);
        switch (result.outcome) {
            case Outcome::kPassed:
                fputs(ownLines(result.out).c_str(), stdout);
                printf("[       OK ] %s (%ld ms)\n", name.c_str(), elapsedMs);
                break;
            case Outcome::kSkipped:
                fputs(ownLines(result.out).c_str(), stdout);
                printf("[  SKIPPED ] %s (%ld ms)\n", name.c_str(), elapsedMs);
                skipped.push_back(name);
                break;
            case Outcome::kFailed:
                fputs(result.out.c_str(), stdout);
                if (!result.err.empty()) {
                    printf("--- its standard error:\n%s--- end of its standard error\n",
                           result.err.c_str());
                }
                printf("[  FAILED  ] %s (%s, %ld ms)\n", name.c_str(), result.why.c_str(),
                       elapsedMs);
                failed.push_back(name);
                break;
        }
        fflush(stdout);
    }
    printf("[==========] %s ran. (%ld ms total)\n", plural(names.size(), "test").c_str(),
           static_cast<long>(nowMs() - startMs));
    printf("[  PASSED  ] %s.\n",
           plural(names.size() - skipped.size() - failed.size(), "test").c_str());
    if (!skipped.empty()) {
        printf("[  SKIPPED ] %s, listed below:\n", plural(skipped.size(), "test").c_str());
        for (const std::string& name : skipped) printf("[  SKIPPED ] %s\n", name.c_str());
    }
    if (!failed.empty()) {
        printf("[  FAILED  ] %s, listed below:\n", plural(failed.size(), "test").c_str());
        for (const std::string& name : failed) printf("[  FAILED  ] %s\n", name.c_str());
    }
    return failed.empty() ? 0 : 1;
}

bool runsInThisProcess(const std::string& filter) {
    const char* inProcess = getenv("ORV_TEST_IN_PROCESS");
    return namesOneTest(filter) || (inProcess != nullptr && strcmp(inProcess, "1") == 0);
}

// A program that only lists its tests (ctest's discovery) leaves the root alone, and so does a
// death test's child, which runs on its test's root.
bool leavesRootAlone(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--gtest_list_tests") == 0) return true;
        if (strncmp(argv[i], "--gtest_internal_run_death_test", 31) == 0) return true;
    }
    return false;
}

// Before the libraries' constructors, from the command line as gtest will read it: a program that
// runs tests takes its root (or, running each in a child, decides for them) before the library
// loads and makes its dump directory.
void takeRootFirst(int argc, char** argv, char** envp) {
    orv_test_early_environment(envp);
    if (leavesRootAlone(argc, argv)) return;
    const char* filter = getenv("GTEST_FILTER");
    for (int i = 1; i < argc; ++i) {
        if (strncmp(argv[i], "--gtest_filter=", 15) == 0) filter = argv[i] + 15;
    }
    if (runsInThisProcess(filter != nullptr ? filter : "")) {
        orv_test_take_root(0);
    } else {
        orv_test_take_root_for_children();
    }
}

}  // namespace

ORV_TEST_TAKE_ROOT_FIRST(takeRootFirst);

int main(int argc, char** argv) {
    const bool rootLeftAlone = leavesRootAlone(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    if (rootLeftAlone || GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    // Taken already, before the libraries loaded, unless gtest read the command line otherwise.
    if (runsInThisProcess(GTEST_FLAG_GET(filter))) {
        orv_test_take_root(0);
        return RUN_ALL_TESTS();
    }
    orv_test_take_root_for_children();
    return runEachInItsOwnProcess();
}
