/*
 * Supplies a net object that logs what the kernel delivers, plus helpers that build and unpack
 * message bytes. Deliveries, ticks and sync-up requests are stored under one mutex; test callbacks
 * are copied out under it and run after its release, so a callback may call the readers and
 * setters. WaitForMessages sleeps on a condition that EntrypointMessage signals, which lets a test
 * thread wait for a dispatch thread. SubscribePayload extends UnsubscribePayload, and both write
 * their numbers through PutField.
 */
#include "RecordingObject.h"

#include <cstring>

cRecordingObject::cRecordingObject(const char *name, ZK_NET_DATA_SCALE numberOfParameters,
                                   bool tick, bool tock)
    : cNetObject(name, numberOfParameters, tick, tock)
{ }

// Has to happen here: by the time the base destructor runs, the mutex and the records are gone,
// and a late delivery would use them.
cRecordingObject::~cRecordingObject()
{
    Unregister();
}

void cRecordingObject::SetHandler(std::function<void(cZKNetMessage &)> handler)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mHandler = std::move(handler);
}

void cRecordingObject::SetTickHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mTickHandler = std::move(handler);
}

void cRecordingObject::SetTockHandler(std::function<void()> handler)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mTockHandler = std::move(handler);
}

void cRecordingObject::SetPassToBase(bool pass)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mPassToBase = pass;
}

std::vector<cZKNetMessage> cRecordingObject::Messages() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mMessages;
}

size_t cRecordingObject::MessageCount() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mMessages.size();
}

std::vector<cRecordingObject::sSyncUp> cRecordingObject::SyncUps() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mSyncUps;
}

int cRecordingObject::Ticks() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mTicks;
}

int cRecordingObject::Tocks() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mTocks;
}

// Handlers and the pass-to-base flag stay; WaitForMessages counts from zero again.
void cRecordingObject::Clear()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mMessages.clear();
    mSyncUps.clear();
    mTicks = 0;
    mTocks = 0;
}

bool cRecordingObject::WaitForMessages(size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(mMutex);
    // Counts the messages held since the last Clear, so ones that arrived before the call satisfy
    // it at once. On timeout the result is false unless the count has been reached by then.
    return mCondition.wait_for(lock, timeout, [this, count] { return mMessages.size() >= count; });
}

void cRecordingObject::EntrypointMessage(cZKNetMessage &message)
{
    std::function<void(cZKNetMessage &)> handler;
    bool pass = true;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // The copy is stored before the handler can change the message through its reference. A
        // waiter may wake before the handler and the base class have run, so a test must not take
        // their effects as done.
        mMessages.push_back(message);
        handler = mHandler;
        // Read before the handler runs, so SetPassToBase called inside it takes effect from the
        // next message.
        pass = mPassToBase;
        mCondition.notify_all();
    }
    if (handler)
        handler(message);
    if (!pass)
        return;
    switch (message.mMethod) {
    case M_OBJECT_ADD_TO_INFORM_LIST:
    case M_OBJECT_REMOVE_FROM_INFORM_LIST:
    case M_OBJECT_ADD_TO_DELETE_LIST:
    case M_OBJECT_DELETED:
    case M_OBJECT_REMOVE_FROM_DELETE_LIST:
    case M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE:
    case M_ALL_RELATIVE_UPDATE_CURRENT_STORE:
        cNetObject::EntrypointMessage(message);
        return;
    default:
        return; // replies, values and object methods are only recorded
    }
}

void cRecordingObject::ActionTick()
{
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        // Counted first, so Ticks() read inside the handler includes the current tick.
        ++mTicks;
        handler = mTickHandler;
    }
    if (handler)
        handler();
}

void cRecordingObject::ActionTock()
{
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        ++mTocks;
        handler = mTockHandler;
    }
    if (handler)
        handler();
}

void cRecordingObject::UpdateNewObject(UWORD connectionId, ZK_NET_DATA_SCALE handle,
                                       ZK_NET_DATA_SCALE destinationMethod,
                                       ZK_NET_DATA_SCALE sourceMethod)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mSyncUps.push_back({connectionId, handle, destinationMethod, sourceMethod});
}

cZKNetMessage MakeMessage(UWORD connectionId, ZK_NET_DATA_SCALE destination,
                          ZK_NET_DATA_SCALE source, ZK_NET_DATA_SCALE method,
                          const std::vector<UBYTE> &payload)
{
    cZKNetMessage message;
    message.SetLength(static_cast<ULONG>(payload.size()));
    // An empty vector may return a null data pointer, which memcpy must not be given.
    if (!payload.empty())
        std::memcpy(message.mData, payload.data(), payload.size());
    message.mConnectionId = connectionId;
    message.mDestination = destination;
    message.mSource = source;
    message.mMethod = method;
    return message;
}

namespace {

// Writes the high byte first. 0x00011234 gives 00 01 12 34 when wide and 12 34 when not, since the
// upper 16 bits are dropped.
void PutField(std::vector<UBYTE> &bytes, ZK_NET_DATA_SCALE value, bool wide)
{
    if (wide) {
        bytes.push_back(static_cast<UBYTE>(value >> 24));
        bytes.push_back(static_cast<UBYTE>(value >> 16));
    }
    bytes.push_back(static_cast<UBYTE>(value >> 8));
    bytes.push_back(static_cast<UBYTE>(value));
}

} // namespace

std::vector<UBYTE> UnsubscribePayload(bool wide, UWORD connectionId, ZK_NET_DATA_SCALE handle,
                                      ZK_NET_DATA_SCALE destinationMethod,
                                      ZK_NET_DATA_SCALE sourceMethod)
{
    std::vector<UBYTE> bytes;
    // The connection id takes 16 bits in both layouts, so the payload is 2 + 3 * 2 = 8 bytes
    // narrow and 2 + 3 * 4 = 14 bytes wide.
    PutField(bytes, connectionId, false);
    PutField(bytes, handle, wide);
    PutField(bytes, destinationMethod, wide);
    PutField(bytes, sourceMethod, wide);
    return bytes;
}

std::vector<UBYTE> SubscribePayload(bool wide, UWORD connectionId, ZK_NET_DATA_SCALE handle,
                                    ZK_NET_DATA_SCALE destinationMethod,
                                    ZK_NET_DATA_SCALE sourceMethod, UBYTE datagram, UBYTE sync)
{
    std::vector<UBYTE> bytes
        = UnsubscribePayload(wide, connectionId, handle, destinationMethod, sourceMethod);
    // Two flag bytes after the shared part make 10 bytes narrow and 16 wide.
    bytes.push_back(datagram);
    bytes.push_back(sync);
    return bytes;
}

std::vector<UBYTE> PayloadOf(const cZKNetMessage &message)
{
    if (message.mLength == 0)
        return {};
    return std::vector<UBYTE>(message.mData, message.mData + message.mLength);
}
