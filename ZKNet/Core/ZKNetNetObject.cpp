/*
 * Keeps the subscription bookkeeping of a bus object and passes published values to its
 * subscribers. Control messages arrive at EntrypointMessage, which edits two kinds of linked list:
 * who subscribes to each parameter here, and which publishers this object is subscribed to. Every
 * inform-list entry has a matching key in mInformKeys, and every entry of either kind held for a
 * peer takes one unit of room in a process-wide count, so entries are unlinked, forgotten and
 * deleted in step. Unregister collects the known publishers, gives up the registration, tells them
 * that the object is gone and then frees the lists. The lists rely on the registry lock; the room
 * counts have their own mutex.
 */
#include "ZKNetNetObject.h"

#include "ZKNetLimits.h"
#include "ZKNetNetworkHooks.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetTrace.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <unordered_map>

namespace {

// What each peer connection holds on this side's objects, all objects together.
// Local entries (connection 0) are not counted. Its own lock, because lists are
// also freed outside the registry lock (destruction).
struct sPeerHoldings
{
    ULONG mSubscriptions = 0;
    ULONG mDeleteEntries = 0;
    bool mReported = false; // over a cap: reported and being closed
};
// Held only around the map accesses and never while calling out, so it can be taken with the
// registry lock already held.
std::mutex gHoldingsMutex;
// A connection has an element here from its first TakeRoom until both its counts are back to zero.
std::unordered_map<UWORD, sPeerHoldings> gHoldings;

enum eHolding { HOLD_SUBSCRIPTION, HOLD_DELETE_ENTRY };

// Takes room for one more entry; false when the connection is over its cap
// (the first time with an error line and the connection closed as lost).
bool TakeRoom(UWORD connectionId, eHolding kind, const char *objectName)
{
    // Local subscribers are never counted, so no cap applies to them and GiveRoom skips them in
    // the same way.
    if (connectionId == ZK_NET_LOCAL_CONNECTION)
        return true;
    bool report = false;
    {
        std::lock_guard<std::mutex> lock(gHoldingsMutex);
        sPeerHoldings &holdings = gHoldings[connectionId];
        ULONG &count
            = kind == HOLD_SUBSCRIPTION ? holdings.mSubscriptions : holdings.mDeleteEntries;
        const ULONG cap = kind == HOLD_SUBSCRIPTION ? ZKNET_MAX_PEER_SUBSCRIPTIONS
                                                    : ZKNET_MAX_PEER_DELETE_ENTRIES;
        // With a cap of 3, counts 0, 1 and 2 each admit one more entry and the fourth request
        // fails. Once mReported is set, requests of both kinds fail, even if the other kind still
        // has room, until the element is erased.
        if (count < cap && !holdings.mReported) {
            ++count;
            return true;
        }
        // Decided under the lock, so that only the first refusal reports and closes, even if two
        // threads are refused at once.
        report = !holdings.mReported;
        holdings.mReported = true;
    }
    if (report) {
        ZKNET_ERROR(
            "Connection %d asks for more than %u %s (at \"%s\"): closed as lost", connectionId,
            kind == HOLD_SUBSCRIPTION ? ZKNET_MAX_PEER_SUBSCRIPTIONS
                                      : ZKNET_MAX_PEER_DELETE_ENTRIES,
            kind == HOLD_SUBSCRIPTION ? "subscriptions" : "delete-list entries", objectName);
        // Called after the lock is released: closing a connection leads to ConnectionClosed on
        // objects, whose freed entries go through GiveRoom, and that takes the same non-recursive
        // mutex.
        NetworkCloseConnectionAsLost(connectionId);
    }
    return false;
}

// Counterpart of TakeRoom, to be called once for each entry that is freed. A connection without an
// element is ignored.
void GiveRoom(UWORD connectionId, eHolding kind)
{
    if (connectionId == ZK_NET_LOCAL_CONNECTION)
        return;
    std::lock_guard<std::mutex> lock(gHoldingsMutex);
    const auto found = gHoldings.find(connectionId);
    if (found == gHoldings.end())
        return;
    ULONG &count
        = kind == HOLD_SUBSCRIPTION ? found->second.mSubscriptions : found->second.mDeleteEntries;
    // The count is unsigned, so going below zero would wrap to a huge value and block the
    // connection for good.
    if (count > 0)
        --count;
    // The last entry of a connection gone: a new connection of that id starts afresh.
    if (found->second.mSubscriptions == 0 && found->second.mDeleteEntries == 0)
        gHoldings.erase(found);
}

} // namespace

