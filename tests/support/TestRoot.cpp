#include "TestRoot.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <OrvCoreUtils.h>

namespace {

static_assert(sizeof(ORV_FS_ROOT) > 1, "tests need a build with ORV_FS_ROOT set");

constexpr char kRoot[] = ORV_FS_ROOT;

bool gTaken = false;
OrvTestRoot gTakenAs = ORV_TEST_ROOT_OWN;

// Why the last step failed, for the fallback's message.
char gWhy[256];

bool failed(const char* step) {
    snprintf(gWhy, sizeof(gWhy), "%s: %s", step, strerror(errno));
    return false;
}

// mkdir -p, each new directory with 0777 less the umask, as mkdir(1) makes them.
bool makePath(const char* path) {
    char partial[sizeof(kRoot) + 64];
    const size_t length = strlen(path);
    if (length >= sizeof(partial)) {
        errno = ENAMETOOLONG;
        return false;
    }
    for (size_t end = 1; end <= length; ++end) {
        if (end < length && path[end] != '/') continue;
        memcpy(partial, path, end);
        partial[end] = '\0';
        if (mkdir(partial, 0777) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool writeText(const char* path, const char* text) {
    const int fd = open(path, O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const size_t length = strlen(text);
    const bool written = write(fd, text, length) == static_cast<ssize_t>(length);
    close(fd);
    return written;
}

enum class Entered { kYes, kNo, kBroken };

Entered notEntered(const char* step) {
    failed(step);
    return Entered::kNo;
}

Entered broken(const char* step) {
    failed(step);
    return Entered::kBroken;
}

// A user namespace that maps this process's own uid and gid and no other.
Entered enterUserNamespace() {
    const uid_t uid = geteuid();
    const gid_t gid = getegid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        return notEntered("unshare(CLONE_NEWUSER | CLONE_NEWNS)");
    }
    char map[64];
    if (!writeText("/proc/self/setgroups", "deny")) return broken("/proc/self/setgroups");
    snprintf(map, sizeof(map), "%u %u 1", static_cast<unsigned>(uid), static_cast<unsigned>(uid));
    if (!writeText("/proc/self/uid_map", map)) return broken("/proc/self/uid_map");
    snprintf(map, sizeof(map), "%u %u 1", static_cast<unsigned>(gid), static_cast<unsigned>(gid));
    if (!writeText("/proc/self/gid_map", map)) return broken("/proc/self/gid_map");
    return Entered::kYes;
}

// The capabilities a user namespace gives its first process go, so that a test runs with the
// rights of its user alone (its own files would otherwise ignore their modes).
bool dropCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
    return syscall(SYS_capset, &header, none) == 0;
}

// What ctest's preparation and the fixtures lay out. On the shared root, a file or link that an
// earlier test left where one of these directories belongs goes first, as ctest's preparation
// removes it; what the directories hold stays, for the fixtures to reset.
bool layOut() {
    static const char* const kDirs[] = {"/data/vendor", "/data/vendor/log",
                                        "/data/vendor/log/audiopcm", "/data/snd"};
    for (const char* dir : kDirs) {
        char path[sizeof(kRoot) + 32];
        snprintf(path, sizeof(path), "%s%s", kRoot, dir);
        struct stat status;
        if (lstat(path, &status) == 0 && !S_ISDIR(status.st_mode)) unlink(path);
        if (!makePath(path)) return failed(path);
    }
    return true;
}

// In a mount namespace of this process's own: a fresh tmpfs over the root directory, with the
// real one's mode and owner.
Entered mountOwnRoot(const struct stat& real) {
    // Mounts of the machine still reach this namespace; the root's tmpfs and the tests' own
    // mounts (a small disk over the dump directory) stay inside it.
    if (mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0) {
        return notEntered("making / a slave mount");
    }
    char options[96];
    const int used = snprintf(options, sizeof(options), "mode=%o",
                              static_cast<unsigned>(real.st_mode & 07777));
    if (real.st_uid != geteuid() || real.st_gid != getegid()) {
        snprintf(options + used, sizeof(options) - static_cast<size_t>(used), ",uid=%u,gid=%u",
                 static_cast<unsigned>(real.st_uid), static_cast<unsigned>(real.st_gid));
    }
    if (mount("orv-test-root", kRoot, "tmpfs", 0, options) != 0) {
        return notEntered("mounting a tmpfs at the dump root");
    }
    return layOut() ? Entered::kYes : Entered::kBroken;
}

// kNo leaves the real root in view, as it was (though perhaps in a namespace of its own).
Entered enterOwnRoot() {
    if (!makePath(kRoot)) return notEntered(kRoot);
    struct stat real;
    if (stat(kRoot, &real) != 0) return notEntered(kRoot);
    if (geteuid() == 0) {
        if (unshare(CLONE_NEWNS) != 0) return notEntered("unshare(CLONE_NEWNS)");
        return mountOwnRoot(real);
    }
    Entered entered = enterUserNamespace();
    if (entered == Entered::kYes) entered = mountOwnRoot(real);
    // Whatever came of it, the tests run with their user's rights alone.
    if (!dropCapabilities() && entered != Entered::kBroken) entered = broken("capset");
    return entered;
}

bool setCloseOnExec(int fd) {
    const int flags = fcntl(fd, F_GETFD);
    return flags >= 0 && fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0;
}

void lockSharedRoot(int keepLockForExec) {
    char path[sizeof(kRoot) + 8];
    snprintf(path, sizeof(path), "%s.lock", kRoot);
    const int fd = open(path, O_RDWR | O_CREAT, 0666);
    int locked = -1;
    if (fd >= 0) {
        do {
            locked = flock(fd, LOCK_EX);
        } while (locked != 0 && errno == EINTR);
    }
    if (locked != 0) {
        fprintf(stderr, "orv tests: cannot lock %s either: %s\n", path, strerror(errno));
        exit(1);
    }
    if (!keepLockForExec) setCloseOnExec(fd);
    if (!layOut()) fprintf(stderr, "orv tests: cannot lay the shared root out (%s)\n", gWhy);
}

bool sharedRootAsked() {
    const char* asked = getenv("ORV_TEST_ROOT");
    return asked != nullptr && strcmp(asked, "shared") == 0;
}

OrvTestRoot taken(OrvTestRoot how) {
    gTaken = true;
    gTakenAs = how;
    return how;
}

void sayShared() {
    fprintf(stderr, "orv tests: the shared dump root, one test at a time (%s)\n", gWhy);
}

}  // namespace

extern "C" void orv_test_early_environment(char** envp) {
    if (environ == nullptr) environ = envp;
}

extern "C" OrvTestRoot orv_test_take_root(int keepLockForExec) {
    if (gTaken) return gTakenAs;
    if (sharedRootAsked()) {
        snprintf(gWhy, sizeof(gWhy), "ORV_TEST_ROOT=shared");
    } else {
        switch (enterOwnRoot()) {
            case Entered::kYes:
                return taken(ORV_TEST_ROOT_OWN);
            case Entered::kBroken:
                fprintf(stderr, "orv tests: the dump root of its own failed half-way (%s)\n", gWhy);
                exit(1);
            case Entered::kNo:
                break;
        }
    }
    sayShared();
    lockSharedRoot(keepLockForExec);
    return taken(ORV_TEST_ROOT_SHARED);
}

extern "C" OrvTestRoot orv_test_take_root_for_children(void) {
    if (gTaken) return gTakenAs;
    if (!sharedRootAsked()) {
        // A child tries it, so that this process keeps the real root in view for the others.
        fflush(stdout);  // what this process printed so far, once
        fflush(stderr);
        const pid_t probe = fork();
        if (probe == 0) _exit(enterOwnRoot() == Entered::kYes ? 0 : 1);
        int status = 0;
        if (probe > 0 && waitpid(probe, &status, 0) == probe && WIFEXITED(status) &&
            WEXITSTATUS(status) == 0) {
            return ORV_TEST_ROOT_OWN;  // each child takes its own
        }
        snprintf(gWhy, sizeof(gWhy), "a child could not have a root of its own");
    } else {
        snprintf(gWhy, sizeof(gWhy), "ORV_TEST_ROOT=shared");
    }
    sayShared();
    lockSharedRoot(0);
    return taken(ORV_TEST_ROOT_SHARED);
}
