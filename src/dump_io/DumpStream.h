/*
 * The file mechanism's side of one open dump file: where it was created and what became of its
 * writes. Each DumpFileEntry owns one, made with the file and freed when it is closed; the owning
 * dumper's lock guards it.
 *
 * Each buffer goes to the file in one write(2) as it comes (packed ones a few kilobytes at a
 * time), with no stdio buffering: whatever a call was given is in the file when it returns, so a
 * crash, an exit or a fork can neither lose a buffer nor write one twice, and the files can be
 * pulled while a dump runs. A file only ever grows by whole buffers: after a failed or short
 * write (a full disk) it is cut back to the end of the last buffer that reached it whole, and the
 * stream goes on from there. Callers pass whole frames, so the file stays frame-aligned.
 */
#ifndef ORV_DUMP_IO_DUMPSTREAM_H
#define ORV_DUMP_IO_DUMPSTREAM_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <OrvCoreUtils.h>

#include <utils/String8.h>

#include "dump_io/DumpTree.h"

namespace android {
namespace dump {

/**
 * A dumper's words for what happens to its streams: each logs one line in that dumper's own
 * words (the last three at most once per stream and state). @p owner is the dumper, as its lines
 * show it.
 */
struct StreamWords {
    /** The stream's file was created. */
    void (*created)(const char* path, const void* owner);
    /** The stream's file could not be created. */
    void (*couldNotOpen)(const char* path, const void* owner);
    /** The stream's file is not created: @p path is another writer's live file. */
    void (*heldByOther)(const char* path, const void* owner);
    /** A write failed or fell short; the file keeps @p keptBytes. */
    void (*writeFailed)(const char* path, unsigned long long keptBytes, const void* owner);
    /** Buffers of @p path are dropped (or the new file is not opened) for the storage reserve. */
    void (*storageLow)(const char* path, unsigned long long freeBytes,
                       unsigned long long reserveBytes, const void* owner);
    /** Writing resumed after storageLow. */
    void (*storageBack)(const char* path, const void* owner);
};

/** A stream checks the storage reserve again after at most this many bytes offered to it, and
 * sooner as the free space nears the reserve (a quarter of what is left above it, at least
 * kMinStorageCheckBytes), so that a stream cannot run into a full disk between two checks. */
constexpr uint64_t kStorageCheckBytes = 1u << 20;
constexpr uint64_t kMinStorageCheckBytes = 64u << 10;

struct DumpStream {
    int fd = -1;
    DirKey dir;   /**< the directory the file was created in */
    String8 path; /**< for log lines */
    const StreamWords* words = nullptr;
    const void* owner = nullptr;  /**< the dumper, as its log lines show it */
    pid_t writerPid = 0;          /**< the process that created the file and holds its lock */
    uint64_t fileBytes = 0;       /**< what the file holds: whole buffers only */
    uint64_t bytesSinceCheck = 0; /**< offered since the storage was last checked */
    uint64_t checkDueBytes = kMinStorageCheckBytes; /**< when bytesSinceCheck reaches this */
    bool lossLogged = false;
    bool dropping = false; /**< below the storage reserve: buffers are dropped */
};

/**
 * Appends one buffer to the entry's file: format 4 packed to 3 bytes a sample (bytes 1..3 of each
 * 4 when @p keepHighBytes, else bytes 0..2), every other format unchanged. No heap, no lock;
 * packs on the stack.
 */
void appendBuffer(DumpFileEntry& entry, const void* buffer, uint32_t bytes, int32_t format,
                  bool keepHighBytes);

/** Bytes a stream may take before the storage is looked at again, after a look that found
 * @p freeBytes free above a reserve of @p reserveBytes. */
uint64_t bytesUntilStorageCheck(uint64_t freeBytes, uint64_t reserveBytes);

}  // namespace dump
}  // namespace android

#endif  // ORV_DUMP_IO_DUMPSTREAM_H
