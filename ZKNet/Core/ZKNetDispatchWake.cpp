#include "ZKNetDispatchWake.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

struct sDispatchWake
{
    std::mutex mMutex;
    std::condition_variable mCondition;
    std::atomic<int> mWaiters {0}; // threads that are checking or sleeping
};

// Never destroyed: threads that outlive static destruction may still post.
sDispatchWake &Wake()
{
    static sDispatchWake *wake = new sDispatchWake;
    return *wake;
}

} // namespace

void WakeDispatchThread()
{
    sDispatchWake &wake = Wake();
    if (wake.mWaiters.load(std::memory_order_seq_cst) == 0)
        return;
    // Taking the mutex waits out a waiter that is between its check and its
    // wait; notifying after releasing it lets the woken thread run without
    // blocking on the mutex again.
    {
        std::lock_guard<std::mutex> lock(wake.mMutex);
    }
    wake.mCondition.notify_all();
}

void WaitForDispatchWork(bool (*keepSleeping)(void *context), void *context)
{
    sDispatchWake &wake = Wake();
    std::unique_lock<std::mutex> lock(wake.mMutex);
    wake.mWaiters.fetch_add(1, std::memory_order_seq_cst);
    while (keepSleeping(context))
        wake.mCondition.wait(lock);
    wake.mWaiters.fetch_sub(1, std::memory_order_seq_cst);
}
