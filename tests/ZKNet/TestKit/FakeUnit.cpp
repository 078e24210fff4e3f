/*
 * Plays a remote unit on one connection, all in memory. A message from the local side enters
 * through Receive, which records it and lets HandleLocked change the objects and subscriptions and
 * collect the answers; Deliver then stamps those answers and posts them to the router, or queues
 * them for the delay thread. Publish and SendToLocal join the same path at Deliver. One mutex
 * guards the shared state. It is not recursive, so the methods ending in Locked must not call the
 * public ones, and posting to the router is done with it released.
 */
#include "FakeUnit.h"

#include "ZKNetConnectionBase.h"
#include "ZKNetRegistryRouter.h"

#include <algorithm>
#include <cstring>

namespace {

// Rebuilds messages from received frame bytes.
class cFrameDecoder : public cConnectionBase
{
public:
    std::vector<cZKNetMessage> mMessages;

protected:
    void ZKNetMessageReceived(cZKNetMessage &message) override { mMessages.push_back(message); }
    void UtilMessageReceived(UBYTE *, UWORD) override { }
    void UtilMessageStored(UBYTE *, UWORD) override { }
};

} // namespace

cFakeUnit::cFakeUnit(UWORD connectionId, bool usesV2)
    : mConnectionId(connectionId)
    , mUsesV2(usesV2)
{ }

// Setting the flag under the mutex keeps DelayLoop from missing it between its check and its wait.
// The join comes after the lock is released, because the thread needs the mutex to wake up and
// leave. Messages still delayed are dropped.
cFakeUnit::~cFakeUnit()
{
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mStopping = true;
        mDelayCondition.notify_all();
    }
    if (mDelayThread.joinable())
        mDelayThread.join();
}

bool cFakeUnit::UsesV2() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mUsesV2;
}

void cFakeUnit::SetUsesV2(bool usesV2)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mUsesV2 = usesV2;
}

void cFakeUnit::SetUseFrameCodec(bool use)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mUseFrameCodec = use;
}

void cFakeUnit::SetReplyDelay(std::chrono::microseconds delay)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mReplyDelay = delay;
    // The thread is started once, at the first positive delay, and kept until destruction. Going
    // back to 0 does not flush the queue: new messages are then posted directly and can arrive
    // before ones still waiting.
    if (delay.count() > 0 && !mDelayThread.joinable())
        mDelayThread = std::thread([this] { DelayLoop(); });
}

ZK_NET_DATA_SCALE cFakeUnit::AddObject(const std::string &name,
                                       ZK_NET_DATA_SCALE numberOfParameters,
                                       ZK_NET_DATA_SCALE handle)
{
    std::lock_guard<std::mutex> lock(mMutex);
    // 0 asks for the next free handle, and handles taken by explicit request are skipped. With 1
    // given out and 2 asked for by a caller, the next automatic one is 3.
    if (handle == 0) {
        while (mObjects.count(mNextHandle))
            ++mNextHandle;
        handle = mNextHandle++;
    }
    mObjects[handle] = sObject {name, numberOfParameters, {}};
    return handle;
}

// Removes the first match in handle order. Subscriptions to the object stay listed, but nothing is
// sent for them, because ValueMessagesLocked stops at the missing object.
void cFakeUnit::RemoveObject(const std::string &name)
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (auto it = mObjects.begin(); it != mObjects.end(); ++it) {
        if (it->second.mName == name) {
            mObjects.erase(it);
            return;
        }
    }
}

ZK_NET_DATA_SCALE cFakeUnit::HandleOf(const std::string &name) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (const auto &entry : mObjects) {
        if (entry.second.mName == name)
            return entry.first;
    }
    return ZK_NET_NO_HANDLE;
}

void cFakeUnit::Publish(ZK_NET_DATA_SCALE object, ZK_NET_DATA_SCALE parameter,
                        const std::vector<UBYTE> &value)
{
    std::vector<cZKNetMessage> out;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        const auto found = mObjects.find(object);
        if (found != mObjects.end())
            found->second.mValues[parameter] = value;
        ValueMessagesLocked(object, parameter, nullptr, out);
    }
    Deliver(out);
}

