/*
 * Hands out messages from three pools chosen by length and takes them back. The two static pools
 * create messages of one size in advance, keep the free ones in a list and grow in fixed steps;
 * the dynamic pool creates each message on request and deletes it on return. Each message sits in
 * a record that names its creating pool, and cZKNetMessagePool returns messages by that record,
 * not by their present length.
 */
#include "ZKNetMessagePool.h"

#include "ZKNetTrace.h"

cZKNetMessPoolBase::~cZKNetMessPoolBase() = default;

cZKNetMessPoolBase::sPooledMessage *cZKNetMessPoolBase::NewPooledMessage(ULONG length)
{
    return new sPooledMessage {cZKNetMessage(length), this, length};
}

cZKNetMessPoolBase::sPooledMessage *cZKNetMessPoolBase::RecordOf(cZKNetMessage *message)
{
    // The message is the first member of its record (both are standard layout).
    return reinterpret_cast<sPooledMessage *>(message);
}

cZKNetMessPoolBase *cZKNetMessPoolBase::OriginOf(const cZKNetMessage *message)
{
    return message ? reinterpret_cast<const sPooledMessage *>(message)->mOrigin : nullptr;
}

// ---------------------------------------------------------------------------

cStaticZKNetMessPool::cStaticZKNetMessPool(ZK_NET_DATA_SCALE messageSize, ULONG initial,
                                           ULONG maximum, ULONG growthIncrement)
    : mMessageSize(messageSize)
    , mInitialCount(initial)
    , mMaximumCount(maximum)
    , mGrowthIncrement(growthIncrement)
{
    // Only reports settings that do not fit together; construction goes on. Growing from 1000 to
    // 1250 in steps of 100, for example, leaves a remainder of 50.
    if (mMaximumCount != 0 && mMaximumCount != mInitialCount) {
        if (mGrowthIncrement != 0) {
            const ULONG remainder = (mMaximumCount - mInitialCount) % mGrowthIncrement;
            if (remainder != 0)
                ZKNET_ERROR("GrowthIncrement set, but not a modulo of the Max! %lu",
                            static_cast<unsigned long>(remainder));
        } else {
            ZKNET_ERROR("No GrowthIncrement set, but Initial != Max, so growth expected!");
        }
    }
    AddMessages(mInitialCount);
}

// Deletes only the records in the free list, so messages still out must be returned before the
// pool goes. The whole record was allocated, so the record is what gets deleted.
cStaticZKNetMessPool::~cStaticZKNetMessPool()
{
    for (cZKNetMessage *message : mFreeList)
        delete RecordOf(message);
}

void cStaticZKNetMessPool::AddMessages(ULONG count)
{
    // GetCreatedCount reads the list's capacity, so the room grows from capacity(), not size():
    // with 1000 messages out and the list empty, adding 100 reserves 1100.
    mFreeList.reserve(mFreeList.capacity() + count);
    for (ULONG i = 0; i < count; ++i)
        mFreeList.push_back(&NewPooledMessage(mMessageSize)->mMessage);
}

cZKNetMessage *cStaticZKNetMessPool::GetZKNetMessage()
{
    if (mFreeList.empty()) {
        if ((mMaximumCount != 0 && GetCreatedCount() >= mMaximumCount) || mGrowthIncrement == 0) {
            ZKNET_ERROR("Mess Pools Full");
            return nullptr;
        }
        AddMessages(mGrowthIncrement);
    }
    cZKNetMessage *message = mFreeList.back();
    mFreeList.pop_back();
    return message;
}

// The message goes back as it is; its length and header are not reset here for the next user.
void cStaticZKNetMessPool::ReturnZKNetMessage(cZKNetMessage *message)
{
    if (message)
        mFreeList.push_back(message);
}

// ---------------------------------------------------------------------------

cDynamicZKNetMessPool::cDynamicZKNetMessPool(ULONG byteCap)
    : mByteCap(byteCap)
{ }

cDynamicZKNetMessPool::~cDynamicZKNetMessPool() = default;

