/*
 * Encodes and decodes typed values in the payload of a cZKNetMessage. The writer appends at the
 * message's current length, while the reader moves its own mPosition up to mLength, so values must
 * be read in the order they were written. Apart from booleans, every value passes through
 * BeginValue when written and ReadTypeByte when read, and both also end an open bool group. A
 * failed read sets an error flag that stays set until Reset, so a caller can read a whole sequence
 * and test HasError once.
 */
#include "ZKNetMessageData.h"

#include "ZKNetTrace.h"

#include <atomic>
#include <cstring>

namespace {

// Only the first type mismatch of a process run is printed.
std::atomic<bool> gReportTypeMismatch {true};

// A bool type byte carries data: bit 7 is the group's first value, bit 6 marks the type, and the
// low six bits count the further booleans, which follow in packed bytes.
constexpr UBYTE kBoolCountMask = 0x3F;
constexpr UBYTE kBoolFirstValueBit = 0x80;
constexpr UBYTE kBoolTypeBit = 0x40;

// Indexed directly by the type code, so the order must follow eMessageDataType from 0x00 to 0x07.
const char *const kScalarTypeNames[]
    = {"UBYTE", "SBYTE", "UWORD", "SWORD", "ULONG", "SLONG", "char string", "QString"};
const char *const kVectorTypeNames[]
    = {"UBYTE Vector", "SBYTE Vector", "UWORD Vector",       "SWORD Vector",
       "ULONG Vector", "SLONG Vector", "char string Vector", "QString Vector"};

const char kEmptyText[] = "";

// XOR undoes itself, so this one function both encodes a type byte for writing and decodes it
// after reading. Values, counts and packed bool bytes are stored without it.
inline UBYTE Mask(UBYTE code)
{
    return static_cast<UBYTE>(code ^ kMessageDataTypeMask);
}

} // namespace

// Bit 7 of a byte says that another one follows. 300 becomes 0xAC 0x02: the low seven bits (0x2C)
// with bit 7 set, then 300 >> 7 = 2. Zero skips the loop and still takes one byte.
ULONG WriteVarLength(ULONG count, UBYTE *out)
{
    ULONG written = 0;
    while (count >= 0x80) {
        out[written++] = static_cast<UBYTE>((count & 0x7F) | 0x80);
        count >>= 7;
    }
    out[written++] = static_cast<UBYTE>(count);
    return written;
}

ULONG ReadVarLength(ULONG *count, const UBYTE *in)
{
    return ReadVarLength(count, in, kMaxVarLengthBytes);
}

ULONG ReadVarLength(ULONG *count, const UBYTE *in, ULONG available)
{
    ULONG value = 0;
    const ULONG limit = available < kMaxVarLengthBytes ? available : kMaxVarLengthBytes;
    for (ULONG i = 0; i < limit; ++i) {
        const UBYTE byte = in[i];
        value |= static_cast<ULONG>(byte & 0x7F) << (7 * i);
        if ((byte & 0x80) == 0) {
            *count = value;
            return i + 1;
        }
    }
    // Ran out of bytes, or a fifth byte that still announces another one.
    *count = 0;
    return 0;
}

// Expects an unmasked code. The bool bit is tested first because the other bits of a bool type
// byte hold a value and a count: 0xC3 is a bool, not a vector.
const char *GetTypeName(UBYTE code)
{
    if (code & kBoolTypeBit)
        return "bool";
    if (code & eMessageDataTypeVector) {
        if (code & 0x78)
            return "Unknown";
        return kVectorTypeNames[code & 0x07];
    }
    if (code <= eMessageDataTypeQString)
        return kScalarTypeNames[code];
    return "Unknown";
}

// For an expected bool only bit 6 is compared, since the rest of that byte varies with the data.
// Other types need the whole byte to match, and reading one while booleans of a group are still
// undelivered is a mismatch even then.
bool CheckTypeByte(UBYTE found, UBYTE expected, bool insideBoolGroup)
{
    if (expected == eMessageDataTypeBool) {
        const bool ok = (found & kBoolTypeBit) != 0;
        if (!ok && gReportTypeMismatch.load()) {
            ZKNET_ERROR("ERROR reading type from message, expected type bool, found type %s (%d)",
                        GetTypeName(found), found);
            gReportTypeMismatch.store(false);
        }
        return ok;
    }

    const bool report = gReportTypeMismatch.load();
    if (insideBoolGroup && report) {
        ZKNET_ERROR("ERROR reading type from message, expected type %s (%d), found type %s (%d)",
                    GetTypeName(expected), expected, "bool", int(eMessageDataTypeBool));
        gReportTypeMismatch.store(false);
    }
    if (found == expected)
        return !insideBoolGroup;
    if (report) {
        ZKNET_ERROR("ERROR reading type from message, expected type %s (%d), found type %s (%d)",
                    GetTypeName(expected), expected, GetTypeName(found), found);
        gReportTypeMismatch.store(false);
    }
    return false;
}

