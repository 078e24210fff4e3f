/*
 * Converts a user-defined message between its stored text, its bytes and the hexadecimal, decimal
 * and escaped notations, and hands the network form to a net object. setValue splits the stored
 * text with the static readers, then SetBytesFromHexMessage derives the bytes and the validity
 * flag that SendMessageThrough relies on, so sending parses nothing again. Hexadecimal and decimal
 * text both go through TextToBytes, which differs between them just in the number base, while
 * escaped text has its own parser that rejects nothing. The static checks and converters touch no
 * property state and can be used on text that is still being edited.
 */
#include "CustomIPProperty.h"

#include "CustomIPNetObject.h"
#include "ZKNetTrace.h"

#include <QtCore/QRegularExpression>

namespace {

// Display texts show at most this many characters of a hexadecimal message.
constexpr int kDisplayedHexCharacters = 30;

// One escape pair, used in both directions: the byte in the message and the letter that follows
// the backslash in escaped text.
struct sEscape
{
    UBYTE mByte;
    char mLetter;
};

// BytesToEscapedText searches this by byte and EscapedTextToBytes by letter, so each byte and each
// letter may occur once; a second entry for either would break the round trip.
constexpr sEscape kEscapes[] = {
    {0x00, '0'}, {0x07, 'a'}, {0x08, 'b'}, {0x09, 't'},  {0x0A, 'n'},
    {0x0B, 'v'}, {0x0C, 'f'}, {0x0D, 'r'}, {0x5C, '\\'},
};

// The positions of the first three ":" of a stored value (-1 when missing).
struct sColons
{
    qsizetype mFirst = -1;
    qsizetype mSecond = -1;
    qsizetype mThird = -1;
};

sColons FindColons(const QString &value)
{
    sColons colons;
    colons.mFirst = value.indexOf(u':');
    if (colons.mFirst >= 0)
        colons.mSecond = value.indexOf(u':', colons.mFirst + 1);
    if (colons.mSecond >= 0)
        colons.mThird = value.indexOf(u':', colons.mSecond + 1);
    return colons;
}

// Both bounds are exclusive. With colons at 10 and 15 this takes 4 characters from position 11,
// the "5000" of the example value.
QString Between(const QString &value, qsizetype from, qsizetype to)
{
    return value.mid(from + 1, to - from - 1);
}

} // namespace

cCustomIPProperty::cCustomIPProperty(const QString &name, const QString &address, int port,
                                     bool isTCP, bool isMIDI, QObject *parent, bool editable)
    : cProperty(name, isMIDI ? ePropertyType::CustomMIDI : ePropertyType::CustomIP, parent,
                editable)
    , mAddress(address)
    , mPort(port)
    , mIsTCP(isTCP)
    , mIsMIDI(isMIDI)
{ }

// The network form is rebuilt from the parsed fields, so it can differ from the text given to
// setValue: an unreadable port comes back as 0 and an unreadable message as nothing.
QVariant cCustomIPProperty::value() const
{
    if (mIsMIDI)
        return mHexMessage;
    return FormatValue(mAddress, mPort, mIsTCP, mHexMessage);
}

void cCustomIPProperty::setValue(const QVariant &value)
{
    // Sent while the old fields are still in place; valueChanged follows once the text, bytes and
    // validity flag agree again.
    Q_EMIT ValueAboutToChange();
    mAddress.clear();
    mHexMessage.clear();
    mPort = 0;
    mIsTCP = true;
    const QString text = value.toString();
    if (mIsMIDI) {
        mHexMessage = text;
    } else {
        mAddress = AddressFromValue(text);
        mPort = PortFromValue(text);
        mIsTCP = IsTCPFromValue(text);
        mHexMessage = HexMessageFromValue(text);
    }
    // Needs mHexMessage in its final form, so it comes after both branches.
    SetBytesFromHexMessage();
    // A network value whose message could not be read keeps no message at all.
    if (!mIsMIDI && mHexMessage.isEmpty()) {
        const sColons colons = FindColons(text);
        if (colons.mThird >= 0 && !text.mid(colons.mThird + 1).trimmed().isEmpty())
            mMessageValid = false;
    }
    Q_EMIT valueChanged();
}