void cFakeUnit::SendToLocal(const cZKNetMessage &message)
{
    std::vector<cZKNetMessage> out {message};
    Deliver(out);
}

void cFakeUnit::SubscribeToLocal(ZK_NET_DATA_SCALE localObject, ZK_NET_DATA_SCALE sourceParameter,
                                 ZK_NET_DATA_SCALE unitObject, ZK_NET_DATA_SCALE destinationMethod,
                                 UBYTE datagram, UBYTE sync)
{
    cZKNetMessage message;
    // V2 takes 2 + 3 * 4 + 2 = 16 bytes. V1 takes 2 + 3 * 2 + 2 = 10 and keeps only the low 16
    // bits of handles and methods: 0x12345 becomes 0x2345. sourceParameter is an index and gets
    // PARAMETER_BASE added, while destinationMethod is already a method number.
    if (UsesV2()) {
        message.SetLength(16);
        message.PutUWORD(0, 0); // the receiving transport stamps its connection id here
        message.PutULONG(unitObject, 2);
        message.PutULONG(destinationMethod, 6);
        message.PutULONG(PARAMETER_BASE + sourceParameter, 10);
        message.PutUBYTE(datagram, 14);
        message.PutUBYTE(sync, 15);
    } else {
        message.SetLength(10);
        message.PutUWORD(0, 0);
        message.PutUWORD(static_cast<UWORD>(unitObject), 2);
        message.PutUWORD(static_cast<UWORD>(destinationMethod), 4);
        message.PutUWORD(static_cast<UWORD>(PARAMETER_BASE + sourceParameter), 6);
        message.PutUBYTE(datagram, 8);
        message.PutUBYTE(sync, 9);
    }
    message.mDestination = localObject;
    message.mSource = unitObject;
    message.mMethod = M_OBJECT_ADD_TO_INFORM_LIST;
    SendToLocal(message);
}

std::vector<cFakeUnit::sSubscription> cFakeUnit::Subscriptions() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSubscriptions;
}

std::vector<cFakeUnit::sSubscription> cFakeUnit::Unsubscriptions() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mUnsubscriptions;
}

std::vector<cFakeUnit::sReceived> cFakeUnit::Received() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mReceived;
}

// An empty result can mean an unknown object, a parameter that was never set, or one set to an
// empty value.
std::vector<UBYTE> cFakeUnit::ParameterValue(ZK_NET_DATA_SCALE object,
                                             ZK_NET_DATA_SCALE parameter) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    const auto found = mObjects.find(object);
    if (found == mObjects.end())
        return {};
    const auto value = found->second.mValues.find(parameter);
    return value == found->second.mValues.end() ? std::vector<UBYTE>() : value->second;
}

// Counts from the unit's construction, since mReceived is never cleared: to wait for one more
// message, pass the present size plus 1. Returns at once if enough have arrived.
bool cFakeUnit::WaitForReceived(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mMutex);
    return mReceivedCondition.wait_for(lock, timeout,
                                       [this, count] { return mReceived.size() >= count; });
}

void cFakeUnit::Receive(const cZKNetMessage &message, bool datagram)
{
    cZKNetMessage incoming = message;
    bool usesV2 = false;
    bool codec = false;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        usesV2 = mUsesV2;
        codec = mUseFrameCodec;
    }
    if (codec && !PassThroughCodec(incoming, usesV2))
        return; // the frame could not carry it: it never arrives
    std::vector<cZKNetMessage> out;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mReceived.push_back({incoming, datagram});
        HandleLocked(incoming, out);
        // Notified after HandleLocked and still under the lock, so a woken waiter finds the
        // message's effects already in place. The answers go out only afterwards, so they may not
        // have been posted yet.
        mReceivedCondition.notify_all();
    }
    Deliver(out);
}