void ResetTypeByteReport()
{
    gReportTypeMismatch.store(true);
}

// ---------------------------------------------------------------------------
// Reader

cMessageDataReader::cMessageDataReader(cZKNetMessage &message)
    : mMessage(message)
{ }

void cMessageDataReader::Reset()
{
    mPosition = 0;
    mPackedBoolsRemaining = 0;
    mBitIndex = 0;
    mInsideGroup = false;
    mError = false;
}

// The last packed byte is consumed when its first boolean is read, so mPosition may already stand
// at the end while further booleans wait in that byte.
bool cMessageDataReader::HasMoreData() const
{
    return mPosition < mMessage.mLength || (mInsideGroup && mPackedBoolsRemaining > 0);
}

// Returns false only when no type byte is left. A wrong type sets the error flag but returns true,
// so the caller still decodes the following bytes as the type it expected.
bool cMessageDataReader::ReadTypeByte(UBYTE expected)
{
    const bool insideGroup = mInsideGroup && mPackedBoolsRemaining > 0;
    if (insideGroup) {
        // A value read in the middle of a bool group ends the group: the packed
        // bytes of the booleans still undelivered are skipped with it.
        const ULONG bitsLeftInByte = mBitIndex == 0 ? 0 : 8u - mBitIndex;
        // The byte in use is already behind mPosition, so only booleans beyond it cost bytes. With
        // 17 undelivered and mBitIndex 3, 5 are in the current byte, 12 are not, and 2 bytes are
        // skipped.
        const ULONG unreadBits
            = mPackedBoolsRemaining > bitsLeftInByte ? mPackedBoolsRemaining - bitsLeftInByte : 0;
        const ULONG skip = (unreadBits + 7) / 8;
        if (mPosition < mMessage.mLength)
            mPosition = mMessage.mLength - mPosition < skip ? mMessage.mLength : mPosition + skip;
    }
    mInsideGroup = false;
    mPackedBoolsRemaining = 0;
    mBitIndex = 0;

    if (mPosition >= mMessage.mLength) {
        Fail();
        return false;
    }
    const UBYTE found = Mask(mMessage.mData[mPosition++]);
    if (!CheckTypeByte(found, expected, insideGroup))
        Fail();
    return true;
}

// Subtracts rather than adding size to mPosition, as that sum could wrap; the first test keeps the
// subtraction from wrapping too. A failure moves to the end, so HasMoreData turns false and loops
// over it stop.
bool cMessageDataReader::Take(ULONG size)
{
    if (mPosition > mMessage.mLength || mMessage.mLength - mPosition < size) {
        Fail();
        mPosition = mMessage.mLength;
        return false;
    }
    return true;
}

// The signed 64-bit result leaves room for -1 beside every possible ULONG length.
qint64 cMessageDataReader::TextLength()
{
    if (mPosition < mMessage.mLength) {
        const UBYTE *start = mMessage.mData + mPosition;
        const void *nul = std::memchr(start, 0, mMessage.mLength - mPosition);
        if (nul)
            return static_cast<const UBYTE *>(nul) - start;
    }
    Fail();
    mPosition = mMessage.mLength;
    return -1;
}

// The product is formed in 64 bits because a large count times elementSize could wrap to a small
// number and pass the check. On success mPosition stands at the first element.
bool cMessageDataReader::ReadCount(ULONG elementSize, ULONG *count)
{
    *count = 0;
    if (mPosition >= mMessage.mLength) {
        Fail();
        return false;
    }
    const ULONG remaining = mMessage.mLength - mPosition;
    const ULONG used = ::ReadVarLength(count, mMessage.mData + mPosition, remaining);
    if (used == 0) {
        Fail();
        mPosition = mMessage.mLength;
        return false;
    }
    mPosition += used;
    // Checked against what remains before anything is reserved or copied.
    if (quint64(*count) * elementSize > quint64(remaining - used)) {
        *count = 0;
        Fail();
        mPosition = mMessage.mLength;
        return false;
    }
    return true;
}

