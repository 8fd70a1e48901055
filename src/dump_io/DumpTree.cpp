// The one way into the dump tree: held directory descriptors, files created afresh.

#include "dump_io/DumpTree.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sched.h>
#include <stdio.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>

#include <OrvCoreUtils.h>

#include "dump_io/ReplacedFiles.h"
#include "dump_io/StreamLife.h"

namespace android {
namespace dump {

namespace {

// How often a name planted again between our unlink and our exclusive create is taken away
// before the open counts as failed.
constexpr int kCreateAttempts = 4;

// How often a new file's exclusive lock is tried while another writer's look at the file holds its
// shared lock (for the few system calls of that look); past that, the file is given up and the
// name looked at again.
constexpr int kLockAttempts = 8;

constexpr int kDirOpenFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;

// True when @p path names something below the fixed dump directory.
bool isInsideDumpDirectory(const char* path) {
    const size_t baseLength = sizeof(PCM_DUMP_BASE_DIR) - 1;
    return strncmp(path, PCM_DUMP_BASE_DIR, baseLength) == 0 && path[baseLength] == '/';
}

// Splits @p path at its last "/" into @p parent (at least "/") and returns the last component.
const char* splitPath(const char* path, char* parent, size_t parentBytes) {
    const char* slash = strrchr(path, '/');
    if (slash == nullptr) {
        snprintf(parent, parentBytes, ".");
        return path;
    }
    const size_t parentLength = slash == path ? 1 : static_cast<size_t>(slash - path);
    snprintf(parent, parentBytes, "%.*s", static_cast<int>(parentLength), path);
    return slash + 1;
}

}  // namespace

DirKey dirKeyOf(int dirFd) {
    DirKey key;
    struct stat status;
    if (fstat(dirFd, &status) == 0) {
        key.device = status.st_dev;
        key.inode = status.st_ino;
    }
    return key;
}

void closeQuietly(int fd) {
    if (fd < 0) return;
    const int saved = errno;
    // Called from destructors too, where a cancellation acted on inside close() would end the
    // process.
    const NoCancellation noCancellation;
    close(fd);
    errno = saved;
}

int openDumpDirectory() {
    return open(PCM_DUMP_BASE_DIR, kDirOpenFlags);
}

int openDirectoryPath(const char* path) {
    // Only inside the dump directory may any user plant a link; above it lies the device's own
    // layout, whose links are followed, as for the dump directory itself.
    return open(path, kDirOpenFlags | (isInsideDumpDirectory(path) ? O_NOFOLLOW : 0));
}

DirResult makeDirectoryPath(const char* path) {
    char parent[PATH_MAX];
    const char* name = splitPath(path, parent, sizeof(parent));
    if (name[0] == '\0') return DirResult::kFailed;
    const int parentFd = openDirectoryPath(parent);
    if (parentFd < 0) return DirResult::kFailed;
    DirResult result;
    if (isInsideDumpDirectory(path)) {
        int heldFd = -1;
        result = makeOwnDirectoryAt(parentFd, name, &heldFd);
        closeQuietly(heldFd);
    } else {
        struct stat status;
        if (fstatat(parentFd, name, &status, 0) == 0) {
            result = DirResult::kExisted;
        } else if (mkdirat(parentFd, name, kDirMode) != 0) {
            result = DirResult::kFailed;
        } else {
            const int madeFd = openat(parentFd, name, kDirOpenFlags | O_NOFOLLOW);
            if (madeFd >= 0) fchmod(madeFd, kDirMode);
            closeQuietly(madeFd);
            result = DirResult::kCreated;
        }
    }
    closeQuietly(parentFd);
    return result;
}

DirResult makeOwnDirectoryAt(int parentFd, const char* name, int* heldFd) {
    *heldFd = -1;
    bool created = mkdirat(parentFd, name, kDirMode) == 0;
    if (!created && errno != EEXIST) return DirResult::kFailed;
    // Between mkdirat and this open the entry may have been swapped: a link is not followed, and
    // a directory someone else made there is refused by its owner.
    const int fd = openat(parentFd, name, kDirOpenFlags | O_NOFOLLOW);
    if (fd < 0) return DirResult::kFailed;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != geteuid()) {
        close(fd);
        errno = EPERM;
        return DirResult::kFailed;
    }
    if (created) fchmod(fd, kDirMode);
    *heldFd = fd;
    return created ? DirResult::kCreated : DirResult::kExisted;
}

namespace {

// Renames what is at @p name in @p parentFd to a name of our own beside it, never over anything
// already there; that name goes to @p asideName. False when it cannot be done (errno set; ENOENT
// when the entry went away first).
bool setAsideAt(int parentFd, const char* name, char* asideName, size_t asideBytes) {
    static std::atomic<unsigned> sSetAsideCount{0};
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        // The clock makes the name hard to plant beforehand; the count keeps two in one
        // process apart.
        struct timespec now = {};
        clock_gettime(CLOCK_MONOTONIC, &now);
        const unsigned long long stamp =
                static_cast<unsigned long long>(now.tv_sec) * 1000000000ull +
                static_cast<unsigned long long>(now.tv_nsec);
        const int length = snprintf(asideName, asideBytes, "%s.aside-%d-%llx-%u", name,
                                    static_cast<int>(getpid()), stamp,
                                    sSetAsideCount.fetch_add(1, std::memory_order_relaxed));
        if (length < 0 || static_cast<size_t>(length) >= asideBytes) {
            errno = ENAMETOOLONG;
            return false;
        }
        if (renameat2(parentFd, name, parentFd, asideName, RENAME_NOREPLACE) == 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

// What a look at a name found.
enum class AtName {
    kNothing,
    kFile,     // a regular file, open for the look
    kOther,    // anything else: a link, a FIFO, a directory, a file that cannot be opened
    kChanged,  // replaced while it was looked at
    kFailed,   // the name cannot be looked at (errno says why)
};

// True when @p a and @p b are the same entry: device, inode and type.
bool sameEntry(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino &&
           (a.st_mode & S_IFMT) == (b.st_mode & S_IFMT);
}

// Looks at @p name in @p dirFd, into @p status; a regular file is opened to look at its lock (no
// link followed, no FIFO or lease waited on, no terminal taken), into @p lookFd.
AtName lookAt(int dirFd, const char* name, int* lookFd, struct stat* status) {
    *lookFd = -1;
    if (fstatat(dirFd, name, status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? AtName::kNothing : AtName::kFailed;
    }
    if (!S_ISREG(status->st_mode)) return AtName::kOther;
    const int fd = openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? AtName::kNothing : AtName::kOther;
    struct stat opened;
    if (fstat(fd, &opened) != 0 || !sameEntry(opened, *status)) {
        close(fd);
        return AtName::kChanged;
    }
    *status = opened;
    *lookFd = fd;
    return AtName::kFile;
}

// renameat2(RENAME_NOREPLACE), by its system call: not every C library has the function.
int renameNoReplace(int dirFd, const char* from, const char* to) {
#ifdef SYS_renameat2
    constexpr unsigned kNoReplace = 1;  // RENAME_NOREPLACE
    return static_cast<int>(syscall(SYS_renameat2, dirFd, from, dirFd, to, kNoReplace));
#else
    errno = ENOSYS;
    return -1;
#endif
}

std::atomic<unsigned> gAsideCount{0};

// Removes the entry @p seen that a look found at @p name, and no other: it is renamed aside to a
// name of this call's own first, so that an entry that took its place after the look (another
// writer's new file) is seen and put back rather than unlinked. Where nothing can be renamed so,
// the entry is looked at once more just before its unlink. A directory is never removed (EISDIR).
// True when the name is free of @p seen.
bool removeSeenEntry(int dirFd, const char* name, const struct stat& seen) {
    if (S_ISDIR(seen.st_mode)) {
        errno = EISDIR;
        return false;
    }
    char aside[64];
    snprintf(aside, sizeof(aside), ".orv-aside-%d-%u", static_cast<int>(getpid()),
             gAsideCount.fetch_add(1, std::memory_order_relaxed));
    struct stat now;
    if (renameNoReplace(dirFd, name, aside) != 0) {
        if (errno == ENOENT) return true;
        if (errno != EINVAL && errno != ENOSYS && errno != EEXIST) return false;
        if (fstatat(dirFd, name, &now, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
        if (!sameEntry(now, seen)) return true;  // another entry there now: for the next look
        return unlinkat(dirFd, name, 0) == 0 || errno == ENOENT;
    }
    if (fstatat(dirFd, aside, &now, AT_SYMLINK_NOFOLLOW) == 0 && !sameEntry(now, seen)) {
        // Not the entry looked at: back to its name (unless that is taken again; then it keeps
        // the name aside, whole).
        renameNoReplace(dirFd, aside, name);
        return true;
    }
    // A large old file is left for a command's thread to unlink (ReplacedFiles.h).
    if (!keepForLaterUnlink(dirFd, aside, seen)) unlinkat(dirFd, aside, 0);
    return true;
}

// True when the file open at @p fd is another writer's live dump file: a file of this process's
// effective uid with no other name, as a writer creates it, whose writer holds its lock. Anyone
// may create, link or rename files here, so another user's file, or a second name linked to a
// live file, is not taken for one. When false and free, @p fd holds the shared lock, so that no
// writer takes the file until the caller has unlinked it.
bool heldByAnotherWriter(int fd, const struct stat& status) {
    if (status.st_uid != geteuid() || status.st_nlink != 1) return false;
    if (flock(fd, LOCK_SH | LOCK_NB) == 0) return false;
    return errno == EWOULDBLOCK;
}

// Takes the writer's lock of the file just created at @p fd; false while another writer's look
// holds it. Until its mode is set only this uid can open the file, so only such a look holds it
// up, for a moment, and that writer will have unlinked it. A file system without these locks
// leaves the file unlocked.
bool lockAsWriter(int fd) {
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
        if (errno != EWOULDBLOCK) return true;
        sched_yield();
    }
    return false;
}

// True when @p name in @p dirFd is still the file open at @p fd.
bool stillNamedBy(int dirFd, const char* name, int fd) {
    struct stat atName;
    struct stat opened;
    return fstatat(dirFd, name, &atName, AT_SYMLINK_NOFOLLOW) == 0 && fstat(fd, &opened) == 0 &&
           atName.st_dev == opened.st_dev && atName.st_ino == opened.st_ino;
}

}  // namespace

DirResult makeOwnDirectoryAsideAt(int parentFd, const char* name, int* heldFd,
                                  SetAsideReport report, const void* owner) {
    *heldFd = -1;
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        const bool created = mkdirat(parentFd, name, kDirMode) == 0;
        if (!created && errno != EEXIST) return DirResult::kFailed;
        const int fd = openat(parentFd, name, kDirOpenFlags | O_NOFOLLOW);
        if (fd >= 0) {
            struct stat status;
            if (fstat(fd, &status) != 0) {
                close(fd);
                return DirResult::kFailed;
            }
            if (S_ISDIR(status.st_mode) && status.st_uid == geteuid()) {
                if (created) fchmod(fd, kDirMode);
                *heldFd = fd;
                return created ? DirResult::kCreated : DirResult::kExisted;
            }
            close(fd);  // a directory of another owner
        } else if (errno == ENOENT) {
            continue;  // gone in between: make it again
        } else if (errno != ELOOP && errno != ENOTDIR && errno != EACCES) {
            return DirResult::kFailed;
        }
        // Not a directory of ours (a file, a link, a FIFO, another user's directory, or what was
        // put in place of the one just made): renamed aside, never opened or followed.
        char asideName[NAME_MAX + 1];
        if (!setAsideAt(parentFd, name, asideName, sizeof(asideName))) {
            if (errno == ENOENT) continue;
            return DirResult::kFailed;
        }
        if (report != nullptr) report(name, asideName, owner);
    }
    errno = EEXIST;
    return DirResult::kFailed;
}

int createFreshFileAt(int dirFd, const char* name, mode_t mode) {
    if (dirFd < 0) {
        errno = EBADF;
        return -1;
    }
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        int lookFd = -1;
        struct stat status;
        const AtName found = lookAt(dirFd, name, &lookFd, &status);
        if (found == AtName::kFailed) return -1;
        if (found == AtName::kChanged) continue;
        if (found == AtName::kFile && heldByAnotherWriter(lookFd, status)) {
            close(lookFd);
            errno = EBUSY;
            return -1;
        }
        // Only our own directory entry goes: a hard link's other names, a link's target and a
        // FIFO's readers are left as they were. The look's shared lock (and its descriptor,
        // which keeps the inode from being used again) is held until it is gone. Where the look
        // saw nothing, nothing is removed: a file there now is another writer's new one, for the
        // next look.
        if (found != AtName::kNothing) {
            const bool removed = removeSeenEntry(dirFd, name, status);
            closeQuietly(lookFd);
            if (!removed) return -1;
        }
        // Created for its owner only, so that no other user can hold it up before it is locked.
        const int fd =
                openat(dirFd, name, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       mode & (S_IRUSR | S_IWUSR));
        if (fd < 0) {
            if (errno == EEXIST) continue;
            return -1;
        }
        struct stat created;
        if (fstat(fd, &created) != 0 || !S_ISREG(created.st_mode)) {
            close(fd);
            errno = EPERM;
            return -1;
        }
        // Another writer may have looked at the file before it was locked and unlinked it: then
        // the name is that writer's now, and the next look finds it held.
        if (!lockAsWriter(fd) || !stillNamedBy(dirFd, name, fd)) {
            close(fd);
            continue;
        }
        fchmod(fd, mode);
        return fd;
    }
    errno = EEXIST;
    return -1;
}

void releaseWriterLock(int fd) {
    if (fd >= 0) flock(fd, LOCK_UN);
}

bool createMarkerAt(int dirFd, const char* name) {
    const int fd = createFreshFileAt(dirFd, name, kMarkerMode);
    if (fd < 0) return false;
    close(fd);
    return true;
}

void formatMarkerName(char* out, size_t outBytes, time_t startTime) {
    struct tm local = {};
    localtime_r(&startTime, &local);
    char timeText[50];
    strftime(timeText, sizeof(timeText), "%Y-%m-%d-%H-%M-%S", &local);
    snprintf(out, outBytes, "timestamp_%s.log", timeText);
}

}  // namespace dump
}  // namespace android
