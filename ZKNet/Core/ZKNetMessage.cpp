/*
 * Manages the payload buffer of a message, keeping the used length apart from the allocated
 * capacity so that a reused message seldom allocates. SetLength and assignment may discard old
 * contents, while Resize, Extend and the reserve calls go through GrowTo, which preserves them.
 */
#include "ZKNetMessage.h"

#include <QtCore/QByteArray>

cZKNetMessage::cZKNetMessage(ULONG length)
    : mLength(length)
{
    if (length != 0) {
        mData = new UBYTE[length];
        mCapacity = length;
    }
}

cZKNetMessage::cZKNetMessage(const cZKNetMessage &other)
    : mLength(other.mLength)
    , mConnectionId(other.mConnectionId)
    , mDestination(other.mDestination)
    , mSource(other.mSource)
    , mMethod(other.mMethod)
{
    // The copy is allocated to the used length; spare capacity is not carried over.
    if (mLength != 0) {
        mData = new UBYTE[mLength];
        mCapacity = mLength;
        std::memcpy(mData, other.mData, mLength);
    }
}

cZKNetMessage &cZKNetMessage::operator=(const cZKNetMessage &other)
{
    // Copying a buffer onto itself would give memcpy overlapping ranges.
    if (this == &other)
        return *this;
    mConnectionId = other.mConnectionId;
    mDestination = other.mDestination;
    mSource = other.mSource;
    mMethod = other.mMethod;
    if (other.mLength > mCapacity) {
        delete[] mData;
        mData = new UBYTE[other.mLength];
        mCapacity = other.mLength;
    }
    mLength = other.mLength;
    if (mLength != 0)
        std::memcpy(mData, other.mData, mLength);
    return *this;
}

cZKNetMessage::~cZKNetMessage()
{
    delete[] mData;
}

void cZKNetMessage::AdoptBuffer(UBYTE *data, ULONG length, bool freeOld)
{
    // Without freeOld the old buffer is left to whoever else holds it.
    if (freeOld)
        delete[] mData;
    mData = data;
    mCapacity = length;
    mLength = length;
}

ULONG cZKNetMessage::SetLength(ULONG n)
{
    if (mCapacity < n) {
        delete[] mData;
        mData = new UBYTE[n];
        mCapacity = n;
    }
    mLength = n;
    return n;
}

void cZKNetMessage::GrowTo(ULONG required)
{
    if (required <= mCapacity)
        return;
    // Capacity 40 grows to 56 and 100 to 125; if 60 is required from 40, the result is exactly 60.
    ULONG capacity = mCapacity < 64 ? mCapacity + 16 : mCapacity + mCapacity / 4;
    if (capacity < required || capacity < mCapacity) // the second test catches wrap-around
        capacity = required;
    UBYTE *data = new UBYTE[capacity];
    if (mLength != 0)
        std::memcpy(data, mData, mLength);
    delete[] mData;
    mData = data;
    mCapacity = capacity;
}

void cZKNetMessage::Resize(ULONG n)
{
    GrowTo(n);
    mLength = n;
}

void cZKNetMessage::Extend(ULONG n)
{
    GrowTo(mLength + n);
    mLength += n;
}

void cZKNetMessage::Reserve(ULONG n)
{
    GrowTo(n);
}

bool cZKNetMessage::ReserveExtra(ULONG n)
{
    // Only capacity changes; mLength stays.
    GrowTo(mLength + n);
    return true;
}

ULONG cZKNetMessage::GetQStringSize(const QString &text)
{
    // Counts bytes, not characters: "é" needs 3 with the NUL.
    return static_cast<ULONG>(text.toUtf8().size()) + 1;
}

// Needs GetQStringSize bytes of capacity from index on.
void cZKNetMessage::PutQString(const QString &text, ULONG index)
{
    const QByteArray utf8 = text.toUtf8();
    std::memcpy(mData + index, utf8.constData(), static_cast<size_t>(utf8.size()));
    mData[index + static_cast<ULONG>(utf8.size())] = 0;
}
