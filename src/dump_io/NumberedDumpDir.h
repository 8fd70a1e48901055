/*
 * The numbered dump directories of the record and AP-call dumps ("rec_<n>", "apcall_<n>" in the
 * dump directory): making and holding one when a dump starts, cleaning it, marking the start,
 * and removing a set of them. Each dumper keeps its own order of steps and its own log words.
 */
#ifndef ORV_DUMP_IO_NUMBEREDDUMPDIR_H
#define ORV_DUMP_IO_NUMBEREDDUMPDIR_H

#include <limits.h>
#include <stddef.h>
#include <time.h>

#include <pthread.h>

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

/** Deletes the entries with ".pcm", then those with ".log", of the held directory, closing the
 * table's streams of that directory first; as deleteMatchingFiles() does, with @p guard held by
 * the caller. False when a walk stopped early. */
bool cleanDumpDir(DumpFileTable& entries, pthread_mutex_t* guard, int dirFd);

/** Creates the start's empty marker "timestamp_<local start time>.log" in the held directory;
 * false when it could not be created. Under the tree lock. */
bool markDumpStart(int dirFd, time_t startTime);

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
