#pragma once

#include <memory>

class cSyscallThread;

namespace SurfexBench {

// One kernel (the registry router) for one benchmark, optionally with a
// dispatch thread, torn down in reverse order.
class cBenchKernel
{
public:
    explicit cBenchKernel(bool dispatch);
    ~cBenchKernel();
    cBenchKernel(const cBenchKernel &) = delete;
    cBenchKernel &operator=(const cBenchKernel &) = delete;

private:
    std::unique_ptr<cSyscallThread> mDispatch;
};

} // namespace SurfexBench
