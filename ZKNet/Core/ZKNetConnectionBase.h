#pragma once

#include "ZKNetMessage.h"

#include <atomic>

// Frame start and end bytes.
constexpr UBYTE ZKNET_FRAME_V1_START = 0xF0;
constexpr UBYTE ZKNET_FRAME_V1_END = 0xF7;
constexpr UBYTE ZKNET_FRAME_V2_START = 0xF1;
constexpr UBYTE ZKNET_FRAME_V2_END = 0xF8;
constexpr UBYTE ZKNET_FRAME_UTIL_START = 0xE0;
constexpr UBYTE ZKNET_FRAME_UTIL_END = 0xE7;

// Frame sizes around the payload.
constexpr ULONG ZKNET_FRAME_V1_HEADER_SIZE = 11; // start byte and five 16-bit fields
constexpr ULONG ZKNET_FRAME_V1_OVERHEAD = 12;
constexpr ULONG ZKNET_FRAME_V2_HEADER_SIZE = 19; // start byte, id and four 32-bit fields
constexpr ULONG ZKNET_FRAME_V2_OVERHEAD = 20;
constexpr ULONG ZKNET_FRAME_UTIL_OVERHEAD = 4;

// Largest payload a version-1 or utility frame can carry.
constexpr ULONG ZKNET_FRAME_V1_MAX_PAYLOAD = 0xFFFF;
// Largest version-2 payload accepted from a peer. A longer length field is a
// damaged (or hostile) frame: it is dropped and the receiver hunts on.
constexpr ULONG ZKNET_FRAME_V2_MAX_PAYLOAD = 1024 * 1024;

// Writes message frames and rebuilds messages and utility payloads from a
// received byte stream. What happens to what was received is up to the
// connection classes that derive from it.
class cConnectionBase
{
public:
    enum eReceiveState : int {
        eReceiveHunting = 0,
        eReceiveV1Frame = 1,
        eReceiveUtilFrame = 2,
        eReceiveV2Frame = 3,
    };

    cConnectionBase() = default;
    virtual ~cConnectionBase();

    cConnectionBase(const cConnectionBase &) = delete;
    cConnectionBase &operator=(const cConnectionBase &) = delete;

    // Writes the version-1 frame of message into out (mLength + 12 bytes).
    // Refuses, with an error line and false, a message that a version-1 frame
    // cannot carry: a payload above 65535 bytes, or a destination, source or
    // method above 16 bits (0xFFFFFFFF, "no handle", is written as 0xFFFF).
    static bool BuildZKNetMessageV1(const cZKNetMessage &message, UBYTE *out);
    // Writes the version-2 frame of message into out (mLength + 20 bytes).
    static void BuildZKNetMessageV2(const cZKNetMessage &message, UBYTE *out);

    // Feeds received bytes (any chunking) into the receive state machine.
    void MessageReceived(const UBYTE *data, ULONG count);

    int mReceivingMessageType = eReceiveHunting;
    ULONG mDiscardedBytes = 0;
    ULONG mFramesReceived = 0;
    ULONG mFramesTransmitted = 0;
    std::atomic<bool> mClosing {false};
    UWORD mConnectionId = ZK_NET_NO_CONNECTION;

protected:
    // A complete version-1 or version-2 frame; message is valid during the call only.
    virtual void ZKNetMessageReceived(cZKNetMessage &message) = 0;
    // A utility payload meant for the connection's owner.
    virtual void UtilMessageReceived(UBYTE *data, UWORD length) = 0;
    // A complete utility frame; data is valid during the call only.
    virtual void UtilMessageStored(UBYTE *data, UWORD length) = 0;

    // Per-state steps: each consumes bytes of the current frame and returns how
    // many it took; 0 when count is 0.
    ULONG StoringZKNetMessage(const UBYTE *data, ULONG count);
    ULONG StoringZKNetMessageV2(const UBYTE *data, ULONG count);
    ULONG StoringUtilMessage(const UBYTE *data, ULONG count);

private:
    // Copies payload bytes of the current frame into target; returns how many it took.
    ULONG StorePayload(UBYTE *target, const UBYTE *data, ULONG count, ULONG headerBytes);
    // A wrong terminator: reports it and hunts again from the failing byte on.
    void RejectFrame(bool utilityFrame);

    ULONG mByteCount = 0;
    ULONG mPayloadLength = 0;
    cZKNetMessage mReceiveMessage;
    UBYTE *mUtilBuffer = nullptr;
    UWORD mUtilCapacity = 0;
    UWORD mUtilLength = 0;
};
