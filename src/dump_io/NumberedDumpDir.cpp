// The numbered dump directories.

#include "dump_io/NumberedDumpDir.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <OrvCoreUtils.h>

namespace android {
namespace dump {

// Makes, cleans, marks and removes numbered dump directories, working through directory
// descriptors; the path built here only names them. A start makes its directory, cleans it, then
// marks it: the marker's name ends in ".log", so cleaning afterwards would delete it. Prefix "a"
// with number 3 gives the name "a_3".
void formatNumberedDir(char* name, size_t nameBytes, char* path, size_t pathBytes,
                       const char* prefix, int number) {
    snprintf(name, nameBytes, "%s_%d", prefix, number);
    snprintf(path, pathBytes, "%s/%s", PCM_DUMP_BASE_DIR, name);
}

DirResult makeNumberedDir(const char* name, int* heldFd, SetAsideReport report, const void* owner) {
    *heldFd = -1;
    const int baseFd = openDumpDirectory();
    if (baseFd < 0) return DirResult::kFailed;
    const DirResult result = makeOwnDirectoryAsideAt(baseFd, name, heldFd, report, owner);
    closeQuietly(baseFd);
    return result;
}

DirResult makeNumberedDirUnguarded(NumberedDirStart* start, pthread_mutex_t* guard,
                                   const char* prefix, int number, SetAsideReport report,
                                   const void* owner) {
    formatNumberedDir(start->name, sizeof(start->name), start->path, sizeof(start->path), prefix,
                      number);
    // Taken after the names are formatted; the guard is held again by the time the caller gets the
    // result.
    const GuardRelease released(guard);
    return makeNumberedDir(start->name, &start->fd, report, owner);
}

// Passing -1 just lets go of the directory, leaving none held.
void replaceHeldDir(int* heldFd, int newFd) {
    closeQuietly(*heldFd);
    *heldFd = newFd;
}

bool cleanDumpDir(DumpFileTable& entries, pthread_mutex_t* guard, int dirFd) {
    // Both walks run even when the first stops early, so the result is combined only afterwards.
    const bool pcmComplete = deleteMatchingFiles(entries, guard, dirFd, ".pcm");
    const bool logComplete = deleteMatchingFiles(entries, guard, dirFd, ".log");
    return pcmComplete && logComplete;
}

bool markDumpStart(int dirFd, time_t startTime) {
    char markerName[96];
    formatMarkerName(markerName, sizeof(markerName), startTime);
    return createMarkerAt(dirFd, markerName);
}

bool cleanNumberedDir(DumpFileTable& entries, pthread_mutex_t* guard, int baseFd,
                      const char* name) {
    if (baseFd < 0) return true;
    int dirFd;
    {
        // This scope ends before the cleaning, which must be entered with the guard held.
        const GuardRelease released(guard);
        dirFd = openat(baseFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }
    // A missing directory or a link at the name counts as complete; false is kept for a walk that
    // stopped early.
    if (dirFd < 0) return true;
    const bool complete = cleanDumpDir(entries, guard, dirFd);
    close(dirFd);
    return complete;
}

void removeNumberedDir(int baseFd, const char* name) {
    // AT_REMOVEDIR fails on a directory that still has entries, so files with other endings keep
    // it in place.
    if (baseFd >= 0) unlinkat(baseFd, name, AT_REMOVEDIR);
}

}  // namespace dump
}  // namespace android
