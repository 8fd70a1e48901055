/*
 * The one way into the dump tree. The dump directory is world-writable: any local user may
 * create, rename, link or delete any entry in it at any moment. So inside it every directory and
 * file is reached through a directory descriptor, created afresh (never opened through an entry
 * that is already there), checked with fstat and given its mode with fchmod. The fixed dump
 * directory itself is reached by its path: its parent is not world-writable, and a link there or
 * among its parents is the device owner's choice, followed the same way by every operation.
 *
 * Nothing here logs; each caller logs in its own words. Failures return -1 or kFailed with errno
 * set by the call that failed.
 */
#ifndef ORV_DUMP_IO_DUMPTREE_H
#define ORV_DUMP_IO_DUMPTREE_H

#include <stdint.h>
#include <sys/types.h>
#include <time.h>

namespace android {
namespace dump {

constexpr mode_t kDirMode = 0777;
constexpr mode_t kDumpFileMode = 0666;
constexpr mode_t kMarkerMode = 0775;

enum class DirResult { kExisted, kCreated, kFailed };

/** Identity of a directory (device and inode), so that files of one directory are told from
 * files of the same name in another. */
struct DirKey {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const DirKey& other) const {
        return device == other.device && inode == other.inode;
    }
};

/** The key of the directory (or file) open at @p dirFd; the zero key when it cannot be read. */
DirKey dirKeyOf(int dirFd);

/** Closes @p fd unless it is negative; keeps errno. */
void closeQuietly(int fd);

/** The fixed dump directory, opened as a directory (a link at its path is followed). */
int openDumpDirectory();

/**
 * A directory to list or clean by path: one inside the dump directory without following a link
 * at its last component; the fixed dump directory, its parents and any other path as the path
 * says, links followed (as openDumpDirectory() does).
 */
int openDirectoryPath(const char* path);

/**
 * Makes one directory level by path. The fixed dump directory (and any path outside it) counts as
 * present when anything exists there; a directory inside the dump directory is made and checked
 * as makeOwnDirectoryAt() does.
 */
DirResult makeDirectoryPath(const char* path);

/**
 * Makes the directory @p name in @p parentFd with mode 0777 (set with fchmod past the creation
 * mask), or takes the one already there, and opens it without following a link. Only a directory
 * owned by this process's effective uid is accepted. On success @p heldFd receives the open
 * directory, which the caller closes.
 */
DirResult makeOwnDirectoryAt(int parentFd, const char* name, int* heldFd);

/** Told that the entry @p name of a directory was renamed to @p asideName beside it. */
typedef void (*SetAsideReport)(const char* name, const char* asideName, const void* owner);

/**
 * As makeOwnDirectoryAt(), but whatever stands at @p name and is not a directory of this
 * process's effective uid (a file, a link, a FIFO, another user's directory) is set aside: renamed
 * in @p parentFd to a name of the library's own, "<name>.aside-<pid>-<stamp>-<count>", with
 * renameat2() and RENAME_NOREPLACE, so that nothing already at that name is replaced. A fresh
 * directory is then made in its place. What is set aside is never opened, followed or deleted;
 * @p report (may be null) is told of each, with @p owner. Fails when the rename fails, and after
 * a few rounds when the name is planted again every time (EEXIST).
 */
DirResult makeOwnDirectoryAsideAt(int parentFd, const char* name, int* heldFd,
                                  SetAsideReport report, const void* owner);

/**
 * Creates the file @p name in @p dirFd afresh, for appending, with @p mode set by fchmod, and
 * takes the writer's lock of it (flock LOCK_EX, seen by other processes and by other open file
 * descriptions of this one), which its descriptor holds until it is closed or
 * releaseWriterLock(). Whatever is at the name (a leftover, a link, a FIFO, another user's file)
 * is unlinked first and never written to or chmod-ed, so nothing planted has its data or mode
 * touched; only a regular file is opened, read-only, to look at its lock. Retries a few times when
 * the name is planted again in between. Fails, without touching it, on a directory at the name,
 * and with EBUSY on another writer's live file: a file of this process's effective uid with one
 * link whose writer's lock is held (by another process, or another opener in this one). The new
 * file is open to its owner only until it is locked and seen to be still at its name; a name
 * found empty is left alone, and what was found is renamed aside (renameat2 RENAME_NOREPLACE to
 * ".orv-aside-<pid>-<n>") before its unlink, so that a file that took its place meanwhile is put
 * back: two writers starting at once leave the file to one.
 */
int createFreshFileAt(int dirFd, const char* name, mode_t mode);

/** Gives up the writer's lock that @p fd holds, so that a new writer may take its name before the
 * descriptor is closed; only the process that created the file does so (a forked child shares
 * the parent's lock). */
void releaseWriterLock(int fd);

/** Creates the empty marker @p name (mode 0775) in @p dirFd and closes it; false on failure. */
bool createMarkerAt(int dirFd, const char* name);

/** "timestamp_<YYYY-MM-DD-hh-mm-ss>.log" of local @p startTime. */
void formatMarkerName(char* out, size_t outBytes, time_t startTime);

}  // namespace dump
}  // namespace android

#endif  // ORV_DUMP_IO_DUMPTREE_H
