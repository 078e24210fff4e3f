/*
 * Turns messages into framed bytes and turns a received byte stream back into messages and utility
 * payloads. MessageReceived hunts for a start byte, then passes the rest of the chunk to the step
 * for that frame kind until the step has seen the terminator or run out of bytes. Frames may be
 * split anywhere, because the state, the position in the frame and the payload length live in
 * members between calls. One message object and one utility buffer are reused for successive
 * frames, and the finished frame goes to a virtual handler before further bytes are read.
 */
#include "ZKNetConnectionBase.h"

#include "ZKNetTrace.h"

#include <algorithm>
#include <cstring>

namespace {

// Version-1 frames carry "no handle" as 0xFFFF; in memory it is 0xFFFFFFFF.
inline ZK_NET_DATA_SCALE WidenHandle(ZK_NET_DATA_SCALE handle)
{
    // For example, 0xFFFF becomes 0xFFFFFFFF, while 0x1234 stays as it is.
    return handle == ZK_NET_NO_HANDLE_16 ? ZK_NET_NO_HANDLE : handle;
}

inline bool FitsV1Field(ZK_NET_DATA_SCALE value, bool isHandle)
{
    // The 32-bit "no handle" passes although it is above 16 bits, because cutting it to 16 bits
    // gives 0xFFFF, which WidenHandle turns back on receipt.
    return value <= 0xFFFF || (isHandle && value == ZK_NET_NO_HANDLE);
}

// Header sizes after the start byte.
constexpr ULONG kV1HeaderAfterStart = ZKNET_FRAME_V1_HEADER_SIZE - 1;
// Hunting has already consumed the start byte, so positions count from the byte behind it: 10
// header bytes in version 1, 18 in version 2.
constexpr ULONG kV2HeaderAfterStart = ZKNET_FRAME_V2_HEADER_SIZE - 1;
// The two bytes of the payload length.
constexpr ULONG kUtilHeaderAfterStart = 2;

} // namespace

cConnectionBase::~cConnectionBase()
{
    delete[] mUtilBuffer;
}

// Both checks come before the first write, so a refused message leaves out untouched.
bool cConnectionBase::BuildZKNetMessageV1(const cZKNetMessage &message, UBYTE *out)
{
    if (message.mLength > ZKNET_FRAME_V1_MAX_PAYLOAD) {
        ZKNET_ERROR("Message of %u payload bytes does not fit a version-1 frame (at most %u), "
                    "mConnectionId = %d",
                    message.mLength, ZKNET_FRAME_V1_MAX_PAYLOAD, message.mConnectionId);
        return false;
    }
    // The method gets no "no handle" exception: 0xFFFFFFFF there is refused rather than cut to
    // 0xFFFF.
    if (!FitsV1Field(message.mDestination, true) || !FitsV1Field(message.mSource, true)
        || !FitsV1Field(message.mMethod, false)) {
        ZKNET_ERROR("Message does not fit a version-1 frame: destination 0x%X, source 0x%X, "
                    "method 0x%X, mConnectionId = %d",
                    message.mDestination, message.mSource, message.mMethod, message.mConnectionId);
        return false;
    }
    out[0] = ZKNET_FRAME_V1_START;
    qToBigEndian<UWORD>(message.mConnectionId, out + 1);
    qToBigEndian<UWORD>(static_cast<UWORD>(message.mDestination), out + 3);
    qToBigEndian<UWORD>(static_cast<UWORD>(message.mSource), out + 5);
    qToBigEndian<UWORD>(static_cast<UWORD>(message.mMethod), out + 7);
    qToBigEndian<UWORD>(static_cast<UWORD>(message.mLength), out + 9);
    // An empty message may have a null mData, which memcpy must not be given even for zero bytes.
    if (message.mLength)
        std::memcpy(out + ZKNET_FRAME_V1_HEADER_SIZE, message.mData, message.mLength);
    out[ZKNET_FRAME_V1_HEADER_SIZE + message.mLength] = ZKNET_FRAME_V1_END;
    return true;
}

