// The dumpers' table of open dump files.

#include "dump_io/DumpFileTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <new>

#include "dump_io/DumpStream.h"
#include "dump_io/DumperGuard.h"
#include "dump_io/TreeLock.h"

namespace android {
namespace dump {

DumpFileEntry* findEntry(DumpFileTable& entries, NameView name) {
    for (size_t i = 0; i < entries.size(); ++i) {
        if (name == entries[i].name) return &entries.editItemAt(i);
    }
    return nullptr;
}

namespace {

// The entry's file is no longer written by this process: another writer may take its name at
// once, before a deferred close has run. A forked child leaves the lock, which it shares with the
// parent, to the parent.
void releaseStream(DumpStream& stream) {
    if (stream.writerPid == getpid()) releaseWriterLock(stream.fd);
}

}  // namespace

DumpFileEntry* addEntry(DumpFileTable& entries, const NewDumpFile& file, const String8& name,
                        PcmDumpUse use, PcmDumpPoint point, const String8& path,
                        const StreamWords& words, const void* owner) {
    DumpFileEntry entry;
    entry.file = fdopen(file.fd, "w");
    entry.stream = new (std::nothrow) DumpStream();
    entry.name = name;
    entry.use = use;
    entry.point = point;
    const bool made = entry.file != nullptr && entry.stream != nullptr;
    if (made) {
        // Buffers go to the descriptor whole as they come (DumpStream); stdio buffers nothing.
        setvbuf(entry.file, nullptr, _IONBF, 0);
        DumpStream& stream = *entry.stream;
        stream.fd = file.fd;
        stream.file = entry.file;
        stream.dir = file.dir;
        stream.identity = file.identity;
        stream.forkGeneration = currentForkGeneration();
        stream.creation = nextStreamCreation();
        stream.writerPid = getpid();
        stream.path = path;
        stream.words = &words;
        stream.owner = owner;
    }
    const ssize_t index = made ? entries.add(entry) : -1;
    if (index < 0) {
        // No stream is ever open without an entry: the file goes, by its stdio handle if it has
        // one.
        if (entry.file != nullptr) {
            fclose(entry.file);
        } else {
            close(file.fd);
        }
        delete entry.stream;
        return nullptr;
    }
    enlistStream(entry.stream);
    return &entries.editItemAt(static_cast<size_t>(index));
}

void closeEntryAt(DumpFileTable& entries, size_t index) {
    DumpStream* stream = entries.editItemAt(index).stream;
    releaseStream(*stream);
    entries.removeItemsAt(index, 1);
    retireStream(stream);
}

void closeNamed(DumpFileTable& entries, pthread_mutex_t* guard, const String8& name) {
    const DeferredCloseScope closes(guard);
    const SafeName key(name);
    const NameView keyName = key.get();
    closeLastMatching(entries, [&](const DumpFileEntry& entry) { return keyName == entry.name; });
}

void closeUsePoint(DumpFileTable& entries, pthread_mutex_t* guard, PcmDumpUse use,
                   PcmDumpPoint point) {
    const DeferredCloseScope closes(guard);
    closeEveryMatching(entries, [&](const DumpFileEntry& entry) {
        return entry.use == use && entry.point == point;
    });
}

void closePoint(DumpFileTable& entries, pthread_mutex_t* guard, PcmDumpPoint point) {
    const DeferredCloseScope closes(guard);
    closeEveryMatching(entries, [&](const DumpFileEntry& entry) { return entry.point == point; });
}

void forgetAll(DumpFileTable& entries) {
    for (size_t i = 0; i < entries.size(); ++i) {
        releaseStream(*entries.editItemAt(i).stream);
        forgetStream(entries.editItemAt(i).stream);
    }
    entries.clear();
}

void closeAll(DumpFileTable& entries) {
    closeEveryMatching(entries, [](const DumpFileEntry&) { return true; });
}

namespace {

// Entries a deletion walk visits beyond twice what its first pass counted.
constexpr size_t kWalkMarginEntries = 64;

// Entries of @p listing up to its end, or until the tree hold's budget is spent.
size_t countEntries(DIR* listing) {
    size_t count = 0;
    while (readdir(listing) != nullptr) {
        ++count;
        if (treeHoldBudgetSpent()) break;
    }
    return count;
}

}  // namespace

bool deleteMatchingFiles(DumpFileTable& entries, pthread_mutex_t* guard, int dirFd,
                         const char* pattern) {
    if (dirFd < 0) return true;
    const DeferredCloseScope closes(guard);
    const TreeBudget budget;
    const GuardRelease released(guard);
    // The listing owns a descriptor of its own, so that the caller's stays open.
    const int listingFd = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (listingFd < 0) return true;
    DIR* listing = fdopendir(listingFd);
    if (listing == nullptr) {
        close(listingFd);
        return true;
    }
    rewinddir(listing);
    const size_t visitLimit = 2 * countEntries(listing) + kWalkMarginEntries;
    rewinddir(listing);
    // Streams created after this were created after the walk began: their files stay.
    const uint64_t walkStart = streamsCreatedSoFar();
    const DirKey dir = dirKeyOf(dirFd);
    const size_t patternLength = strlen(pattern);
    bool complete = true;
    for (size_t visited = 0;; ++visited) {
        if (visited >= visitLimit || treeHoldBudgetSpent()) {
            complete = false;
            break;
        }
        const struct dirent* found = readdir(listing);
        if (found == nullptr) break;
        const char* fileName = found->d_name;
        if (strstr(fileName, pattern) == nullptr) continue;
        const size_t nameLength = strlen(fileName);
        // One entry at a time under the tree lock, so that a create of another thread waits for
        // one unlink at most.
        const TreeHold step(nullptr);
        bool createdSinceWalkStart = false;
        {
            const GuardHold hold(guard);
            closeLastMatching(entries, [&](const DumpFileEntry& entry) {
                if (!(entry.stream->dir == dir &&
                      entry.name.length() + patternLength == nameLength &&
                      memcmp(fileName, entry.name.string(), entry.name.length()) == 0 &&
                      memcmp(fileName + entry.name.length(), pattern, patternLength) == 0)) {
                    return false;
                }
                createdSinceWalkStart = entry.stream->creation > walkStart;
                return !createdSinceWalkStart;
            });
        }
        if (createdSinceWalkStart) continue;
        // "." and ".." close a stream like any other name (with an empty pattern, the streams
        // named so), but are never removed. Anything else goes as remove() does: a file is
        // unlinked, an empty directory removed.
        if (strcmp(fileName, ".") == 0 || strcmp(fileName, "..") == 0) continue;
        if (unlinkat(dirFd, fileName, 0) != 0) unlinkat(dirFd, fileName, AT_REMOVEDIR);
    }
    closedir(listing);
    return complete;
}

bool deleteMatchingFiles(DumpFileTable& entries, pthread_mutex_t* guard, const char* dir,
                         const char* pattern) {
    int dirFd;
    {
        const GuardRelease released(guard);
        dirFd = openDirectoryPath(dir);
    }
    const bool complete = deleteMatchingFiles(entries, guard, dirFd, pattern);
    closeQuietly(dirFd);
    return complete;
}

}  // namespace dump
}  // namespace android
