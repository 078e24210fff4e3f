// Reads a payload of arbitrary bytes with an arbitrary sequence of typed reads.
// Input: one byte giving the number of operation bytes n, n operation bytes,
// then the payload.

#include "ZKNetMessageData.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t opCount = data[0];
    if (size < 1 + opCount)
        return 0;
    const uint8_t *ops = data + 1;
    const size_t payloadSize = size - 1 - opCount;

    // An exactly sized buffer, so any read beyond the payload is caught by ASan.
    cZKNetMessage message(static_cast<ULONG>(payloadSize));
    if (payloadSize)
        std::memcpy(message.mData, data + 1 + opCount, payloadSize);

    // Re-armed for every input, so the reader's reporting path is exercised too.
    ResetTypeByteReport();
    cMessageDataReader reader(message);
    // Reads never move the position past the payload, or past where SetPosition put it.
    ULONG limit = message.mLength;
    for (size_t step = 0; step < 4 * opCount + 8 && reader.HasMoreData(); ++step) {
        const uint8_t op = opCount ? ops[step % opCount] : uint8_t(step);
        switch (op % 14) {
        case 0:
            reader.ReadUBYTE();
            break;
        case 1:
            reader.ReadSBYTE();
            break;
        case 2:
            reader.ReadUWORD();
            break;
        case 3:
            reader.ReadSWORD();
            break;
        case 4:
            reader.ReadULONG();
            break;
        case 5:
            reader.ReadSLONG();
            break;
        case 6:
            reader.ReadBool();
            break;
        case 7: {
            const char *text = reader.ReadCharString();
            const size_t length = std::strlen(text);
            Check(text[length] == '\0');
            break;
        }
        case 8:
            reader.ReadQString();
            break;
        case 9: {
            QByteArray bytes;
            reader.ReadUBYTEVector(bytes);
            Check(ULONG(bytes.size()) <= message.mLength);
            break;
        }
        case 10:
            Check(ULONG(reader.ReadUBYTEVector().size()) <= message.mLength);
            break;
        case 11:
            Check(ULONG(reader.ReadUWORDVector().size()) * 2 <= message.mLength);
            break;
        case 12:
            reader.SetPosition(op / 14);
            limit = std::max<ULONG>(limit, op / 14);
            break;
        default: {
            ULONG count = 0;
            if (message.mLength)
                ReadVarLength(&count, message.mData, message.mLength);
            break;
        }
        }
        Check(reader.GetPosition() <= limit);
    }
    return 0;
}