// Reads the entry, so it must run before the entry is deleted. Without it a stale key would make a
// later identical subscription look like a duplicate.
void cNetObject::ForgetInformEntry(ZK_NET_DATA_SCALE parameter, const sInformListEntry *entry)
{
    mInformKeys.erase(
        sInformKey {parameter, entry->mConnectionId, entry->mHandle, entry->mDestinationMethod});
    GiveRoom(entry->mConnectionId, HOLD_SUBSCRIPTION);
}

// The delete list has no key set, so only the room is given back. The entry must still be alive
// here.
void cNetObject::ForgetDeleteEntry(const sDeleteListEntry *entry)
{
    GiveRoom(entry->mConnectionId, HOLD_DELETE_ENTRY);
}

// Allocates one empty list per parameter, then registers. With no parameters or too many of them
// mInformLists stays null, which is why the list methods test that pointer as well as the index.
cNetObject::cNetObject(const char *name, ZK_NET_DATA_SCALE numberOfParameters, bool tick, bool tock)
    : mNumberOfParameters(numberOfParameters)
{
    if (mNumberOfParameters > ZKNET_MAX_PARAMETERS)
        ZKNET_ERROR("%s - mNumberOfParameters  = 0x%X, exceeds maximum", name ? name : "",
                    mNumberOfParameters);
    else if (mNumberOfParameters > 0)
        mInformLists = new sInformListEntry *[mNumberOfParameters]();

    cRegistryRouter *router = GetRegistryRouter();
    if (!router) {
        ZKNET_ERROR("Net object \"%s\" created without a registry router", name ? name : "");
        return;
    }
    // Registration and joining the lists happen under one hold of the registry,
    // so the dispatch thread never sees a half-joined object.
    router->LockRegistry();
    // A refused object joins neither the tick nor the tock list and keeps mRegistered false, so
    // its destructor does not report it.
    if (router->RegisterNetworkObject(this, name)) {
        if (tick)
            router->AddToTickList(this);
        if (tock)
            router->AddToTockList(this);
        mRegistered = true;
    }
    router->UnlockRegistry();
}

// FreeLists runs here again because Unregister returns early without a router, and an object that
// was never registered does not go through it at all. After a complete Unregister it finds nothing
// left to do.
cNetObject::~cNetObject()
{
    if (mRegistered) {
        ZKNET_ERROR("This object (%s) should have been unregistered by now", NameText());
        // Do not leave the router pointing at a destroyed object.
        Unregister();
    }
    FreeLists();
}

// Keeps the pointer to the name, not a copy, so the text must stay alive until Unregister clears
// mName.
void cNetObject::SetRegistration(ZK_NET_DATA_SCALE handle, const char *name)
{
    mHandle = handle;
    mControlMessage.mSource = handle;
    mName = name;
}

// Can be called repeatedly: both list pointers end up null. Each entry's next pointer is read
// before the entry is deleted. Nothing is sent to anyone from here.
void cNetObject::FreeLists()
{
    while (mDeleteList) {
        sDeleteListEntry *next = mDeleteList->mNext;
        ForgetDeleteEntry(mDeleteList);
        delete mDeleteList;
        mDeleteList = next;
    }
    if (mInformLists) {
        for (ZK_NET_DATA_SCALE n = 0; n < mNumberOfParameters; ++n) {
            sInformListEntry *entry = mInformLists[n];
            while (entry) {
                sInformListEntry *next = entry->mNext;
                ForgetInformEntry(n, entry);
                delete entry;
                entry = next;
            }
        }
        delete[] mInformLists;
        mInformLists = nullptr;
    }
}

