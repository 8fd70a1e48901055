// Runs a piece of a test in a child process of its own, bounded in time: for what changes the
// process itself (its exit, a fork, limits, a mount namespace) or may crash or hang it.
#ifndef ORV_TESTS_LIFECYCLE_CHILDPROCESS_H
#define ORV_TESTS_LIFECYCLE_CHILDPROCESS_H

#include <signal.h>
#include <stdio.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace orv_test {

struct ChildOutcome {
    bool timedOut = false;
    bool exited = false; /**< ended by exit(), with @c exitCode */
    int exitCode = -1;
    int signal = 0;     /**< or killed by this signal */
    std::string report; /**< what the child wrote to its report descriptor */

    bool exitedWith(int code) const { return exited && exitCode == code; }
    std::string describe() const {
        if (timedOut) return "timed out";
        if (exited) return "exited with " + std::to_string(exitCode);
        return "killed by signal " + std::to_string(signal);
    }
};

/** Writes all of @p text to @p fd. */
inline void writeReport(int fd, const std::string& text) {
    for (size_t done = 0; done < text.size();) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote <= 0) return;
        done += static_cast<size_t>(wrote);
    }
}

/**
 * Forks; the child runs @p body with a descriptor to report on and then _exit()s with what it
 * returns (the body may end the process itself: exit(), abort()). The child is killed after
 * @p timeout.
 */
inline ChildOutcome runChild(const std::function<int(int reportFd)>& body,
                             std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    ChildOutcome outcome;
    int channel[2];
    if (pipe(channel) != 0) return outcome;
    // The test's own output only, so that the child does not print it again; the library's
    // streams are left alone, as a host would leave them.
    fflush(stdout);
    fflush(stderr);
    const pid_t child = fork();
    if (child == 0) {
        close(channel[0]);
        _exit(body(channel[1]));
    }
    close(channel[1]);
    std::thread reader([&] {
        char chunk[4096];
        for (ssize_t got; (got = read(channel[0], chunk, sizeof(chunk))) > 0;) {
            outcome.report.append(chunk, static_cast<size_t>(got));
        }
    });
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    int status = 0;
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            outcome.timedOut = true;
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    reader.join();
    close(channel[0]);
    if (!outcome.timedOut) {
        outcome.exited = WIFEXITED(status);
        outcome.exitCode = outcome.exited ? WEXITSTATUS(status) : -1;
        outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return outcome;
}

}  // namespace orv_test

#endif  // ORV_TESTS_LIFECYCLE_CHILDPROCESS_H
