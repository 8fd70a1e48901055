// Threads taking tasks of a step from one counter.

#include "base/WorkerPool.h"

#include <sched.h>

#include <algorithm>

namespace orvpcm {

// Runs a step's tasks on the pool's threads and the caller's, all taking indices from one counter
// under one mutex. run() publishes the task and its count, raises the step number and joins in
// through runTasks(); work() waits for that number to change and then does the same. The mutex is
// dropped around the task itself, and run() returns once no index is left and none is running.
WorkerPool::WorkerPool(size_t threadCount) {
    for (size_t i = 0; i < threadCount; ++i) mThreads.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
    }
    mWake.notify_all();
    for (std::thread& thread : mThreads) thread.join();
}

size_t WorkerPool::threadsFor(size_t taskCount) {
    // The processors this process may run on (taskset, cgroups), not all the machine has.
    size_t cores = std::max<unsigned>(std::thread::hardware_concurrency(), 1);
    cpu_set_t allowed;
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0) {
        cores = std::max(1, CPU_COUNT(&allowed));
    }
    return std::min({taskCount, cores, size_t{8}}) - 1;
}

void WorkerPool::runTasks(std::unique_lock<std::mutex>& lock) {
    while (mNext < mCount) {
        const size_t index = mNext++;
        ++mRunning;
        lock.unlock();
        try {
            (*mTask)(index);
        } catch (...) {
            lock.lock();
            if (!mError) mError = std::current_exception();
            lock.unlock();
        }
        lock.lock();
        // Only the last task to finish wakes run(): while another one is still running, mRunning
        // stays above 0.
        if (--mRunning == 0 && mNext >= mCount) mDone.notify_all();
    }
}

void WorkerPool::work() {
    std::unique_lock<std::mutex> lock(mMutex);
    uint64_t seen = 0;
    while (true) {
        // Comparing step numbers keeps a wake-up from being lost: a thread that was busy when
        // run() notified still sees mStep differ from seen.
        mWake.wait(lock, [&] { return mStopping || mStep != seen; });
        if (mStopping) return;
        seen = mStep;
        runTasks(lock);
    }
}

void WorkerPool::run(size_t count, const std::function<void(size_t)>& task) {
    std::unique_lock<std::mutex> lock(mMutex);
    mTask = &task;
    mCount = count;
    mNext = 0;
    mError = nullptr;
    ++mStep;
    if (!mThreads.empty() && count > 1) mWake.notify_all();
    runTasks(lock);
    mDone.wait(lock, [&] { return mRunning == 0 && mNext >= mCount; });
    mTask = nullptr;
    if (mError) std::rethrow_exception(mError);
}

}  // namespace orvpcm
