/*
 * Builds the router, then the optional system builder, and takes them down in reverse order. The
 * stopped hook ties the builder's queue to the dispatch thread's Stop, so it is set after a
 * builder is installed and cleared before that builder is destroyed.
 */
#include "ZKNetSystem.h"

#include "ZKNetNetworkHooks.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetSyscallThread.h"
#include "ZKNetSystemBuilder.h"

namespace {

constexpr UWORD kSystemBuilderCacheSize = 40;

} // namespace

bool CreateZKNetSystem(ULONG connectionClosedPolicy, bool createSystemBuilder,
                       const sMessagePoolConfig &pools)
{
    // Comes first so that a failure leaves neither a builder nor a hook behind.
    if (!CreateRegistryRouter(pools))
        return false;
    if (createSystemBuilder) {
        cSystemBuilder *builder
            = new cSystemBuilder("ZKNet System Builder", 0, kSystemBuilderCacheSize,
                                 static_cast<int>(connectionClosedPolicy));
        SetSystemBuilder(builder);
        if (GetSystemBuilder() != builder)
            delete builder; // one was installed already: it stays
        // Stopping the dispatch thread drops the links that wait.
        cSyscallThread::SetStoppedHook(&ClearSystemBuilderLinks);
    }
    NetworkGetConnection();
    return true;
}

void DestroyZKNetSystem()
{
    cSyscallThread::SetStoppedHook(nullptr);
    DestroySystemBuilder();
    DestroyRegistryRouter();
}
