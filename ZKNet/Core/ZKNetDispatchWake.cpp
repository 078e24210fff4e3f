#include "ZKNetDispatchWake.h"

#include <QtCore/QSemaphore>

#include <atomic>

namespace {

struct sDispatchWake
{
    // Wake tokens: a waiter sleeps until it can take one. On Linux the
    // semaphore sleeps and wakes on a futex of its own: neither side takes a
    // lock, and a woken waiter runs on without touching a contended mutex.
    QSemaphore mTokens;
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
    const int waiters = wake.mWaiters.load(std::memory_order_seq_cst);
    if (waiters == 0)
        return;
    // A waiter between its check and its sleep finds the token at once.
    wake.mTokens.release(waiters);
}

void WaitForDispatchWork(bool (*keepSleeping)(void *context), void *context)
{
    sDispatchWake &wake = Wake();
    wake.mWaiters.fetch_add(1, std::memory_order_seq_cst);
    // Tokens left over from posters that raced with an earlier check only make
    // this loop look once more.
    while (keepSleeping(context))
        wake.mTokens.acquire();
    wake.mWaiters.fetch_sub(1, std::memory_order_seq_cst);
}