void cFakeUnit::HandleLocked(const cZKNetMessage &message, std::vector<cZKNetMessage> &out)
{
    if (message.mDestination == ZK_NET_REGISTRY_ROUTER_HANDLE) {
        if (message.mMethod == M_REG_FIND_OBJECT)
            FindLocked(message, out);
        return;
    }
    const auto found = mObjects.find(message.mDestination);
    if (found == mObjects.end())
        return;
    if (message.mMethod == M_OBJECT_ADD_TO_INFORM_LIST) {
        SubscribeLocked(message, true, out);
    } else if (message.mMethod == M_OBJECT_REMOVE_FROM_INFORM_LIST) {
        SubscribeLocked(message, false, out);
    } else if (message.mMethod == M_OBJECT_DELETED) {
        SubscriberGoneLocked(message);
    } else if (message.mMethod >= PARAMETER_BASE) {
        // With 2 parameters, PARAMETER_BASE + 1 sets index 1 and PARAMETER_BASE + 2 is ignored.
        // The value is only stored; unlike with Publish, subscribers are not told.
        const ZK_NET_DATA_SCALE n = message.mMethod - PARAMETER_BASE;
        if (n < found->second.mNumberOfParameters)
            found->second.mValues[n].assign(message.mData, message.mData + message.mLength);
    }
}

void cFakeUnit::FindLocked(const cZKNetMessage &message, std::vector<cZKNetMessage> &out)
{
    cZKNetMessage reply;
    reply.mDestination = message.mSource;
    reply.mSource = ZK_NET_REGISTRY_ROUTER_HANDLE;
    reply.mMethod = M_REPLY_FAIL;
    reply.SetLength(0);
    const char *path = reinterpret_cast<const char *>(message.mData);
    // The terminator must lie within the payload, otherwise the comparison could read past its
    // end; without one the reply stays M_REPLY_FAIL. The whole path has to match, so "unit/Fader"
    // does not find an object added as "Fader".
    if (message.mLength > 0 && std::memchr(path, '\0', message.mLength)) {
        for (const auto &entry : mObjects) {
            if (entry.second.mName != path)
                continue;
            reply.mMethod = M_REPLY_OK;
            if (mUsesV2) {
                reply.SetLength(4);
                reply.PutULONG(entry.first, 0);
            } else {
                reply.SetLength(2);
                reply.PutUWORD(static_cast<UWORD>(entry.first), 0);
            }
            break;
        }
    }
    out.push_back(reply);
}

void cFakeUnit::SubscribeLocked(const cZKNetMessage &message, bool add,
                                std::vector<cZKNetMessage> &out)
{
    // A removal carries no datagram and sync bytes, hence 2 less in either width: 14 instead of
    // 16, 8 instead of 10. Shorter payloads are ignored without an answer.
    const ULONG needed = add ? (mUsesV2 ? 16 : 10) : (mUsesV2 ? 14 : 8);
    if (message.mLength < needed)
        return;
    sSubscription subscription {};
    subscription.mObject = message.mDestination;
    subscription.mSubscriberConnection = message.GetUWORD(0);
    if (mUsesV2) {
        subscription.mSubscriber = message.GetULONG(2);
        subscription.mDestinationMethod = message.GetULONG(6);
        subscription.mSourceMethod = message.GetULONG(10);
        if (add) {
            subscription.mDatagram = message.GetUBYTE(14);
            subscription.mSync = message.GetUBYTE(15);
        }
    } else {
        subscription.mSubscriber = message.GetUWORD(2);
        subscription.mDestinationMethod = message.GetUWORD(4);
        subscription.mSourceMethod = message.GetUWORD(6);
        if (add) {
            subscription.mDatagram = message.GetUBYTE(8);
            subscription.mSync = message.GetUBYTE(9);
        }
    }
    const sObject &object = mObjects[subscription.mObject];
    if (subscription.mSourceMethod < PARAMETER_BASE
        || subscription.mSourceMethod - PARAMETER_BASE >= object.mNumberOfParameters)
        return; // no such parameter: refused, nothing confirmed

    // Connection, datagram and sync are left out of the comparison: an add that differs only in
    // those counts as a duplicate, is not confirmed and leaves the first entry as it was.
    const auto same = [&subscription](const sSubscription &s) {
        return s.mObject == subscription.mObject && s.mSourceMethod == subscription.mSourceMethod
            && s.mSubscriber == subscription.mSubscriber
            && s.mDestinationMethod == subscription.mDestinationMethod;
    };
    const auto existing = std::find_if(mSubscriptions.begin(), mSubscriptions.end(), same);

    cZKNetMessage confirm;
    confirm.SetLength(0);
    confirm.mDestination = subscription.mSubscriber;
    confirm.mSource = subscription.mObject;
    if (add) {
        if (existing != mSubscriptions.end())
            return;
        mSubscriptions.push_back(subscription);
        confirm.mMethod = M_OBJECT_ADD_TO_DELETE_LIST;
        // Marks where this subscription's own answers begin in out, so that holding moves just
        // those. The confirmation goes in before the sync value and so reaches the subscriber
        // first.
        const size_t first = out.size();
        out.push_back(confirm);
        if (subscription.mSync)
            ValueMessagesLocked(subscription.mObject, subscription.mSourceMethod - PARAMETER_BASE,
                                &subscription, out);
        if (mHoldAnswers) {
            for (size_t i = first; i < out.size(); ++i) {
                // Stamped here because held messages are later posted straight to the router and
                // do not pass the stamping in Deliver.
                out[i].mConnectionId = mConnectionId;
                mHeld.push_back(out[i]);
            }
            out.resize(first);
            mHeldFor.push_back(subscription.mSubscriber);
        }
    } else {
        mUnsubscriptions.push_back(subscription);
        if (existing == mSubscriptions.end())
            return;
        mSubscriptions.erase(existing);
        confirm.mMethod = M_OBJECT_REMOVE_FROM_DELETE_LIST;
        out.push_back(confirm);
    }
}

