// Another local user, for attacks on the world-writable dump tree: a forked child that drops to
// uid and gid 65534 before it acts. Needs root (CI runs as root); tests skip otherwise.
#ifndef ORV_TESTS_HOSTILE_SECONDUSER_H
#define ORV_TESTS_HOSTILE_SECONDUSER_H

#include <errno.h>
#include <grp.h>
#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>

namespace orv_test {

constexpr uid_t kSecondUid = 65534;
constexpr gid_t kSecondGid = 65534;

/** True when this process may start a second user (it runs as root). */
inline bool canActAsSecondUser() {
    return geteuid() == 0;
}

/**
 * The attacker. run() acts once and waits for it; start() keeps acting in the background
 * (a race) until stop(). An act returns true when it did what it meant to.
 */
class SecondUser {
  public:
    SecondUser() = default;
    ~SecondUser() { stop(); }
    SecondUser(const SecondUser&) = delete;
    SecondUser& operator=(const SecondUser&) = delete;

    /** Runs @p act once as the second user; true when it succeeded. */
    bool run(const std::function<bool()>& act) {
        const pid_t child = fork();
        if (child == 0) _exit(becomeSecondUser() && act() ? 0 : 1);
        return child > 0 && waitFor(child) == 0;
    }

    /** Repeats @p act as the second user, as fast as it can, until stop() (or for at most
     * @p limit, so that a forgotten stop cannot leave it running). */
    void start(const std::function<void()>& act,
               std::chrono::seconds limit = std::chrono::seconds(20)) {
        stop();
        mChild = fork();
        if (mChild == 0) {
            if (!becomeSecondUser()) _exit(1);
            const auto end = std::chrono::steady_clock::now() + limit;
            while (std::chrono::steady_clock::now() < end) act();
            _exit(0);
        }
    }

    void stop() {
        if (mChild <= 0) return;
        kill(mChild, SIGKILL);
        waitFor(mChild);
        mChild = -1;
    }

  private:
    static bool becomeSecondUser() {
        return setgroups(0, nullptr) == 0 && setresgid(kSecondGid, kSecondGid, kSecondGid) == 0 &&
               setresuid(kSecondUid, kSecondUid, kSecondUid) == 0 && geteuid() == kSecondUid;
    }
    static int waitFor(pid_t child) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0) {
            if (errno != EINTR) return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t mChild = -1;
};

}  // namespace orv_test

#endif  // ORV_TESTS_HOSTILE_SECONDUSER_H
