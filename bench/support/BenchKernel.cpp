/*
 * Creates the registry router before the optional dispatch thread, and stops and deletes that
 * thread before the router is destroyed.
 */
#include "BenchKernel.h"

#include "ZKNetRegistryRouter.h"
#include "ZKNetSyscallThread.h"

namespace SurfexBench {

cBenchKernel::cBenchKernel(bool dispatch)
{
    CreateRegistryRouter();
    if (dispatch) {
        mDispatch.reset(new cSyscallThread);
        mDispatch->Start();
    }
}

cBenchKernel::~cBenchKernel()
{
    if (mDispatch)
        mDispatch->Stop();
    mDispatch.reset();
    DestroyRegistryRouter();
}

} // namespace SurfexBench
