/*
 * The life of an open dump stream beyond the table: every live stream is on one list of the
 * process, so that a fork can hold their turns and a child can close what the parent's threads
 * were about to close; a stream taken out of its table is closed with no dumper lock held, after
 * the write in progress on it, and freed once no write uses it.
 */
#ifndef ORV_DUMP_IO_STREAMLIFE_H
#define ORV_DUMP_IO_STREAMLIFE_H

#include <pthread.h>
#include <stdint.h>

#include "dump_io/DumpStream.h"

namespace android {
namespace dump {

/** Puts a new stream on the process's list. */
void enlistStream(DumpStream* stream);

/**
 * Takes over a stream that its table no longer holds: closed now, or, while a DeferredCloseScope
 * lives on the thread, when that scope ends. The closing waits for the write in progress on the
 * stream (never for a dumper lock) and frees the stream once no write uses it; the open-file count
 * falls when the descriptor is really closed.
 */
void retireStream(DumpStream* stream);

/** Takes a stream off the list and frees it without closing its descriptor (a dumper that is
 * destroyed leaves its files open). */
void forgetStream(DumpStream* stream);

/**
 * While one lives on a thread, streams that thread retires are closed when it ends. Made before
 * a dumper lock is taken, it ends after the lock is released. @p heldGuard (a dumper lock held
 * while the outermost scope ends, or null) is let go for the closes.
 */
class DeferredCloseScope {
  public:
    explicit DeferredCloseScope(pthread_mutex_t* heldGuard = nullptr);
    ~DeferredCloseScope();
    DeferredCloseScope(const DeferredCloseScope&) = delete;
    DeferredCloseScope& operator=(const DeferredCloseScope&) = delete;

  private:
    pthread_mutex_t* mHeldGuard;
};

/** Counts a stream created (under the tree lock) and returns the count with it. */
uint64_t nextStreamCreation();
/** The streams created so far in this process. */
uint64_t streamsCreatedSoFar();

/** Dump files open in this process, in both dumpers' tables and closes pending together. */
int openDumpFileCount();

/** The stream is no longer the owner of its descriptor's number (see stillOwnsDescriptor): it
 * is marked closed and its descriptor is never closed by it. Under the stream's turn. */
void disownDescriptor(DumpStream& stream);

/** Counts up in each child of a fork, so that streams check their descriptor there. */
uint32_t currentForkGeneration();

/**
 * At exit: closes the descriptor of every stream, after the write in progress on it; a stream
 * whose turn is not free within a short bound (50 ms for all together) is left to the kernel
 * (every buffer that returned is in its file already). Never waits for a dumper lock.
 */
void closeStreamsForExit();

/** Around fork(), after the dumper locks: hold every stream's turn and the list. */
void lockStreamsForFork();
void unlockStreamsInParent();
/** In the child: closes the streams whose close was pending in another thread of the parent,
 * and makes every stream check its descriptor before its next write. */
void unlockStreamsInChild();

/** Disables the thread's cancellation for its lifetime, so that a close or write is never cut
 * off with a lock held (a platform without cancellation has nothing to disable). */
class NoCancellation {
  public:
    NoCancellation();
    ~NoCancellation();
    NoCancellation(const NoCancellation&) = delete;
    NoCancellation& operator=(const NoCancellation&) = delete;

  private:
    int mOldState;
};

}  // namespace dump
}  // namespace android

#endif  // ORV_DUMP_IO_STREAMLIFE_H
