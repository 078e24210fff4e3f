#pragma once

#include "ZKNetTypes.h"

#include <QtCore/QString>
#include <QtCore/QtEndian>

#include <cstring>

// The ZKNet message: a routing header and an owned payload buffer.
//
// Multi-byte payload values are big-endian. The byte-indexed accessors do not
// check their index: the caller sizes the message first (SetLength, Extend,
// ReserveExtra) and keeps index + width within the capacity.
class cZKNetMessage
{
public:
    cZKNetMessage() = default;
    explicit cZKNetMessage(ULONG length);
    cZKNetMessage(const cZKNetMessage &other);
    cZKNetMessage &operator=(const cZKNetMessage &other);
    ~cZKNetMessage();

    // Takes over data (from new UBYTE[]) as the buffer; frees the old one when asked.
    void AdoptBuffer(UBYTE *data, ULONG length, bool freeOld);

    // Sets the length; a buffer that is too small is replaced (contents lost).
    ULONG SetLength(ULONG n);
    // The following keep the contents and grow by the growth rule.
    void Resize(ULONG n);
    void Extend(ULONG n);
    void Reserve(ULONG n);
    bool ReserveExtra(ULONG n);
    ULONG GetSpareCapacity() const { return mCapacity - mLength; }

    void PutUBYTE(UBYTE value, ULONG index) { mData[index] = value; }
    UBYTE GetUBYTE(ULONG index) const { return mData[index]; }
    void PutSBYTE(SBYTE value, ULONG index) { mData[index] = static_cast<UBYTE>(value); }
    SBYTE GetSBYTE(ULONG index) const { return static_cast<SBYTE>(mData[index]); }
    void PutUWORD(UWORD value, ULONG index) { qToBigEndian<UWORD>(value, mData + index); }
    UWORD GetUWORD(ULONG index) const { return qFromBigEndian<UWORD>(mData + index); }
    void PutSWORD(SWORD value, ULONG index) { PutUWORD(static_cast<UWORD>(value), index); }
    SWORD GetSWORD(ULONG index) const { return static_cast<SWORD>(GetUWORD(index)); }
    void PutULONG(ULONG value, ULONG index) { qToBigEndian<ULONG>(value, mData + index); }
    ULONG GetULONG(ULONG index) const { return qFromBigEndian<ULONG>(mData + index); }
    void PutSLONG(SLONG value, ULONG index) { PutULONG(static_cast<ULONG>(value), index); }
    SLONG GetSLONG(ULONG index) const { return static_cast<SLONG>(GetULONG(index)); }

    // Copies the text and its terminating NUL.
    void PutString(const char *text, ULONG index)
    {
        std::memcpy(mData + index, text, std::strlen(text) + 1);
    }
    // The text starting at index, inside the buffer (no copy).
    const char *GetString(ULONG index) const
    {
        return reinterpret_cast<const char *>(mData + index);
    }

    // Bytes of the UTF-8 form of text plus one for the NUL.
    static ULONG GetQStringSize(const QString &text);
    // Copies the UTF-8 form of text and a terminating NUL.
    void PutQString(const QString &text, ULONG index);

    ULONG mLength = 0;
    ULONG mCapacity = 0;
    UBYTE *mData = nullptr;
    UWORD mConnectionId = ZK_NET_NO_CONNECTION;
    ZK_NET_DATA_SCALE mDestination = ZK_NET_NO_HANDLE;
    ZK_NET_DATA_SCALE mSource = ZK_NET_NO_HANDLE;
    ZK_NET_DATA_SCALE mMethod = M_INVALID_MESSAGE;

private:
    // Makes the capacity at least required, keeping the first mLength bytes.
    void GrowTo(ULONG required);
};