// Empty text gives no bytes and counts as valid. On an error the bytes are dropped, because
// TextToBytes stores a byte even for a token it could not read.
void cCustomIPProperty::SetBytesFromHexMessage()
{
    int errorIndex = -1;
    mMessageBytes = HexTextToBytes(mHexMessage, errorIndex);
    mMessageValid = errorIndex < 0;
    if (!mMessageValid)
        mMessageBytes.clear();
}

QString cCustomIPProperty::stringValue() const
{
    if (mIsMIDI) {
        if (mHexMessage.isEmpty())
            return QString();
        if (mHexMessage.size() < kDisplayedHexCharacters)
            return QStringLiteral("Hex: %1").arg(mHexMessage);
        return QStringLiteral("Hex: %1...").arg(mHexMessage.left(kDisplayedHexCharacters));
    }
    // The network form shows the destination and not the message; without an address there is
    // nothing to show.
    if (mAddress.isEmpty())
        return QString();
    return QStringLiteral("%1 (Port %2, %3)")
        .arg(mAddress)
        .arg(mPort)
        .arg(mIsTCP ? QStringLiteral("TCP") : QStringLiteral("UDP"));
}

// Replaces the message and also resets the destination to no address, port 0 and TCP. The
// hexadecimal text is generated from the bytes, so the two agree and the message is valid without
// another parse.
void cCustomIPProperty::SetMessageFromEscapedText(const QString &text)
{
    mAddress.clear();
    mPort = 0;
    mIsTCP = true;
    mMessageBytes = EscapedTextToBytes(text);
    mHexMessage = BytesToHexText(mMessageBytes);
    mMessageValid = true;
    Q_EMIT valueChanged();
}

bool cCustomIPProperty::SendMessageThrough(cCustomIPNetObject &netObject) const
{
    // Held in a local so that the pointer passed to the error lines stays valid.
    const QByteArray settingName = name().toUtf8();
    if (mIsMIDI) {
        ZKNET_ERROR("Custom IP message \"%s\" not sent: it is a MIDI message",
                    settingName.constData());
        return false;
    }
    if (!mMessageValid) {
        ZKNET_ERROR("Custom IP message \"%s\" not sent: its message is invalid",
                    settingName.constData());
        return false;
    }
    // The range test has to come before the cast to UWORD below, since mPort is an int and
    // PortFromValue lets numbers such as 70000 through.
    if (!IsValidAddress(mAddress) || mPort < 0 || mPort > 0xFFFF) {
        ZKNET_ERROR("Custom IP message \"%s\" not sent: invalid address or port",
                    settingName.constData());
        return false;
    }
    return netObject.SendMessage(mAddress, UWORD(mPort), mIsTCP, mMessageBytes);
}

// Everything before the first colon, unchecked; text without a colon has no address, so it yields
// an empty string rather than the whole text.
QString cCustomIPProperty::AddressFromValue(const QString &value)
{
    const qsizetype colon = value.indexOf(u':');
    return colon < 0 ? QString() : value.left(colon);
}

int cCustomIPProperty::PortFromValue(const QString &value)
{
    const sColons colons = FindColons(value);
    if (colons.mSecond < 0)
        return 0;
    bool ok = false;
    const int port = Between(value, colons.mFirst, colons.mSecond).toInt(&ok, 10);
    return ok ? port : 0;
}

// A value without a third colon counts as TCP, but a flag that is present and empty or not a
// number counts as UDP.
bool cCustomIPProperty::IsTCPFromValue(const QString &value)
{
    const sColons colons = FindColons(value);
    if (colons.mThird < 0)
        return true;
    bool ok = false;
    const int tcp = Between(value, colons.mSecond, colons.mThird).toInt(&ok, 10);
    return ok && tcp != 0;
}

