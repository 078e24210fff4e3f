#pragma once

#include "ZKNetTypes.h"

#include <QtCore/QtGlobal>

#include <array>

// The connection's own housekeeping messages. Each travels as the payload of a
// utility frame (0xE0, 16-bit length, payload, 0xE7). Byte 0 is the type; for
// the connection messages byte 1 is the protocol version; ports are big-endian.
constexpr UBYTE ZKNET_UTIL_HELLO = 0x01; // 01 03 PH PL: the connecting side's UDP port
constexpr UBYTE ZKNET_UTIL_HELLO_ACK = 0x02; // 02 03 PH PL: the accepting side's UDP port
constexpr UBYTE ZKNET_UTIL_KEEP_ALIVE = 0x03; // 03, over UDP only
constexpr UBYTE ZKNET_UTIL_V2_REQUEST = 0x04; // 04 03: please send version-2 frames
constexpr UBYTE ZKNET_UTIL_V2_ACK = 0x05; // 05 03: version-2 frames from now on
constexpr UBYTE ZKNET_UTIL_FAREWELL = 0x42; // "BYE", exactly three bytes

constexpr UBYTE ZKNET_UTIL_PROTOCOL_VERSION = 3;

// The TCP port every ZKNet unit accepts connections on.
constexpr quint16 ZKNET_TCP_PORT = 51321;
// The accepting side binds the UDP companion of connection id n to this base + n.
constexpr quint16 ZKNET_SERVER_UDP_PORT_BASE = 51324;

// The UDP port the accepting side binds for a connection id (16-bit arithmetic).
constexpr quint16 ServerUDPPortForConnection(UWORD connectionId)
{
    return static_cast<quint16>(ZKNET_SERVER_UDP_PORT_BASE + connectionId);
}

// Payloads as this side sends them.
std::array<UBYTE, 4> MakeHelloPayload(UWORD udpPort);
std::array<UBYTE, 4> MakeHelloAckPayload(UWORD udpPort);
std::array<UBYTE, 2> MakeV2RequestPayload();
std::array<UBYTE, 2> MakeV2AckPayload();
std::array<UBYTE, 1> MakeKeepAlivePayload();

// The fewest payload bytes a message of this type must have before any of it
// is read: 4 for the hellos, 2 for the version-2 request, 1 for the rest (an
// unknown type included). A shorter payload is ignored.
UWORD UtilityPayloadMinimumLength(UBYTE type);

// Whether the payload is the farewell: exactly 42 59 45.
bool IsFarewellPayload(const UBYTE *data, UWORD length);

// The big-endian port at bytes 2 and 3 of a hello or hello acknowledge; the
// caller has checked the length.
inline UWORD UtilityPayloadPort(const UBYTE *data)
{
    return static_cast<UWORD>((data[2] << 8) | data[3]);
}