// The type byte must be read first, as that moves mPosition to the value bytes that Take then
// checks. The other numeric readers follow the same order.
UBYTE cMessageDataReader::ReadUBYTE()
{
    if (!ReadTypeByte(eMessageDataTypeUBYTE) || !Take(1))
        return 0;
    return mMessage.GetUBYTE(mPosition++);
}

SBYTE cMessageDataReader::ReadSBYTE()
{
    if (!ReadTypeByte(eMessageDataTypeSBYTE) || !Take(1))
        return 0;
    return mMessage.GetSBYTE(mPosition++);
}

UWORD cMessageDataReader::ReadUWORD()
{
    if (!ReadTypeByte(eMessageDataTypeUWORD) || !Take(2))
        return 0;
    const UWORD value = mMessage.GetUWORD(mPosition);
    mPosition += 2;
    return value;
}

SWORD cMessageDataReader::ReadSWORD()
{
    if (!ReadTypeByte(eMessageDataTypeSWORD) || !Take(2))
        return 0;
    const SWORD value = mMessage.GetSWORD(mPosition);
    mPosition += 2;
    return value;
}

ULONG cMessageDataReader::ReadULONG()
{
    if (!ReadTypeByte(eMessageDataTypeULONG) || !Take(4))
        return 0;
    const ULONG value = mMessage.GetULONG(mPosition);
    mPosition += 4;
    return value;
}

SLONG cMessageDataReader::ReadSLONG()
{
    if (!ReadTypeByte(eMessageDataTypeSLONG) || !Take(4))
        return 0;
    const SLONG value = mMessage.GetSLONG(mPosition);
    mPosition += 4;
    return value;
}

// The first boolean of a group comes from the type byte, the others from packed bytes, lowest bit
// first. An unmasked type byte 0xC2 followed by 0x02 yields true, false, true.
bool cMessageDataReader::ReadBool()
{
    if (!mInsideGroup) {
        if (mPosition >= mMessage.mLength) {
            Fail();
            return false;
        }
        const UBYTE found = Mask(mMessage.mData[mPosition++]);
        if (!CheckTypeByte(found, eMessageDataTypeBool, false))
            Fail();
        mBitIndex = 0;
        mPackedBoolsRemaining = found & kBoolCountMask;
        mInsideGroup = mPackedBoolsRemaining > 0;
        return (found & kBoolFirstValueBit) != 0;
    }

    UBYTE packed = 0;
    if (mBitIndex == 0) {
        if (mPosition >= mMessage.mLength) {
            // The group announced more booleans than the payload holds.
            Fail();
            mInsideGroup = false;
            mPackedBoolsRemaining = 0;
            return false;
        }
        packed = mMessage.mData[mPosition++];
    } else {
        if (mPosition == 0 || mPosition > mMessage.mLength) {
            Fail();
            mInsideGroup = false;
            mPackedBoolsRemaining = 0;
            mBitIndex = 0;
            return false;
        }
        // Bits 1 to 7 come from the byte fetched for bit 0, which lies just behind mPosition, so
        // mPosition must not be moved between booleans of one group.
        packed = mMessage.mData[mPosition - 1];
    }
    const bool value = (packed >> mBitIndex) & 1;
    mBitIndex = static_cast<UBYTE>((mBitIndex + 1) & 7);
    if (--mPackedBoolsRemaining == 0)
        mInsideGroup = false;
    return value;
}

const char *cMessageDataReader::ReadCharString()
{
    if (!ReadTypeByte(eMessageDataTypeCharString))
        return kEmptyText;
    const qint64 length = TextLength();
    if (length < 0)
        return kEmptyText;
    const char *text = mMessage.GetString(mPosition);
    // The extra 1 steps over the NUL, so the next read starts at a type byte.
    mPosition += static_cast<ULONG>(length) + 1;
    return text;
}

QString cMessageDataReader::ReadQString()
{
    if (!ReadTypeByte(eMessageDataTypeQString))
        return QString();
    const qint64 length = TextLength();
    if (length < 0)
        return QString();
    const QString text = QString::fromUtf8(mMessage.GetString(mPosition), length);
    mPosition += static_cast<ULONG>(length) + 1;
    return text;
}

// The output is cleared before anything can fail, so an absent type byte or a bad count leaves it
// empty. The QByteArray gets its own copy of the bytes.
void cMessageDataReader::ReadUBYTEVector(QByteArray &out)
{
    out.clear();
    ULONG count = 0;
    if (!ReadTypeByte(eMessageDataTypeUBYTEVector) || !ReadCount(1, &count))
        return;
    out = QByteArray(reinterpret_cast<const char *>(mMessage.mData + mPosition),
                     static_cast<qsizetype>(count));
    mPosition += count;
}

