#pragma once

#include "SpinBeforeSleep.h"
#include "ZKNetThreadEnd.h"

#include <QtCore/QThread>

#include <atomic>
#include <chrono>

// The longest the dispatch thread looks for more messages before it sleeps.
// Putting a thread to sleep and waking it costs from a few microseconds on
// bare hardware to 40-80 us on a virtual machine, and an answer to a message
// usually comes back through the connection threads within that time.
constexpr std::chrono::microseconds ZKNET_DISPATCH_SPIN_BEFORE_SLEEP {100};

// The kernel-running flag: true while the kernel's threads run. The action tick
// driver posts ticks only while it is set.
bool IsSystemRunning();
void SetSystemRunning(bool running);

// The dispatch thread: the one thread on which every message for a local object
// is delivered. It runs the router's ProcessMessageBuffer whenever messages
// wait and sleeps on the process-wide dispatch wake otherwise; every post wakes
// it. Construction, Start, Stop and destruction belong to the main thread.
class cSyscallThread : public QThread
{
public:
    cSyscallThread();
    ~cSyscallThread() override;

    // Sets the router running and starts the thread; a second call does nothing.
    void Start();
    // Ends the thread after its current delivery pass and joins it. Messages
    // still buffered stay in the router.
    void Stop();

    bool IsRunning() const { return mRunning.load(); }

    // Runs at the end of every Stop (the system builder drops its pending links).
    typedef void (*tStoppedHook)();
    static void SetStoppedHook(tStoppedHook hook);

protected:
    void run() override;

private:
    static bool KeepSleeping(void *context);
    // Looks for work for a moment before sleeping; true when some arrived.
    bool SpinForWork();

    std::atomic<bool> mRunning {false};
    bool mStarted = false;
    cThreadEnd mEnd;
    cSpinBeforeSleep mSpin; // the dispatch thread's own
};
