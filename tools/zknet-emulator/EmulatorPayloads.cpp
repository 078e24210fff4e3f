/*
 * Turns one-line command text into payload bytes and payloads back into text, for device control,
 * playback, custom IP and floor plan records. An encoder checks the text, builds the record in a
 * local message and copies it to the caller's message as its last step, so a failure on the way
 * leaves that message as it was. Some records go through the typed writer and reader, others are
 * bare bytes at fixed offsets, and each pair must agree on order and offsets. The Decode functions
 * show a payload that does not fit its layout as a question mark and its hex. Nothing is kept
 * between calls.
 */
#include "EmulatorPayloads.h"

#include "ZKNetMessageData.h"

#include <QtCore/QByteArray>
#include <QtCore/QRegularExpression>
#include <QtCore/QStringList>
#include <QtNetwork/QHostAddress>

#include <cstring>
#include <vector>

namespace {

// Stands in both a set and a full record. Fields after it are read from a full record only when
// the format matches.
constexpr UBYTE kDeviceControlFormat = 1;
// The version the encoder writes; the decoder takes version 1 as well.
constexpr int kCustomIPVersion = 2;
// Counts the closing NUL, so an address has at most 15 characters.
constexpr int kCustomIPAddressSize = 16;
// 1 + 16 + 2 + 2 = 21. The version byte in front is not counted, which is why sizes and offsets
// below add 1 to it.
constexpr int kCustomIPHeader = 21; // protocol, address, port, length
constexpr int kCustomIPMaximum = 1000;
constexpr int kCustomIPShortMaximum = 50;
constexpr int kRooms = 16;
// Lies outside the room numbers 0 to 15, so it can mark an empty cell or an unused slot.
constexpr UBYTE kNoRoom = 255;

QString Hex(const cZKNetMessage &message)
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(message.mData), int(message.mLength)).toHex());
}

QString Bad(const cZKNetMessage &message)
{
    return QStringLiteral("? %1").arg(Hex(message));
}

// Copies length and payload only. The length must be set before the copy so that the target has
// room, and an empty record skips the memcpy.
void Replace(cZKNetMessage &message, const cZKNetMessage &encoded)
{
    message.SetLength(encoded.mLength);
    if (encoded.mLength)
        std::memcpy(message.mData, encoded.mData, encoded.mLength);
}

QStringList Words(const QString &text)
{
    return text.trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
}

// Base 0 lets the prefix choose the base: "0x10" is 16 and "010" is 8. Both limits are inclusive.
// On failure *value is not written, so a caller's default stays.
bool Number(const QString &text, long low, long high, long *value)
{
    bool ok = false;
    const long parsed = text.toLong(&ok, 0);
    if (!ok || parsed < low || parsed > high)
        return false;
    *value = parsed;
    return true;
}

// Letter case does not matter. *value is left alone when the word is none of the six.
bool Flag(const QString &text, bool *value)
{
    const QString word = text.toLower();
    if (word == QLatin1String("true") || word == QLatin1String("on") || word == QLatin1String("1"))
        *value = true;
    else if (word == QLatin1String("false") || word == QLatin1String("off")
             || word == QLatin1String("0"))
        *value = false;
    else
        return false;
    return true;
}

// The rest of the text after `count` words (names may hold blanks).
QString AfterWords(const QString &text, int count)
{
    // Anchored at the start, so the captured length is also the position where the word ends and
    // the cut can be made there.
    static const QRegularExpression kWord(QStringLiteral("^\\s*\\S+"));
    QString rest = text;
    // Cuts one word per pass: with a count of 3, "7 1 0 My  Song" leaves "My  Song", the inner
    // blanks kept. Text with fewer words gives an empty string.
    for (int i = 0; i < count; ++i) {
        const QRegularExpressionMatch match = kWord.match(rest);
        if (!match.hasMatch())
            return QString();
        rest = rest.mid(match.capturedLength());
    }
    return rest.trimmed();
}

