/*
 * Translates between cZKNetMessage payloads and plain values for the configuration manager,
 * manager version and metering source messages, and computes login answers and upload chunk
 * numbers. Readers of variable layouts move a local offset through small checked helpers, so a
 * chain of && stops at the first missing field. Builders either append field after field or set
 * the whole length first and write at fixed positions. Nothing is kept between calls. When a
 * reader returns false, some of its outputs may already have been overwritten.
 */
#include "ConfigManagerProtocol.h"

#include <QtCore/QCryptographicHash>

#include <cstring>

namespace SurfexController {

const char *const kConfigManagerObjectName = "Surfex Controller Config Manager";
const char *const kManagerVersionObjectName = "Surfex Controller Manager Version";
const char *const kMeteringSourcesPattern = "metering-sources";

namespace {

bool Has(const cZKNetMessage &message, ULONG offset, ULONG size)
{
    // The first test must come first: with offset beyond mLength the unsigned subtraction would
    // wrap to a huge number. Subtracting instead of adding also keeps offset + size from
    // overflowing. With mLength 6 and offset 4, size 2 passes and size 4 fails.
    return offset <= message.mLength && size <= message.mLength - offset;
}

bool ReadU16(const cZKNetMessage &message, ULONG *offset, UWORD *value)
{
    // The offset moves only after a successful read, so on failure it still points at the field
    // that was missing.
    if (!Has(message, *offset, 2))
        return false;
    *value = message.GetUWORD(*offset);
    *offset += 2;
    return true;
}

bool ReadU32(const cZKNetMessage &message, ULONG *offset, ULONG *value)
{
    if (!Has(message, *offset, 4))
        return false;
    *value = message.GetULONG(*offset);
    *offset += 4;
    return true;
}

// Appends size bytes to the payload, growing the buffer, and returns where they go.
UBYTE *Grow(cZKNetMessage &message, ULONG size)
{
    // The old length is where the new bytes begin. mData is read after Resize in case growing
    // moves the buffer, and for the same reason the returned pointer should not be used after
    // another Grow.
    const ULONG at = message.mLength;
    message.Resize(at + size);
    return message.mData + at;
}

void AppendText(cZKNetMessage &message, const std::string &text)
{
    // Texts are NUL-terminated on the wire: anything after an embedded NUL is cut.
    const size_t length = std::strlen(text.c_str());
    // One byte more than the text for the NUL, so an empty text still takes one byte.
    UBYTE *to = Grow(message, ULONG(length + 1));
    std::memcpy(to, text.c_str(), length);
    to[length] = 0;
}

void AppendU16(cZKNetMessage &message, UWORD value)
{
    Grow(message, 2);
    // Grow has already raised mLength, so the new field starts two bytes before the end: from
    // length 4 to 6, the value goes to offset 4.
    message.PutUWORD(value, message.mLength - 2);
}

void AppendU32(cZKNetMessage &message, ULONG value)
{
    Grow(message, 4);
    message.PutULONG(value, message.mLength - 4);
}

void AppendEntries(cZKNetMessage &message, bool v2, const tNameParamList &entries)
{
    for (const auto &entry : entries) {
        AppendText(message, entry.first);
        // Nothing in the payload tells which width was used, so both sides must agree on v2
        // beforehand. The narrow form keeps only the low 16 bits: 0x12345 becomes 0x2345.
        if (v2)
            AppendU32(message, ULONG(entry.second));
        else
            AppendU16(message, UWORD(entry.second));
    }
}

} // namespace

bool ReadNulText(const cZKNetMessage &message, ULONG *offset, std::string *text)
{
    if (*offset >= message.mLength)
        return false;
    // The search is limited to the bytes left in the payload, so a text without its NUL is refused
    // instead of being read past the end.
    const void *nul = std::memchr(message.mData + *offset, 0, message.mLength - *offset);
    if (!nul)
        return false;
    // The length excludes the NUL, but the offset skips it: "ab" at offset 3 has length 2 and
    // leaves the offset at 6.
    const ULONG length = ULONG(static_cast<const UBYTE *>(nul) - (message.mData + *offset));
    text->assign(reinterpret_cast<const char *>(message.mData + *offset), length);
    *offset += length + 1;
    return true;
}

bool ReadConfigChunk(const cZKNetMessage &message, sConfigChunk *chunk)
{
    // Four bytes are enough: a payload with just the two indexes is a valid chunk of length 0.
    if (!Has(message, 0, 4))
        return false;
    chunk->mIndex = message.GetUWORD(0);
    chunk->mLastIndex = message.GetUWORD(2);
    // No bytes are copied, so the chunk can be used only while the message keeps this buffer
    // unchanged.
    chunk->mData = message.mData + 4;
    chunk->mLength = message.mLength - 4;
    return chunk->mIndex <= chunk->mLastIndex;
}

bool ReadLoginChallenge(const cZKNetMessage &message, QByteArray *challenge)
{
    ULONG offset = 0;
    std::string text;
    if (!ReadNulText(message, &offset, &text))
        return false;
    *challenge = QByteArray::fromBase64(QByteArray::fromStdString(text));
    // One comparison covers both refusals: an empty challenge gives 0 == 0, and one of zero bytes
    // only has as many zeros as bytes.
    return challenge->count('\0') != challenge->size();
}

bool ReadLoginToken(const cZKNetMessage &message, QByteArray *token, std::string *unitText)
{
    // The token is binary and may contain zero bytes, so it is taken by its fixed size. The
    // NUL-terminated unit text starts right behind it, at offset 64.
    if (!Has(message, 0, kLoginTokenSize))
        return false;
    ULONG offset = kLoginTokenSize;
    if (!ReadNulText(message, &offset, unitText))
        return false;
    *token = QByteArray(reinterpret_cast<const char *>(message.mData), kLoginTokenSize);
    return true;
}

bool ReadLoginTokenFailure(const cZKNetMessage &message, UWORD *code, std::string *unitText,
                           std::string *fallback)
{
    ULONG offset = 0;
    if (!ReadU16(message, &offset, code) || !ReadNulText(message, &offset, unitText))
        return false;
    // Cleared first so that a string reused by the caller does not keep an earlier fallback when
    // this code carries none.
    fallback->clear();
    // With this code the fallback is mandatory, and a refusal that lacks it counts as unreadable.
    if (*code == eReplyFailurePasswordFallback)
        return ReadNulText(message, &offset, fallback);
    return true;
}

bool ReadNameParamList(const cZKNetMessage &message, ULONG *offset, UWORD count, bool v2,
                       tNameParamList *entries)
{
    // Entries are appended to whatever the list already holds. If the payload ends early, the
    // entries read so far stay in it, so callers must look at the result before using the list. A
    // count of 0 succeeds without reading anything.
    for (UWORD k = 0; k < count; ++k) {
        std::string name;
        if (!ReadNulText(message, offset, &name))
            return false;
        unsigned long parameter = 0;
        if (v2) {
            ULONG value = 0;
            if (!ReadU32(message, offset, &value))
                return false;
            parameter = value;
        } else {
            UWORD value = 0;
            if (!ReadU16(message, offset, &value))
                return false;
            parameter = value;
        }
        entries->emplace_back(std::move(name), parameter);
    }
    return true;
}

bool ReadNamesAndParametersReply(const cZKNetMessage &message, bool v2, ULONG *requestId,
                                 UWORD *status, tNameParamList *entries)
{
    ULONG offset = 0;
    UWORD count = 0;
    // The order of the calls is the order on the wire: request id at 0, status at 4, count at 6,
    // entries from 8.
    return ReadU32(message, &offset, requestId) && ReadU16(message, &offset, status)
        && ReadU16(message, &offset, &count)
        && ReadNameParamList(message, &offset, count, v2, entries);
}

bool ReadNamesAndParametersUpdate(const cZKNetMessage &message, bool v2, std::string *pattern,
                                  UWORD *status, tNameParamList *entries)
{
    ULONG offset = 0;
    UWORD count = 0;
    // An update starts with the pattern instead of a request id, so the positions of the later
    // fields depend on the length of that text.
    return ReadNulText(message, &offset, pattern) && ReadU16(message, &offset, status)
        && ReadU16(message, &offset, &count)
        && ReadNameParamList(message, &offset, count, v2, entries);
}

bool ReadManagerStatus(const cZKNetMessage &message, UWORD *status)
{
    ULONG offset = 0;
    return ReadU16(message, &offset, status);
}

bool ReadUploadProgress(const cZKNetMessage &message, UWORD *index, UWORD *lastIndex)
{
    ULONG offset = 0;
    return ReadU16(message, &offset, index) && ReadU16(message, &offset, lastIndex)
        && *index <= *lastIndex;
}

bool ReadManagerVersion(const cZKNetMessage &message, sManagerVersion *version)
{
    // Two bytes of major version and three of the triple; further bytes are ignored. The major
    // version is read unsigned, so a successful read never yields the -1 that sManagerVersion
    // starts with.
    if (!Has(message, 0, 5))
        return false;
    version->mMajor = message.GetUWORD(0);
    for (int k = 0; k < 3; ++k)
        version->mTriple[k] = message.GetUBYTE(ULONG(2 + k));
    return true;
}

bool ReadMeteringValueCount(const cZKNetMessage &message, UWORD *count)
{
    ULONG offset = 0;
    return ReadU16(message, &offset, count);
}

bool ReadMeteringDescription(const cZKNetMessage &message, sMeteringSourceDescription *description)
{
    ULONG offset = 0;
    // The five single-byte fields are checked together here, which lets the lines below read them
    // relative to offset without further tests.
    if (!ReadNulText(message, &offset, &description->mName)
        || !ReadU32(message, &offset, &description->mSourceParameter) || !Has(message, offset, 5))
        return false;
    description->mCount = message.GetUBYTE(offset);
    description->mFirst = message.GetUBYTE(offset + 1);
    // The stereo byte is read by the caller's conversion; here 0 or not.
    description->mStereo = message.GetUBYTE(offset + 2) != 0;
    description->mStride = message.GetUBYTE(offset + 3);
    description->mOffset = message.GetUBYTE(offset + 4);
    return true;
}

float ChunkProgress(UWORD index, UWORD lastIndex)
{
    // Adding one counts the current chunk as done and keeps the divisor above zero: index 0 of
    // last index 3 gives 0.25, and a single chunk gives 1.0.
    return (float(index) + 1.0f) / (float(lastIndex) + 1.0f);
}

void WriteEmpty(cZKNetMessage &message)
{
    message.SetLength(0);
}

void WriteOneText(cZKNetMessage &message, const std::string &text)
{
    // The append helpers write behind the current length, so a reused message must be cut to 0
    // first or the old payload would stay in front.
    message.SetLength(0);
    AppendText(message, text);
}

void WriteTwoTexts(cZKNetMessage &message, const std::string &first, const std::string &second)
{
    message.SetLength(0);
    AppendText(message, first);
    AppendText(message, second);
}

void WriteBytes(cZKNetMessage &message, const QByteArray &bytes)
{
    message.SetLength(ULONG(bytes.size()));
    if (!bytes.isEmpty())
        std::memcpy(message.mData, bytes.constData(), size_t(bytes.size()));
}

void WriteDownloadRequest(cZKNetMessage &message, UBYTE option, const std::set<UWORD> &ids)
{
    // The count field is a UWORD, while a set of UWORDs can hold 65536 values, one more than the
    // field can express.
    const size_t count = ids.size() > 0xFFFF ? 0xFFFF : ids.size();
    // One option byte, two count bytes and two bytes for each id: three ids make 9 bytes.
    message.SetLength(ULONG(3 + 2 * count));
    message.PutUBYTE(option, 0);
    message.PutUWORD(UWORD(count), 1);
    ULONG at = 3;
    size_t written = 0;
    for (UWORD id : ids) { // a std::set iterates in ascending order
        // Stops once count ids are written, so that no id lands beyond the length set above.
        if (written++ == count)
            break;
        message.PutUWORD(id, at);
        at += 2;
    }
}

void WriteConfigChunk(cZKNetMessage &message, UWORD index, UWORD lastIndex, const char *data,
                      ULONG length)
{
    message.SetLength(4 + length);
    message.PutUWORD(index, 0);
    message.PutUWORD(lastIndex, 2);
    // data may be null when length is 0; the message then holds only the two indexes.
    if (length)
        std::memcpy(message.mData + 4, data, length);
}

void WriteNamesRequest(cZKNetMessage &message, ULONG requestId, const std::string &pattern)
{
    message.SetLength(0);
    AppendU32(message, requestId);
    AppendText(message, pattern);
}

void WriteNamesReply(cZKNetMessage &message, bool v2, ULONG requestId, UWORD status,
                     const tNameParamList &entries)
{
    message.SetLength(0);
    AppendU32(message, requestId);
    AppendU16(message, status);
    AppendU16(message, UWORD(entries.size()));
    AppendEntries(message, v2, entries);
}

void WriteNamesUpdate(cZKNetMessage &message, bool v2, const std::string &pattern, UWORD status,
                      const tNameParamList &entries)
{
    message.SetLength(0);
    AppendText(message, pattern);
    AppendU16(message, status);
    AppendU16(message, UWORD(entries.size()));
    AppendEntries(message, v2, entries);
}

void WriteLoginToken(cZKNetMessage &message, const QByteArray &token, const std::string &unitText)
{
    // Cut or padded with zeros to exactly 64 bytes, because ReadLoginToken expects the unit text
    // at that offset. A 10-byte token gets 54 zeros.
    QByteArray exact = token.left(kLoginTokenSize);
    exact.resize(kLoginTokenSize, '\0');
    // WriteBytes sets the whole length anew, so it has to run before the text is appended.
    WriteBytes(message, exact);
    AppendText(message, unitText);
}

void WriteLoginTokenFailure(cZKNetMessage &message, UWORD code, const std::string &unitText,
                            const std::string &fallback)
{
    message.SetLength(0);
    AppendU16(message, code);
    AppendText(message, unitText);
    // The same condition as in ReadLoginTokenFailure, which looks for the fallback text with this
    // code only.
    if (code == eReplyFailurePasswordFallback)
        AppendText(message, fallback);
}

void WriteUWORD(cZKNetMessage &message, UWORD value)
{
    message.SetLength(0);
    AppendU16(message, value);
}

void WriteTwoUWORDs(cZKNetMessage &message, UWORD first, UWORD second)
{
    message.SetLength(0);
    AppendU16(message, first);
    AppendU16(message, second);
}

void WriteManagerVersion(cZKNetMessage &message, const sManagerVersion &version)
{
    message.SetLength(5);
    message.PutUWORD(UWORD(version.mMajor), 0);
    for (int k = 0; k < 3; ++k)
        message.PutUBYTE(version.mTriple[k], ULONG(2 + k));
}

void WriteMeteringDescription(cZKNetMessage &message, const sMeteringSourceDescription &description)
{
    message.SetLength(0);
    AppendText(message, description.mName);
    AppendU32(message, description.mSourceParameter);
    // The five bytes are reserved at once, and the pointer stays usable because nothing grows the
    // message after this.
    UBYTE *to = Grow(message, 5);
    to[0] = description.mCount;
    to[1] = description.mFirst;
    to[2] = description.mStereo ? 1 : 0;
    to[3] = description.mStride;
    to[4] = description.mOffset;
}

QByteArray HashChallenge(const QByteArray &credential, const QByteArray &challenge)
{
    // Works on a copy, so the caller's credential stays as it is. With a 64-byte credential and a
    // 32-byte challenge, bytes 32 to 63 enter the hash unchanged.
    QByteArray mixed = credential;
    const qsizetype n = qMin(credential.size(), challenge.size());
    for (qsizetype i = 0; i < n; ++i)
        mixed[i] = char(credential[i] ^ challenge[i]);
    // Keccak-512 pads its input differently from the final SHA3-512, so exchanging the two would
    // give other digests and the answers would no longer match.
    return QCryptographicHash::hash(mixed, QCryptographicHash::Keccak_512);
}

std::string ChallengeAnswer(const QByteArray &credential, const QByteArray &challenge)
{
    // The 64 hash bytes become 88 Base64 characters.
    return HashChallenge(credential, challenge).toBase64().toStdString();
}

int UploadLastChunkIndex(qint64 length, int chunkSize)
{
    if (length < 0 || chunkSize <= 0)
        return -1;
    // With chunks of 32000, 32000 bytes give index 0 and 32001 give 1. Length 0 has its own case
    // because (0 - 1) / 1 would be -1, the failure value, for a chunk size of 1.
    const qint64 last = length == 0 ? 0 : (length - 1) / chunkSize;
    // Compared in 64 bits before narrowing, so a huge length cannot wrap into a valid index. The
    // limit for chunks of 32000 is 2097152000 bytes.
    return last >= kMaxConfigChunks ? -1 : int(last);
}

} // namespace SurfexController
