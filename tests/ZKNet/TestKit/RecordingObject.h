#pragma once

#include "ZKNetMessage.h"
#include "ZKNetNetObject.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>

// A net object for tests: records every message delivered to it (a copy, before
// anything else happens), counts its ticks and tocks and records sync-up
// requests. By default it then lets the base class handle the kernel methods
// that the base class knows (subscriptions, delete lists, the refused store
// updates), so it takes part in links like any net object; replies, values and
// object methods are only recorded. Thread-safe readers.
class cRecordingObject : public cNetObject
{
public:
    struct sSyncUp
    {
        UWORD mConnectionId;
        ZK_NET_DATA_SCALE mHandle;
        ZK_NET_DATA_SCALE mDestinationMethod;
        ZK_NET_DATA_SCALE mSourceMethod;
    };

    cRecordingObject(const char *name, ZK_NET_DATA_SCALE numberOfParameters = 0, bool tick = false,
                     bool tock = false);
    ~cRecordingObject() override;

    // Run on the dispatch thread for every delivered message, after recording.
    void SetHandler(std::function<void(cZKNetMessage &)> handler);
    // Run inside ActionTick / ActionTock.
    void SetTickHandler(std::function<void()> handler);
    void SetTockHandler(std::function<void()> handler);
    // false: nothing is passed on to the base class.
    void SetPassToBase(bool pass);

    std::vector<cZKNetMessage> Messages() const;
    size_t MessageCount() const;
    std::vector<sSyncUp> SyncUps() const;
    int Ticks() const;
    int Tocks() const;
    void Clear();
    bool WaitForMessages(size_t count, std::chrono::milliseconds timeout) const;

    void EntrypointMessage(cZKNetMessage &message) override;
    void ActionTick() override;
    void ActionTock() override;
    void UpdateNewObject(UWORD connectionId, ZK_NET_DATA_SCALE handle,
                         ZK_NET_DATA_SCALE destinationMethod,
                         ZK_NET_DATA_SCALE sourceMethod) override;

private:
    mutable std::mutex mMutex;
    mutable std::condition_variable mCondition;
    std::vector<cZKNetMessage> mMessages;
    std::vector<sSyncUp> mSyncUps;
    int mTicks = 0;
    int mTocks = 0;
    bool mPassToBase = true;
    std::function<void(cZKNetMessage &)> mHandler;
    std::function<void()> mTickHandler;
    std::function<void()> mTockHandler;
};

// Builds a message with the given header and payload bytes.
cZKNetMessage MakeMessage(UWORD connectionId, ZK_NET_DATA_SCALE destination,
                          ZK_NET_DATA_SCALE source, ZK_NET_DATA_SCALE method,
                          const std::vector<UBYTE> &payload = {});
// A subscribe (or unsubscribe) payload in the 32-bit or 16-bit layout.
std::vector<UBYTE> SubscribePayload(bool wide, UWORD connectionId, ZK_NET_DATA_SCALE handle,
                                    ZK_NET_DATA_SCALE destinationMethod,
                                    ZK_NET_DATA_SCALE sourceMethod, UBYTE datagram, UBYTE sync);
std::vector<UBYTE> UnsubscribePayload(bool wide, UWORD connectionId, ZK_NET_DATA_SCALE handle,
                                      ZK_NET_DATA_SCALE destinationMethod,
                                      ZK_NET_DATA_SCALE sourceMethod);
// The payload bytes of a message.
std::vector<UBYTE> PayloadOf(const cZKNetMessage &message);
