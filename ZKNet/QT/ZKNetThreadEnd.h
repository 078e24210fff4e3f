#pragma once

#include <condition_variable>
#include <mutex>

// A one-way latch set as the very last step of a thread's body and awaited by
// the thread that stops it. The toolkit's own join synchronises inside its
// library; this makes the end of the body visible to race detectors too.
class cThreadEnd
{
public:
    void Reset()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEnded = false;
    }
    void Signal()
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mEnded = true;
        mCondition.notify_all();
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mCondition.wait(lock, [this] { return mEnded; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mEnded = false;
};
