// The dump tree's lock: handed over in the order it was asked for.

#include "dump_io/TreeLock.h"

#include <time.h>

namespace android {
namespace dump {

namespace {

// A priority-inheriting lock: a real-time audio thread that must create its stream's file is
// handed the lock next, and whoever holds it meanwhile runs at that thread's priority, so that a
// busy machine cannot keep the audio thread waiting behind a preempted holder.
pthread_mutex_t gTreeMutex;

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
    pthread_mutex_lock(&gTreeMutex);
}

void unlockTree() {
    pthread_mutex_unlock(&gTreeMutex);
}

// Made before anything of the library runs, like the exported locks.
struct TreeMutexInit {
    TreeMutexInit() { initPriorityInheritingMutex(&gTreeMutex); }
} gTreeMutexInit;

void startBudget() {
    if (tTree.budgetDepth++ == 0) tTree.startedAtNs = monotonicNs();
}

}  // namespace

TreeHold::TreeHold(pthread_mutex_t* heldGuard) {
    startBudget();
    if (tTree.depth++ > 0) return;
    if (heldGuard != nullptr) pthread_mutex_unlock(heldGuard);
    lockTree();
    if (heldGuard != nullptr) pthread_mutex_lock(heldGuard);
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

void unlockTreeInParent() {
    unlockTree();
}

void unlockTreeInChild() {
    initPriorityInheritingMutex(&gTreeMutex);
}

void initPriorityInheritingMutex(pthread_mutex_t* mutex) {
    // A lock taken by priority inheritance records its owner's thread id, which a forked child
    // does not have: the child makes it again instead of unlocking it.
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
#ifdef PTHREAD_PRIO_INHERIT
    pthread_mutexattr_setprotocol(&attributes, PTHREAD_PRIO_INHERIT);
#endif
    pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

}  // namespace dump
}  // namespace android
