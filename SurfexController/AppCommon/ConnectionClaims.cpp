/*
 * Counts claims per host text in one mutex-guarded map, where an entry exists only while its count
 * is above zero.
 */
#include "ConnectionClaims.h"

#include <map>
#include <mutex>

namespace {

std::mutex gClaimsMutex;
std::map<std::string, int> gClaims; // guarded by gClaimsMutex

} // namespace

void ClaimConnectionHost(const std::string &host)
{
    std::lock_guard<std::mutex> lock(gClaimsMutex);
    ++gClaims[host];
}

void ReleaseConnectionHost(const std::string &host)
{
    std::lock_guard<std::mutex> lock(gClaimsMutex);
    const auto found = gClaims.find(host);
    // A release without a matching claim is ignored, so no count goes negative.
    if (found == gClaims.end())
        return;
    if (--found->second <= 0)
        gClaims.erase(found);
}

bool IsConnectionHostClaimed(const std::string &host)
{
    std::lock_guard<std::mutex> lock(gClaimsMutex);
    return gClaims.count(host) != 0;
}
