#pragma once

#include "ZKNetBuildConfig.h"
#include "ZKNetMessage.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>

// Typed payloads: every value is preceded by a type byte (combined with the
// build's type mask), multi-byte values are big-endian, consecutive booleans
// are packed into groups, and vector counts use 7-bit length groups.

constexpr UBYTE kMessageDataTypeMask = static_cast<UBYTE>(ZKNET_TYPE_MASK);
static_assert(ZKNET_TYPE_MASK >= 0 && ZKNET_TYPE_MASK <= 0xFF, "the type mask is one byte");

enum eMessageDataType : UBYTE {
    eMessageDataTypeUBYTE = 0x00,
    eMessageDataTypeSBYTE = 0x01,
    eMessageDataTypeUWORD = 0x02,
    eMessageDataTypeSWORD = 0x03,
    eMessageDataTypeULONG = 0x04,
    eMessageDataTypeSLONG = 0x05,
    eMessageDataTypeCharString = 0x06,
    eMessageDataTypeQString = 0x07,
    eMessageDataTypeBool = 0x40,
    eMessageDataTypeVector = 0x80,
    eMessageDataTypeUBYTEVector = 0x80,
    eMessageDataTypeSBYTEVector = 0x81,
    eMessageDataTypeUWORDVector = 0x82,
    eMessageDataTypeSWORDVector = 0x83,
    eMessageDataTypeULONGVector = 0x84,
    eMessageDataTypeSLONGVector = 0x85,
    eMessageDataTypeCharStringVector = 0x86,
    eMessageDataTypeQStringVector = 0x87,
};

// A bool group holds the first boolean and at most this many further ones.
constexpr UBYTE kMessageDataMaxFurtherBools = 63;
// Largest text value (type byte, text and NUL) a text writer accepts.
constexpr ULONG kMessageDataMaxTextValueSize = 0xFFFF;
// Longest well-formed length group sequence (a 32-bit count).
constexpr ULONG kMaxVarLengthBytes = 5;

// Writes count in 7-bit groups, least significant first; returns the bytes written (1 to 5).
ULONG WriteVarLength(ULONG count, UBYTE *out);
// Reads a count from at most five bytes. Returns the bytes consumed (1 to 5), or
// 0 for a malformed count (a fifth byte with bit 7 set); count is then 0.
ULONG ReadVarLength(ULONG *count, const UBYTE *in);
// As above, reading no more than available bytes; 0 also when they run out.
ULONG ReadVarLength(ULONG *count, const UBYTE *in, ULONG available);

// The name of a type code: "UBYTE" .. "QString", "bool", "<element> Vector" or "Unknown".
const char *GetTypeName(UBYTE code);

// The reader's type check: false on a mismatch. Only the first mismatch of a
// process run is printed (an atomic flag), every mismatch is returned.
bool CheckTypeByte(UBYTE found, UBYTE expected, bool insideBoolGroup);
// Re-arms the once-per-process mismatch report (for diagnostics and tests).
void ResetTypeByteReport();

class cMessageDataReader
{
public:
    explicit cMessageDataReader(cZKNetMessage &message);

    void Reset();
    bool HasMoreData() const;
    ULONG GetPosition() const { return mPosition; }
    void SetPosition(ULONG position) { mPosition = position; }

    // True after any failed read: a read at or past the end of the payload, a
    // count larger than the bytes that remain, a malformed count or a type
    // mismatch. Failed reads return 0, false or empty values. Reset clears it.
    bool HasError() const { return mError; }

    UBYTE ReadUBYTE();
    SBYTE ReadSBYTE();
    UWORD ReadUWORD();
    SWORD ReadSWORD();
    ULONG ReadULONG();
    SLONG ReadSLONG();
    bool ReadBool();
    // Points into the message's buffer (valid while the message is unchanged);
    // an empty text when the payload holds no terminated text.
    const char *ReadCharString();
    QString ReadQString();
    void ReadUBYTEVector(QByteArray &out);
    void ReadUBYTEVector(QList<UBYTE> &out);
    QList<UBYTE> ReadUBYTEVector();
    void ReadUWORDVector(QList<UWORD> &out);
    QList<UWORD> ReadUWORDVector();

private:
    // Reads and checks the type byte of a non-boolean value; false when absent.
    bool ReadTypeByte(UBYTE expected);
    // True when size bytes remain at the read position; otherwise fails the read.
    bool Take(ULONG size);
    // Length of the NUL-terminated text at the read position (without the NUL),
    // or -1 (and a failed read) when no NUL lies inside the payload.
    qint64 TextLength();
    // Reads a vector count and checks that count * elementSize bytes remain.
    bool ReadCount(ULONG elementSize, ULONG *count);
    void Fail() { mError = true; }

    cZKNetMessage &mMessage;
    ULONG mPosition = 0;
    ULONG mPackedBoolsRemaining = 0;
    UBYTE mBitIndex = 0;
    bool mInsideGroup = false;
    bool mError = false;
};

class cMessageDataWriter
{
public:
    // Reserves capacity bytes and empties the payload (the header stays).
    cMessageDataWriter(cZKNetMessage &message, ULONG capacity);

    void Reset(ULONG capacity);
    void StopBoolPacking() { mPacking = false; }

    void WriteUBYTE(UBYTE value);
    void WriteSBYTE(SBYTE value);
    void WriteUWORD(UWORD value);
    void WriteSWORD(SWORD value);
    void WriteULONG(ULONG value);
    void WriteSLONG(SLONG value);
    void WriteBool(bool value);
    // Texts whose value (type byte, text, NUL) would exceed 65535 bytes are
    // refused with an error line; nothing is written and false is returned.
    bool WriteCharString(const char *text);
    bool WriteQString(const QString &text);
    void WriteUBYTEVector(const QByteArray &values);
    void WriteUBYTEVector(const QList<UBYTE> &values);
    void WriteUWORDVector(const QList<UWORD> &values);

private:
    // Closes any bool group, appends size bytes and stores the type byte;
    // returns the index of the first value byte.
    ULONG BeginValue(UBYTE type, ULONG size);
    void WriteUBYTEVector(const UBYTE *values, ULONG count);

    cZKNetMessage *mMessage;
    ULONG mGroupPosition = 0;
    UBYTE mBitIndex = 0;
    bool mPacking = false;
};