// Returns the message as it was written when it is readable and short enough, keeping the user's
// spacing and letter case. One invalid token empties the whole result.
QString cCustomIPProperty::HexMessageFromValue(const QString &value)
{
    const sColons colons = FindColons(value);
    if (colons.mThird < 0)
        return QString();
    const QString message = value.mid(colons.mThird + 1);
    int errorIndex = -1;
    std::vector<UBYTE> bytes = HexTextToBytes(message, errorIndex);
    if (errorIndex >= 0)
        return QString();
    // A longer message is cut to its first 1000 bytes and written out afresh, which also
    // normalises it to two-digit upper-case numbers.
    if (bytes.size() > size_t(kMaximumNetworkMessageLength)) {
        bytes.resize(size_t(kMaximumNetworkMessageLength));
        return BytesToHexText(bytes);
    }
    return message;
}

QString cCustomIPProperty::FormatValue(const QString &address, int port, bool isTCP,
                                       const QString &hexMessage)
{
    return QStringLiteral("%1:%2:%3:%4").arg(address).arg(port).arg(isTCP ? 1 : 0).arg(hexMessage);
}

bool cCustomIPProperty::IsValidAddress(const QString &text)
{
    return cCustomIPNetObject::IsValidAddress(text);
}

// Empty text and text that is not a number fail the conversion; 0 and 65535 are both accepted.
bool cCustomIPProperty::IsValidPort(const QString &text)
{
    bool ok = false;
    const int port = text.toInt(&ok, 10);
    return ok && port >= 0 && port <= 0xFFFF;
}

// An empty result means the length is acceptable, as in CheckText.
QString cCustomIPProperty::CheckMessageLength(const QByteArray &bytes)
{
    if (bytes.size() > kMaximumNetworkMessageLength)
        return QStringLiteral("Message length exceeds maximum of %1")
            .arg(kMaximumNetworkMessageLength);
    return QString();
}

// A byte below the base has a single digit and gets a leading zero: 10 becomes "0A" in base 16,
// and 5 becomes "05" in base 10. Decimal values from 100 keep three digits.
QString cCustomIPProperty::BytesToText(const std::vector<UBYTE> &bytes, int base)
{
    QString text;
    text.reserve(qsizetype(bytes.size()) * 3);
    bool first = true;
    for (UBYTE byte : bytes) {
        if (!first)
            text += u',';
        first = false;
        if (byte < base)
            text += u'0';
        text += QString::number(byte, base).toUpper();
    }
    return text;
}

QString cCustomIPProperty::BytesToHexText(const std::vector<UBYTE> &bytes)
{
    return BytesToText(bytes, 16);
}

QString cCustomIPProperty::BytesToDecimalText(const std::vector<UBYTE> &bytes)
{
    return BytesToText(bytes, 10);
}

// Bytes without an escape become the character of the same Latin-1 code, so 0x41 0x0A turns into
// "A" followed by the two characters of the newline escape.
QString cCustomIPProperty::BytesToEscapedText(const std::vector<UBYTE> &bytes)
{
    QString text;
    for (UBYTE byte : bytes) {
        bool escaped = false;
        for (const sEscape &escape : kEscapes) {
            if (escape.mByte == byte) {
                text += u'\\';
                text += QLatin1Char(escape.mLetter);
                escaped = true;
                break;
            }
        }
        if (!escaped)
            text += QChar(char16_t(byte));
    }
    return text;
}

// Collects characters into a token and converts it at each comma, space or end of text. Empty
// tokens are skipped, so "0A, FF" gives two bytes. An invalid token still adds a byte, its low
// eight bits or 0 when unreadable, so the result counts only if errorIndex was left alone.
std::vector<UBYTE> cCustomIPProperty::TextToBytes(const QString &text, int &errorIndex, int base)
{
    std::vector<UBYTE> bytes;
    QString token;
    const auto convert = [&](qsizetype index) {
        if (token.isEmpty())
            return;
        // A character beyond Latin-1 was collected as a NUL, which no number holds.
        bool ok = !token.contains(QChar(u'\0'));
        const int value = ok ? token.toInt(&ok, base) : 0;
        // The index is where the token ended: the separator after it, or the last character of the
        // text. "GG,0A" reports 2 and "0A,GG" reports 4.
        if (!ok || value < 0 || value > 255)
            errorIndex = int(index);
        bytes.push_back(UBYTE(value & 0xFF));
        token.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar character = text.at(i);
        if (character == u',' || character == u' ') {
            convert(i);
            continue;
        }
        token += character.unicode() > 0xFF ? QChar(u'\0') : character;
        // No separator follows the last token, so it is converted here.
        if (i == text.size() - 1)
            convert(i);
    }
    return bytes;
}