// The order matters: publishers are gathered while the lists still exist, withdrawals go out while
// mHandle is still valid as their source, and only then are lists, name and handle dropped. A
// second call finds no publishers and sends nothing.
void cNetObject::Unregister()
{
    cRegistryRouter *router = GetRegistryRouter();
    if (!router) {
        ZKNET_ERROR("Unregister of \"%s\" without a registry router", NameText());
        return;
    }
    router->LockRegistry();
    // Every object this one subscribed to, confirmed or not, or heard from,
    // each once and in order.
    QVarLengthArray<tPeerObject, 4> publishers(mWithdrawAlso.cbegin(), mWithdrawAlso.cend());
    for (const sDeleteListEntry *entry = mDeleteList; entry; entry = entry->mNext)
        publishers.append({entry->mConnectionId, entry->mHandle});
    for (const sOnTheWay &onTheWay : qAsConst(mOnTheWay))
        publishers.append(onTheWay.mPublisher);
    // Pairs sort by connection, then handle, and unique removes only neighbours, so the sort must
    // come first. For example (2,9), (1,5), (2,9), (2,4) becomes (1,5), (2,4), (2,9).
    std::sort(publishers.begin(), publishers.end());
    publishers.erase(std::unique(publishers.begin(), publishers.end()), publishers.end());
    mOnTheWay.clear();
    mWithdrawAlso.clear();
    // Remembered because mRegistered is cleared before the handle is settled further down.
    const bool wasRegistered = mRegistered;
    if (mRegistered) {
        // Its handle stays out of use until those publishers' connections
        // have answered behind the withdrawal below.
        // Sorted by connection first: each connection once, in order.
        QVarLengthArray<UWORD, 4> peers;
        // Comparing with the last peer is enough on the sorted list: (1,5), (2,4), (2,9) gives the
        // peers 1 and 2.
        for (const tPeerObject &publisher : qAsConst(publishers)) {
            if (peers.isEmpty() || peers.back() != publisher.first)
                peers.append(publisher.first);
        }
        router->UnregisterNetworkObject(this, peers.constData(), size_t(peers.size()));
        mRegistered = false;
    }
    // Tell them that it is gone.
    for (const tPeerObject &publisher : qAsConst(publishers))
        SendControl(publisher.first, publisher.second, M_OBJECT_DELETED);
    // Comes after the loop that sends the withdrawals, since the handle is held back for answers
    // that follow them. With no publishers there is nothing to wait for.
    if (wasRegistered && !publishers.empty())
        router->SettleWithdrawnHandle(mHandle);
    while (mDeleteList) {
        sDeleteListEntry *entry = mDeleteList;
        mDeleteList = entry->mNext;
        ForgetDeleteEntry(entry);
        delete entry;
    }
    // The delete list is already empty here, so this frees the inform lists and gives their room
    // back.
    FreeLists();
    mName = nullptr;
    mHandle = ZK_NET_NO_HANDLE;
    router->UnlockRegistry();
}

// One message object is reused for all control messages, so every addressing field is set anew and
// the length is reset. That reuse is also why callers need the registry lock.
void cNetObject::SendControl(UWORD connectionId, ZK_NET_DATA_SCALE destination,
                             ZK_NET_DATA_SCALE method)
{
    mControlMessage.SetLength(0);
    mControlMessage.mConnectionId = connectionId;
    mControlMessage.mDestination = destination;
    mControlMessage.mSource = mHandle;
    mControlMessage.mMethod = method;
    SendNetMessage(mControlMessage);
}

// --- virtual operations -------------------------------------------------------