// Unlike version 1 this has no way to refuse: handles and method fit their 32-bit fields, and the
// caller keeps the length within ZKNET_FRAME_V2_MAX_PAYLOAD if a receiver like this one is to
// accept the frame.
void cConnectionBase::BuildZKNetMessageV2(const cZKNetMessage &message, UBYTE *out)
{
    out[0] = ZKNET_FRAME_V2_START;
    qToBigEndian<UWORD>(message.mConnectionId, out + 1);
    qToBigEndian<ULONG>(message.mDestination, out + 3);
    qToBigEndian<ULONG>(message.mSource, out + 7);
    qToBigEndian<ULONG>(message.mMethod, out + 11);
    qToBigEndian<ULONG>(message.mLength, out + 15);
    if (message.mLength)
        std::memcpy(out + ZKNET_FRAME_V2_HEADER_SIZE, message.mData, message.mLength);
    out[ZKNET_FRAME_V2_HEADER_SIZE + message.mLength] = ZKNET_FRAME_V2_END;
}

// Each step reports how many bytes it took, and index moves on by that much. A step may take none
// when the terminator is wrong, but it has then gone back to hunting, which consumes that byte on
// the next pass, so the loop still advances.
void cConnectionBase::MessageReceived(const UBYTE *data, ULONG count)
{
    ULONG index = 0;
    while (index < count) {
        switch (mReceivingMessageType) {
        case eReceiveHunting: {
            // The start byte itself is not counted: mByteCount is 0 at the first byte behind it.
            const UBYTE byte = data[index++];
            if (byte == ZKNET_FRAME_V1_START) {
                mReceivingMessageType = eReceiveV1Frame;
                mByteCount = 0;
            } else if (byte == ZKNET_FRAME_V2_START) {
                mReceivingMessageType = eReceiveV2Frame;
                mByteCount = 0;
            } else if (byte == ZKNET_FRAME_UTIL_START) {
                mReceivingMessageType = eReceiveUtilFrame;
                mByteCount = 0;
            } else {
                ++mDiscardedBytes;
            }
            break;
        }
        case eReceiveV1Frame:
            index += StoringZKNetMessage(data + index, count - index);
            break;
        case eReceiveUtilFrame:
            index += StoringUtilMessage(data + index, count - index);
            break;
        case eReceiveV2Frame:
            index += StoringZKNetMessageV2(data + index, count - index);
            break;
        default:
            ZKNET_PEER_ERROR(mConnectionId, "Invalid mReceivingMessageType");
            // Skipping a byte keeps the loop finite in an unknown state.
            ++index;
            break;
        }
    }
}

ULONG cConnectionBase::StorePayload(UBYTE *target, const UBYTE *data, ULONG count,
                                    ULONG headerBytes)
{
    // With a version-1 payload of 100 bytes and mByteCount at 40, offset is 30 and 70 bytes are
    // still due; a chunk of 50 is taken whole, a chunk of 90 only up to 70. Callers come here only
    // while payload is due, so the subtraction cannot wrap and at least one byte is taken.
    const ULONG offset = mByteCount - headerBytes;
    const ULONG take = std::min(count, mPayloadLength - offset);
    std::memcpy(target + offset, data, take);
    mByteCount += take;
    return take;
}

void cConnectionBase::RejectFrame(bool utilityFrame)
{
    if (utilityFrame)
        ZKNET_PEER_ERROR(
            mConnectionId,
            "ERROR - Invalid Util Data Packet! - No message delimiter, mConnectionId = %d",
            mConnectionId);
    else
        ZKNET_PEER_ERROR(mConnectionId,
                         "ERROR - Invalid ZKNetMessage Data Packet! - No message delimiter "
                         "mConnectionId = %d",
                         mConnectionId);
    // The callers return without counting the failing byte, so if it is itself a start byte, it
    // opens the next frame.
    mReceivingMessageType = eReceiveHunting;
    mByteCount = 0;
}

