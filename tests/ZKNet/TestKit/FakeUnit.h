#pragma once

#include "ZKNetMessage.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A console unit behind one connection id, for tests: a small registry of named
// objects with parameters. It answers M_REG_FIND_OBJECT (M_REPLY_OK with 2 or 4
// handle bytes by the connection's width, or M_REPLY_FAIL), keeps and confirms
// subscriptions to its objects' parameters (and drops a subscriber's when it
// says it is gone, M_OBJECT_DELETED), publishes parameter values to its
// subscribers, and records everything it receives. What it sends back is
// stamped with its connection id and posted to the router with
// PostLocalMessage, as the transport does with received frames; optionally each
// message in both directions goes through the real frame codec first, and the
// answers can be held back for a round-trip delay.
//
// Attach it to a cRecordingNetworkHook connection with the same id. Thread-safe.
class cFakeUnit
{
public:
    struct sSubscription
    {
        ZK_NET_DATA_SCALE mObject; // the unit object's handle
        ZK_NET_DATA_SCALE mSourceMethod; // its parameter method
        UWORD mSubscriberConnection; // as the payload carried it
        ZK_NET_DATA_SCALE mSubscriber; // handle on the local side
        ZK_NET_DATA_SCALE mDestinationMethod;
        UBYTE mDatagram;
        UBYTE mSync;
    };
    struct sReceived
    {
        cZKNetMessage mMessage;
        bool mDatagram;
    };

    cFakeUnit(UWORD connectionId, bool usesV2);
    ~cFakeUnit();
    cFakeUnit(const cFakeUnit &) = delete;
    cFakeUnit &operator=(const cFakeUnit &) = delete;

    UWORD GetConnectionId() const { return mConnectionId; }
    bool UsesV2() const;
    // The width must follow the hook's flag for the same connection.
    void SetUsesV2(bool usesV2);
    // Frames every message both ways through the frame codec.
    void SetUseFrameCodec(bool use);
    // Holds every answer back this long (0: posted inside the send call).
    void SetReplyDelay(std::chrono::microseconds delay);
    // While set, the answers to subscriptions (the confirmation and the value
    // of a sync) are held back, and behind them everything later for the
    // same subscriber, as if they were still on the way; the unit itself has
    // taken the subscription. Release sends them in order and holds no more.
    void HoldSubscriptionAnswers();
    size_t ReleaseSubscriptionAnswers();

    // Adds an object; returns its handle (handles are given 1, 2, ... unless asked).
    ZK_NET_DATA_SCALE AddObject(const std::string &name, ZK_NET_DATA_SCALE numberOfParameters,
                                ZK_NET_DATA_SCALE handle = 0);
    void RemoveObject(const std::string &name);
    ZK_NET_DATA_SCALE HandleOf(const std::string &name) const;

    // Sets parameter n of an object and publishes the value to its subscribers
    // (method PARAMETER_BASE + n from the object's handle).
    void Publish(ZK_NET_DATA_SCALE object, ZK_NET_DATA_SCALE parameter,
                 const std::vector<UBYTE> &value);
    // Sends a message to the local side as a unit object would.
    void SendToLocal(const cZKNetMessage &message);
    // Subscribes a unit object to parameter sourceParameter of a local object.
    void SubscribeToLocal(ZK_NET_DATA_SCALE localObject, ZK_NET_DATA_SCALE sourceParameter,
                          ZK_NET_DATA_SCALE unitObject, ZK_NET_DATA_SCALE destinationMethod,
                          UBYTE datagram, UBYTE sync);

    std::vector<sSubscription> Subscriptions() const;
    std::vector<sSubscription> Unsubscriptions() const; // every removal received
    std::vector<sReceived> Received() const;
    std::vector<UBYTE> ParameterValue(ZK_NET_DATA_SCALE object, ZK_NET_DATA_SCALE parameter) const;
    // Waits until at least count messages were received (false on timeout).
    bool WaitForReceived(size_t count, std::chrono::milliseconds timeout) const;

    // Called by the network hook for every message sent on the connection.
    void Receive(const cZKNetMessage &message, bool datagram);

private:
    struct sObject
    {
        std::string mName;
        ZK_NET_DATA_SCALE mNumberOfParameters;
        std::map<ZK_NET_DATA_SCALE, std::vector<UBYTE>> mValues;
    };
    struct sOutgoing
    {
        std::chrono::steady_clock::time_point mDue;
        cZKNetMessage mMessage;
    };

    // All of these run with mMutex held and only queue what goes out.
    void HandleLocked(const cZKNetMessage &message, std::vector<cZKNetMessage> &out);
    void FindLocked(const cZKNetMessage &message, std::vector<cZKNetMessage> &out);
    void SubscribeLocked(const cZKNetMessage &message, bool add, std::vector<cZKNetMessage> &out);
    // M_OBJECT_DELETED from a subscriber: its subscriptions to the object end.
    void SubscriberGoneLocked(const cZKNetMessage &message);
    void ValueMessagesLocked(ZK_NET_DATA_SCALE object, ZK_NET_DATA_SCALE parameter,
                             const sSubscription *only, std::vector<cZKNetMessage> &out) const;
    // Without the lock: frames, stamps and posts (or queues for the delay).
    void Deliver(std::vector<cZKNetMessage> &messages);
    bool PassThroughCodec(cZKNetMessage &message, bool usesV2) const;
    void DelayLoop();

    const UWORD mConnectionId;
    mutable std::mutex mMutex;
    mutable std::condition_variable mReceivedCondition;
    bool mUsesV2;
    bool mUseFrameCodec = false;
    std::chrono::microseconds mReplyDelay {0};
    std::map<ZK_NET_DATA_SCALE, sObject> mObjects;
    ZK_NET_DATA_SCALE mNextHandle = 1;
    std::vector<sSubscription> mSubscriptions;
    std::vector<sSubscription> mUnsubscriptions;
    std::vector<sReceived> mReceived;

    bool mHoldAnswers = false;
    std::vector<cZKNetMessage> mHeld; // stamped, in order
    std::vector<ZK_NET_DATA_SCALE> mHeldFor; // subscribers with a held answer

    std::deque<sOutgoing> mDelayed;
    std::condition_variable mDelayCondition;
    bool mStopping = false;
    std::thread mDelayThread;
};