void cNetObject::EntrypointMessage(cZKNetMessage &message)
{
    switch (message.mMethod) {
    case M_OBJECT_ADD_TO_INFORM_LIST:
        HandleAddToInformList(message);
        return;
    case M_OBJECT_REMOVE_FROM_INFORM_LIST:
        HandleRemoveFromInformList(message);
        return;
    case M_OBJECT_ADD_TO_DELETE_LIST:
        AddToDeleteList(message, 1);
        return;
    case M_OBJECT_DELETED:
        ObjectDeleted(message.mConnectionId, message.mSource);
        return;
    case M_OBJECT_REMOVE_FROM_DELETE_LIST:
        RemoveFromDeleteList(message.mConnectionId, message.mSource, 1);
        return;
    case M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE:
        ZKNET_ERROR("NYI - M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE for %s on %d", NameText(),
                    M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE);
        SendControl(message.mConnectionId, message.mSource, M_REPLY_FAIL);
        return;
    case M_ALL_RELATIVE_UPDATE_CURRENT_STORE:
        ZKNET_ERROR("NYI - M_ALL_RELATIVE_UPDATE_CURRENT_STORE for %s on %d", NameText(),
                    M_ALL_RELATIVE_UPDATE_CURRENT_STORE);
        SendControl(message.mConnectionId, message.mSource, M_REPLY_FAIL);
        return;
    default:
        ZKNET_PEER_ERROR(
            message.mConnectionId,
            "Unknown Method: 0x%X  Source: 0x%X, ConnId: %d ObjectName: \"%s\", mHandle = "
            "0x%X",
            message.mMethod, message.mSource, message.mConnectionId, NameText(), mHandle);
        return;
    }
}

// An object that joins the tick list must override this, or it logs an error on every tick.
void cNetObject::ActionTick()
{
    ZKNET_ERROR("Object %s, scanned with no ActionTick?", NameText());
}

bool cNetObject::WantsTicks() const
{
    return true;
}

void cNetObject::ActionTock()
{
    ZKNET_ERROR("Object %s, tock scanned with no ActionTock?", NameText());
}

// Drops everything tied to the connection, as subscriber and as publisher. Nothing is confirmed or
// withdrawn by message, because the other end can no longer be reached.
void cNetObject::ConnectionClosed(UWORD connectionId, bool)
{
    if (mInformLists) {
        for (ZK_NET_DATA_SCALE n = 0; n < mNumberOfParameters; ++n) {
            // Points at the pointer that leads to the current entry, so the head needs no special
            // case. After a removal it stays put, because it already leads to the next entry: with
            // connections 3, 3, 5 and 3 closing, both go and 5 becomes the head.
            sInformListEntry **link = &mInformLists[n];
            while (*link) {
                sInformListEntry *entry = *link;
                if (entry->mConnectionId == connectionId) {
                    *link = entry->mNext;
                    ForgetInformEntry(n, entry);
                    delete entry;
                } else {
                    link = &entry->mNext;
                }
            }
        }
    }
    sDeleteListEntry **link = &mDeleteList;
    while (*link) {
        sDeleteListEntry *entry = *link;
        if (entry->mConnectionId == connectionId) {
            *link = entry->mNext;
            ForgetDeleteEntry(entry);
            delete entry;
        } else {
            link = &entry->mNext;
        }
    }
    // A null handle means all objects of the connection.
    ForgetPeerObjects(connectionId, nullptr);
}

// Called for a subscriber that asked to be synchronised, once it is on the list. A class that
// accepts such subscriptions overrides this to send the current value; the default only logs, and
// the subscription stays in place.
void cNetObject::UpdateNewObject(UWORD connectionId, ZK_NET_DATA_SCALE handle, ZK_NET_DATA_SCALE,
                                 ZK_NET_DATA_SCALE sourceMethod)
{
    ZKNET_ERROR("UpdateNewObject needs overloading to enable sync-up");
    ZKNET_ERROR("Object Name: \"%s\" SourceMethod: 0x%X, Destination Handle: 0x%X  ConnectionId: "
                "%d",
                NameText(), sourceMethod, handle, connectionId);
    if (sourceMethod >= PARAMETER_BASE)
        ZKNET_ERROR("PARAMETER_BASE Adjusted SourceMethod: %d,", sourceMethod - PARAMETER_BASE);
    else if (sourceMethod >= NON_PARAMETER_BASE)
        ZKNET_ERROR("NON_PARAMETER_BASE Adjusted SourceMethod: %d,",
                    sourceMethod - NON_PARAMETER_BASE);
}

// --- inform lists -------------------------------------------------------------

