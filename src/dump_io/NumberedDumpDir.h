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

#include "dump_io/DumpFileTable.h"
#include "dump_io/DumpTree.h"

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
 * until its next start.
 */
DirResult makeNumberedDir(const char* name, int* heldFd, SetAsideReport report, const void* owner);

/** Replaces the descriptor in @p heldFd with @p newFd, closing the old one. */
void replaceHeldDir(int* heldFd, int newFd);

/** Deletes the entries with ".pcm", then those with ".log", of the held directory, closing the
 * table's streams of that directory first. */
void cleanDumpDir(DumpFileTable& entries, int dirFd);

/** Creates the start's empty marker "timestamp_<local start time>.log" in the held directory;
 * false when it could not be created. */
bool markDumpStart(int dirFd, time_t startTime);

/** The two steps of removeNumberedDirs() for one directory of the dump directory @p baseFd. */
void cleanNumberedDir(DumpFileTable& entries, int baseFd, const char* name);
void removeNumberedDir(int baseFd, const char* name);

/**
 * For each of @p numbers in order: cleans "<prefix>_<n>" of the dump directory as cleanDumpDir()
 * does (a link there is not followed), calls @p beforeRemove with its path, and removes it when
 * it is then empty.
 */
template <typename BeforeRemove>
void removeNumberedDirs(DumpFileTable& entries, const char* prefix, const int* numbers,
                        size_t count, BeforeRemove beforeRemove) {
    const int baseFd = openDumpDirectory();
    for (size_t i = 0; i < count; ++i) {
        char name[64];
        char path[PATH_MAX];
        formatNumberedDir(name, sizeof(name), path, sizeof(path), prefix, numbers[i]);
        cleanNumberedDir(entries, baseFd, name);
        beforeRemove(path);
        removeNumberedDir(baseFd, name);
    }
    closeQuietly(baseFd);
}

}  // namespace dump
}  // namespace android

#endif  // ORV_DUMP_IO_NUMBEREDDUMPDIR_H
