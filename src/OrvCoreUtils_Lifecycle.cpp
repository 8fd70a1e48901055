// The process-wide dumpers and their locks through the host process's life: built at load,
// never destroyed, closed at exit, and safe across a fork.

#include "OrvCoreUtils_Lifecycle.h"

#include <stddef.h>
#include <stdlib.h>

#include <atomic>
#include <new>

#include <OrvCoreUtils.h>

#include "OrvCoreUtils_DumperAccess.h"
#include "dump_io/StreamLife.h"
#include "dump_io/TreeLock.h"

pthread_mutex_t dump_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t ap_call_dump_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_mutex_t resampler_mutex = PTHREAD_MUTEX_INITIALIZER;

// The process-wide dumpers are never destroyed: an audio thread may still be inside one while
// the process exits, and a table destroyed under it would be freed memory. So the exported
// objects are raw storage under their names, and each dumper is built in place, at the address
// the name has in the process (an executable that refers to it may hold the object itself), by
// the hooks below; nothing ever runs its destructor. The exit hook closes their files instead.
alignas(android::OrvPcmDump) ORV_EXPORT
        unsigned char gPcmDumpStorage[sizeof(android::OrvPcmDump)] __asm__("gPcmDump");
alignas(android::OrvAPCallPcmDump) ORV_EXPORT
        unsigned char gAPCallPcmDumpStorage[sizeof(android::OrvAPCallPcmDump)] __asm__(
                "gAPCallPcmDump");

namespace {

std::atomic<bool> gClosedForExit{false};

// At exit the flag goes first, so that no later call writes; then every file whose stream is
// not being written this very moment is closed. Nothing here waits: a SIGTERM handler may call
// exit() on a thread that was interrupted inside a write, with that stream's turn or a dumper
// lock held. What is left open, the kernel closes; every buffer is in its file already.
void closeForExit() {
    gClosedForExit.store(true, std::memory_order_release);
    android::dump::closeStreamsForExit();
}

// The process-wide locks, in the library's lock order: after the tree lock, before each
// stream's turn.
pthread_mutex_t* const kProcessLocks[] = {&dump_mutex, &ap_call_dump_mutex, &dump_state_mutex,
                                          &resampler_mutex};

void lockProcessLocks() {
    for (pthread_mutex_t* lock : kProcessLocks) pthread_mutex_lock(lock);
}

void unlockProcessLocks() {
    for (size_t i = sizeof(kProcessLocks) / sizeof(kProcessLocks[0]); i-- > 0;) {
        pthread_mutex_unlock(kProcessLocks[i]);
    }
}

// A fork copies the locks as they are: taken here in the library's lock order, a child never
// starts with one that a thread of the parent held, and can use every entry point. The tree lock
// comes first (its holders' walks are bounded), and each stream's turn last, so that no write is
// half done. The dump files hold nothing back (every buffer is written as it comes), so no byte
// reaches a file twice.
void lockAllForFork() {
    android::dump::lockTreeForFork();
    lockProcessLocks();
    android::dump::lockStreamsForFork();
    android::dump::holdTreeTicketsForFork();
}

void unlockAllInParent() {
    android::dump::unlockTreeInParent();
    android::dump::unlockStreamsInParent();
    unlockProcessLocks();
    android::dump::unlockTreeAfterForkInParent();
}

void unlockAllInChild() {
    android::dump::unlockTreeInChild();
    android::dump::unlockStreamsInChild();
    unlockProcessLocks();
}

// Builds the dumpers when the library is loaded, gPcmDump first, and hooks the process's exit
// and forks.
struct ProcessDumpers {
    ProcessDumpers() {
        new (&gPcmDump) android::OrvPcmDump();
        new (&gAPCallPcmDump) android::OrvAPCallPcmDump();
        android::DumperAccess::setGuard(gPcmDump, &dump_mutex);
        android::DumperAccess::setGuard(gAPCallPcmDump, &ap_call_dump_mutex);
        atexit(closeForExit);
        pthread_atfork(lockAllForFork, unlockAllInParent, unlockAllInChild);
    }
} gProcessDumpers;

}  // namespace

namespace orv {

bool isClosedForExit() {
    return gClosedForExit.load(std::memory_order_acquire);
}

}  // namespace orv