bool cNetObject::AddObjectToInformList(UWORD connectionId, ZK_NET_DATA_SCALE handle,
                                       ZK_NET_DATA_SCALE destinationMethod,
                                       ZK_NET_DATA_SCALE sourceMethod, UBYTE datagram, UBYTE sync,
                                       bool confirm)
{
    // Unsigned arithmetic: a method below PARAMETER_BASE wraps to a very large n and fails the
    // same range test as one that is too high.
    const ZK_NET_DATA_SCALE n = sourceMethod - PARAMETER_BASE;
    if (n >= mNumberOfParameters || !mInformLists) {
        ZKNET_PEER_ERROR(connectionId,
                         "Add Parameter out of range Object Name: \"%s\" Parameter: %d, "
                         "mNumberOfParameters: %d",
                         NameText(), n, mNumberOfParameters);
        ZKNET_PEER_ERROR(
            connectionId,
            "ConnectionId: %d, Handle: %d, DestinationMethod: 0x%X, SourceMethod: 0x%X",
            connectionId, handle, destinationMethod, sourceMethod);
        return false;
    }
    const sInformKey key {n, connectionId, handle, destinationMethod};
    // Tested before room is taken, so a repeat costs nothing. It gets no second confirmation,
    // which would raise the subscriber's count for a single entry. The datagram flag is not part
    // of the key, so a repeat with another flag leaves the first one in force.
    if (mInformKeys.count(key) != 0)
        return false;
    // Must come before the key and the entry are added: a refusal may close the connection, and
    // nothing may be left half-added then.
    if (!TakeRoom(connectionId, HOLD_SUBSCRIPTION, NameText()))
        return false;
    mInformKeys.insert(key);
    // New entries go to the head, so the latest subscriber is served first.
    mInformLists[n]
        = new sInformListEntry {connectionId, handle, destinationMethod, datagram, mInformLists[n]};
    // The confirmation goes out before the synchronising value, so the subscriber has this object
    // on its delete list by the time the value follows.
    if (confirm)
        SendControl(connectionId, handle, M_OBJECT_ADD_TO_DELETE_LIST);
    if (sync)
        UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
    return true;
}

bool cNetObject::RemoveObjectFromInformList(UWORD connectionId, ZK_NET_DATA_SCALE handle,
                                            ZK_NET_DATA_SCALE destinationMethod,
                                            ZK_NET_DATA_SCALE sourceMethod, bool confirm)
{
    const ZK_NET_DATA_SCALE n = sourceMethod - PARAMETER_BASE;
    if (n >= mNumberOfParameters || !mInformLists) {
        ZKNET_PEER_ERROR(
            connectionId,
            "Remove Parameter out of range Object Name: \"%s\" Parameter: %d Adjusted: %d, "
            "mNumberOfParameters: %d",
            NameText(), sourceMethod, n, mNumberOfParameters);
        ZKNET_PEER_ERROR(connectionId, "ConnectionId: %d, Handle: %d, Method: %d", connectionId,
                         handle, destinationMethod);
        return false;
    }
    // The key set allows one entry at most for this combination, so the search ends at the first
    // match. The confirmation is sent only when something was removed, which keeps the
    // subscriber's count in line with the entries here.
    for (sInformListEntry **link = &mInformLists[n]; *link; link = &(*link)->mNext) {
        sInformListEntry *entry = *link;
        if (entry->mConnectionId == connectionId && entry->mHandle == handle
            && entry->mDestinationMethod == destinationMethod) {
            *link = entry->mNext;
            ForgetInformEntry(n, entry);
            delete entry;
            if (confirm)
                SendControl(connectionId, handle, M_OBJECT_REMOVE_FROM_DELETE_LIST);
            return true;
        }
    }
    return false;
}

