// Reads arbitrary payloads as every reply and notice of a unit's configuration
// manager, manager-version object and metering-sources object, and as a source
// message through a meter repeater. Input: one selector byte, then the payload.

#include "ConfigManagerProtocol.h"
#include "MeteringSources.h"
#include "ZKNetRegistryRouter.h"

#include <cstdlib>
#include <cstring>

using namespace SurfexController;

namespace {

// Aborts instead of using assert, so a broken rule still stops the run when NDEBUG is defined.
void Check(bool condition)
{
    if (!condition)
        std::abort();
}

// Every entry read lies inside the payload.
void CheckEntries(const tNameParamList &entries, const cZKNetMessage &message)
{
    // Strictly less: a name must be shorter than the whole payload, so an empty payload can yield
    // no entries at all.
    for (const auto &entry : entries)
        Check(entry.first.size() < message.mLength);
}

// Built on first use and kept for the life of the process. The router is created first because the
// repeater is a net object.
cMeterRepeater *Repeater()
{
    static cMeterRepeater *repeater = [] {
        CreateRegistryRouter();
        return new cMeterRepeater("FuzzRepeater", 600);
    }();
    return repeater;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    // The low four bits pick the reader and the top bit the version-2 layout: 0x84 reads a names
    // reply as version 2. Values 10 to 15 read nothing.
    const UBYTE selector = data[0];
    // An exactly sized buffer, so any read beyond the payload is caught by ASan.
    cZKNetMessage message(static_cast<ULONG>(size - 1));
    if (size > 1)
        std::memcpy(message.mData, data + 1, size - 1);
    const bool v2 = selector & 0x80;

    switch (selector & 0x0F) {
    case 0: {
        sConfigChunk chunk;
        if (ReadConfigChunk(message, &chunk)) {
            // The chunk data must be exactly what follows four leading bytes: a 10-byte payload
            // gives a chunk of 6.
            Check(chunk.mLength + 4 == message.mLength);
            Check(chunk.mIndex <= chunk.mLastIndex);
            const float progress = ChunkProgress(chunk.mIndex, chunk.mLastIndex);
            // Even chunk index 0 must report some progress, and the last chunk no more than 1.
            Check(progress > 0.0f && progress <= 1.0f);
        }
        break;
    }
    case 1: {
        QByteArray challenge;
        if (ReadLoginChallenge(message, &challenge)) {
            // Rejects all-zero challenges and also empty ones, where both counts are 0.
            Check(challenge.count('\0') != challenge.size());
            Check(HashChallenge(QByteArray(64, 'k'), challenge).size() == 64);
        }
        break;
    }
    case 2: {
        QByteArray token;
        std::string unit;
        if (ReadLoginToken(message, &token, &unit))
            Check(token.size() == kLoginTokenSize && unit.size() + 65 <= message.mLength);
        break;
    }
    case 3: {
        UWORD code = 0;
        std::string unit;
        std::string fallback;
        // Three bytes must remain beside the two names, so a 10-byte payload holds at most 7
        // characters between them.
        if (ReadLoginTokenFailure(message, &code, &unit, &fallback))
            Check(unit.size() + fallback.size() + 3 <= message.mLength);
        break;
    }
    case 4: {
        ULONG id = 0;
        UWORD status = 0;
        tNameParamList entries;
        if (ReadNamesAndParametersReply(message, v2, &id, &status, &entries)) {
            CheckEntries(entries, message);
            // What was read is written back the same way.
            cZKNetMessage again;
            WriteNamesReply(again, v2, id, status, entries);
            // Rewriting may come out shorter than the input but never longer.
            Check(again.mLength <= message.mLength);
        }
        break;
    }
    case 5: {
        std::string pattern;
        UWORD status = 0;
        tNameParamList entries;
        if (ReadNamesAndParametersUpdate(message, v2, &pattern, &status, &entries))
            CheckEntries(entries, message);
        break;
    }
    case 6: {
        UWORD a = 0;
        UWORD b = 0;
        // The result is ignored; this call only exercises the reader's bounds.
        ReadManagerStatus(message, &a);
        if (ReadUploadProgress(message, &a, &b))
            Check(a <= b);
        break;
    }
    case 7: {
        sManagerVersion version;
        if (ReadManagerVersion(message, &version))
            Check(version.mMajor >= 0 && version.mMajor <= 0xFFFF);
        break;
    }
    case 8: {
        UWORD count = 0;
        ReadMeteringValueCount(message, &count);
        sMeteringSourceDescription description;
        if (ReadMeteringDescription(message, &description))
            Check(description.mName.size() + 10 <= message.mLength);
        break;
    }
    case 9: {
        // A description from the first bytes, then the rest as its source message.
        if (message.mLength < 5)
            break;
        cMeterRepeater *repeater = Repeater();
        // The repeater is shared between inputs, so it is switched off and reset before the new
        // description is added; otherwise an earlier input could influence this one.
        repeater->SetActive(false);
        repeater->Reset();
        sMeteringSourceDescription description;
        description.mName = "fuzz/1";
        description.mSourceParameter = PARAMETER_BASE + 1;
        // Bytes go in unclamped, so a count or stride of 0 or 255 is tried too. Payload 08 02 01
        // 04 00 means count 8, first 2, stereo, stride 4, offset 0.
        description.mCount = message.GetUBYTE(0);
        description.mFirst = message.GetUBYTE(1);
        description.mStereo = message.GetUBYTE(2) & 1;
        description.mStride = message.GetUBYTE(3);
        description.mOffset = message.GetUBYTE(4);
        repeater->AddMeteringSource(description);
        repeater->SetActive(true);
        cZKNetMessage source(message.mLength - 5);
        if (source.mLength)
            std::memcpy(source.mData, message.mData + 5, source.mLength);
        // Matches the description's mSourceParameter, tying the message to the source just added.
        source.mMethod = PARAMETER_BASE + 1;
        // Called directly rather than sent, so the readings can be processed right after on this
        // thread.
        repeater->EntrypointMessage(source);
        for (size_t i = 0; i < repeater->ReadingCount(); ++i)
            repeater->ApplyBallistics(i);
        break;
    }
    default:
        break;
    }
    return 0;
}
