// Runs a piece of a test in a child process of its own, bounded in time: for what changes the
// process itself (its exit, a fork, limits, a mount namespace) or may crash or hang it.
#ifndef ORV_TESTING_CHILDPROCESS_H
#define ORV_TESTING_CHILDPROCESS_H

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
    pid_t pid = -1; /**< the child's process id, -1 when it could not be forked */
    bool timedOut = false;
    bool exited = false; /**< ended by exit(), with @c exitCode */
    int exitCode = -1;
    int signal = 0;     /**< or killed by this signal */
    std::string report; /**< what the child wrote to its report descriptor */
    std::string out;    /**< its standard output, when captured */
    std::string err;    /**< its standard error, when captured */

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

/** Whether runChild() collects the child's standard output and error. */
enum class ChildOutput { kInherited, kCaptured };

/** Appends everything read from @p fd to @p text until its end, then closes @p fd. */
inline void drainInto(int fd, std::string& text) {
    char chunk[4096];
    for (ssize_t got; (got = read(fd, chunk, sizeof(chunk))) > 0;) {
        text.append(chunk, static_cast<size_t>(got));
    }
    close(fd);
}

/**
 * Forks; the child runs @p body with a descriptor to report on and then _exit()s with what it
 * returns (the body may end the process itself: exit(), abort(), or exec another program). The
 * child is killed after @p timeout. With ChildOutput::kCaptured its standard output and error go
 * to ChildOutcome::out and ::err.
 */
inline ChildOutcome runChild(const std::function<int(int reportFd)>& body,
                             std::chrono::milliseconds timeout = std::chrono::seconds(20),
                             ChildOutput output = ChildOutput::kInherited) {
    ChildOutcome outcome;
    const bool capture = output == ChildOutput::kCaptured;
    int channel[2];
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    if (pipe(channel) != 0) return outcome;
    if (capture && (pipe(out) != 0 || pipe(err) != 0)) return outcome;
    // The test's own output only, so that the child does not print it again; the library's
    // streams are left alone, as a host would leave them.
    fflush(stdout);
    fflush(stderr);
    const pid_t child = fork();
    outcome.pid = child;
    if (child < 0) {
        for (int fd : {channel[0], channel[1], out[0], out[1], err[0], err[1]}) {
            if (fd >= 0) close(fd);
        }
        return outcome;
    }
    if (child == 0) {
        close(channel[0]);
        if (capture) {
            dup2(out[1], STDOUT_FILENO);
            dup2(err[1], STDERR_FILENO);
            close(out[0]);
            close(err[0]);
            close(out[1]);
            close(err[1]);
        }
        _exit(body(channel[1]));
    }
    close(channel[1]);
    if (capture) {
        close(out[1]);
        close(err[1]);
    }
    std::thread reader([&] { drainInto(channel[0], outcome.report); });
    std::thread outReader([&] {
        if (capture) drainInto(out[0], outcome.out);
    });
    std::thread errReader([&] {
        if (capture) drainInto(err[0], outcome.err);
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
    outReader.join();
    errReader.join();
    if (!outcome.timedOut) {
        outcome.exited = WIFEXITED(status);
        outcome.exitCode = outcome.exited ? WEXITSTATUS(status) : -1;
        outcome.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    }
    return outcome;
}

}  // namespace orv_test

#endif  // ORV_TESTING_CHILDPROCESS_H