// Takes a zero-based index, not a method number, and removes the subscriber's entries under every
// destination method. Sends no confirmation; the return value tells ObjectDeleted whether it made
// progress.
ULONG cNetObject::RemoveAllFromInformList(UWORD connectionId, ZK_NET_DATA_SCALE handle,
                                          ULONG parameterIndex)
{
    if (!mInformLists || parameterIndex >= mNumberOfParameters)
        return 0;
    ULONG removed = 0;
    sInformListEntry **link = &mInformLists[parameterIndex];
    while (*link) {
        sInformListEntry *entry = *link;
        if (entry->mConnectionId == connectionId && entry->mHandle == handle) {
            *link = entry->mNext;
            ForgetInformEntry(ZK_NET_DATA_SCALE(parameterIndex), entry);
            delete entry;
            ++removed;
        } else {
            link = &entry->mNext;
        }
    }
    return removed;
}

// The connection decides the layout. Wide: connection id at 0, handle at 2, destination method at
// 6, source method at 10, datagram at 14, sync at 15, 16 bytes in all. Narrow: the same order at
// 0, 2, 4, 6, 8 and 9, 10 bytes. Longer messages are accepted and the rest is ignored.
bool cNetObject::HandleAddToInformList(cZKNetMessage &message)
{
    const bool wide = ConnectionUses32BitHandles(message.mConnectionId);
    const ULONG needed = wide ? ZKNET_SUBSCRIBE_SIZE_32 : ZKNET_SUBSCRIBE_SIZE_16;
    if (message.mLength < needed) {
        ZKNET_PEER_ERROR(message.mConnectionId,
                         "M_OBJECT_ADD_TO_INFORM_LIST for \"%s\" too short: %d bytes, %d needed, "
                         "ConnId: %d, Source: 0x%X",
                         NameText(), message.mLength, needed, message.mConnectionId,
                         message.mSource);
        return false;
    }
    if (wide)
        return AddObjectToInformList(message.GetUWORD(0), message.GetULONG(2), message.GetULONG(6),
                                     message.GetULONG(10), message.GetUBYTE(14),
                                     message.GetUBYTE(15), true);
    return AddObjectToInformList(message.GetUWORD(0), message.GetUWORD(2), message.GetUWORD(4),
                                 message.GetUWORD(6), message.GetUBYTE(8), message.GetUBYTE(9),
                                 true);
}

// Same layouts as for subscribing without the two flag bytes, hence 14 and 8 bytes. The length is
// checked before any field is read.
bool cNetObject::HandleRemoveFromInformList(cZKNetMessage &message)
{
    const bool wide = ConnectionUses32BitHandles(message.mConnectionId);
    const ULONG needed = wide ? ZKNET_UNSUBSCRIBE_SIZE_32 : ZKNET_UNSUBSCRIBE_SIZE_16;
    if (message.mLength < needed) {
        ZKNET_PEER_ERROR(
            message.mConnectionId,
            "M_OBJECT_REMOVE_FROM_INFORM_LIST for \"%s\" too short: %d bytes, %d needed, "
            "ConnId: %d, Source: 0x%X",
            NameText(), message.mLength, needed, message.mConnectionId, message.mSource);
        return false;
    }
    if (wide)
        return RemoveObjectFromInformList(message.GetUWORD(0), message.GetULONG(2),
                                          message.GetULONG(6), message.GetULONG(10), true);
    return RemoveObjectFromInformList(message.GetUWORD(0), message.GetUWORD(2), message.GetUWORD(4),
                                      message.GetUWORD(6), true);
}

// Takes a method number (PARAMETER_BASE + n), whereas GetInformList takes n itself. The count is
// found by walking the list.
ZK_NET_DATA_SCALE cNetObject::GetNumberOfInformListItems(ZK_NET_DATA_SCALE method)
{
    const ZK_NET_DATA_SCALE n = method - PARAMETER_BASE;
    if (n >= mNumberOfParameters || !mInformLists) {
        ZKNET_ERROR("Parameter out of range Object Name: \"%s\" Parameter: %d", NameText(), n);
        return 0;
    }
    ZK_NET_DATA_SCALE count = 0;
    for (const sInformListEntry *entry = mInformLists[n]; entry; entry = entry->mNext)
        ++count;
    return count;
}