// The order of the writes is the record's layout, and ReadComposite must follow it. The extra 16
// in the capacity is for the four small fields beside the name.
void WriteComposite(cZKNetMessage &message, const QString &name, bool value, UBYTE health)
{
    cZKNetMessage encoded;
    cMessageDataWriter writer(encoded, cZKNetMessage::GetQStringSize(name) + 16);
    writer.WriteQString(name);
    writer.WriteUBYTE(kDeviceControlFormat);
    // This flag is written as false, and ReadComposite reads past it without keeping it.
    writer.WriteBool(false);
    writer.WriteBool(value);
    writer.WriteUBYTE(health);
    Replace(message, encoded);
}

struct sComposite
{
    QString mName;
    UBYTE mFormat = 0;
    bool mValue = false;
    UBYTE mHealth = 0;
};

// Looks at the masked type code first, so that only a payload starting with a string goes to the
// reader. Fields are filled as they are read, so *out may be partly changed when the result is
// false.
bool ReadComposite(const cZKNetMessage &message, sComposite *out)
{
    if (message.mLength == 0
        || UBYTE(message.GetUBYTE(0) ^ kMessageDataTypeMask) != eMessageDataTypeQString)
        return false;
    cZKNetMessage copy(message);
    cMessageDataReader reader(copy);
    out->mName = reader.ReadQString();
    out->mFormat = reader.ReadUBYTE();
    // With another format only the name and the format are taken. Such a record then passes only
    // if it ends there, because leftover data makes the result false.
    if (!reader.HasError() && out->mFormat == kDeviceControlFormat) {
        reader.ReadBool();
        out->mValue = reader.ReadBool();
        out->mHealth = reader.ReadUBYTE();
    }
    return !reader.HasError() && !reader.HasMoreData();
}

// A set is the format byte and one bool, with nothing after it. *value is written before the last
// checks, so it counts only when the result is true.
bool ReadSet(const cZKNetMessage &message, bool *value)
{
    // A set begins with its format byte (a typed byte: the type code travels
    // masked); anything else is no set, and is not read as one, which would
    // report a type mismatch.
    if (message.mLength == 0
        || UBYTE(message.GetUBYTE(0) ^ kMessageDataTypeMask) != eMessageDataTypeUBYTE)
        return false;
    cZKNetMessage copy(message);
    cMessageDataReader reader(copy);
    const UBYTE format = reader.ReadUBYTE();
    *value = reader.ReadBool();
    return !reader.HasError() && !reader.HasMoreData() && format == kDeviceControlFormat;
}

// Playback records accept any state from 0 to 255; those above 2 are still stored and shown by
// number, with this name beside them.
QString StateName(int state)
{
    switch (state) {
    case 0:
        return QStringLiteral("playing");
    case 1:
        return QStringLiteral("paused");
    case 2:
        return QStringLiteral("stopped");
    default:
        return QStringLiteral("unknown");
    }
}

} // namespace

// --- device control ----------------------------------------------------------------

bool EncodeDeviceControl(const QString &text, cZKNetMessage &message, QString *error)
{
    // The second word, when there is one, must be the health, so a name can only follow a health:
    // "on 5 Main Hall" gives true, 5 and "Main Hall". A lone "on" gives health 1 and an empty
    // name.
    const QStringList words = Words(text);
    bool value = false;
    long health = 1;
    if (words.isEmpty() || !Flag(words[0], &value)
        || (words.size() > 1 && !Number(words[1], 0, 255, &health))) {
        *error = QStringLiteral("\"%1\" is not <true|false> [<health 0-255>] [<name>]").arg(text);
        return false;
    }
    WriteComposite(message, AfterWords(text, 2), value, UBYTE(health));
    return true;
}

