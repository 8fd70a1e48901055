// Another local user, for attacks on the world-writable dump tree: a forked child that drops to
// uid and gid 65534 before it acts. Needs root (CI runs as root), and a dump root that other users
// can reach; tests skip otherwise, saying why.
#ifndef ORV_TESTS_HOSTILE_SECONDUSER_H
#define ORV_TESTS_HOSTILE_SECONDUSER_H

#include <errno.h>
#include <grp.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <new>
#include <string>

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
    SecondUser() {
        // Shared with the racing child, which counts its successful acts there.
        void* shared = mmap(nullptr, sizeof(std::atomic<long>), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared != MAP_FAILED) mSucceeded = new (shared) std::atomic<long>(0);
    }
    ~SecondUser() {
        stop();
        if (mSucceeded != nullptr) munmap(mSucceeded, sizeof(std::atomic<long>));
    }
    SecondUser(const SecondUser&) = delete;
    SecondUser& operator=(const SecondUser&) = delete;

    /** Runs @p act once as the second user; true when it succeeded. (The tools' tests include
     * this header without the library tests' support, so it forks on its own.) */
    bool run(const std::function<bool()>& act) {
        const pid_t child = fork();
        if (child == 0) _exit(becomeSecondUser() && act() ? 0 : 1);
        return child > 0 && waitFor(child) == 0;
    }

    /**
     * True when the second user may search every directory of @p path and write to its last one:
     * false, for example, when the tree lies under a home directory closed to other users.
     */
    bool canWriteIn(const std::string& path) {
        return run([&] { return access(path.c_str(), W_OK | X_OK) == 0; });
    }

    /** Repeats @p act as the second user, as fast as it can, until stop() (or for at most
     * @p limit, so that a forgotten stop cannot leave it running); succeeded() counts the acts
     * that returned true. */
    void start(const std::function<bool()>& act,
               std::chrono::seconds limit = std::chrono::seconds(20)) {
        stop();
        if (mSucceeded != nullptr) mSucceeded->store(0);
        mChild = fork();
        if (mChild == 0) {
            if (!becomeSecondUser()) _exit(1);
            const auto end = std::chrono::steady_clock::now() + limit;
            while (std::chrono::steady_clock::now() < end) {
                if (act() && mSucceeded != nullptr) mSucceeded->fetch_add(1);
            }
            _exit(0);
        }
    }

    /** How many acts of the last start() succeeded: a race in which the attacker never once
     * did what it meant to tested nothing. */
    long succeeded() const { return mSucceeded != nullptr ? mSucceeded->load() : 0; }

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
    std::atomic<long>* mSucceeded = nullptr;
};

}  // namespace orv_test

#endif  // ORV_TESTS_HOSTILE_SECONDUSER_H