// Returns the live list, not a copy, so the caller must hold the registry lock for as long as it
// follows the pointers.
const sInformListEntry *cNetObject::GetInformList(ZK_NET_DATA_SCALE parameterIndex) const
{
    if (!mInformLists || parameterIndex >= mNumberOfParameters)
        return nullptr;
    return mInformLists[parameterIndex];
}

void cNetObject::SendToInformList(const cZKNetMessage &message)
{
    SendToSubscribers(message, false);
}

void cNetObject::SendToInformListSource(const cZKNetMessage &message)
{
    SendToSubscribers(message, true);
}

// Works on a copy in mPublishMessage, with this object as the source and the addressing rewritten
// for each subscriber. With subscribers (1,5) and (2,9) and a message from (1,5), onlySource false
// reaches (2,9) and true reaches (1,5).
void cNetObject::SendToSubscribers(const cZKNetMessage &message, bool onlySource)
{
    if (!mInformLists)
        return;
    const ZK_NET_DATA_SCALE n = message.mMethod - PARAMETER_BASE;
    if (n >= mNumberOfParameters || !mInformLists[n])
        return;
    // Taken before mPublishMessage is overwritten, so the comparison below still holds if the
    // caller passes that very message.
    const UWORD fromConnection = message.mConnectionId;
    const ZK_NET_DATA_SCALE fromHandle = message.mSource;
    mPublishMessage = message;
    mPublishMessage.mSource = mHandle;
    for (const sInformListEntry *entry = mInformLists[n]; entry; entry = entry->mNext) {
        const bool sender = entry->mHandle == fromHandle && entry->mConnectionId == fromConnection;
        // Never echo a value back along a two-way link.
        if (sender != onlySource)
            continue;
        mPublishMessage.mDestination = entry->mHandle;
        mPublishMessage.mConnectionId = entry->mConnectionId;
        mPublishMessage.mMethod = entry->mDestinationMethod;
        if (entry->mDatagram)
            SendNetDatagram(mPublishMessage);
        else
            SendNetMessage(mPublishMessage);
    }
}

// --- delete list --------------------------------------------------------------

void cNetObject::NoteSubscriptionOnTheWay(UWORD connectionId, ZK_NET_DATA_SCALE handle)
{
    const tPeerObject publisher(connectionId, handle);
    for (sOnTheWay &onTheWay : mOnTheWay) {
        if (onTheWay.mPublisher == publisher) {
            ++onTheWay.mCount;
            return;
        }
    }
    mOnTheWay.append({publisher, 1});
}

ULONG cNetObject::GetSubscriptionsOnTheWay(UWORD connectionId, ZK_NET_DATA_SCALE handle) const
{
    const tPeerObject publisher(connectionId, handle);
    for (const sOnTheWay &onTheWay : mOnTheWay) {
        if (onTheWay.mPublisher == publisher)
            return onTheWay.mCount;
    }
    return 0;
}

void cNetObject::WithdrawOnUnregister(UWORD connectionId, ZK_NET_DATA_SCALE handle)
{
    const tPeerObject publisher(connectionId, handle);
    // Unregister removes duplicates anyway; the test here keeps the array from growing when the
    // same publisher is noted again and again.
    if (std::find(mWithdrawAlso.cbegin(), mWithdrawAlso.cend(), publisher) == mWithdrawAlso.cend())
        mWithdrawAlso.append(publisher);
}

void cNetObject::ForgetPeerObjects(UWORD connectionId, const ZK_NET_DATA_SCALE *handle)
{
    // Shared by both arrays. The first holds the publisher inside a larger element, so it needs
    // the small wrapper below.
    const auto gone = [connectionId, handle](const tPeerObject &peer) {
        return peer.first == connectionId && (!handle || peer.second == *handle);
    };
    mOnTheWay.erase(
        std::remove_if(mOnTheWay.begin(), mOnTheWay.end(),
                       [&gone](const sOnTheWay &onTheWay) { return gone(onTheWay.mPublisher); }),
        mOnTheWay.end());
    mWithdrawAlso.erase(std::remove_if(mWithdrawAlso.begin(), mWithdrawAlso.end(), gone),
                        mWithdrawAlso.end());
}