// Tries the short set first, then the full record. The two cannot be confused, as one starts with
// a typed byte and the other with a typed string.
QString DecodeDeviceControl(const cZKNetMessage &message)
{
    bool value = false;
    if (ReadSet(message, &value))
        return QStringLiteral("set %1").arg(value ? QLatin1String("true") : QLatin1String("false"));
    sComposite composite;
    if (!ReadComposite(message, &composite))
        return Bad(message);
    if (composite.mFormat != kDeviceControlFormat)
        return QStringLiteral("format=%1 name=%2").arg(composite.mFormat).arg(composite.mName);
    return QStringLiteral("%1 health=%2 name=%3")
        .arg(composite.mValue ? QLatin1String("true") : QLatin1String("false"))
        .arg(composite.mHealth)
        .arg(composite.mName);
}

// Merges a set into the stored full record: the value changes, the name and health stay. When the
// message is not a set, the result is false and stored is not touched.
bool ApplyDeviceControlSet(const cZKNetMessage &set, cZKNetMessage &stored)
{
    bool value = false;
    if (!ReadSet(set, &value))
        return false;
    sComposite composite;
    if (!ReadComposite(stored, &composite) || composite.mFormat != kDeviceControlFormat) {
        // A failed read may have filled some fields already, so start again from an empty name and
        // the health the encoder uses by default.
        composite = sComposite();
        composite.mHealth = 1;
    }
    WriteComposite(stored, composite.mName, value, composite.mHealth);
    return true;
}

// --- playback ------------------------------------------------------------------------

bool EncodePlaybackSelect(const QString &text, cZKNetMessage &message, QString *error)
{
    const QStringList words = Words(text);
    long player = 0;
    long mode = 0;
    long track = 0;
    // Three words carry a mode and make a 4-byte record, two words make a 3-byte one. The track is
    // the last word either way.
    const bool button = words.size() == 3;
    if ((words.size() != 2 && !button) || !Number(words[0], 0, 255, &player)
        || (button && !Number(words[1], 0, 255, &mode))
        || !Number(words.last(), 0, 0xFFFF, &track)) {
        *error = QStringLiteral("\"%1\" is not <player> [<mode>] <track>").arg(text);
        return false;
    }
    cZKNetMessage encoded(button ? 4 : 3);
    encoded.PutUBYTE(UBYTE(player), 0);
    if (button)
        encoded.PutUBYTE(UBYTE(mode), 1);
    // The mode byte pushes the track from offset 1 to offset 2.
    encoded.PutUWORD(UWORD(track), button ? 2 : 1);
    Replace(message, encoded);
    return true;
}

// The length alone tells the two forms apart, since neither has a type byte: 4 bytes hold a mode,
// 3 do not.
QString DecodePlaybackSelect(const cZKNetMessage &message)
{
    if (message.mLength == 4)
        return QStringLiteral("play player=%1 mode=%2 track=%3")
            .arg(message.GetUBYTE(0))
            .arg(message.GetUBYTE(1))
            .arg(message.GetUWORD(2));
    if (message.mLength == 3)
        return QStringLiteral("select player=%1 track=%2")
            .arg(message.GetUBYTE(0))
            .arg(message.GetUWORD(1));
    return Bad(message);
}

// The record is two bare bytes, player then state, so both numbers are limited to 255.
bool EncodePlaybackTransport(const QString &text, cZKNetMessage &message, QString *error)
{
    const QStringList words = Words(text);
    long player = 0;
    long state = 0;
    if (words.size() != 2 || !Number(words[0], 0, 255, &player)
        || !Number(words[1], 0, 255, &state)) {
        *error = QStringLiteral("\"%1\" is not <player> <state>").arg(text);
        return false;
    }
    cZKNetMessage encoded(2);
    encoded.PutUBYTE(UBYTE(player), 0);
    encoded.PutUBYTE(UBYTE(state), 1);
    Replace(message, encoded);
    return true;
}

QString DecodePlaybackTransport(const cZKNetMessage &message)
{
    if (message.mLength != 2)
        return Bad(message);
    return QStringLiteral("player=%1 state=%2 (%3)")
        .arg(message.GetUBYTE(0))
        .arg(message.GetUBYTE(1))
        .arg(StateName(message.GetUBYTE(1)));
}

