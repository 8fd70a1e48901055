/*
 * The dump tree's own lock: every change to the dump tree's names (creating a dump file,
 * directory or marker, walking a directory to delete, unlinking, removing a directory) runs
 * under it, so that a create and a deletion never overlap and two threads opening the same new
 * stream open it once. No dumper lock is held while it is waited for; writes to open streams
 * never take it. It is handed over first come, first served, and held for one file-system change
 * at a time, except where a start or removal of numbered directories needs it throughout.
 *
 * Lock order: the tree lock, then dump_mutex, then ap_call_dump_mutex, then a stream's turn.
 * A thread that already holds the tree lock may take it again.
 */
#ifndef ORV_DUMP_IO_TREELOCK_H
#define ORV_DUMP_IO_TREELOCK_H

#include <pthread.h>
#include <stdint.h>

namespace android {
namespace dump {

/** The longest a thread keeps the tree lock for its walks, whatever others add to the tree. */
constexpr int64_t kTreeHoldBudgetNs = 2000000000;

/**
 * Holds the tree lock for its lifetime. When the thread does not hold it yet, @p heldGuard (a
 * dumper lock the caller holds, or null) is let go while the tree lock is waited for and taken
 * again after: the caller must look again at whatever that guard protects.
 */
class TreeHold {
  public:
    explicit TreeHold(pthread_mutex_t* heldGuard);
    ~TreeHold();
    TreeHold(const TreeHold&) = delete;
    TreeHold& operator=(const TreeHold&) = delete;
};

/**
 * The budget of a piece of tree work that takes the tree lock step by step (a deletion walk on
 * its own), rather than for its whole length; a TreeHold is one too. Nested ones share the
 * outermost's start.
 */
class TreeBudget {
  public:
    TreeBudget();
    ~TreeBudget();
    TreeBudget(const TreeBudget&) = delete;
    TreeBudget& operator=(const TreeBudget&) = delete;
};

/** True once the thread's outermost TreeHold or TreeBudget has lasted its budget: walks stop
 * then. */
bool treeHoldBudgetSpent();

/** True while the thread holds the tree lock. */
bool treeHeldByThisThread();

/**
 * Around fork(): the prepare handler takes the tree lock first (lockTreeForFork()) and the lock's
 * own state last (holdTreeTicketsForFork()). In the parent the state goes first
 * (unlockTreeInParent()) and the tree lock last (unlockTreeAfterForkInParent()); in the child
 * the lock starts afresh, free (unlockTreeInChild()).
 */
void lockTreeForFork();
void holdTreeTicketsForFork();
void unlockTreeInParent();
void unlockTreeAfterForkInParent();
void unlockTreeInChild();

}  // namespace dump
}  // namespace android

#endif  // ORV_DUMP_IO_TREELOCK_H
