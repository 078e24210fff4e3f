// The message-pool report: what is waiting in the router's message buffer.

#include "ZKNetNetObject.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetTrace.h"

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace {

// The header of one waiting message, copied while the buffer is locked.
struct sWaitingMessage
{
    // Plain values instead of a pointer to the message, so the report needs nothing from the
    // buffer once its lock is released.
    UWORD mConnectionId;
    ZK_NET_DATA_SCALE mDestination;
    ZK_NET_DATA_SCALE mSource;
    ZK_NET_DATA_SCALE mMethod;
    ULONG mLength;
};

// PARAMETER_BASE is tested first, so a method that reaches both bases counts as a parameter
// method. AdjustedMethod uses the same order, which keeps the printed text and number consistent.
std::string MethodText(ZK_NET_DATA_SCALE method)
{
    if (method >= PARAMETER_BASE)
        return "PARAMETER_BASE method";
    if (method >= NON_PARAMETER_BASE)
        return "NON_PARAMETER_BASE method";
    // The bound keeps the name lookup within the kernel methods.
    if (method < ZK_NET_KERNEL_METHOD_COUNT)
        return std::string("Is: ") + GetKernelMethodName(method);
    return "unspecified base method";
}

ZK_NET_DATA_SCALE AdjustedMethod(ZK_NET_DATA_SCALE method)
{
    if (method >= PARAMETER_BASE)
        return method - PARAMETER_BASE;
    if (method >= NON_PARAMETER_BASE)
        return method - NON_PARAMETER_BASE;
    return method;
}

std::string LocalObjectText(const cRegistryRouter &router, ZK_NET_DATA_SCALE handle)
{
    // Out-of-range handles are sorted out before the registry is asked for an object.
    if (handle > ZKNET_MAX_HANDLE)
        return "INVALID_HANDLE";
    if (handle == ZK_NET_REGISTRY_ROUTER_HANDLE)
        return "Registry";
    if (const cNetObject *object = router.GetObject(handle))
        return object->GetName() ? object->GetName() : "";
    // An object without a name gives empty text above, because a std::string must not be built
    // from null; this line is for handles with no object.
    return "NULL Object - Handle " + std::to_string(handle);
}

} // namespace

// Appends one report to the file in the working directory; if it cannot be opened, only an error
// is logged. The registry stays locked until the return, covering the name lookups.
void cRegistryRouter::PrintMesspools()
{
    std::FILE *file = std::fopen("Messpools.txt", "a");
    if (!file) {
        ZKNET_ERROR("Could not open Messpools.txt for writing");
        return;
    }

    char timeText[64] = {};
    const std::time_t now = std::time(nullptr);
    std::tm local {};
    // If the conversion fails, the zeroed buffer prints as an empty time.
    if (localtime_r(&now, &local))
        std::strftime(timeText, sizeof timeText, "%H:%M:%S %d/%m/%Y", &local);

    // Registry first, then the buffer (the delivery holds the registry already).
    std::lock_guard<std::recursive_mutex> registryLock(mRegistryMutex);
    std::fprintf(file, "-------------------Messpools Printout: %s\n", timeText);

    std::vector<sWaitingMessage> waiting;
    {
        // The buffer is locked only while headers are copied, so name lookups and file output do
        // not hold it.
        std::lock_guard<std::recursive_mutex> bufferLock(mBufferMutex);
        waiting.reserve(mMessageBuffer.size());
        for (const cZKNetMessage *message : mMessageBuffer)
            waiting.push_back({message->mConnectionId, message->mDestination, message->mSource,
                               message->mMethod, message->mLength});
    }

    for (const sWaitingMessage &message : waiting) {
        // A remote sender's handle belongs to the peer's numbering, so it is printed as a number,
        // not looked up here.
        const std::string source = message.mConnectionId != ZK_NET_LOCAL_CONNECTION
            ? "Remote Object - Handle " + std::to_string(message.mSource)
            : LocalObjectText(*this, message.mSource);
        const std::string destination = LocalObjectText(*this, message.mDestination);
        std::fprintf(file,
                     "Message - Connection ID: %d   RawMethod: %d  Adjusted: %d  %s   Length: %d   "
                     "Source: \"%s\"   Destination: \"%s\"\n",
                     message.mConnectionId, message.mMethod, AdjustedMethod(message.mMethod),
                     MethodText(message.mMethod).c_str(), message.mLength, source.c_str(),
                     destination.c_str());
    }

    // Repeats the time taken at the start, which pairs the two marker lines.
    std::fprintf(file, "----------------------------------End: %s\n", timeText);
    std::fclose(file);
}
