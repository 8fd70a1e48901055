/*
 * The table walks shared by both dumpers. Each dumper has its own nested PcmDumpEntry type
 * ({file, name, use, point}); these templates work on either. Searches by name go from the first
 * entry; closing walks go from the last entry, so that a removal never skips an entry.
 */
#ifndef ORV_PCM_DUMP_DUMPENTRYTABLE_H
#define ORV_PCM_DUMP_DUMPENTRYTABLE_H

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <OrvCoreUtils.h>

#include <utils/String8.h>
#include <utils/Vector.h>

namespace android {
namespace dump {

/** The stream of the first entry named @p name, or null. */
template <typename Entry>
FILE* findStream(const Vector<Entry>& entries, const String8& name) {
    for (size_t i = 0; i < entries.size(); ++i) {
        if (entries[i].name == name) return entries[i].file;
    }
    return nullptr;
}

/** Records a newly opened stream; when the table cannot take it, closes the stream and returns
 * null, so that no stream is ever open without an entry. */
template <typename Entry>
FILE* addEntry(Vector<Entry>& entries, FILE* file, const String8& name, PcmDumpUse use,
               PcmDumpPoint point) {
    Entry entry;
    entry.file = file;
    entry.name = name;
    entry.use = use;
    entry.point = point;
    if (entries.add(entry) < 0) {
        fclose(file);
        return nullptr;
    }
    return file;
}

/** Closes the entry at @p index and removes it; the later entries keep their order. */
template <typename Entry>
void closeEntryAt(Vector<Entry>& entries, size_t index) {
    if (entries[index].file != nullptr) fclose(entries[index].file);
    entries.removeItemsAt(index, 1);
}

/** Closes the last entry for which @p matches holds; true when one did. */
template <typename Entry, typename Match>
bool closeLastMatching(Vector<Entry>& entries, Match matches) {
    for (size_t i = entries.size(); i-- > 0;) {
        if (matches(entries[i])) {
            closeEntryAt(entries, i);
            return true;
        }
    }
    return false;
}

/** Closes every entry for which @p matches holds, walking from the last. */
template <typename Entry, typename Match>
void closeEveryMatching(Vector<Entry>& entries, Match matches) {
    for (size_t i = entries.size(); i-- > 0;) {
        if (matches(entries[i])) closeEntryAt(entries, i);
    }
}

template <typename Entry>
void closeNamed(Vector<Entry>& entries, const String8& name) {
    closeLastMatching(entries, [&](const Entry& entry) { return entry.name == name; });
}

template <typename Entry>
void closeUsePoint(Vector<Entry>& entries, PcmDumpUse use, PcmDumpPoint point) {
    closeEveryMatching(
            entries, [&](const Entry& entry) { return entry.use == use && entry.point == point; });
}

template <typename Entry>
void closePoint(Vector<Entry>& entries, PcmDumpPoint point) {
    closeEveryMatching(entries, [&](const Entry& entry) { return entry.point == point; });
}

/** Writes out what every open stream still buffers; closes none. */
template <typename Entry>
void flushAll(const Vector<Entry>& entries) {
    for (size_t i = 0; i < entries.size(); ++i) fflush(entries[i].file);
}

/**
 * Removes every entry of @p dir whose name contains @p pattern ("." and ".." are never
 * removable and are skipped); a link at @p dir is not followed. Before an entry goes, the open
 * file whose base name followed by @p pattern is exactly that entry's name is closed: the table
 * does not record directories, so the match is by name alone. Failures are passed over.
 */
template <typename Entry>
void deleteMatchingFiles(Vector<Entry>& entries, const char* dir, const char* pattern) {
    // Not through a link: the directories listed here lie in the world-writable dump tree.
    const int listingFd = open(dir, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (listingFd < 0) return;
    DIR* listing = fdopendir(listingFd);
    if (listing == nullptr) {
        close(listingFd);
        return;
    }
    const size_t patternLength = strlen(pattern);
    const int dirFd = dirfd(listing);
    while (struct dirent* found = readdir(listing)) {
        const char* fileName = found->d_name;
        if (strcmp(fileName, ".") == 0 || strcmp(fileName, "..") == 0) continue;
        if (strstr(fileName, pattern) == nullptr) continue;
        const size_t nameLength = strlen(fileName);
        closeLastMatching(entries, [&](const Entry& entry) {
            return entry.name.length() + patternLength == nameLength &&
                   memcmp(fileName, entry.name.string(), entry.name.length()) == 0 &&
                   memcmp(fileName + entry.name.length(), pattern, patternLength) == 0;
        });
        // remove(): a file is unlinked, an empty directory removed.
        if (unlinkat(dirFd, fileName, 0) != 0) unlinkat(dirFd, fileName, AT_REMOVEDIR);
    }
    closedir(listing);
}

}  // namespace dump
}  // namespace android

#endif  // ORV_PCM_DUMP_DUMPENTRYTABLE_H
