/*
 * Writes and reads a custom IP record in a message's byte buffer. Both directions ask Fits before
 * touching bytes and walk a local index through the fields. ToMessage moves the caller's position
 * only on success, while FromMessage moves it in stages, so after a failure it shows how far
 * reading got.
 */
#include "CustomIPMessage.h"

#include "ZKNetTrace.h"

#include <cstring>

namespace {

bool Fits(const cZKNetMessage &message, int position, ULONG size)
{
    // The sign is tested before the cast, and position against the length before the subtraction,
    // which therefore cannot wrap. Comparing with the remaining bytes also avoids overflow in
    // position + size.
    return position >= 0 && ULONG(position) <= message.mLength
        && size <= message.mLength - ULONG(position);
}

} // namespace

bool sCustomIPMessageLong::ToMessage(cZKNetMessage &message, int &position) const
{
    if (mLength > kMaximumLength || !Fits(message, position, WireSize())) {
        ZKNET_ERROR("Custom IP message of %u bytes does not fit the message", unsigned(mLength));
        return false;
    }
    ULONG index = ULONG(position);
    message.PutUBYTE(UBYTE(mProtocol & 0xFF), index++);
    for (int i = 0; i < kAddressSize; ++i)
        message.PutUBYTE(UBYTE(mAddress[i]), index++);
    message.PutUWORD(mPort, index);
    index += 2;
    message.PutUWORD(mLength, index);
    index += 2;
    if (mLength > 0)
        std::memcpy(message.mData + index, mData, mLength);
    index += mLength;
    position = int(index);
    return true;
}

bool sCustomIPMessageLong::FromMessage(const cZKNetMessage &message, int &position, UBYTE version)
{
    mLength = 0;
    constexpr ULONG kFixedSize = 1 + kAddressSize + 2;
    if (!Fits(message, position, kFixedSize)) {
        ZKNET_ERROR("Custom IP message shorter than its header");
        return false;
    }
    ULONG index = ULONG(position);
    mProtocol = message.GetUBYTE(index++);
    for (int i = 0; i < kAddressSize; ++i)
        mAddress[i] = char(message.GetUBYTE(index++));
    // A sender may fill all 16 bytes; the last is overwritten so that the address always ends
    // within the array.
    mAddress[kAddressSize - 1] = '\0';
    mPort = message.GetUWORD(index);
    index += 2;
    position = int(index);

    ULONG length = 0;
    ULONG lengthSize = 0;
    ULONG maximum = 0;
    switch (version) {
    case 1:
        lengthSize = 1;
        maximum = kMaximumShortLength;
        break;
    case 2:
        lengthSize = 2;
        maximum = kMaximumLength;
        break;
    default:
        ZKNET_ERROR("Invalid Version");
        return false;
    }
    if (!Fits(message, position, lengthSize)) {
        ZKNET_ERROR("Custom IP message shorter than its header");
        return false;
    }
    length = lengthSize == 1 ? message.GetUBYTE(index) : message.GetUWORD(index);
    index += lengthSize;
    position = int(index);
    // The limit depends on the version: a short-form length of 51 is refused although mData could
    // hold it. For the long form it keeps the copy below inside mData.
    if (length > maximum) {
        ZKNET_ERROR("Length %d greater max allowed string length", int(length));
        return false;
    }
    if (!Fits(message, position, length)) {
        ZKNET_ERROR("Custom IP message of %d bytes runs past the message", int(length));
        return false;
    }
    if (length > 0)
        std::memcpy(mData, message.mData + index, length);
    // Set only after the copy, so a failed read keeps the 0 stored at the start.
    mLength = UWORD(length);
    position = int(index + length);
    return true;
}
