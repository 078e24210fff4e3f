#pragma once

#include "ZKNetLimits.h"
#include "ZKNetMessage.h"

#include <vector>

// Message sizes of the two static pools and the lengths that choose them:
// up to 10 bytes the small pool, up to 1280 bytes the medium pool, above that
// the large (dynamic) pool.
constexpr ZK_NET_DATA_SCALE ZKNET_SMALL_MESSAGE_SIZE = 10;
constexpr ZK_NET_DATA_SCALE ZKNET_MEDIUM_MESSAGE_SIZE = 1280;

// Sizing of the three pools of a cZKNetMessagePool. The defaults are the
// system's own; tests use smaller pools to reach the limits.
struct sMessagePoolConfig
{
    ULONG mSmallInitial = 25000;
    ULONG mSmallMaximum = ZKNET_POOL_SMALL_MAXIMUM; // 0 = no limit
    ULONG mSmallGrowth = 1000;
    ULONG mMediumInitial = 1000;
    ULONG mMediumMaximum = ZKNET_POOL_MEDIUM_MAXIMUM;
    ULONG mMediumGrowth = 100;
    ULONG mLargeByteCap = ZKNET_POOL_LARGE_BYTE_CAP; // 0 = no cap
};

// Base of the two pool kinds. Every message a pool creates remembers the pool it
// came from, so it always goes back there, whatever its length became while it
// was out.
class cZKNetMessPoolBase
{
public:
    cZKNetMessPoolBase() = default;
    virtual ~cZKNetMessPoolBase();
    cZKNetMessPoolBase(const cZKNetMessPoolBase &) = delete;
    cZKNetMessPoolBase &operator=(const cZKNetMessPoolBase &) = delete;

    virtual void ReturnZKNetMessage(cZKNetMessage *message) = 0;

    // The pool that created message. Only messages made by a pool may be passed.
    static cZKNetMessPoolBase *OriginOf(const cZKNetMessage *message);

protected:
    // A pool message: the message itself first, so a pointer to the message is a
    // pointer to the whole record.
    struct sPooledMessage
    {
        cZKNetMessage mMessage;
        cZKNetMessPoolBase *mOrigin = nullptr;
        ULONG mHandedOutLength = 0;
    };

    sPooledMessage *NewPooledMessage(ULONG length);
    static sPooledMessage *RecordOf(cZKNetMessage *message);
};

// Preallocated messages of one capacity, handed out most recently returned first.
class cStaticZKNetMessPool : public cZKNetMessPoolBase
{
public:
    cStaticZKNetMessPool(ZK_NET_DATA_SCALE messageSize, ULONG initial, ULONG maximum,
                         ULONG growthIncrement);
    ~cStaticZKNetMessPool() override;

    // A message, or null (with an error line) when the pool may not grow.
    cZKNetMessage *GetZKNetMessage();
    // Whether GetZKNetMessage would give a message now (nothing printed).
    bool CanGive() const
    {
        return !mFreeList.empty()
            || ((mMaximumCount == 0 || GetCreatedCount() < mMaximumCount) && mGrowthIncrement != 0);
    }
    void ReturnZKNetMessage(cZKNetMessage *message) override;
    void AddMessages(ULONG count);

    ZK_NET_DATA_SCALE GetMessageSize() const { return mMessageSize; }
    ULONG GetCreatedCount() const { return static_cast<ULONG>(mFreeList.capacity()); }
    ULONG GetFreeCount() const { return static_cast<ULONG>(mFreeList.size()); }
    // Messages handed out and not yet returned.
    ULONG GetInUseCount() const { return GetCreatedCount() - GetFreeCount(); }
    ULONG GetMaximumCount() const { return mMaximumCount; }

private:
    ZK_NET_DATA_SCALE mMessageSize;
    ULONG mInitialCount;
    ULONG mMaximumCount;
    ULONG mGrowthIncrement;
    // Used as a stack. Its reserved room is the number of messages created, so
    // returning a message never allocates.
    std::vector<cZKNetMessage *> mFreeList;
};

// Allocates every message at its exact length, up to an optional byte cap.
class cDynamicZKNetMessPool : public cZKNetMessPoolBase
{
public:
    explicit cDynamicZKNetMessPool(ULONG byteCap);
    ~cDynamicZKNetMessPool() override;

    cZKNetMessage *GetZKNetMessage(ZK_NET_DATA_SCALE length);
    // A message that takes over message's buffer and header: message is left
    // with no buffer, and nothing is allocated for the payload. Null (with an
    // error line) at the cap, as GetZKNetMessage.
    cZKNetMessage *TakeZKNetMessage(cZKNetMessage &message);
    void ReturnZKNetMessage(cZKNetMessage *message) override;
    bool CanGive() const { return mByteCap == 0 || mBytesHandedOut < mByteCap; }

    ULONG GetBytesHandedOut() const { return mBytesHandedOut; }
    ULONG GetByteCap() const { return mByteCap; }

private:
    ULONG mByteCap;
    ULONG mBytesHandedOut = 0;
};

// The router's pools: small and medium static pools and the large dynamic pool.
// It has no lock of its own; the router uses it under its message-buffer mutex.
class cZKNetMessagePool
{
public:
    explicit cZKNetMessagePool(const sMessagePoolConfig &config = sMessagePoolConfig());
    virtual ~cZKNetMessagePool();
    cZKNetMessagePool(const cZKNetMessagePool &) = delete;
    cZKNetMessagePool &operator=(const cZKNetMessagePool &) = delete;

    // A message from the pool that length selects, or null when that pool refuses.
    cZKNetMessage *GetZKNetMessage(ULONG length);
    // A pooled message holding what message holds, or null when the pool its
    // length selects refuses. Up to a medium message it is copied (message is
    // unchanged); a longer one's buffer is taken over, leaving message with
    // none, so that a caller that posts long messages from the same records
    // again and again does not end up holding a buffer of each length.
    cZKNetMessage *TakeZKNetMessage(cZKNetMessage &message);
    // Whether GetZKNetMessage(length) would give a message now (nothing printed).
    bool CanGive(ULONG length) const;
    // Hands the message back to the pool it came from.
    void ReturnZKNetMessage(cZKNetMessage *message);

    const cStaticZKNetMessPool &SmallPool() const { return mSmallPool; }
    const cStaticZKNetMessPool &MediumPool() const { return mMediumPool; }
    const cDynamicZKNetMessPool &LargePool() const { return mLargePool; }

private:
    cStaticZKNetMessPool mSmallPool;
    cStaticZKNetMessPool mMediumPool;
    cDynamicZKNetMessPool mLargePool;
};
