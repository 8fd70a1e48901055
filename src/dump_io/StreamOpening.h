/*
 * The find-or-open that every writer (the main dumper's, the record dump's, the AP-call
 * dumper's) shares. The mechanism is here; each writer brings its policy: where its new files go,
 * whether a failed create is tried again, and the words it logs.
 *
 * A policy has:
 *   int directoryFd();             the directory new files go into (-1: none), still owned by it
 *   const char* directoryPath();   that directory's path, for log lines
 *   bool retryAfterFailure();      asked once after a failed create: true to try once more
 *   void opened(const String8& path);
 *   void failed(const String8& path);
 */
#ifndef ORV_DUMP_IO_STREAMOPENING_H
#define ORV_DUMP_IO_STREAMOPENING_H

#include <OrvCoreUtils.h>

#include <utils/String8.h>

#include "dump_io/DumpFileTable.h"
#include "dump_io/DumpTree.h"

namespace android {
namespace dump {

/** "<name>.pcm". */
String8 dumpFileName(const String8& name);

/** "<dir>/<fileName>". */
String8 joinPath(const char* dir, const String8& fileName);

/**
 * The entry of @p name when the table has one (whatever directory its file lies in); otherwise a
 * new dump file "<name>.pcm" created afresh in the policy's directory and recorded with @p use
 * and @p point. Null when no file could be had; the policy has then been told.
 */
template <typename Policy>
DumpFileEntry* findOrOpenStream(DumpFileTable& entries, const String8& name, PcmDumpUse use,
                                PcmDumpPoint point, Policy& policy) {
    if (DumpFileEntry* found = findEntry(entries, name)) return found;
    const String8 fileName = dumpFileName(name);
    int fd = createFreshFileAt(policy.directoryFd(), fileName.string(), kDumpFileMode);
    if (fd < 0 && policy.retryAfterFailure()) {
        fd = createFreshFileAt(policy.directoryFd(), fileName.string(), kDumpFileMode);
    }
    const String8 path = joinPath(policy.directoryPath(), fileName);
    if (fd < 0) {
        policy.failed(path);
        return nullptr;
    }
    policy.opened(path);
    return addEntry(entries, fd, policy.directoryFd(), name, use, point);
}

}  // namespace dump
}  // namespace android

#endif  // ORV_DUMP_IO_STREAMOPENING_H
