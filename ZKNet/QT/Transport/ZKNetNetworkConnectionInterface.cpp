/*
 * Keeps the installed manager in an atomic pointer, which it does not own, so threads can read it
 * without a lock.
 */
#include "ZKNetNetworkConnectionInterface.h"

#include <atomic>

namespace {
std::atomic<cNetworkConnectionInterface *> gNetworkConnectionInterface {nullptr};
} // namespace

cNetworkConnectionInterface::~cNetworkConnectionInterface() = default;

void SetNetworkConnectionInterface(cNetworkConnectionInterface *manager)
{
    gNetworkConnectionInterface = manager;
}

cNetworkConnectionInterface *GetNetworkConnectionInterface()
{
    return gNetworkConnectionInterface;
}
