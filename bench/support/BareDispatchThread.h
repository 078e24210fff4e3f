#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>

// The floor of a hand-off to the kernel's dispatch thread: the least a message
// handed to a thread that waits the way the dispatch thread does can cost.
// A message-sized record is queued under one mutex, which also guards the
// sleep, so the poster knows without more locking whether it has to wake the
// receiver. The receiver drains the queue, delivering each record through a
// virtual call, then looks for new work for as long as the dispatch thread
// looks at most (100 us) before it sleeps on the condition variable.
namespace SurfexBench {

// As large as a kernel message with an 8-byte payload.
struct sBareMessage
{
    uint32_t mLength = 0;
    uint16_t mConnectionId = 0;
    uint32_t mDestination = 0;
    uint32_t mSource = 0;
    uint32_t mMethod = 0;
    uint8_t mData[8] = {};
};

class cBareReceiver
{
public:
    virtual ~cBareReceiver() = default;
    virtual void Take(const sBareMessage &message) = 0;
};

class cBareDispatchThread
{
public:
    static constexpr auto kSpinBeforeSleep = std::chrono::microseconds(100);

    explicit cBareDispatchThread(cBareReceiver &receiver)
        : mReceiver(receiver)
        , mThread([this] { Run(); })
    { }
    ~cBareDispatchThread()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStop = true;
            mQueued.fetch_add(1); // ends a spin at once
        }
        mCondition.notify_one();
        mThread.join();
    }
    cBareDispatchThread(const cBareDispatchThread &) = delete;
    cBareDispatchThread &operator=(const cBareDispatchThread &) = delete;

    void Post(const sBareMessage &message)
    {
        bool asleep = false;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mQueue.push_back(message);
            mQueued.fetch_add(1, std::memory_order_release);
            asleep = mSleeping;
        }
        if (asleep)
            mCondition.notify_one();
    }

private:
    void Run()
    {
        for (;;) {
            // The queue's count is read before its lock is taken, so that the
            // receiver never holds the lock a poster is about to need when
            // there is nothing to take.
            while (mQueued.load(std::memory_order_acquire) != 0) {
                sBareMessage message;
                {
                    std::lock_guard<std::mutex> lock(mMutex);
                    if (mStop)
                        return;
                    if (mQueue.empty())
                        break;
                    message = mQueue.front();
                    mQueue.pop_front();
                    mQueued.fetch_sub(1, std::memory_order_relaxed);
                }
                mReceiver.Take(message);
            }
            if (SpinForWork())
                continue;
            std::unique_lock<std::mutex> lock(mMutex);
            mSleeping = true;
            mCondition.wait(lock, [this] { return mStop || !mQueue.empty(); });
            mSleeping = false;
        }
    }

    bool SpinForWork() const
    {
        const auto until = std::chrono::steady_clock::now() + kSpinBeforeSleep;
        do {
            for (int i = 0; i < 64; ++i) {
                if (mQueued.load(std::memory_order_acquire) != 0)
                    return true;
#if defined(__x86_64__) || defined(__i386__)
                __builtin_ia32_pause();
#endif
            }
        } while (std::chrono::steady_clock::now() < until);
        return false;
    }

    cBareReceiver &mReceiver;
    std::mutex mMutex;
    std::condition_variable mCondition;
    std::deque<sBareMessage> mQueue;
    bool mSleeping = false;
    bool mStop = false;
    // On a cache line of its own: the spinning receiver reads it over and over,
    // and the poster's locking must not have to win that line back each time.
    alignas(64) std::atomic<size_t> mQueued {0};
    alignas(64) std::thread mThread; // last: starts once the rest exists
};

} // namespace SurfexBench
