// The dumpers' table of open dump files.

#include "dump_io/DumpFileTable.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <new>

#include "dump_io/DeferredClose.h"
#include "dump_io/DumpStream.h"

namespace android {
namespace dump {

DumpFileEntry* findEntry(DumpFileTable& entries, NameView name) {
    for (size_t i = 0; i < entries.size(); ++i) {
        if (name == entries[i].name) return &entries.editItemAt(i);
    }
    return nullptr;
}

namespace {

std::atomic<int> gOpenDumpFiles{0};

}  // namespace

int openDumpFileCount() {
    return gOpenDumpFiles.load(std::memory_order_relaxed);
}

DumpFileEntry* addEntry(DumpFileTable& entries, int fd, int dirFd, const String8& name,
                        PcmDumpUse use, PcmDumpPoint point, const String8& path,
                        const StreamWords& words, const void* owner) {
    DumpFileEntry entry;
    entry.file = fdopen(fd, "w");
    entry.stream = new (std::nothrow) DumpStream();
    entry.name = name;
    entry.use = use;
    entry.point = point;
    if (entry.file == nullptr || entry.stream == nullptr) {
        if (entry.file != nullptr) {
            fclose(entry.file);
        } else {
            close(fd);
        }
        delete entry.stream;
        return nullptr;
    }
    // Buffers go to the descriptor whole as they come (DumpStream); stdio buffers nothing.
    setvbuf(entry.file, nullptr, _IONBF, 0);
    DumpStream& stream = *entry.stream;
    stream.fd = fd;
    stream.dir = dirKeyOf(dirFd);
    stream.path = path;
    stream.words = &words;
    stream.owner = owner;
    const ssize_t index = entries.add(entry);
    if (index < 0) {
        fclose(entry.file);
        delete entry.stream;
        return nullptr;
    }
    gOpenDumpFiles.fetch_add(1, std::memory_order_relaxed);
    return &entries.editItemAt(static_cast<size_t>(index));
}

void closeEntryAt(DumpFileTable& entries, size_t index) {
    DumpFileEntry& entry = entries.editItemAt(index);
    closeDumpFile(entry.file);
    delete entry.stream;
    entries.removeItemsAt(index, 1);
    gOpenDumpFiles.fetch_sub(1, std::memory_order_relaxed);
}

void closeNamed(DumpFileTable& entries, NameView name) {
    closeLastMatching(entries, [&](const DumpFileEntry& entry) { return name == entry.name; });
}

void closeUsePoint(DumpFileTable& entries, PcmDumpUse use, PcmDumpPoint point) {
    closeEveryMatching(entries, [&](const DumpFileEntry& entry) {
        return entry.use == use && entry.point == point;
    });
}

void closePoint(DumpFileTable& entries, PcmDumpPoint point) {
    closeEveryMatching(entries, [&](const DumpFileEntry& entry) { return entry.point == point; });
}

void forgetAll(DumpFileTable& entries) {
    for (size_t i = 0; i < entries.size(); ++i) {
        delete entries.editItemAt(i).stream;
        gOpenDumpFiles.fetch_sub(1, std::memory_order_relaxed);
    }
    entries.clear();
}

void closeAll(DumpFileTable& entries) {
    closeEveryMatching(entries, [](const DumpFileEntry&) { return true; });
}

void deleteMatchingFiles(DumpFileTable& entries, int dirFd, const char* pattern) {
    if (dirFd < 0) return;
    // The listing owns a descriptor of its own, so that the caller's stays open.
    const int listingFd = fcntl(dirFd, F_DUPFD_CLOEXEC, 0);
    if (listingFd < 0) return;
    DIR* listing = fdopendir(listingFd);
    if (listing == nullptr) {
        close(listingFd);
        return;
    }
    rewinddir(listing);
    const DirKey dir = dirKeyOf(dirFd);
    const size_t patternLength = strlen(pattern);
    while (struct dirent* found = readdir(listing)) {
        const char* fileName = found->d_name;
        if (strstr(fileName, pattern) == nullptr) continue;
        const size_t nameLength = strlen(fileName);
        closeLastMatching(entries, [&](const DumpFileEntry& entry) {
            return entry.stream->dir == dir && entry.name.length() + patternLength == nameLength &&
                   memcmp(fileName, entry.name.string(), entry.name.length()) == 0 &&
                   memcmp(fileName + entry.name.length(), pattern, patternLength) == 0;
        });
        // "." and ".." close a stream like any other name (with an empty pattern, the streams
        // named so), but are never removed. Anything else goes as remove() does: a file is
        // unlinked, an empty directory removed.
        if (strcmp(fileName, ".") == 0 || strcmp(fileName, "..") == 0) continue;
        if (unlinkat(dirFd, fileName, 0) != 0) unlinkat(dirFd, fileName, AT_REMOVEDIR);
    }
    closedir(listing);
}

void deleteMatchingFiles(DumpFileTable& entries, const char* dir, const char* pattern) {
    const int dirFd = openDirectoryPath(dir);
    deleteMatchingFiles(entries, dirFd, pattern);
    closeQuietly(dirFd);
}

}  // namespace dump
}  // namespace android
