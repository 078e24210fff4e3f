#pragma once

#include "ZKNetMessage.h"

#include <QtCore/QVarLengthArray>

#include <cstddef>
#include <set>
#include <tuple>
#include <utility>

// One subscriber of one parameter.
struct sInformListEntry
{
    UWORD mConnectionId; // how the subscriber is reached (0 = local)
    ZK_NET_DATA_SCALE mHandle; // its handle on its side
    ZK_NET_DATA_SCALE mDestinationMethod; // the method it wants the value under
    UBYTE mDatagram; // non-zero: publish as a datagram
    sInformListEntry *mNext;
};

// One object that informs this object (a publisher it subscribed to).
struct sDeleteListEntry
{
    UWORD mConnectionId;
    ZK_NET_DATA_SCALE mHandle;
    ULONG mCount; // confirmed subscriptions to that object
    sDeleteListEntry *mNext;
};

// What makes a subscription unique: parameter, subscriber and its method.
// Ordered by subscriber first, so that one subscriber's entries on all the
// parameters of an object lie together.
struct sInformKey
{
    ZK_NET_DATA_SCALE mParameter;
    UWORD mConnectionId;
    ZK_NET_DATA_SCALE mHandle;
    ZK_NET_DATA_SCALE mDestinationMethod;
    bool operator<(const sInformKey &other) const
    {
        return std::tie(mConnectionId, mHandle, mParameter, mDestinationMethod) < std::tie(
                   other.mConnectionId, other.mHandle, other.mParameter, other.mDestinationMethod);
    }
};

// Payload sizes of the subscription messages: 32-bit and 16-bit layouts.
constexpr ULONG ZKNET_SUBSCRIBE_SIZE_32 = 16;
constexpr ULONG ZKNET_SUBSCRIBE_SIZE_16 = 10;
constexpr ULONG ZKNET_UNSUBSCRIBE_SIZE_32 = 14;
constexpr ULONG ZKNET_UNSUBSCRIBE_SIZE_16 = 8;

// Largest parameter count: PARAMETER_BASE + n must still fit in 32 bits.
constexpr ZK_NET_DATA_SCALE ZKNET_MAX_PARAMETERS = 0xFFFFEFFF;

// Base of everything addressable on the ZKNet bus: a unique name, a handle from
// the registry router and one subscriber list (inform list) per parameter.
//
// Construction registers the object with the global router; every derived class
// calls Unregister() first in its destructor, so that no message reaches a
// half-destroyed object. EntrypointMessage, ActionTick, ActionTock and
// UpdateNewObject run on the dispatch thread, ConnectionClosed on the thread
// that closes the connection, all with the router's registry mutex held. Code
// on other threads that touches the lists or publishes holds the same mutex
// (LockRegistryRouter / UnlockRegistryRouter).
//
// A peer connection may hold at most ZKNET_MAX_PEER_SUBSCRIPTIONS inform-list
// entries and ZKNET_MAX_PEER_DELETE_ENTRIES delete-list entries on all objects
// together; one that asks for more gets one error line and its connection is
// closed as lost.
class cNetObject
{
public:
    cNetObject(const char *name, ZK_NET_DATA_SCALE numberOfParameters, bool tick, bool tock);
    virtual ~cNetObject();
    cNetObject(const cNetObject &) = delete;
    cNetObject &operator=(const cNetObject &) = delete;

    virtual void EntrypointMessage(cZKNetMessage &message);
    virtual void ActionTick();
    virtual void ActionTock();
    // Whether an object on the tick or tock list has work for the coming ticks.
    // While no object on either list has, the kernel's clock idles (see
    // cActionTickDriver). Asked on the clock's thread with the registry mutex
    // held. An object that polls (a controller that reads its driver every
    // tick) always has; so has any object that does not say otherwise.
    virtual bool WantsTicks() const;
    virtual void ConnectionClosed(UWORD connectionId, bool flag);
    virtual void UpdateNewObject(UWORD connectionId, ZK_NET_DATA_SCALE handle,
                                 ZK_NET_DATA_SCALE destinationMethod,
                                 ZK_NET_DATA_SCALE sourceMethod);

    void Unregister();
    // Called by the router when it registers the object.
    void SetRegistration(ZK_NET_DATA_SCALE handle, const char *name);

    // Whether the router accepted the object (a name that is too long or taken,
    // or a full registry, leaves it unregistered: no handle, no messages, no ticks).
    bool IsRegistered() const { return mRegistered; }
    ZK_NET_DATA_SCALE GetHandle() const { return mHandle; }
    // The registered name, or null.
    const char *GetName() const { return mName; }
    ZK_NET_DATA_SCALE GetNumberOfParameters() const { return mNumberOfParameters; }

