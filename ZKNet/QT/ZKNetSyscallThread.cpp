/*
 * Delivers the router's buffered messages in a loop, looks briefly for more, then sleeps until
 * woken. Start and Stop steer the loop through mRunning, which the spin and the sleep test read
 * too, so clearing it and then waking the thread ends whichever of them is in progress. The
 * running flag and the stop hook are process-wide atomics, separate from the thread object.
 */
#include "ZKNetSyscallThread.h"

#include "ZKNetDispatchWake.h"
#include "ZKNetRegistryRouter.h"

namespace {

std::atomic<bool> gSystemRunning {false};
std::atomic<cSyscallThread::tStoppedHook> gStoppedHook {nullptr};

} // namespace

bool IsSystemRunning()
{
    return gSystemRunning.load();
}

void SetSystemRunning(bool running)
{
    gSystemRunning.store(running);
}

cSyscallThread::cSyscallThread()
    : mSpin(ZKNET_DISPATCH_SPIN_BEFORE_SLEEP)
{
    setObjectName(QStringLiteral("SyscallThread"));
}

cSyscallThread::~cSyscallThread()
{
    Stop();
}

void cSyscallThread::SetStoppedHook(tStoppedHook hook)
{
    gStoppedHook.store(hook);
}

void cSyscallThread::Start()
{
    if (mRunning.load())
        return;
    if (mStarted) {
        // Restart after a Stop: the previous body has ended and been joined.
        mStarted = false;
    }
    if (cRegistryRouter *router = GetRegistryRouter())
        router->SetRunning(true);
    mRunning.store(true);
    // The latch may still hold the previous run's signal; unless reset before start(), it would
    // let the next Stop pass mEnd.Wait() at once.
    mEnd.Reset();
    mStarted = true;
    start(QThread::NormalPriority);
}

void cSyscallThread::Stop()
{
    mRunning.store(false);
    if (cRegistryRouter *router = GetRegistryRouter())
        router->SetRunning(false);
    WakeDispatchThread();
    if (mStarted) {
        mEnd.Wait();
        wait();
        mStarted = false;
    }
    // Reached even when no thread was started, and again from the destructor after an explicit
    // Stop, so the hook must bear repeated calls.
    if (const tStoppedHook hook = gStoppedHook.load())
        hook();
}

bool cSyscallThread::KeepSleeping(void *context)
{
    const cSyscallThread *self = static_cast<const cSyscallThread *>(context);
    if (!self->mRunning.load())
        return false;
    const cRegistryRouter *router = GetRegistryRouter();
    // Without a running router the thread sleeps on; mRunning is tested first so that Stop still
    // gets through.
    return !router || !router->IsRunning() || router->GetNumberOfBufferedMessages() == 0;
}

bool cSyscallThread::SpinForWork()
{
    // Messages often come in bursts and answers follow their questions: the
    // next post usually finds the thread still looking, and wakes nobody.
    return mSpin.Look([this] { return !KeepSleeping(this); });
}

void cSyscallThread::run()
{
    while (mRunning.load()) {
        if (cRegistryRouter *router = GetRegistryRouter())
            router->ProcessMessageBuffer();
        if (!SpinForWork()) {
            mSpin.Sleeping();
            WaitForDispatchWork(&cSyscallThread::KeepSleeping, this);
            mSpin.Woken();
        }
    }
    mEnd.Signal();
}
