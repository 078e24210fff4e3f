/*
 * Stands in for the network in tests: outgoing messages are recorded under one mutex and passed on
 * to a fake unit when one is attached. A test declares connections in a map keyed by id, and the
 * connect and query methods answer from that map. SendMessageTCP and SendMessageUDP both end in
 * Send, which files the message and then calls the unit. Queries leave an unknown id alone, while
 * the setters and Send create an entry for it.
 */
#include "RecordingNetworkHook.h"

#include "FakeUnit.h"

#include <algorithm>
#include <thread>

cRecordingNetworkHook::cRecordingNetworkHook() = default;

cRecordingNetworkHook::~cRecordingNetworkHook()
{
    Uninstall();
}

void cRecordingNetworkHook::Install()
{
    SetNetworkHook(this);
    mInstalled = true;
}

// Clears the global hook only while it still points here, so a hook set later by another caller
// stays in place. Calling it twice, or without Install, changes nothing.
void cRecordingNetworkHook::Uninstall()
{
    if (mInstalled && GetNetworkHook() == this)
        SetNetworkHook(nullptr);
    mInstalled = false;
}

void cRecordingNetworkHook::AddConnection(UWORD id, const std::string &host, bool usesV2,
                                          bool established)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // Declaring an id again overwrites these three fields but keeps the attached unit and the
    // recorded messages.
    sConnection &connection = mConnections[id];
    connection.mHost = host;
    connection.mUsesV2 = usesV2;
    connection.mEstablished = established;
}

void cRecordingNetworkHook::RemoveConnection(UWORD id)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mConnections.erase(id);
}

void cRecordingNetworkHook::SetUsesV2(UWORD id, bool usesV2)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mConnections[id].mUsesV2 = usesV2;
}

void cRecordingNetworkHook::SetConnectDuration(std::chrono::milliseconds duration)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mConnectDuration = duration;
}

void cRecordingNetworkHook::AttachUnit(UWORD id, cFakeUnit *unit)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // The pointer is not owned, so the unit has to outlive its use here. An id not declared yet
    // gets an entry with an empty host that is not established; a later AddConnection fills it in.
    mConnections[id].mUnit = unit;
}

std::vector<cZKNetMessage> cRecordingNetworkHook::StreamMessages(UWORD id) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mConnections.find(id);
    return found == mConnections.end() ? std::vector<cZKNetMessage>() : found->second.mStream;
}

std::vector<cZKNetMessage> cRecordingNetworkHook::DatagramMessages(UWORD id) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mConnections.find(id);
    return found == mConnections.end() ? std::vector<cZKNetMessage>() : found->second.mDatagrams;
}

std::vector<cRecordingNetworkHook::sSentMessage> cRecordingNetworkHook::AllSent() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mAllSent;
}

std::vector<cRecordingNetworkHook::sConnectCall> cRecordingNetworkHook::ConnectCalls() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mConnectCalls;
}

void cRecordingNetworkHook::ClearRecords()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mAllSent.clear();
    mConnectCalls.clear();
    for (auto &entry : mConnections) {
        entry.second.mStream.clear();
        entry.second.mDatagrams.clear();
    }
}

bool cRecordingNetworkHook::IsConnectedToHost(const char *host)
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (const auto &entry : mConnections) {
        if (entry.second.mEstablished && entry.second.mHost == host)
            return true;
    }
    return false;
}

UWORD cRecordingNetworkHook::ConnectToHost(const char *host, ULONG deadlineMs)
{
    std::chrono::milliseconds duration {0};
    UWORD id = ZK_NET_NO_CONNECTION;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mConnectCalls.push_back({host, deadlineMs});
        // The map runs in id order, so the lowest id with this host decides.
        for (auto &entry : mConnections) {
            if (entry.second.mHost != host)
                continue;
            if (entry.second.mEstablished)
                return entry.first; // reuse: no attempt
            id = entry.first;
            break;
        }
        duration = mConnectDuration;
    }
    // An attempt: it takes its time, bounded by the deadline.
    const std::chrono::milliseconds deadline(deadlineMs);
    // Sleeps without the lock so that other threads can keep sending. An unknown host takes the
    // same time before it fails.
    std::this_thread::sleep_for(std::min(duration, deadline));
    // With a duration of 50 ms and a deadline of 20 ms this sleeps 20 ms and fails; with the two
    // swapped it sleeps 20 ms and connects. Equal values connect.
    if (id == ZK_NET_NO_CONNECTION || duration > deadline)
        return ZK_NET_NO_CONNECTION;
    std::lock_guard<std::mutex> lock(mMutex);
    // Looked up afresh, since RemoveConnection may have run during the sleep.
    const auto found = mConnections.find(id);
    if (found == mConnections.end())
        return ZK_NET_NO_CONNECTION;
    found->second.mEstablished = true;
    return id;
}

std::string cRecordingNetworkHook::GetHostName(UWORD connectionId)
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mConnections.find(connectionId);
    if (found == mConnections.end() || !found->second.mEstablished)
        return std::string();
    return found->second.mHost;
}

UBYTE cRecordingNetworkHook::GetNumberOfConnections()
{
    std::lock_guard<std::mutex> lock(mMutex);
    UBYTE count = 0;
    for (const auto &entry : mConnections)
        count += entry.second.mEstablished ? 1 : 0;
    return count;
}

bool cRecordingNetworkHook::SendMessageTCP(const cZKNetMessage &message)
{
    Send(message, false);
    return true;
}

bool cRecordingNetworkHook::SendMessageUDP(const cZKNetMessage &message)
{
    Send(message, true);
    return true;
}

void cRecordingNetworkHook::Send(const cZKNetMessage &message, bool datagram)
{
    cFakeUnit *unit = nullptr;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mAllSent.push_back({message, datagram});
        // mEstablished is not consulted: a message to an unknown or unopened id is recorded as
        // well.
        sConnection &connection = mConnections[message.mConnectionId];
        (datagram ? connection.mDatagrams : connection.mStream).push_back(message);
        // Copied under the lock for use after it. Receive may come back into this hook, and
        // locking the non-recursive mutex a second time on the same thread would hang.
        unit = connection.mUnit;
    }
    // Outside the lock: the unit answers through the router.
    if (unit)
        unit->Receive(message, datagram);
}

// Unknown ids count as version 1, and the established flag plays no part.
bool cRecordingNetworkHook::ConnectionUsesV2Messages(UWORD connectionId)
{
    if (connectionId == ZK_NET_LOCAL_CONNECTION)
        return true;
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mConnections.find(connectionId);
    return found != mConnections.end() && found->second.mUsesV2;
}
