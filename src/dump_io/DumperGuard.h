/*
 * The library's one way to hold a lock for a scope, and to let go of one that is held for a
 * scope. Mostly the lock is a guard: the process-wide mutex of one dumper's table and state, or
 * none (null) for a dumper used on its own. The dumpers' operations are entered with their guard
 * held and return with it held, but let go of it around every write(2), create, walk and unlink,
 * so that no other thread waits behind their file work.
 */
#ifndef ORV_DUMP_IO_DUMPERGUARD_H
#define ORV_DUMP_IO_DUMPERGUARD_H

#include <pthread.h>

namespace android {
namespace dump {

/** Lets go of a held guard for its lifetime and takes it again at its end; nothing for none. */
class GuardRelease {
  public:
    explicit GuardRelease(pthread_mutex_t* guard) : mGuard(guard) {
        if (mGuard != nullptr) pthread_mutex_unlock(mGuard);
    }
    ~GuardRelease() {
        if (mGuard != nullptr) pthread_mutex_lock(mGuard);
    }
    GuardRelease(const GuardRelease&) = delete;
    GuardRelease& operator=(const GuardRelease&) = delete;

  private:
    pthread_mutex_t* mGuard;
};

/** Takes a lock (a guard, or any other mutex) that is not held, for its lifetime; nothing for
 * none. */
class GuardHold {
  public:
    explicit GuardHold(pthread_mutex_t* guard) : mGuard(guard) {
        if (mGuard != nullptr) pthread_mutex_lock(mGuard);
    }
    ~GuardHold() {
        if (mGuard != nullptr) pthread_mutex_unlock(mGuard);
    }
    GuardHold(const GuardHold&) = delete;
    GuardHold& operator=(const GuardHold&) = delete;

  private:
    pthread_mutex_t* mGuard;
};

}  // namespace dump
}  // namespace android

#endif  // ORV_DUMP_IO_DUMPERGUARD_H