void cMessageDataReader::ReadUBYTEVector(QList<UBYTE> &out)
{
    out.clear();
    ULONG count = 0;
    if (!ReadTypeByte(eMessageDataTypeUBYTEVector) || !ReadCount(1, &count))
        return;
    const UBYTE *begin = mMessage.mData + mPosition;
    out = QList<UBYTE>(begin, begin + count);
    mPosition += count;
}

QList<UBYTE> cMessageDataReader::ReadUBYTEVector()
{
    QList<UBYTE> values;
    ReadUBYTEVector(values);
    return values;
}

void cMessageDataReader::ReadUWORDVector(QList<UWORD> &out)
{
    out.clear();
    ULONG count = 0;
    if (!ReadTypeByte(eMessageDataTypeUWORDVector) || !ReadCount(2, &count))
        return;
    // ReadCount has confirmed that 2 * count bytes are present, which bounds this reservation and
    // lets the loop read without further checks.
    out.reserve(static_cast<qsizetype>(count));
    for (ULONG i = 0; i < count; ++i) {
        out.append(mMessage.GetUWORD(mPosition));
        mPosition += 2;
    }
}

QList<UWORD> cMessageDataReader::ReadUWORDVector()
{
    QList<UWORD> values;
    ReadUWORDVector(values);
    return values;
}

// ---------------------------------------------------------------------------
// Writer

cMessageDataWriter::cMessageDataWriter(cZKNetMessage &message, ULONG capacity)
    : mMessage(&message)
{
    Reset(capacity);
}

// Also forgets any open bool group, as its type byte at mGroupPosition is no longer part of the
// payload.
void cMessageDataWriter::Reset(ULONG capacity)
{
    mMessage->Reserve(capacity);
    mMessage->SetLength(0);
    mGroupPosition = 0;
    mBitIndex = 0;
    mPacking = false;
}

// The size includes the type byte, which is why a UWORD passes 3. Turning mPacking off makes the
// next WriteBool start a new group; otherwise its bits could go into the last byte of this value.
ULONG cMessageDataWriter::BeginValue(UBYTE type, ULONG size)
{
    mPacking = false;
    const ULONG start = mMessage->mLength;
    mMessage->ReserveExtra(size);
    mMessage->Extend(size);
    mMessage->PutUBYTE(Mask(type), start);
    return start + 1;
}

// BeginValue is evaluated as an argument, so the payload is already extended when the value is
// stored at the returned index.
void cMessageDataWriter::WriteUBYTE(UBYTE value)
{
    mMessage->PutUBYTE(value, BeginValue(eMessageDataTypeUBYTE, 2));
}

void cMessageDataWriter::WriteSBYTE(SBYTE value)
{
    mMessage->PutSBYTE(value, BeginValue(eMessageDataTypeSBYTE, 2));
}

void cMessageDataWriter::WriteUWORD(UWORD value)
{
    mMessage->PutUWORD(value, BeginValue(eMessageDataTypeUWORD, 3));
}

void cMessageDataWriter::WriteSWORD(SWORD value)
{
    mMessage->PutSWORD(value, BeginValue(eMessageDataTypeSWORD, 3));
}

void cMessageDataWriter::WriteULONG(ULONG value)
{
    mMessage->PutULONG(value, BeginValue(eMessageDataTypeULONG, 5));
}

void cMessageDataWriter::WriteSLONG(SLONG value)
{
    mMessage->PutSLONG(value, BeginValue(eMessageDataTypeSLONG, 5));
}