// Ends only the sender's subscriptions to the addressed object; those to other objects of the unit
// remain until these get their own message. Nothing is confirmed.
void cFakeUnit::SubscriberGoneLocked(const cZKNetMessage &message)
{
    mSubscriptions.erase(std::remove_if(mSubscriptions.begin(), mSubscriptions.end(),
                                        [&message](const sSubscription &s) {
                                            return s.mObject == message.mDestination
                                                && s.mSubscriber == message.mSource;
                                        }),
                         mSubscriptions.end());
}

void cFakeUnit::HoldSubscriptionAnswers()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mHoldAnswers = true;
}

// The list is swapped out under the lock and posted without it, in the order held, with neither
// frame codec nor reply delay applied. The count includes later messages held behind the answers,
// and is the same when no router exists to take them.
size_t cFakeUnit::ReleaseSubscriptionAnswers()
{
    std::vector<cZKNetMessage> held;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        mHoldAnswers = false;
        held.swap(mHeld);
        mHeldFor.clear();
    }
    if (cRegistryRouter *router = GetRegistryRouter()) {
        for (const cZKNetMessage &message : held)
            router->PostLocalMessage(message);
    }
    return held.size();
}

void cFakeUnit::ValueMessagesLocked(ZK_NET_DATA_SCALE object, ZK_NET_DATA_SCALE parameter,
                                    const sSubscription *only,
                                    std::vector<cZKNetMessage> &out) const
{
    const auto found = mObjects.find(object);
    if (found == mObjects.end())
        return;
    const auto value = found->second.mValues.find(parameter);
    if (value == found->second.mValues.end())
        return;
    for (const sSubscription &subscription : mSubscriptions) {
        if (subscription.mObject != object
            || subscription.mSourceMethod != PARAMETER_BASE + parameter)
            continue;
        // When only is given, other subscribers to the parameter are skipped, so a sync does not
        // repeat the value to them.
        if (only
            && (only->mSubscriber != subscription.mSubscriber
                || only->mDestinationMethod != subscription.mDestinationMethod))
            continue;
        cZKNetMessage message;
        message.SetLength(static_cast<ULONG>(value->second.size()));
        // An empty vector may return a null data(), which memcpy must not be given even for zero
        // bytes.
        if (!value->second.empty())
            std::memcpy(message.mData, value->second.data(), value->second.size());
        message.mDestination = subscription.mSubscriber;
        message.mSource = object;
        message.mMethod = subscription.mDestinationMethod;
        out.push_back(message);
    }
}