// Unlike select and transport, this record is made of typed values. The name is whatever follows
// the third word, blanks included, and is empty when nothing follows.
bool EncodePlaybackState(const QString &text, cZKNetMessage &message, QString *error)
{
    const QStringList words = Words(text);
    long track = 0;
    long channel = 0;
    long state = 0;
    if (words.size() < 3 || !Number(words[0], 0, 0xFFFF, &track)
        || !Number(words[1], 0, 255, &channel) || !Number(words[2], 0, 255, &state)) {
        *error = QStringLiteral("\"%1\" is not <track> <channel> <state> [<name>]").arg(text);
        return false;
    }
    const QString name = AfterWords(text, 3);
    cZKNetMessage encoded;
    cMessageDataWriter writer(encoded, cZKNetMessage::GetQStringSize(name) + 16);
    writer.WriteUWORD(UWORD(track));
    writer.WriteUBYTE(UBYTE(channel));
    writer.WriteUBYTE(UBYTE(state));
    if (!writer.WriteQString(name)) {
        *error = QStringLiteral("the track name is too long");
        return false;
    }
    Replace(message, encoded);
    return true;
}

// The values are used only if the reader reports no error after the last read. Bytes left after
// the name do not make the record bad.
QString DecodePlaybackState(const cZKNetMessage &message)
{
    cZKNetMessage copy(message);
    cMessageDataReader reader(copy);
    const UWORD track = reader.ReadUWORD();
    const UBYTE channel = reader.ReadUBYTE();
    const UBYTE state = reader.ReadUBYTE();
    const QString name = reader.ReadQString();
    if (reader.HasError())
        return Bad(message);
    return QStringLiteral("track=%1 channel=%2 state=%3 (%4) name=%5")
        .arg(track)
        .arg(channel)
        .arg(state)
        .arg(StateName(state))
        .arg(name);
}

// Takes "1=Intro|2=Main Theme". The tracks are collected first because their count leads the
// record and the writer needs its capacity up front. Order and repeated numbers are kept, and
// empty text gives a record with count 0.
bool EncodePlaybackTracks(const QString &text, cZKNetMessage &message, QString *error)
{
    std::vector<std::pair<UWORD, QString>> tracks;
    ULONG capacity = 16;
    for (const QString &part : text.split(QLatin1Char('|'), Qt::SkipEmptyParts)) {
        // Splits at the first equals sign, so "3=a=b" is track 3 named "a=b". The number is
        // trimmed, the name is not.
        const int equals = int(part.indexOf(QLatin1Char('=')));
        long track = 0;
        if (equals < 0 || !Number(part.left(equals).trimmed(), 0, 0xFFFF, &track)) {
            *error = QStringLiteral("\"%1\" is not <track>=<name>").arg(part);
            return false;
        }
        tracks.emplace_back(UWORD(track), part.mid(equals + 1));
        capacity += cZKNetMessage::GetQStringSize(tracks.back().second) + 32;
    }
    // The count travels as one UWORD.
    if (tracks.size() > 0xFFFF) {
        *error = QStringLiteral("too many tracks");
        return false;
    }
    cZKNetMessage encoded;
    cMessageDataWriter writer(encoded, capacity);
    writer.WriteUWORD(UWORD(tracks.size()));
    for (const auto &track : tracks) {
        writer.WriteUWORD(track.first);
        if (!writer.WriteQString(track.second)) {
            *error = QStringLiteral("a track name is too long");
            return false;
        }
        // An entry goes on with a second string and three ULONGs, written empty and zero here. The
        // decoder reads and drops the same four, which keeps it lined up with the next track.
        writer.WriteQString(QString());
        writer.WriteULONG(0);
        writer.WriteULONG(0);
        writer.WriteULONG(0);
    }
    Replace(message, encoded);
    return true;
}

