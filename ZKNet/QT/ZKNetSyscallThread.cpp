#include "ZKNetSyscallThread.h"

#include "ZKNetDispatchWake.h"
#include "ZKNetRegistryRouter.h"

#include <chrono>

namespace {

// How long the dispatch thread keeps looking for new messages before it sleeps.
constexpr auto kSpinBeforeSleep = std::chrono::microseconds(5);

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
    if (const tStoppedHook hook = gStoppedHook.load())
        hook();
}

bool cSyscallThread::KeepSleeping(void *context)
{
    const cSyscallThread *self = static_cast<const cSyscallThread *>(context);
    if (!self->mRunning.load())
        return false;
    const cRegistryRouter *router = GetRegistryRouter();
    return !router || !router->IsRunning() || router->GetNumberOfBufferedMessages() == 0;
}

bool cSyscallThread::SpinForWork() const
{
    // Messages often come in bursts: looking again for a moment before going
    // to sleep saves the wake-up of a post that follows right away.
    const auto until = std::chrono::steady_clock::now() + kSpinBeforeSleep;
    do {
        for (int i = 0; i < 64; ++i) {
            if (!KeepSleeping(const_cast<cSyscallThread *>(this)))
                return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

void cSyscallThread::run()
{
    while (mRunning.load()) {
        if (cRegistryRouter *router = GetRegistryRouter())
            router->ProcessMessageBuffer();
        if (!SpinForWork())
            WaitForDispatchWork(&cSyscallThread::KeepSleeping, this);
    }
    mEnd.Signal();
}
