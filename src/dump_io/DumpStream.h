/*
 * The file mechanism's side of one open dump file: where it was created, what became of its
 * writes, and who is using it. A DumpFileEntry owns one from the file's creation until a closing
 * operation takes it out of the table; it is freed once its descriptor is closed (StreamLife.h).
 * The owning dumper's lock guards its place in the table; its turn guards its writes, so that a
 * write runs with no dumper lock held and a close waits only for the write in progress.
 *
 * Each buffer goes to the file in one write(2) as it comes (a packed one too, while it packs to
 * at most 16 KiB; a longer one in pieces of whole frames), with no stdio buffering: whatever a call
 * was given is in the file when it returns, so a crash, an exit or a fork can neither lose a buffer
 * nor write one twice, and the files can be pulled while a dump runs. A file only ever grows by
 * whole buffers: after a failed or short write (a full disk) it is cut back to the end of the last
 * buffer that reached it whole, and the stream goes on from there. Callers pass whole frames, so
 * the file stays frame-aligned.
 */
#ifndef ORV_DUMP_IO_DUMPSTREAM_H
#define ORV_DUMP_IO_DUMPSTREAM_H

#include <pthread.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/types.h>

#include <atomic>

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

/** The process's streams together look at the storage reserve again after at most this many
 * bytes offered to them, and sooner as the free space nears the reserve (a quarter of what is
 * left above it, at least kMinStorageCheckBytes), so that no number of streams can run into a
 * full disk between two looks. */
constexpr uint64_t kStorageCheckBytes = 1u << 20;
constexpr uint64_t kMinStorageCheckBytes = 64u << 10;

struct DumpStream {
    int fd = -1;
    FILE* file = nullptr; /**< the entry's stdio handle of fd: closing it closes fd */
    DirKey dir;           /**< the directory the file was created in */
    DirKey identity;      /**< the file itself (device and inode), checked after a fork */
    String8 path;         /**< for log lines */
    const StreamWords* words = nullptr;
    const void* owner = nullptr; /**< the dumper, as its log lines show it */
    bool ofNumberedDump = false; /**< created in a numbered dump's own directory */
    uint64_t creation = 0;       /**< the process's count of streams created, with this one */
    pid_t writerPid = 0;         /**< the process that created the file and holds its lock */

    // Guarded by turn.
    pthread_mutex_t turn = PTHREAD_MUTEX_INITIALIZER; /**< held for each write, and to close */
    uint64_t fileBytes = 0;      /**< what the file holds: whole buffers only */
    uint32_t forkGeneration = 0; /**< the fork generation whose descriptor was checked */
    bool closed = false;         /**< the descriptor is closed (or not ours): writes are dropped */
    bool lossLogged = false;
    bool dropping = false; /**< below the storage reserve: buffers are dropped */

    /** Writes under way that took the stream under the dumper's lock; its memory lives on
     * until they are done. */
    std::atomic<int> users{0};

    // The list of live streams (StreamLife.h), guarded by its own lock.
    bool retired = false; /**< out of the table, its close pending */
    DumpStream* prevLive = nullptr;
    DumpStream* nextLive = nullptr;
};

/** A stream taken for one write under the dumper's lock (users counted up there); let go at its
 * end, which needs no lock. */
class StreamUse {
  public:
    explicit StreamUse(DumpStream* stream) : mStream(stream) {}
    ~StreamUse() {
        if (mStream != nullptr) mStream->users.fetch_sub(1, std::memory_order_release);
    }
    StreamUse(const StreamUse&) = delete;
    StreamUse& operator=(const StreamUse&) = delete;

  private:
    DumpStream* mStream;
};

/** Takes @p stream for a write; the caller holds the dumper's lock and hands it to a StreamUse. */
inline DumpStream* useStream_l(DumpStream* stream) {
    stream->users.fetch_add(1, std::memory_order_relaxed);
    return stream;
}

/**
 * Appends one buffer to the stream's file: format 4 packed to 3 bytes a sample (bytes 1..3 of
 * each 4 when @p keepHighBytes, else bytes 0..2), every other format unchanged. Called with no
 * dumper lock held, on a stream taken with useStream_l(); takes the stream's turn, so it waits
 * only for another write of the same stream. A stream closed meanwhile drops the buffer. No heap;
 * packs on the stack (16 KiB). A packed buffer longer than that is written in pieces of whole
 * frames of @p channelCount samples (0 or less: of one sample), so that a kill between two pieces
 * tears no frame.
 */
void appendBuffer(DumpStream& stream, const void* buffer, uint32_t bytes, int32_t format,
                  bool keepHighBytes, int32_t channelCount);

/** Sets when the process's streams look at the storage again, after a look that found
 * @p freeBytes free above a reserve of @p reserveBytes. */
void setStorageBudget(uint64_t freeBytes, uint64_t reserveBytes);

/** Bytes a stream may take before the storage is looked at again, after a look that found
 * @p freeBytes free above a reserve of @p reserveBytes. */
uint64_t bytesUntilStorageCheck(uint64_t freeBytes, uint64_t reserveBytes);

}  // namespace dump
}  // namespace android

#endif  // ORV_DUMP_IO_DUMPSTREAM_H
