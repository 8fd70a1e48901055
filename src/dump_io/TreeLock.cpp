// The dump tree's lock: handed over in the order it was asked for.

#include "dump_io/TreeLock.h"

#include <time.h>

#include "dump_io/DumperGuard.h"
#include "dump_io/StreamLife.h"

namespace android {
namespace dump {

namespace {

// A ticket lock: a thread that creates one file is served before another thread's next create
// or unlink, so that no thread re-takes it many times in a row while another waits.
pthread_mutex_t gTicketMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t gTurnChanged = PTHREAD_COND_INITIALIZER;
uint64_t gNextTicket = 0;  // guarded by gTicketMutex
uint64_t gServing = 0;     // guarded by gTicketMutex

struct TreeState {
    int depth = 0;        // TreeHolds of the thread
    int budgetDepth = 0;  // TreeHolds and TreeBudgets of the thread
    int64_t startedAtNs = 0;
};
thread_local TreeState tTree;

int64_t monotonicNs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void lockTree() {
    // pthread_cond_wait() is a cancellation point that takes the mutex again before the thread
    // unwinds: cancelled there, a thread would leave the lock's own mutex held for good.
    const NoCancellation noCancellation;
    const GuardHold tickets(&gTicketMutex);
    const uint64_t ticket = gNextTicket++;
    while (gServing != ticket) pthread_cond_wait(&gTurnChanged, &gTicketMutex);
}

void unlockTree() {
    const GuardHold tickets(&gTicketMutex);
    ++gServing;
    pthread_cond_broadcast(&gTurnChanged);
}

void startBudget() {
    if (tTree.budgetDepth++ == 0) tTree.startedAtNs = monotonicNs();
}

}  // namespace

TreeHold::TreeHold(pthread_mutex_t* heldGuard) {
    startBudget();
    if (tTree.depth++ > 0) return;
    const GuardRelease released(heldGuard);
    lockTree();
}

TreeHold::~TreeHold() {
    if (--tTree.depth == 0) unlockTree();
    --tTree.budgetDepth;
}

TreeBudget::TreeBudget() {
    startBudget();
}

TreeBudget::~TreeBudget() {
    --tTree.budgetDepth;
}

bool treeHoldBudgetSpent() {
    return tTree.budgetDepth > 0 && monotonicNs() - tTree.startedAtNs > kTreeHoldBudgetNs;
}

bool treeHeldByThisThread() {
    return tTree.depth > 0;
}

void lockTreeForFork() {
    lockTree();
}

void holdTreeTicketsForFork() {
    // Taken last, after the dumper locks (which a thread may hold while it gives the tree lock
    // back): no thread is inside lockTree() or unlockTree() across the fork.
    pthread_mutex_lock(&gTicketMutex);
}

void unlockTreeInParent() {
    pthread_mutex_unlock(&gTicketMutex);
}

void unlockTreeAfterForkInParent() {
    unlockTree();
}

void unlockTreeInChild() {
    // The threads that waited in the parent are not in the child: their tickets are void, and the
    // lock is free.
    gServing = gNextTicket;
    pthread_cond_init(&gTurnChanged, nullptr);
    pthread_mutex_unlock(&gTicketMutex);
}

}  // namespace dump
}  // namespace android