// The first boolean goes into a new type byte, each further one into a bit of a packed byte.
// Writing true, false, true turns the unmasked type byte from 0xC0 to 0xC1 to 0xC2 and leaves the
// packed byte at 0x02.
void cMessageDataWriter::WriteBool(bool value)
{
    if (!mPacking) {
        const ULONG position = mMessage->mLength;
        mMessage->ReserveExtra(1);
        mMessage->Extend(1);
        const UBYTE type = static_cast<UBYTE>(kBoolTypeBit | (value ? kBoolFirstValueBit : 0));
        mMessage->PutUBYTE(Mask(type), position);
        mGroupPosition = position;
        mBitIndex = 0;
        mPacking = true;
        return;
    }

    if (mBitIndex == 0) {
        mMessage->Extend(1);
        mMessage->PutUBYTE(0, mMessage->mLength - 1);
    }
    if (value) {
        UBYTE &packed = mMessage->mData[mMessage->mLength - 1];
        packed = static_cast<UBYTE>(packed | (1u << mBitIndex));
    }
    mBitIndex = static_cast<UBYTE>((mBitIndex + 1) & 7);

    // The count is updated with each further boolean, so a group needs no closing step and is
    // complete whenever writing stops.
    UBYTE type = Mask(mMessage->GetUBYTE(mGroupPosition));
    const UBYTE further = static_cast<UBYTE>((type & kBoolCountMask) + 1);
    type = static_cast<UBYTE>((type & ~kBoolCountMask) | further);
    mMessage->PutUBYTE(Mask(type), mGroupPosition);
    // The six count bits hold at most 63, so the next boolean opens a new group.
    if (further >= kMessageDataMaxFurtherBools)
        mPacking = false;
}

// Null is written as an empty text. The size is checked before BeginValue, so a refused text also
// leaves an open bool group as it was. The longest accepted text has 65533 bytes.
bool cMessageDataWriter::WriteCharString(const char *text)
{
    const size_t length = text ? std::strlen(text) : 0;
    const quint64 size = quint64(length) + 2;
    if (size > kMessageDataMaxTextValueSize) {
        ZKNET_ERROR("Text of %llu bytes is too long for a message value (at most %u)",
                    static_cast<unsigned long long>(length), kMessageDataMaxTextValueSize - 2);
        return false;
    }
    const ULONG index = BeginValue(eMessageDataTypeCharString, static_cast<ULONG>(size));
    if (length)
        std::memcpy(mMessage->mData + index, text, length);
    mMessage->PutUBYTE(0, index + static_cast<ULONG>(length));
    return true;
}

// The limit applies to the UTF-8 bytes, not to characters: 40000 letters of two bytes each need
// 80002 bytes and are refused.
bool cMessageDataWriter::WriteQString(const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const quint64 size = quint64(utf8.size()) + 2;
    if (size > kMessageDataMaxTextValueSize) {
        ZKNET_ERROR("Text of %llu bytes is too long for a message value (at most %u)",
                    static_cast<unsigned long long>(utf8.size()), kMessageDataMaxTextValueSize - 2);
        return false;
    }
    const ULONG index = BeginValue(eMessageDataTypeQString, static_cast<ULONG>(size));
    if (!utf8.isEmpty())
        std::memcpy(mMessage->mData + index, utf8.constData(), static_cast<size_t>(utf8.size()));
    mMessage->PutUBYTE(0, index + static_cast<ULONG>(utf8.size()));
    return true;
}

// The count is encoded into a local buffer first because its length, 1 to 5 bytes, is part of the
// size BeginValue needs. 200 values take 1 + 2 + 200 = 203 bytes.
void cMessageDataWriter::WriteUBYTEVector(const UBYTE *values, ULONG count)
{
    UBYTE countBytes[kMaxVarLengthBytes];
    const ULONG countSize = ::WriteVarLength(count, countBytes);
    const ULONG index = BeginValue(eMessageDataTypeUBYTEVector, 1 + countSize + count);
    std::memcpy(mMessage->mData + index, countBytes, countSize);
    // An empty container may hand over a null pointer, which memcpy must not get.
    if (count)
        std::memcpy(mMessage->mData + index + countSize, values, count);
}

void cMessageDataWriter::WriteUBYTEVector(const QByteArray &values)
{
    WriteUBYTEVector(reinterpret_cast<const UBYTE *>(values.constData()),
                     static_cast<ULONG>(values.size()));
}

void cMessageDataWriter::WriteUBYTEVector(const QList<UBYTE> &values)
{
    WriteUBYTEVector(values.constData(), static_cast<ULONG>(values.size()));
}

// Elements go through PutUWORD one by one, not as a block, to get the payload's byte order. 300
// values take 1 + 2 + 600 = 603 bytes.
void cMessageDataWriter::WriteUWORDVector(const QList<UWORD> &values)
{
    const ULONG count = static_cast<ULONG>(values.size());
    UBYTE countBytes[kMaxVarLengthBytes];
    const ULONG countSize = ::WriteVarLength(count, countBytes);
    ULONG index = BeginValue(eMessageDataTypeUWORDVector, 1 + countSize + 2 * count);
    std::memcpy(mMessage->mData + index, countBytes, countSize);
    index += countSize;
    for (UWORD value : values) {
        mMessage->PutUWORD(value, index);
        index += 2;
    }
}
