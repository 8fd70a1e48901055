/*
 * The table of open dump files that both dumpers keep, and the walks over it. Searches by name go
 * from the first entry; closing walks go from the last entry, so that a removal never skips one.
 * The caller holds the lock of the dumper that owns the table. Closing takes an entry out of the
 * table at once; its descriptor is closed as retireStream() says, after the lock is let go.
 */
#ifndef ORV_DUMP_IO_DUMPFILETABLE_H
#define ORV_DUMP_IO_DUMPFILETABLE_H

#include <OrvCoreUtils.h>

#include <utils/String8.h>
#include <utils/Vector.h>

#include <pthread.h>

#include "dump_io/DumpStream.h"
#include "dump_io/DumpTree.h"
#include "dump_io/SafeName.h"
#include "dump_io/StreamLife.h"

namespace android {
namespace dump {

typedef Vector<DumpFileEntry> DumpFileTable;

/** The first entry named @p name, or null. No allocation, no I/O. */
DumpFileEntry* findEntry(DumpFileTable& entries, NameView name);

/** A file just created for a stream: its descriptor, the directory it lies in, and what it is. */
struct NewDumpFile {
    int fd = -1;
    DirKey dir;
    DirKey identity;
};

/**
 * Records @p file, created as @p path, as an entry at the end of the table; later events of the
 * stream are logged in @p words for @p owner. When that fails (the table or the stream cannot be
 * had) the file is closed and null returned, so that no stream is ever open without an entry.
 */
DumpFileEntry* addEntry(DumpFileTable& entries, const NewDumpFile& file, const String8& name,
                        PcmDumpUse use, PcmDumpPoint point, const String8& path,
                        const StreamWords& words, const void* owner);

/** Closes the entry at @p index and removes it; the later entries keep their order. The writer's
 * lock of its file is given up at once, also when the close itself is deferred. */
void closeEntryAt(DumpFileTable& entries, size_t index);

/** Closes the last entry for which @p matches holds; true when one did. */
template <typename Match>
bool closeLastMatching(DumpFileTable& entries, Match matches) {
    for (size_t i = entries.size(); i-- > 0;) {
        if (matches(entries[i])) {
            closeEntryAt(entries, i);
            return true;
        }
    }
    return false;
}

/** Closes every entry for which @p matches holds, walking from the last. */
template <typename Match>
void closeEveryMatching(DumpFileTable& entries, Match matches) {
    for (size_t i = entries.size(); i-- > 0;) {
        if (matches(entries[i])) closeEntryAt(entries, i);
    }
}

/**
 * The dumpers' stops: each closes the entries of one name (the last one so named; "/" in
 * @p name as SafeName makes it), of one use and point, or of one point. The closes run once
 * @p guard (the table's lock, held by the caller, or null) is let go at the end, as
 * DeferredCloseScope says; within an outer scope, at that scope's end.
 */
void closeNamed(DumpFileTable& entries, pthread_mutex_t* guard, const String8& name);
void closeUsePoint(DumpFileTable& entries, pthread_mutex_t* guard, PcmDumpUse use,
                   PcmDumpPoint point);
void closePoint(DumpFileTable& entries, pthread_mutex_t* guard, PcmDumpPoint point);

/** Closes every entry, walking from the last. */
void closeAll(DumpFileTable& entries);

/** Forgets every entry, leaving its file open (as a dumper that is destroyed does): only the
 * file mechanism's own bookkeeping is freed, and the writer's lock given up. */
void forgetAll(DumpFileTable& entries);

/**
 * Removes every entry of the directory open at @p dirFd whose name contains @p pattern. Before an
 * entry goes, the open file of that directory whose base name followed by @p pattern is exactly
 * the entry's name is closed; files of the same name in other directories are left alone. "."
 * and ".." are listed like any other name for that (with an empty pattern they close the streams
 * named "." and ".."), but never removed. Failures are passed over.
 *
 * Each entry is closed and unlinked under the tree lock (taken for that entry alone when the
 * thread does not hold it yet), with @p guard, the table's lock that the caller holds (or null),
 * let go except while an entry is taken out of the table. A file that a stream created after the
 * walk began is left alone. The walk is bounded, whatever others add to the directory meanwhile:
 * it stops after twice the entries a first pass saw (plus a margin), or when the thread's tree
 * work has lasted its budget. False when it stopped early.
 */
bool deleteMatchingFiles(DumpFileTable& entries, pthread_mutex_t* guard, int dirFd,
                         const char* pattern);

/** As deleteMatchingFiles(), on the directory @p dir opened by openDirectoryPath(). */
bool deleteMatchingFiles(DumpFileTable& entries, pthread_mutex_t* guard, const char* dir,
                         const char* pattern);

}  // namespace dump
}  // namespace android

#endif  // ORV_DUMP_IO_DUMPFILETABLE_H
