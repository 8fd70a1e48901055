// A few threads that run the parts of one step of work side by side.
#ifndef ORV_ORVPCM_WORKERPOOL_H
#define ORV_ORVPCM_WORKERPOOL_H

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace orvpcm {

/**
 * Runs task(0) ... task(count - 1) of one step on its threads and the caller's, and returns when
 * all are done; the threads wait for the next step in between. With no threads the caller runs
 * every task. The caller must not call run() from two threads at once. Allocates on construction.
 */
class WorkerPool {
  public:
    /** Starts @p threadCount threads (besides the caller's). */
    explicit WorkerPool(size_t threadCount);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    /** Runs @p task for each index in [0, @p count); blocks until all have run. Exceptions
     * thrown by a task are rethrown here (the first one). */
    void run(size_t count, const std::function<void(size_t)>& task);

    /** Threads worth starting for @p taskCount tasks a step on this machine. */
    static size_t threadsFor(size_t taskCount);

  private:
    void work();
    void runTasks(std::unique_lock<std::mutex>& lock);

    std::mutex mMutex;
    std::condition_variable mWake;
    std::condition_variable mDone;
    std::vector<std::thread> mThreads;
    const std::function<void(size_t)>* mTask = nullptr;
    size_t mCount = 0;
    size_t mNext = 0;
    size_t mRunning = 0;
    uint64_t mStep = 0;
    bool mStopping = false;
    std::exception_ptr mError;
};

}  // namespace orvpcm

#endif  // ORV_ORVPCM_WORKERPOOL_H
