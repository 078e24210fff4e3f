/*
 * Forwards the kernel's network calls to the installed hook and answers by itself when there is
 * none: false, zero, an empty string or ZK_NET_NO_CONNECTION. The hook, the connection factory and
 * the availability flag are three independent atomics, written with release and read with acquire
 * order, so a thread that sees a new pointer also sees what was written before it was stored.
 * These functions hold no lock of their own while they call the hook.
 */
#include "ZKNetNetworkHooks.h"

#include "ZKNetTrace.h"

#include <atomic>

namespace {

std::atomic<cNetworkHook *> gNetworkHook {nullptr};
std::atomic<tNetworkConnectionFactory> gNetworkConnectionFactory {nullptr};
std::atomic<bool> gNetworkConnectionAvailable {true};

inline cNetworkHook *Hook()
{
    return gNetworkHook.load(std::memory_order_acquire);
}

} // namespace

cNetworkHook::~cNetworkHook() = default;

// Blocks the caller for as long as ConnectToHost takes, with ZKNET_CONNECT_DEADLINE_MS as the
// limit passed on, and runs done before returning.
void cNetworkHook::ConnectToHostAsync(const char *host, const tConnectDone &done)
{
    const UWORD id = host ? ConnectToHost(host, ZKNET_CONNECT_DEADLINE_MS) : ZK_NET_NO_CONNECTION;
    if (done)
        done(id);
}

cNetworkHook *SetNetworkHook(cNetworkHook *hook)
{
    // The exchange is one step, so two threads installing hooks cannot both be handed the same
    // previous one.
    return gNetworkHook.exchange(hook, std::memory_order_acq_rel);
}

cNetworkHook *GetNetworkHook()
{
    return Hook();
}

void SetNetworkConnectionFactory(tNetworkConnectionFactory factory)
{
    gNetworkConnectionFactory.store(factory, std::memory_order_release);
}

cNetworkConnection *NetworkGetConnection()
{
    const tNetworkConnectionFactory factory
        = gNetworkConnectionFactory.load(std::memory_order_acquire);
    return factory ? factory() : nullptr;
}

bool NetworkIsConnectedToHost(const char *host)
{
    // Read once into a local, so the null test and the call use the same hook even if it is
    // replaced in between.
    cNetworkHook *hook = Hook();
    return hook && host && hook->IsConnectedToHost(host);
}

UWORD NetworkConnectToHost(const char *host, ULONG deadlineMs)
{
    cNetworkHook *hook = Hook();
    if (!hook || !host)
        return ZK_NET_NO_CONNECTION;
    return hook->ConnectToHost(host, deadlineMs);
}

void cNetworkHook::CloseConnectionAsLost(UWORD) { }

void NetworkCloseConnectionAsLost(UWORD connectionId)
{
    if (cNetworkHook *hook = Hook())
        hook->CloseConnectionAsLost(connectionId);
}

void NetworkConnectToHostAsync(const char *host, const tConnectDone &done)
{
    cNetworkHook *hook = Hook();
    if (!hook || !host) {
        // Calling an empty std::function would throw, so a caller may pass one when it does not
        // need the outcome.
        if (done)
            done(ZK_NET_NO_CONNECTION);
        return;
    }
    hook->ConnectToHostAsync(host, done);
}

std::string NetworkGetHostName(UWORD connectionId)
{
    cNetworkHook *hook = Hook();
    return hook ? hook->GetHostName(connectionId) : std::string();
}

UBYTE NetworkGetNumberOfConnections()
{
    cNetworkHook *hook = Hook();
    return hook ? hook->GetNumberOfConnections() : 0;
}

bool NetworkSendMessageTCP(const cZKNetMessage &message)
{
    cNetworkHook *hook = Hook();
    if (!hook) {
        ZKNET_DEBUG("No network connection: stream message for connection %d dropped",
                    message.mConnectionId);
        return false;
    }
    return hook->SendMessageTCP(message);
}

bool NetworkSendMessageUDP(const cZKNetMessage &message)
{
    cNetworkHook *hook = Hook();
    if (!hook) {
        ZKNET_DEBUG("No network connection: datagram for connection %d dropped",
                    message.mConnectionId);
        return false;
    }
    return hook->SendMessageUDP(message);
}

bool NetworkConnectionUsesV2Messages(UWORD connectionId)
{
    cNetworkHook *hook = Hook();
    return hook && hook->ConnectionUsesV2Messages(connectionId);
}

void SetNetworkConnectionAvailable(bool available)
{
    gNetworkConnectionAvailable.store(available, std::memory_order_release);
}

bool IsNetworkConnectionAvailable()
{
    return gNetworkConnectionAvailable.load(std::memory_order_acquire);
}
