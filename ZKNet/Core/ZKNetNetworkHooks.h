#pragma once

#include "ZKNetMessage.h"

#include <functional>
#include <string>

// The kernel's way to the network. Everything the kernel needs of the network
// connection manager goes through one replaceable hook object; while none is
// installed there is no network: sends are dropped, connects fail and no
// connection carries version-2 frames.
//
// The network connection manager installs itself as the hook when it is
// created and removes itself before it is torn down; tests install their own.

class cNetworkConnection; // the network connection manager

// Longest time any connection attempt may take, on whatever thread it runs.
constexpr ULONG ZKNET_CONNECT_DEADLINE_MS = 5000;

// Told the outcome of a connection attempt that nobody waits for: the
// connection id, or ZK_NET_NO_CONNECTION.
typedef std::function<void(UWORD connectionId)> tConnectDone;

class cNetworkHook
{
public:
    virtual ~cNetworkHook();

    // Whether an established connection was opened with exactly this host text.
    virtual bool IsConnectedToHost(const char *host) = 0;
    // The id of the connection to host, opening one when there is none; the
    // attempt ends within deadlineMs. ZK_NET_NO_CONNECTION on failure.
    virtual UWORD ConnectToHost(const char *host, ULONG deadlineMs) = 0;
    // As ConnectToHost, without making the caller wait: done runs exactly once,
    // with the id or ZK_NET_NO_CONNECTION, either inside this call (the answer
    // was known at once) or later on another thread. The caller must hold no
    // lock that done or the attempt needs. This default connects in the call.
    virtual void ConnectToHostAsync(const char *host, const tConnectDone &done);
    // The host text the connection was opened with, empty for a free id.
    virtual std::string GetHostName(UWORD connectionId) = 0;
    virtual UBYTE GetNumberOfConnections() = 0;
    // Stream (TCP) and datagram (UDP) path of the message's connection id;
    // whether the message was queued for sending.
    virtual bool SendMessageTCP(const cZKNetMessage &message) = 0;
    virtual bool SendMessageUDP(const cZKNetMessage &message) = 0;
    // Whether the connection sends version-2 frames (32-bit handles and fields).
    virtual bool ConnectionUsesV2Messages(UWORD connectionId) = 0;
    // The peer went over one of this side's caps: tear the connection down as
    // lost, later, without a farewell. Any thread, any lock held; this default
    // does nothing.
    virtual void CloseConnectionAsLost(UWORD connectionId);
};

// Installs the hook (null removes it) and returns the one it replaced. The
// pointer is read without a lock: install before and remove after the threads
// that use it.
cNetworkHook *SetNetworkHook(cNetworkHook *hook);
cNetworkHook *GetNetworkHook();

// Creates (or returns) the network connection manager; installed by the
// transport. Without a factory there is no manager and the result is null.
typedef cNetworkConnection *(*tNetworkConnectionFactory)();
void SetNetworkConnectionFactory(tNetworkConnectionFactory factory);
cNetworkConnection *NetworkGetConnection();

bool NetworkIsConnectedToHost(const char *host);
UWORD NetworkConnectToHost(const char *host, ULONG deadlineMs = ZKNET_CONNECT_DEADLINE_MS);
// Without a hook (or a host) done runs at once with ZK_NET_NO_CONNECTION.
void NetworkConnectToHostAsync(const char *host, const tConnectDone &done);
std::string NetworkGetHostName(UWORD connectionId);
UBYTE NetworkGetNumberOfConnections();
// Whether the message was queued (false without a hook).
bool NetworkSendMessageTCP(const cZKNetMessage &message);
bool NetworkSendMessageUDP(const cZKNetMessage &message);
bool NetworkConnectionUsesV2Messages(UWORD connectionId);
void NetworkCloseConnectionAsLost(UWORD connectionId);

// The availability flag of the network connection; starts true, and works with
// or without a manager (the manager reads it).
void SetNetworkConnectionAvailable(bool available);
bool IsNetworkConnectionAvailable();

// How wide handles and fields inside payloads are on a connection: local
// delivery (connection 0) is always 32-bit, without asking the network.
inline bool ConnectionUses32BitHandles(UWORD connectionId)
{
    return connectionId == ZK_NET_LOCAL_CONNECTION || NetworkConnectionUsesV2Messages(connectionId);
}