// mByteCount selects the phase: 0 to 9 is the header, the next mPayloadLength positions are
// payload, and the one after that is the terminator. Returns after one frame at most, leaving the
// rest of the chunk to MessageReceived.
ULONG cConnectionBase::StoringZKNetMessage(const UBYTE *data, ULONG count)
{
    cZKNetMessage &message = mReceiveMessage;
    ULONG used = 0;
    while (used < count) {
        const ULONG c = mByteCount;
        if (c < kV1HeaderAfterStart) {
            // The shortcut needs an untouched header. Once a chunk boundary has split it, the
            // remaining header bytes go through the switch one by one.
            if (c == 0 && count - used >= kV1HeaderAfterStart) {
                // The whole header is at hand: read it in one go.
                const UBYTE *header = data + used;
                message.mConnectionId = qFromBigEndian<UWORD>(header);
                message.mDestination = WidenHandle(qFromBigEndian<UWORD>(header + 2));
                message.mSource = WidenHandle(qFromBigEndian<UWORD>(header + 4));
                message.mMethod = qFromBigEndian<UWORD>(header + 6);
                mPayloadLength = qFromBigEndian<UWORD>(header + 8);
                // Sizes the buffer before any payload arrives, since StorePayload does not check
                // its target.
                message.SetLength(mPayloadLength);
                used += kV1HeaderAfterStart;
                mByteCount = kV1HeaderAfterStart;
                continue;
            }
            const UBYTE byte = data[used++];
            ++mByteCount;
            switch (c) {
            case 0:
                // High bytes are assigned, not merged, which clears what the previous frame left
                // in the reused message.
                message.mConnectionId = UWORD(byte << 8);
                break;
            case 1:
                message.mConnectionId = UWORD(message.mConnectionId | byte);
                break;
            case 2:
                message.mDestination = ZK_NET_DATA_SCALE(byte) << 8;
                break;
            case 3:
                // Widening has to wait for the low byte: only the complete 16-bit value can be
                // recognised as 0xFFFF.
                message.mDestination = WidenHandle(message.mDestination | byte);
                break;
            case 4:
                message.mSource = ZK_NET_DATA_SCALE(byte) << 8;
                break;
            case 5:
                message.mSource = WidenHandle(message.mSource | byte);
                break;
            case 6:
                message.mMethod = ZK_NET_DATA_SCALE(byte) << 8;
                break;
            case 7:
                message.mMethod |= byte;
                break;
            case 8:
                mPayloadLength = ULONG(byte) << 8;
                break;
            default:
                mPayloadLength |= byte;
                message.SetLength(mPayloadLength);
                break;
            }
            continue;
        }
        // With an empty payload this is false at once, and the byte behind the header is taken as
        // the terminator.
        if (c < kV1HeaderAfterStart + mPayloadLength) {
            used += StorePayload(message.mData, data + used, count - used, kV1HeaderAfterStart);
            continue;
        }
        // The terminator.
        if (data[used] != ZKNET_FRAME_V1_END) {
            RejectFrame(false);
            return used; // hunting goes on with this same byte
        }
        ++used;
        ++mFramesReceived;
        // The machine is back to hunting before the handler runs, so the handler finds the
        // connection between two frames.
        mReceivingMessageType = eReceiveHunting;
        mByteCount = 0;
        ZKNetMessageReceived(message);
        return used;
    }
    return used;
}

