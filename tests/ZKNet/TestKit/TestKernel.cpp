/*
 * Sets up and tears down the kernel around a test. The constructor creates the router first, then
 * installs the hook and starts dispatching if the options ask for it. Without a dispatch thread,
 * buffered messages move when the test calls ProcessAll.
 */
#include "TestKernel.h"

#include "ZKNetRegistryRouter.h"
#include "ZKNetSyscallThread.h"

#include <cstdio>
#include <cstdlib>

sMessagePoolConfig cTestKernel::SmallPools()
{
    sMessagePoolConfig pools;
    pools.mSmallInitial = 256;
    pools.mSmallGrowth = 256;
    pools.mMediumInitial = 16;
    pools.mMediumGrowth = 16;
    pools.mSmallMaximum = 0;
    pools.mMediumMaximum = 0;
    pools.mLargeByteCap = 0;
    return pools;
}

cTestKernel::sOptions cTestKernel::Bare()
{
    sOptions options;
    options.mInstallHook = false;
    options.mPools = sMessagePoolConfig();
    return options;
}

cTestKernel::cTestKernel()
    : cTestKernel(sOptions())
{ }

cTestKernel::cTestKernel(const sOptions &options)
{
    if (!CreateRegistryRouter(options.mPools)) {
        std::fprintf(stderr, "cTestKernel: a registry router exists already\n");
        std::abort();
    }
    mRouter = GetRegistryRouter();
    if (options.mInstallHook)
        mHook.Install();
    if (options.mDispatchThread)
        StartDispatch();
}

// Dispatching stops before the hook and the router go, so that no delivery is under way while they
// are taken down.
cTestKernel::~cTestKernel()
{
    SetSystemRunning(false);
    StopDispatch();
    mHook.Uninstall();
    DestroyRegistryRouter();
}

void cTestKernel::ProcessAll()
{
    mRouter->ProcessMessageBuffer();
}

void cTestKernel::StartDispatch()
{
    if (!mDispatch)
        mDispatch.reset(new cSyscallThread);
    mDispatch->Start();
}

void cTestKernel::StopDispatch()
{
    if (mDispatch) {
        mDispatch->Stop();
        mDispatch.reset();
    }
}