    // Publishes a parameter message (method PARAMETER_BASE + n) to the
    // subscribers of parameter n, except the one it came from.
    void SendToInformList(const cZKNetMessage &message);
    // As SendToInformList, to the subscribers with the message's connection id
    // and source only.
    void SendToInformListSource(const cZKNetMessage &message);

    bool AddObjectToInformList(UWORD connectionId, ZK_NET_DATA_SCALE handle,
                               ZK_NET_DATA_SCALE destinationMethod, ZK_NET_DATA_SCALE sourceMethod,
                               UBYTE datagram, UBYTE sync, bool confirm);
    bool RemoveObjectFromInformList(UWORD connectionId, ZK_NET_DATA_SCALE handle,
                                    ZK_NET_DATA_SCALE destinationMethod,
                                    ZK_NET_DATA_SCALE sourceMethod, bool confirm);
    ULONG RemoveAllFromInformList(UWORD connectionId, ZK_NET_DATA_SCALE handle,
                                  ULONG parameterIndex);
    bool HandleAddToInformList(cZKNetMessage &message);
    bool HandleRemoveFromInformList(cZKNetMessage &message);

    void AddToDeleteList(cZKNetMessage &message, ULONG count);
    void RemoveFromDeleteList(UWORD connectionId, ZK_NET_DATA_SCALE handle, ULONG count);
    void RemoveFromDeleteList(cZKNetMessage &message, ULONG count);
    void ObjectDeleted(UWORD connectionId, ZK_NET_DATA_SCALE handle);
    void ObjectDeleted(cZKNetMessage &message);

    ZK_NET_DATA_SCALE GetNumberOfInformListItems(ZK_NET_DATA_SCALE method);

    // A subscription that names this object as the subscriber has been sent
    // to a publisher (connection id, handle) and not confirmed yet: whoever
    // sends it (the system builder) notes it, under the registry lock. The
    // publisher's confirmation (M_OBJECT_ADD_TO_DELETE_LIST) takes one off.
    // An object that unregisters with subscriptions on the way is withdrawn
    // from those publishers as from the ones on its delete list: the
    // withdrawal travels behind the subscription, so the publisher drops it
    // whether it had answered yet or not.
    void NoteSubscriptionOnTheWay(UWORD connectionId, ZK_NET_DATA_SCALE handle);
    ULONG GetSubscriptionsOnTheWay(UWORD connectionId, ZK_NET_DATA_SCALE handle) const;

    // Read-only views for owners and tests.
    const sInformListEntry *GetInformList(ZK_NET_DATA_SCALE parameterIndex) const;
    const sDeleteListEntry *GetDeleteList() const { return mDeleteList; }

protected:
    // The name for trace lines ("" while unregistered).
    const char *NameText() const { return mName ? mName : ""; }
    // Sends the control message with an empty payload.
    void SendControl(UWORD connectionId, ZK_NET_DATA_SCALE destination, ZK_NET_DATA_SCALE method);
    // One more publisher to withdraw from on unregistering, besides those on
    // the delete list and on the way (one that delivered values, say);
    // registry lock held.
    void WithdrawOnUnregister(UWORD connectionId, ZK_NET_DATA_SCALE handle);

    const char *mName = nullptr;
    sDeleteListEntry *mDeleteList = nullptr;
    bool mRegistered = false;
    ZK_NET_DATA_SCALE mNumberOfParameters;
    sInformListEntry **mInformLists = nullptr;
    cZKNetMessage mPublishMessage;
    ZK_NET_DATA_SCALE mHandle = ZK_NET_NO_HANDLE;
    cZKNetMessage mControlMessage;

private:
    void SendToSubscribers(const cZKNetMessage &message, bool onlySource);
    void FreeLists();
    // Removes the entry's key and gives its room back (the caller unlinks and
    // deletes it).
    void ForgetInformEntry(ZK_NET_DATA_SCALE parameter, const sInformListEntry *entry);
    static void ForgetDeleteEntry(const sDeleteListEntry *entry);
    // Drops the publishers on the way and to withdraw from of a connection
    // (all of them, or the one object).
    void ForgetPeerObjects(UWORD connectionId, const ZK_NET_DATA_SCALE *handle);

    // Every entry of the inform lists, so that a duplicate is found at once and
    // a deleted subscriber's entries without a walk through every parameter.
    std::set<sInformKey> mInformKeys;

    typedef std::pair<UWORD, ZK_NET_DATA_SCALE> tPeerObject;
    struct sOnTheWay
    {
        tPeerObject mPublisher;
        ULONG mCount;
    };
    // Subscriptions sent and not confirmed, per publisher, and the other
    // publishers to withdraw from, each publisher once. An object has one or
    // two of each as a rule (a driver and its console object), held in place
    // without a block of their own.
    QVarLengthArray<sOnTheWay, 2> mOnTheWay;
    QVarLengthArray<tPeerObject, 2> mWithdrawAlso;
};