// Works like StoringZKNetMessage with an 18-byte header, but handles are already 32 bits wide and
// are not widened, and the length is checked before it is used.
ULONG cConnectionBase::StoringZKNetMessageV2(const UBYTE *data, ULONG count)
{
    cZKNetMessage &message = mReceiveMessage;
    ULONG used = 0;
    while (used < count) {
        const ULONG c = mByteCount;
        if (c < kV2HeaderAfterStart) {
            if (c == 0 && count - used >= kV2HeaderAfterStart) {
                const UBYTE *header = data + used;
                message.mConnectionId = qFromBigEndian<UWORD>(header);
                message.mDestination = qFromBigEndian<ULONG>(header + 2);
                message.mSource = qFromBigEndian<ULONG>(header + 6);
                message.mMethod = qFromBigEndian<ULONG>(header + 10);
                mPayloadLength = qFromBigEndian<ULONG>(header + 14);
                used += kV2HeaderAfterStart;
                mByteCount = kV2HeaderAfterStart;
            } else {
                const UBYTE byte = data[used++];
                ++mByteCount;
                if (c < 2) {
                    message.mConnectionId
                        = UWORD(c == 0 ? byte << 8 : message.mConnectionId | byte);
                    continue;
                }
                // Positions 2 to 5 belong to the destination, 6 to 9 to the source, 10 to 13 to
                // the method and 14 to 17 to the payload length.
                ZK_NET_DATA_SCALE *field = c < 6 ? &message.mDestination
                    : c < 10                     ? &message.mSource
                    : c < 14                     ? &message.mMethod
                                                 : &mPayloadLength;
                // The first byte of a field replaces the old value and later ones shift it up: 00,
                // 01, 02, 03 ends as 0x00010203.
                const bool first = (c - 2) % 4 == 0;
                *field = first ? ZK_NET_DATA_SCALE(byte) : (*field << 8) | byte;
                // Only position 17, the last length byte, falls through to the length check, where
                // the shortcut above arrives too.
                if (c + 1 < kV2HeaderAfterStart)
                    continue;
            }
            // The length field is complete.
            if (mPayloadLength > ZKNET_FRAME_V2_MAX_PAYLOAD) {
                // Rejecting here, ahead of SetLength, means that an oversized length field causes
                // no allocation.
                ZKNET_PEER_ERROR(
                    mConnectionId,
                    "ERROR - Invalid ZKNetMessage Data Packet! - Payload length %u exceeds "
                    "the limit of %u bytes, mConnectionId = %d",
                    mPayloadLength, ZKNET_FRAME_V2_MAX_PAYLOAD, mConnectionId);
                mReceivingMessageType = eReceiveHunting;
                mByteCount = 0;
                return used; // hunting resumes with the byte after the length field
            }
            message.SetLength(mPayloadLength);
            continue;
        }
        if (c < kV2HeaderAfterStart + mPayloadLength) {
            used += StorePayload(message.mData, data + used, count - used, kV2HeaderAfterStart);
            continue;
        }
        if (data[used] != ZKNET_FRAME_V2_END) {
            RejectFrame(false);
            return used;
        }
        ++used;
        ++mFramesReceived;
        mReceivingMessageType = eReceiveHunting;
        mByteCount = 0;
        ZKNetMessageReceived(message);
        return used;
    }
    return used;
}

// A utility frame has only a 16-bit length in front of its payload, and completing one does not
// add to mFramesReceived.
ULONG cConnectionBase::StoringUtilMessage(const UBYTE *data, ULONG count)
{
    ULONG used = 0;
    while (used < count) {
        const ULONG c = mByteCount;
        if (c < kUtilHeaderAfterStart) {
            const UBYTE byte = data[used++];
            ++mByteCount;
            if (c == 0) {
                mUtilLength = UWORD(byte << 8);
                continue;
            }
            mUtilLength = UWORD(mUtilLength | byte);
            // Only growth allocates: with a capacity of 64, a payload of 40 reuses the buffer and
            // one of 65 replaces it. The null test makes even an empty first payload allocate, so
            // the handler gets a non-null pointer.
            if (!mUtilBuffer || mUtilLength > mUtilCapacity) {
                delete[] mUtilBuffer;
                mUtilBuffer = new UBYTE[mUtilLength];
                mUtilCapacity = mUtilLength;
            }
            // StorePayload works from mPayloadLength, so the utility length is copied there.
            mPayloadLength = mUtilLength;
            continue;
        }
        if (c < kUtilHeaderAfterStart + mPayloadLength) {
            used += StorePayload(mUtilBuffer, data + used, count - used, kUtilHeaderAfterStart);
            continue;
        }
        if (data[used] != ZKNET_FRAME_UTIL_END) {
            RejectFrame(true);
            return used;
        }
        ++used;
        mReceivingMessageType = eReceiveHunting;
        mByteCount = 0;
        UtilMessageStored(mUtilBuffer, mUtilLength);
        return used;
    }
    return used;
}