// Replaces the message with what survives encoding and decoding, so the connection id must be
// stamped after this. A fresh decoder for each call carries no bytes over from earlier frames.
// False means that the V1 builder refused the message or that decoding did not yield exactly one;
// callers then drop it.
bool cFakeUnit::PassThroughCodec(cZKNetMessage &message, bool usesV2) const
{
    std::vector<UBYTE> frame(message.mLength
                             + (usesV2 ? ZKNET_FRAME_V2_OVERHEAD : ZKNET_FRAME_V1_OVERHEAD));
    if (usesV2)
        cConnectionBase::BuildZKNetMessageV2(message, frame.data());
    else if (!cConnectionBase::BuildZKNetMessageV1(message, frame.data()))
        return false;
    cFrameDecoder decoder;
    decoder.MessageReceived(frame.data(), static_cast<ULONG>(frame.size()));
    if (decoder.mMessages.size() != 1)
        return false;
    message = decoder.mMessages.front();
    return true;
}

void cFakeUnit::Deliver(std::vector<cZKNetMessage> &messages)
{
    bool usesV2 = false;
    bool codec = false;
    std::chrono::microseconds delay {0};
    {
        std::lock_guard<std::mutex> lock(mMutex);
        if (mHoldAnswers && !mHeldFor.empty()) {
            // Nothing overtakes a held answer to the same subscriber.
            std::vector<cZKNetMessage> passing;
            for (cZKNetMessage &message : messages) {
                if (std::find(mHeldFor.begin(), mHeldFor.end(), message.mDestination)
                    == mHeldFor.end()) {
                    passing.push_back(message);
                    continue;
                }
                message.mConnectionId = mConnectionId;
                mHeld.push_back(message);
            }
            messages.swap(passing);
        }
        usesV2 = mUsesV2;
        codec = mUseFrameCodec;
        delay = mReplyDelay;
    }
    for (cZKNetMessage &message : messages) {
        if (codec && !PassThroughCodec(message, usesV2))
            continue;
        // As the transport does with every received frame.
        message.mConnectionId = mConnectionId;
        // The first two payload bytes hold a connection id: on connection 5, the 0 written by
        // SubscribeToLocal becomes 5. Payloads too short to hold one are left alone.
        if ((message.mMethod == M_OBJECT_ADD_TO_INFORM_LIST
             || message.mMethod == M_OBJECT_REMOVE_FROM_INFORM_LIST)
            && message.mLength >= 2)
            message.PutUWORD(mConnectionId, 0);
        if (delay.count() > 0) {
            std::lock_guard<std::mutex> lock(mMutex);
            mDelayed.push_back({std::chrono::steady_clock::now() + delay, message});
            mDelayCondition.notify_all();
        } else if (cRegistryRouter *router = GetRegistryRouter()) {
            router->PostLocalMessage(message);
        }
    }
}

// Holds the mutex except while waiting or posting. Each wake-up starts the loop again, so a stop,
// a new message or a spurious wake-up is judged on the current state.
void cFakeUnit::DelayLoop()
{
    std::unique_lock<std::mutex> lock(mMutex);
    for (;;) {
        if (mStopping)
            return;
        if (mDelayed.empty()) {
            mDelayCondition.wait(lock);
            continue;
        }
        // Copied, since the deque may change while the wait has the mutex released. Only the front
        // is looked at, so queueing order wins: behind a message due in 10 ms, a later one delayed
        // by 1 ms still waits its turn.
        const auto due = mDelayed.front().mDue;
        if (std::chrono::steady_clock::now() < due) {
            mDelayCondition.wait_until(lock, due);
            continue;
        }
        cZKNetMessage message = mDelayed.front().mMessage;
        mDelayed.pop_front();
        lock.unlock();
        if (cRegistryRouter *router = GetRegistryRouter())
            router->PostLocalMessage(message);
        lock.lock();
    }
}