std::vector<UBYTE> cCustomIPProperty::HexTextToBytes(const QString &text, int &errorIndex)
{
    return TextToBytes(text, errorIndex, 16);
}

std::vector<UBYTE> cCustomIPProperty::DecimalTextToBytes(const QString &text, int &errorIndex)
{
    return TextToBytes(text, errorIndex, 10);
}

// Takes one byte per Latin-1 character, apart from the escapes in kEscapes. There is no error
// result.
std::vector<UBYTE> cCustomIPProperty::EscapedTextToBytes(const QString &text)
{
    const QByteArray latin1 = text.toLatin1();
    std::vector<UBYTE> bytes;
    bytes.reserve(size_t(latin1.size()));
    for (qsizetype i = 0; i < latin1.size(); ++i) {
        const char character = latin1.at(i);
        if (character != '\\') {
            bytes.push_back(UBYTE(character));
            continue;
        }
        if (i + 1 >= latin1.size())
            break; // a trailing backslash is dropped
        const char next = latin1.at(i + 1);
        bool escaped = false;
        for (const sEscape &escape : kEscapes) {
            if (escape.mLetter == next) {
                bytes.push_back(escape.mByte);
                // Steps over the escape letter, which would otherwise be added as a byte of its
                // own.
                ++i;
                escaped = true;
                break;
            }
        }
        // An unknown escape keeps its backslash, and the next pass reads the following character
        // as usual, so a backslash before "q" gives 0x5C 0x71.
        if (!escaped)
            bytes.push_back(0x5C);
    }
    return bytes;
}

namespace {

// Invalid tokens are reported before excess length. With several of them the message names the
// last, counted from 0.
QString CheckText(const QString &text, int base)
{
    int errorIndex = -1;
    const std::vector<UBYTE> bytes = cCustomIPProperty::TextToBytes(text, errorIndex, base);
    if (errorIndex >= 0)
        return QStringLiteral("Error at character %1").arg(errorIndex);
    if (bytes.size() > size_t(cCustomIPProperty::kMaximumNetworkMessageLength))
        return QStringLiteral("Message length exceeds maximum of %1")
            .arg(cCustomIPProperty::kMaximumNetworkMessageLength);
    return QString();
}

// Drops the error position, so the converters below give a faithful result just for text that
// CheckText accepts: decimal "300" would turn into byte 44.
std::vector<UBYTE> Read(const QString &text, int base)
{
    int errorIndex = -1;
    return cCustomIPProperty::TextToBytes(text, errorIndex, base);
}

} // namespace

QString cCustomIPProperty::CheckHexText(const QString &text)
{
    return CheckText(text, 16);
}

QString cCustomIPProperty::CheckDecimalText(const QString &text)
{
    return CheckText(text, 10);
}

// "0A,FF" becomes "10,255".
QString cCustomIPProperty::HexTextToDecimalText(const QString &text)
{
    return BytesToDecimalText(Read(text, 16));
}

QString cCustomIPProperty::HexTextToEscapedText(const QString &text)
{
    return BytesToEscapedText(Read(text, 16));
}

QString cCustomIPProperty::DecimalTextToHexText(const QString &text)
{
    return BytesToHexText(Read(text, 10));
}

QString cCustomIPProperty::DecimalTextToEscapedText(const QString &text)
{
    return BytesToEscapedText(Read(text, 10));
}

// Escaped text has no invalid form, so this needs no check beforehand.
QString cCustomIPProperty::EscapedTextToHexText(const QString &text)
{
    return BytesToHexText(EscapedTextToBytes(text));
}

QString cCustomIPProperty::EscapedTextToDecimalText(const QString &text)
{
    return BytesToDecimalText(EscapedTextToBytes(text));
}
