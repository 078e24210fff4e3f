#pragma once

#include "RecordingNetworkHook.h"
#include "ZKNetMessagePool.h"

#include <memory>

class cRegistryRouter;
class cSyscallThread;

// One kernel for one test: creates the process-wide router (optionally with
// small pools), installs a recording network hook and, when asked, runs a
// dispatch thread. Everything is taken down again in reverse order when it goes
// out of scope; declare the test's net objects after it so they go first.
class cTestKernel
{
public:
    struct sOptions
    {
        bool mDispatchThread = false;
        bool mInstallHook = true;
        sMessagePoolConfig mPools = SmallPools();
    };

    cTestKernel();
    explicit cTestKernel(const sOptions &options);
    ~cTestKernel();
    cTestKernel(const cTestKernel &) = delete;
    cTestKernel &operator=(const cTestKernel &) = delete;

    cRegistryRouter &Router() const { return *mRouter; }
    cRecordingNetworkHook &Hook() { return mHook; }
    // The dispatch thread, or null when the test delivers by hand.
    cSyscallThread *Dispatch() const { return mDispatch.get(); }

    // Delivers everything buffered, on the calling thread (no dispatch thread).
    void ProcessAll();
    // Starts a dispatch thread now (when the options did not).
    void StartDispatch();
    void StopDispatch();

    // Pools that are quick to build but never refuse (they grow).
    static sMessagePoolConfig SmallPools();
    // Only the router, with the system's own pools: for tests whose network
    // hook is the real network connection manager (or none).
    static sOptions Bare();

private:
    cRecordingNetworkHook mHook;
    cRegistryRouter *mRouter = nullptr;
    std::unique_ptr<cSyscallThread> mDispatch;
};
