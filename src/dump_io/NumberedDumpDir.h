/*
 * The numbered dump directories ("<prefix>_<n>" in the dump directory) of the dumps that hold a
 * directory of their own: making and holding one when a dump starts, moving the dump into it
 * (cleaned and marked), and removing a set of them. Each dumper keeps its own checks, its own
 * states and its own log words.
 */
#ifndef ORV_DUMP_IO_NUMBEREDDUMPDIR_H
#define ORV_DUMP_IO_NUMBEREDDUMPDIR_H

#include <limits.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <time.h>

#include <pthread.h>

#include <atomic>

#include <OrvCoreUtils.h>

#include "dump_io/DumpFileTable.h"
#include "dump_io/DumpTree.h"
#include "dump_io/DumperGuard.h"
#include "dump_io/StreamLife.h"
#include "dump_io/TreeLock.h"

namespace android {
namespace dump {

/** "<prefix>_<number>" into @p name, and "<dump dir>/<prefix>_<number>" into @p path. */
void formatNumberedDir(char* name, size_t nameBytes, char* path, size_t pathBytes,
                       const char* prefix, int number);

/**
 * Makes the numbered directory @p name in the dump directory, or takes the one there when it is a
 * directory of this process's own, as makeOwnDirectoryAsideAt() does: anything else at the name
 * (a file, a link, another user's directory) is renamed aside, @p report is told of it with
 * @p owner, and a fresh directory is made. On success @p heldFd receives it, for the dump to hold
 * until its next start. Under the tree lock.
 */
DirResult makeNumberedDir(const char* name, int* heldFd, SetAsideReport report, const void* owner);

/** Replaces the descriptor in @p heldFd with @p newFd, closing the old one. */
void replaceHeldDir(int* heldFd, int newFd);

/** The directory a numbered dump's start makes: "<prefix>_<number>", its path, and once it is
 * made its descriptor (which the start then holds, or the dumper closes). */
struct NumberedDirStart {
    char name[64];
    char path[ORV_DUMP_DIR_BYTES];
    int fd = -1;
};

/**
 * Names @p start "<prefix>_<number>" and makes its directory as makeNumberedDir() does, with
 * @p guard (the dumper's lock, held by the caller under the tree lock, or null) let go for the
 * file work.
 */
DirResult makeNumberedDirUnguarded(NumberedDirStart* start, pthread_mutex_t* guard,
                                   const char* prefix, int number, SetAsideReport report,
                                   const void* owner);

/** A numbered dump's state as its dumper keeps it, under the dumper's lock. */
struct HeldDumpDir {
    int* fd;                    /**< the directory new files go into; -1: none */
    char* path;                 /**< its path, ORV_DUMP_DIR_BYTES, for log lines */
    uint32_t* generation;       /**< counts the dump's starts and ends */
    std::atomic<bool>* running; /**< cleared when the old directory is let go; may be null */
};

/** Deletes the entries with ".pcm", then those with ".log", of the held directory, closing the
 * table's streams of that directory first; as deleteMatchingFiles() does, with @p guard held by
 * the caller. False when a walk stopped early. */
bool cleanDumpDir(DumpFileTable& entries, pthread_mutex_t* guard, int dirFd);

/** Creates the start's empty marker "timestamp_<local start time>.log" in the held directory;
 * false when it could not be created. Under the tree lock. */
bool markDumpStart(int dirFd, time_t startTime);

/**
 * The common part of a numbered dump's start, once its new directory is made and the start is
 * logged: closes the dumper's streams (@p stopPoint for each of the six points from the last,
 * then any stream still left in an earlier numbered dump's directory, so that no buffer of this
 * dump lands there), lets go of the directory held so far (so that no buffer opens a file while
 * the new one is cleaned and marked), cleans the new one as cleanDumpDir() does (@p stoppedEarly
 * is called when a walk stopped early), creates its start marker at @p markTime() when @p mark,
 * and holds it. Called with @p guard held, under the tree lock; the guard is let go for the file
 * work. The held directory takes over @p start's descriptor.
 */
template <typename StopPoint, typename MarkTime, typename StoppedEarly>
void moveIntoNumberedDir(DumpFileTable& entries, pthread_mutex_t* guard, const HeldDumpDir& held,
                         const NumberedDirStart& start, StopPoint stopPoint, bool mark,
                         MarkTime markTime, StoppedEarly stoppedEarly) {
    for (int point = PCM_DUMP_POINT_HAL; point >= PCM_DUMP_POINT_PROXY; --point) {
        stopPoint(static_cast<PcmDumpPoint>(point));
    }
    closeEveryMatching(entries,
                       [](const DumpFileEntry& entry) { return entry.stream->ofNumberedDump; });
    if (held.running != nullptr) *held.running = false;
    replaceHeldDir(held.fd, -1);
    ++*held.generation;
    memcpy(held.path, start.path, sizeof(start.path));
    if (!cleanDumpDir(entries, guard, start.fd)) stoppedEarly();
    if (mark) {
        const GuardRelease released(guard);
        markDumpStart(start.fd, markTime());
    }
    replaceHeldDir(held.fd, start.fd);
    ++*held.generation;
}

/** The two steps of removeNumberedDirs() for one directory of the dump directory @p baseFd, with
 * @p guard held by the caller; the first is false when a walk stopped early. */
bool cleanNumberedDir(DumpFileTable& entries, pthread_mutex_t* guard, int baseFd, const char* name);
void removeNumberedDir(int baseFd, const char* name);

/**
 * For each of @p numbers in order: cleans "<prefix>_<n>" of the dump directory as cleanDumpDir()
 * does (a link there is not followed), calls @p beforeRemove with its path, and removes it when
 * it is then empty. Called with @p guard held; runs under the tree lock with the guard let go
 * for the file work. False when a walk stopped early (the tree hold's budget is shared by all).
 */
template <typename BeforeRemove>
bool removeNumberedDirs(DumpFileTable& entries, pthread_mutex_t* guard, const char* prefix,
                        const int* numbers, size_t count, BeforeRemove beforeRemove) {
    const DeferredCloseScope closes(guard);
    const TreeHold tree(guard);
    int baseFd;
    {
        const GuardRelease released(guard);
        baseFd = openDumpDirectory();
    }
    bool complete = true;
    for (size_t i = 0; i < count; ++i) {
        char name[64];
        char path[PATH_MAX];
        formatNumberedDir(name, sizeof(name), path, sizeof(path), prefix, numbers[i]);
        if (!cleanNumberedDir(entries, guard, baseFd, name)) complete = false;
        beforeRemove(path);
        const GuardRelease released(guard);
        removeNumberedDir(baseFd, name);
    }
    closeQuietly(baseFd);
    return complete;
}

}  // namespace dump
}  // namespace android

#endif  // ORV_DUMP_IO_NUMBEREDDUMPDIR_H
