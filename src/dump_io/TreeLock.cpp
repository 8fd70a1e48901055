// The dump tree's lock.

#include "dump_io/TreeLock.h"

#include <time.h>

namespace android {
namespace dump {

namespace {

pthread_mutex_t gTreeMutex = PTHREAD_MUTEX_INITIALIZER;

struct TreeHoldState {
    int depth = 0;
    int64_t takenAtNs = 0;
};
thread_local TreeHoldState tTree;

int64_t monotonicNs() {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

TreeHold::TreeHold(pthread_mutex_t* heldGuard) {
    if (tTree.depth++ > 0) return;
    if (heldGuard != nullptr) pthread_mutex_unlock(heldGuard);
    pthread_mutex_lock(&gTreeMutex);
    if (heldGuard != nullptr) pthread_mutex_lock(heldGuard);
    tTree.takenAtNs = monotonicNs();
}

TreeHold::~TreeHold() {
    if (--tTree.depth == 0) pthread_mutex_unlock(&gTreeMutex);
}

bool treeHoldBudgetSpent() {
    return tTree.depth > 0 && monotonicNs() - tTree.takenAtNs > kTreeHoldBudgetNs;
}

void lockTreeForFork() {
    pthread_mutex_lock(&gTreeMutex);
}

void unlockTreeAfterFork() {
    pthread_mutex_unlock(&gTreeMutex);
}

}  // namespace dump
}  // namespace android