QString DecodePlaybackTracks(const cZKNetMessage &message)
{
    cZKNetMessage copy(message);
    cMessageDataReader reader(copy);
    const UWORD count = reader.ReadUWORD();
    QStringList parts;
    // The error test ends the loop early when the payload holds fewer tracks than its count
    // claims. The parts gathered so far are then dropped for the hex form.
    for (UWORD i = 0; i < count && !reader.HasError(); ++i) {
        const UWORD track = reader.ReadUWORD();
        const QString name = reader.ReadQString();
        reader.ReadQString();
        reader.ReadULONG();
        reader.ReadULONG();
        reader.ReadULONG();
        parts.append(QStringLiteral("%1=%2").arg(track).arg(name));
    }
    if (reader.HasError())
        return Bad(message);
    return parts.join(QLatin1Char('|'));
}

// --- custom IP -------------------------------------------------------------------------

bool EncodeCustomIP(const QString &text, cZKNetMessage &message, QString *error)
{
    const QStringList words = Words(text);
    long port = 0;
    const auto fail = [&] {
        *error = QStringLiteral("\"%1\" is not <tcp|udp> <IPv4 address> <port> [<hex bytes>]")
                     .arg(text);
        return false;
    };
    // The protocol must be in lower case. The address is stored as typed, so its text must be
    // shorter than 16 characters to leave room for the NUL.
    if (words.size() < 3 || words.size() > 4
        || (words[0] != QLatin1String("tcp") && words[0] != QLatin1String("udp"))
        || QHostAddress(words[1]).protocol() != QAbstractSocket::IPv4Protocol
        || words[1].toLatin1().size() >= kCustomIPAddressSize
        || !Number(words[2], 0, 0xFFFF, &port))
        return fail();
    // Requires whole pairs of digits, because fromHex skips characters it does not know and would
    // quietly yield other bytes. An absent fourth word is an empty string, which matches.
    static const QRegularExpression kHex(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
    const QString hex = words.value(3);
    if (!kHex.match(hex).hasMatch())
        return fail();
    const QByteArray bytes = QByteArray::fromHex(hex.toLatin1());
    if (bytes.size() > kCustomIPMaximum) {
        *error = QStringLiteral("a custom IP record holds at most %1 bytes").arg(kCustomIPMaximum);
        return false;
    }
    cZKNetMessage encoded(ULONG(1 + kCustomIPHeader + bytes.size()));
    // Zeroing first supplies the NUL after the address, as only the address characters are copied
    // below. The decoder rejects a field without one.
    std::memset(encoded.mData, 0, encoded.mLength);
    encoded.PutUBYTE(kCustomIPVersion, 0);
    encoded.PutUBYTE(words[0] == QLatin1String("tcp") ? 0 : 1, 1);
    const QByteArray address = words[1].toLatin1();
    std::memcpy(encoded.mData + 2, address.constData(), size_t(address.size()));
    // Offsets: version 0, protocol 1, address 2 to 17, port 18, length 20, data from 22. Two data
    // bytes make a record of 1 + 21 + 2 = 24 bytes.
    encoded.PutUWORD(UWORD(port), 2 + kCustomIPAddressSize);
    encoded.PutUWORD(UWORD(bytes.size()), 4 + kCustomIPAddressSize);
    if (!bytes.isEmpty())
        std::memcpy(encoded.mData + 1 + kCustomIPHeader, bytes.constData(), size_t(bytes.size()));
    Replace(message, encoded);
    return true;
}

QString DecodeCustomIP(const cZKNetMessage &message)
{
    if (message.mLength < 1)
        return Bad(message);
    const UBYTE version = message.GetUBYTE(0);
    // Version 1 has a one-byte length, version 2 a two-byte one.
    const ULONG header = version == 1 ? kCustomIPHeader - 1 : ULONG(kCustomIPHeader);
    // Must come before the field reads below, which rely on the whole header being there.
    if ((version != 1 && version != 2) || message.mLength < 1 + header)
        return Bad(message);
    const UBYTE protocol = message.GetUBYTE(1);
    const char *addressField = reinterpret_cast<const char *>(message.mData + 2);
    // Searches only within the 16-byte field, so an address without a NUL is refused instead of
    // being read on into the port.
    const void *end = std::memchr(addressField, 0, kCustomIPAddressSize);
    if (!end || protocol > 1)
        return Bad(message);
    const QString address
        = QString::fromLatin1(addressField, static_cast<const char *>(end) - addressField);
    const UWORD port = message.GetUWORD(2 + kCustomIPAddressSize);
    const ULONG length = version == 1 ? message.GetUBYTE(4 + kCustomIPAddressSize)
                                      : message.GetUWORD(4 + kCustomIPAddressSize);
    const ULONG maximum = version == 1 ? kCustomIPShortMaximum : kCustomIPMaximum;
    // The length must match exactly, with no bytes to spare: for 2 data bytes, version 1 has 1 +
    // 20 + 2 = 23 and version 2 has 24.
    if (length > maximum || message.mLength != 1 + header + length)
        return Bad(message);
    const QByteArray bytes(reinterpret_cast<const char *>(message.mData + 1 + header), int(length));
    return QStringLiteral("v%1 %2 %3:%4 len=%5 data=%6")
        .arg(version)
        .arg(protocol == 0 ? QLatin1String("tcp") : QLatin1String("udp"))
        .arg(address)
        .arg(port)
        .arg(length)
        .arg(QString::fromLatin1(bytes.toHex()));
}

// --- rooms -------------------------------------------------------------------------------

bool EncodeFloorPlan(const QString &grid, cZKNetMessage &message, QString *error)
{
    // Rows are parted by blanks or slashes, so "00./11." is two rows of three cells. Empty rows
    // vanish, and text without rows gives a plan with no rooms.
    const QStringList rows
        = grid.split(QRegularExpression(QStringLiteral("[\\s/]+")), Qt::SkipEmptyParts);
    if (rows.size() > kRooms) {
        *error = QStringLiteral("a floor plan has at most %1 rows").arg(kRooms);
        return false;
    }
    // Starts with no room anywhere, so short rows and rows not given need no padding.
    std::vector<UBYTE> cells(size_t(kRooms * kRooms), kNoRoom);
    bool used[kRooms] = {};
    for (int y = 0; y < rows.size(); ++y) {
        if (rows[y].size() > kRooms) {
            *error = QStringLiteral("row %1 \"%2\" has more than %3 cells")
                         .arg(y + 1)
                         .arg(rows[y])
                         .arg(kRooms);
            return false;
        }
        for (int x = 0; x < rows[y].size(); ++x) {
            const QChar c = rows[y][x];
            if (c == QLatin1Char('.'))
                continue;
            bool ok = false;
            // One hex digit gives 0 to 15, which keeps the index into used in range. Upper-case
            // digits work too.
            const int room = QString(c).toInt(&ok, 16);
            if (!ok) {
                *error = QStringLiteral("\"%1\" in row %2 is no room (0-9, a-f or .)")
                             .arg(c)
                             .arg(y + 1);
                return false;
            }
            // Cells lie row by row, 16 to a row: row 1, column 2 is index 18.
            cells[size_t(y * kRooms + x)] = UBYTE(room);
            used[room] = true;
        }
    }
    // 16 room slots and 256 cells make 272 bytes. Slot k holds k itself if some cell uses that
    // room, otherwise 255.
    cZKNetMessage encoded(ULONG(kRooms + kRooms * kRooms));
    for (int k = 0; k < kRooms; ++k)
        encoded.PutUBYTE(used[k] ? UBYTE(k) : kNoRoom, ULONG(k));
    std::memcpy(encoded.mData + kRooms, cells.data(), cells.size());
    Replace(message, encoded);
    return true;
}

// Reads just the leading room slots, or fewer if the plan is shorter, and lists the numbers stored
// there. The plan from "00./11." gives "0,1".
QString FloorPlanRooms(const cZKNetMessage &plan)
{
    QStringList rooms;
    for (ULONG k = 0; k < ULONG(kRooms) && k < plan.mLength; ++k) {
        if (plan.GetUBYTE(k) != kNoRoom)
            rooms.append(QString::number(plan.GetUBYTE(k)));
    }
    return rooms.isEmpty() ? QStringLiteral("none") : rooms.join(QLatin1Char(','));
}