cZKNetMessage *cDynamicZKNetMessPool::GetZKNetMessage(ZK_NET_DATA_SCALE length)
{
    // The cap is compared with the bytes already out, before this length is added; a cap of 0
    // skips the test.
    if (mByteCap != 0 && mBytesHandedOut >= mByteCap) {
        ZKNET_ERROR("Heap Memory Cap Reached");
        return nullptr;
    }
    mBytesHandedOut += length;
    return &NewPooledMessage(length)->mMessage;
}

cZKNetMessage *cDynamicZKNetMessPool::TakeZKNetMessage(cZKNetMessage &message)
{
    if (mByteCap != 0 && mBytesHandedOut >= mByteCap) {
        ZKNET_ERROR("Heap Memory Cap Reached");
        return nullptr;
    }
    mBytesHandedOut += message.mLength;
    sPooledMessage *record = NewPooledMessage(0);
    // The record was made with length 0, so the length to count off on return is set here to match
    // what was just added.
    record->mHandedOutLength = message.mLength;
    cZKNetMessage &taken = record->mMessage;
    taken.mConnectionId = message.mConnectionId;
    taken.mDestination = message.mDestination;
    taken.mSource = message.mSource;
    taken.mMethod = message.mMethod;
    taken.AdoptBuffer(message.mData, message.mCapacity, false);
    taken.mLength = message.mLength;
    // The pooled message now holds this buffer, so the source must let go of it; otherwise two
    // messages would refer to the same memory.
    message.mData = nullptr;
    message.mCapacity = 0;
    message.mLength = 0;
    return &taken;
}

void cDynamicZKNetMessPool::ReturnZKNetMessage(cZKNetMessage *message)
{
    if (!message)
        return;
    sPooledMessage *record = RecordOf(message);
    // Count off what was handed out, not what the length became since.
    mBytesHandedOut -= record->mHandedOutLength;
    delete record;
}

// ---------------------------------------------------------------------------

cZKNetMessagePool::cZKNetMessagePool(const sMessagePoolConfig &config)
    : mSmallPool(ZKNET_SMALL_MESSAGE_SIZE, config.mSmallInitial, config.mSmallMaximum,
                 config.mSmallGrowth)
    , mMediumPool(ZKNET_MEDIUM_MESSAGE_SIZE, config.mMediumInitial, config.mMediumMaximum,
                  config.mMediumGrowth)
    , mLargePool(config.mLargeByteCap)
{ }

cZKNetMessagePool::~cZKNetMessagePool() = default;

// Both limits are inclusive: 10 bytes still use the small pool, 11 the medium one, and 1281 the
// large one, which allocates that exact length.
cZKNetMessage *cZKNetMessagePool::GetZKNetMessage(ULONG length)
{
    if (length <= ZKNET_SMALL_MESSAGE_SIZE)
        return mSmallPool.GetZKNetMessage();
    if (length <= ZKNET_MEDIUM_MESSAGE_SIZE)
        return mMediumPool.GetZKNetMessage();
    return mLargePool.GetZKNetMessage(length);
}

cZKNetMessage *cZKNetMessagePool::TakeZKNetMessage(cZKNetMessage &message)
{
    if (message.mLength > ZKNET_MEDIUM_MESSAGE_SIZE)
        return mLargePool.TakeZKNetMessage(message);
    cZKNetMessage *pooled = GetZKNetMessage(message.mLength);
    if (pooled)
        *pooled = message;
    return pooled;
}

// Uses the same limits as GetZKNetMessage and must change together with them, or the answer would
// concern a different pool.
bool cZKNetMessagePool::CanGive(ULONG length) const
{
    if (length <= ZKNET_SMALL_MESSAGE_SIZE)
        return mSmallPool.CanGive();
    if (length <= ZKNET_MEDIUM_MESSAGE_SIZE)
        return mMediumPool.CanGive();
    return mLargePool.CanGive();
}

void cZKNetMessagePool::ReturnZKNetMessage(cZKNetMessage *message)
{
    if (!message)
        return;
    // Back to the pool it came from: a medium message shortened to 4 bytes stays
    // a medium message, and the large pool counts off what it handed out.
    cZKNetMessPoolBase::OriginOf(message)->ReturnZKNetMessage(message);
}
