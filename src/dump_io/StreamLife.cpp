// Open dump streams from their creation to their close, across threads, forks and exit.

#include "dump_io/StreamLife.h"

#include <sched.h>
#include <stddef.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include <OrvCoreUtils.h>

#include "dump_io/DumperGuard.h"

namespace android {
namespace dump {

namespace {

pthread_mutex_t gLiveMutex = PTHREAD_MUTEX_INITIALIZER;
DumpStream* gLiveStreams = nullptr;  // guarded by gLiveMutex

std::atomic<int> gOpenDumpFiles{0};
std::atomic<uint32_t> gForkGeneration{0};
std::atomic<uint64_t> gStreamsCreated{0};

// The longest the exit waits, for all streams together, for writes in progress to end.
constexpr long kExitWaitNs = 50000000;

// Both dumpers' tables at their fullest; a stream beyond that is closed at once.
constexpr size_t kMaxDeferred = 2 * ORV_MAX_OPEN_DUMP_FILES;

struct Deferred {
    int scopes = 0;
    size_t count = 0;
    DumpStream* streams[kMaxDeferred];
};
thread_local Deferred tDeferred;

void unlink_l(DumpStream* stream) {
    if (stream->prevLive != nullptr) {
        stream->prevLive->nextLive = stream->nextLive;
    } else if (gLiveStreams == stream) {
        gLiveStreams = stream->nextLive;
    }
    if (stream->nextLive != nullptr) stream->nextLive->prevLive = stream->prevLive;
    stream->prevLive = stream->nextLive = nullptr;
}

void delist(DumpStream* stream) {
    const GuardHold live(&gLiveMutex);
    unlink_l(stream);
}

// Closes the stream's descriptor, unless it was disowned or closed already; under its turn.
void closeDescriptor_l(DumpStream& stream) {
    if (stream.closed) return;
    stream.closed = true;
    if (stream.file != nullptr) {
        fclose(stream.file);
    } else if (stream.fd >= 0) {
        close(stream.fd);
    }
    stream.file = nullptr;
    stream.fd = -1;
    gOpenDumpFiles.fetch_sub(1, std::memory_order_relaxed);
}

// The close of a retired stream: after the write in progress, and freed once no write holds it.
void finish(DumpStream* stream) {
    {
        const NoCancellation noCancellation;
        const GuardHold turn(&stream->turn);
        closeDescriptor_l(*stream);
    }
    // A write that took the stream before it left the table may not have reached its turn yet;
    // it finds the stream closed and lets go at once.
    while (stream->users.load(std::memory_order_acquire) != 0) sched_yield();
    delist(stream);
    pthread_mutex_destroy(&stream->turn);
    delete stream;
}

void finishDeferred() {
    // A close may retire nothing further, so the count cannot grow while this runs.
    for (size_t i = 0; i < tDeferred.count; ++i) finish(tDeferred.streams[i]);
    tDeferred.count = 0;
}

}  // namespace

void enlistStream(DumpStream* stream) {
    gOpenDumpFiles.fetch_add(1, std::memory_order_relaxed);
    const GuardHold live(&gLiveMutex);
    stream->prevLive = nullptr;
    stream->nextLive = gLiveStreams;
    if (gLiveStreams != nullptr) gLiveStreams->prevLive = stream;
    gLiveStreams = stream;
}

void retireStream(DumpStream* stream) {
    {
        const GuardHold live(&gLiveMutex);
        stream->retired = true;
    }
    if (tDeferred.scopes > 0 && tDeferred.count < kMaxDeferred) {
        tDeferred.streams[tDeferred.count++] = stream;
        return;
    }
    finish(stream);
}

void forgetStream(DumpStream* stream) {
    delist(stream);
    if (!stream->closed) gOpenDumpFiles.fetch_sub(1, std::memory_order_relaxed);
    pthread_mutex_destroy(&stream->turn);
    delete stream;
}

DeferredCloseScope::DeferredCloseScope(pthread_mutex_t* heldGuard) : mHeldGuard(heldGuard) {
    ++tDeferred.scopes;
}

DeferredCloseScope::~DeferredCloseScope() {
    if (--tDeferred.scopes > 0 || tDeferred.count == 0) return;
    const GuardRelease released(mHeldGuard);
    finishDeferred();
}

uint64_t nextStreamCreation() {
    return gStreamsCreated.fetch_add(1, std::memory_order_relaxed) + 1;
}

uint64_t streamsCreatedSoFar() {
    return gStreamsCreated.load(std::memory_order_relaxed);
}

int openDumpFileCount() {
    return gOpenDumpFiles.load(std::memory_order_relaxed);
}

void disownDescriptor(DumpStream& stream) {
    if (stream.closed) return;
    // The number belongs to someone else now: neither the descriptor nor the stdio handle that
    // would close it is touched again (the handle's few bytes stay allocated).
    stream.closed = true;
    stream.file = nullptr;
    stream.fd = -1;
    gOpenDumpFiles.fetch_sub(1, std::memory_order_relaxed);
}

uint32_t currentForkGeneration() {
    return gForkGeneration.load(std::memory_order_relaxed);
}

void closeStreamsForExit() {
    // A write in progress on another thread is let finish, briefly, so that the end of the
    // process does not cut it off; a turn held longer (by the very thread that exits, from a
    // signal handler, or behind a stalled disk) is left as it is.
    struct timespec deadline;
    clock_gettime(CLOCK_REALTIME, &deadline);
    deadline.tv_nsec += kExitWaitNs;
    if (deadline.tv_nsec >= 1000000000) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000;
    }
    if (pthread_mutex_timedlock(&gLiveMutex, &deadline) != 0) return;
    for (DumpStream* stream = gLiveStreams; stream != nullptr; stream = stream->nextLive) {
        if (pthread_mutex_timedlock(&stream->turn, &deadline) != 0) continue;
        closeDescriptor_l(*stream);
        pthread_mutex_unlock(&stream->turn);
    }
    pthread_mutex_unlock(&gLiveMutex);
}

void lockStreamsForFork() {
    pthread_mutex_lock(&gLiveMutex);
    for (DumpStream* stream = gLiveStreams; stream != nullptr; stream = stream->nextLive) {
        pthread_mutex_lock(&stream->turn);
    }
}

void unlockStreamsInParent() {
    for (DumpStream* stream = gLiveStreams; stream != nullptr; stream = stream->nextLive) {
        pthread_mutex_unlock(&stream->turn);
    }
    pthread_mutex_unlock(&gLiveMutex);
}

void unlockStreamsInChild() {
    gForkGeneration.fetch_add(1, std::memory_order_relaxed);
    // The child has only the forking thread: the streams that other threads of the parent had
    // taken out of their tables would never be closed here, so they are closed now. Writes that
    // held them in the parent do not exist in the child.
    for (DumpStream* stream = gLiveStreams; stream != nullptr;) {
        DumpStream* next = stream->nextLive;
        pthread_mutex_unlock(&stream->turn);
        stream->users.store(0, std::memory_order_relaxed);
        if (stream->retired) {
            closeDescriptor_l(*stream);
            unlink_l(stream);
            pthread_mutex_destroy(&stream->turn);
            delete stream;
        }
        stream = next;
    }
    tDeferred.count = 0;
    pthread_mutex_unlock(&gLiveMutex);
}

#ifdef PTHREAD_CANCEL_DISABLE
NoCancellation::NoCancellation() : mOldState(0) {
    pthread_setcancelstate(PTHREAD_CANCEL_DISABLE, &mOldState);
}
NoCancellation::~NoCancellation() {
    pthread_setcancelstate(mOldState, nullptr);
}
#else
NoCancellation::NoCancellation() : mOldState(0) {}
NoCancellation::~NoCancellation() {}
#endif

}  // namespace dump
}  // namespace android