// Moves count subscriptions from on the way to confirmed. With two noted, the first confirmation
// leaves 1 on the way and creates an entry with 1; the second clears the note and raises the entry
// to 2. A confirmation that was never noted is still entered.
void cNetObject::AddToDeleteList(cZKNetMessage &message, ULONG count)
{
    // The confirmation of a subscription on the way.
    const tPeerObject publisher(message.mConnectionId, message.mSource);
    for (auto onTheWay = mOnTheWay.begin(); onTheWay != mOnTheWay.end(); ++onTheWay) {
        if (onTheWay->mPublisher != publisher)
            continue;
        // Subtracts only when something remains, so the unsigned count cannot wrap and no element
        // stays behind with zero.
        if (onTheWay->mCount > count)
            onTheWay->mCount -= count;
        else
            mOnTheWay.erase(onTheWay);
        // Needed after the erase, which invalidates the iterator; there is only one element per
        // publisher anyway.
        break;
    }
    for (sDeleteListEntry *entry = mDeleteList; entry; entry = entry->mNext) {
        if (entry->mConnectionId == message.mConnectionId && entry->mHandle == message.mSource) {
            entry->mCount += count;
            return;
        }
    }
    // Room is taken per publisher object, not per subscription: raising the count of an existing
    // entry above costs none.
    if (!TakeRoom(message.mConnectionId, HOLD_DELETE_ENTRY, NameText()))
        return;
    mDeleteList = new sDeleteListEntry {message.mConnectionId, message.mSource, count, mDeleteList};
}

void cNetObject::RemoveFromDeleteList(UWORD connectionId, ZK_NET_DATA_SCALE handle, ULONG count)
{
    for (sDeleteListEntry **link = &mDeleteList; *link; link = &(*link)->mNext) {
        sDeleteListEntry *entry = *link;
        if (entry->mConnectionId == connectionId && entry->mHandle == handle) {
            // An entry of 3 less 1 stays with 2; an entry of 1 less 1, or less anything greater,
            // is removed. So no entry remains with a count of zero.
            if (count < entry->mCount) {
                entry->mCount -= count;
            } else {
                *link = entry->mNext;
                ForgetDeleteEntry(entry);
                delete entry;
            }
            return;
        }
    }
}

void cNetObject::RemoveFromDeleteList(cZKNetMessage &message, ULONG count)
{
    RemoveFromDeleteList(message.mConnectionId, message.mSource, count);
}

// The deleted object may have been a subscriber, a publisher or both, so both roles are cleared.
// Its delete-list entry goes whatever its count, and no answer is sent.
void cNetObject::ObjectDeleted(UWORD connectionId, ZK_NET_DATA_SCALE handle)
{
    // The subscriber's keys, lowest parameter first: each round empties the
    // subscriber's entries on one parameter (and drops their keys).
    const sInformKey first {0, connectionId, handle, 0};
    // RemoveAllFromInformList erases the key that the iterator stands on, so each round searches
    // afresh from the subscriber's lowest possible key. With entries on parameters 2, 2 and 7, the
    // first round clears both on 2, the second clears 7, and the third search finds another
    // subscriber or the end.
    for (auto key = mInformKeys.lower_bound(first);
         key != mInformKeys.end() && key->mConnectionId == connectionId && key->mHandle == handle;
         key = mInformKeys.lower_bound(first)) {
        if (RemoveAllFromInformList(connectionId, handle, key->mParameter) == 0)
            mInformKeys.erase(key); // a key without its entry: dropped, the loop ends
    }
    sDeleteListEntry **link = &mDeleteList;
    while (*link) {
        sDeleteListEntry *entry = *link;
        if (entry->mConnectionId == connectionId && entry->mHandle == handle) {
            *link = entry->mNext;
            ForgetDeleteEntry(entry);
            delete entry;
        } else {
            link = &entry->mNext;
        }
    }
    // A publisher that is gone holds nothing to withdraw from.
    ForgetPeerObjects(connectionId, &handle);
}

void cNetObject::ObjectDeleted(cZKNetMessage &message)
{
    ObjectDeleted(message.mConnectionId, message.mSource);
}
