#pragma once

#include "ZKNetMessage.h"
#include "ZKNetTypes.h"

#include <cstdint>

// A user-defined TCP or UDP message that a console sends to a device on its
// network. Wire form (the long form, version 2), from the record's start:
//   0 protocol (1 byte: 0 TCP, 1 UDP), 1 address text (16 bytes, NUL-terminated,
//   zero-filled), 17 port (2 bytes), 19 length n (2 bytes), 21 the n bytes.
// Version 1 (short form) has a one-byte length of at most 50 instead.
struct sCustomIPMessageLong
{
    enum : int { kProtocolTCP = 0, kProtocolUDP = 1 };
    static constexpr int kAddressSize = 16;
    static constexpr int kMaximumLength = 1000;
    static constexpr int kMaximumShortLength = 50;
    static constexpr int kHeaderSize = 21; // the long form without its bytes

    std::int32_t mProtocol = kProtocolTCP;
    char mAddress[kAddressSize] = {};
    UWORD mPort = 0;
    UWORD mLength = 0;
    UBYTE mData[kMaximumLength] = {};

    // Size of the long form.
    ULONG WireSize() const { return ULONG(kHeaderSize) + mLength; }

    // Writes the long form at position and advances it. Refused (false, nothing
    // written) when the message is too short for it or the length is above 1000.
    bool ToMessage(cZKNetMessage &message, int &position) const;
    // Reads a record of the given version at position and advances it. A length
    // above the version's maximum, an unknown version or a record running past
    // the message's end is reported and leaves the length 0.
    bool FromMessage(const cZKNetMessage &message, int &position, UBYTE version);
};
