/*
 * Builds the housekeeping payloads and holds the rules by which received ones are recognised and
 * measured.
 */
#include "ZKNetUtilityMessages.h"

namespace {

std::array<UBYTE, 4> PortPayload(UBYTE type, UWORD port)
{
    // The high byte goes first, as UtilityPayloadPort reads it: port 51324 (0xC87C) is sent as C8
    // 7C.
    return {type, ZKNET_UTIL_PROTOCOL_VERSION, static_cast<UBYTE>(port >> 8),
            static_cast<UBYTE>(port & 0xFF)};
}

} // namespace

std::array<UBYTE, 4> MakeHelloPayload(UWORD udpPort)
{
    return PortPayload(ZKNET_UTIL_HELLO, udpPort);
}

std::array<UBYTE, 4> MakeHelloAckPayload(UWORD udpPort)
{
    return PortPayload(ZKNET_UTIL_HELLO_ACK, udpPort);
}

std::array<UBYTE, 2> MakeV2RequestPayload()
{
    return {ZKNET_UTIL_V2_REQUEST, ZKNET_UTIL_PROTOCOL_VERSION};
}

std::array<UBYTE, 2> MakeV2AckPayload()
{
    return {ZKNET_UTIL_V2_ACK, ZKNET_UTIL_PROTOCOL_VERSION};
}

std::array<UBYTE, 1> MakeKeepAlivePayload()
{
    return {ZKNET_UTIL_KEEP_ALIVE};
}

UWORD UtilityPayloadMinimumLength(UBYTE type)
{
    switch (type) {
    case ZKNET_UTIL_HELLO:
    case ZKNET_UTIL_HELLO_ACK:
        return 4;
    case ZKNET_UTIL_V2_REQUEST:
        return 2;
    default:
        return 1;
    }
}

bool IsFarewellPayload(const UBYTE *data, UWORD length)
{
    // The length is tested first, so no byte is read from a payload that is not exactly three
    // bytes long.
    return length == 3 && data[0] == 'B' && data[1] == 'Y' && data[2] == 'E';
}
