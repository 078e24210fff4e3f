#include "EmulatorObjects.h"

#include "EmulatorPayloads.h"
#include "ZKNetMessageData.h"
#include "ZKNetNetworkHooks.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetTrace.h"

#include <QtCore/QByteArray>
#include <QtCore/QRegularExpression>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <mutex>

namespace {

struct sTypeName
{
    eEmulatorValueType mType;
    const char *mName;
};

const sTypeName kTypeNames[] = {
    {eEmulatorValueType::UByte, "ubyte"},
    {eEmulatorValueType::SByte, "sbyte"},
    {eEmulatorValueType::UWord, "uword"},
    {eEmulatorValueType::SWord, "sword"},
    {eEmulatorValueType::ULong, "ulong"},
    {eEmulatorValueType::SLong, "slong"},
    {eEmulatorValueType::Bool, "bool"},
    {eEmulatorValueType::CharString, "string"},
    {eEmulatorValueType::QString, "qstring"},
    {eEmulatorValueType::Bytes, "bytes"},
    {eEmulatorValueType::RawBool, "raw-bool"},
    {eEmulatorValueType::RawByte, "raw-byte"},
    {eEmulatorValueType::RawWord, "raw-word"},
    {eEmulatorValueType::RawSWord, "raw-sword"},
    {eEmulatorValueType::RawText, "raw-text"},
    {eEmulatorValueType::Meter, "meter"},
    {eEmulatorValueType::DeviceControl, "device-control"},
    {eEmulatorValueType::PlaybackSelect, "playback-select"},
    {eEmulatorValueType::PlaybackTransport, "playback-transport"},
    {eEmulatorValueType::PlaybackState, "playback-state"},
    {eEmulatorValueType::PlaybackTracks, "playback-tracks"},
    {eEmulatorValueType::CustomIP, "custom-ip"},
};

} // namespace

bool EmulatorValueTypeFromName(const QString &name, eEmulatorValueType *type)
{
    for (const sTypeName &entry : kTypeNames) {
        if (name == QLatin1String(entry.mName)) {
            *type = entry.mType;
            return true;
        }
    }
    return false;
}

namespace {

bool ParseInteger(const QString &text, qint64 low, qint64 high, qint64 *value, QString *error)
{
    bool ok = false;
    // Decimal, or hex after "0x" (a leading zero does not mean octal).
    const QString trimmed = text.trimmed();
    const bool hex = trimmed.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    const qint64 parsed = hex ? trimmed.mid(2).toLongLong(&ok, 16) : trimmed.toLongLong(&ok, 10);
    if (!ok || parsed < low || parsed > high) {
        *error
            = QStringLiteral("\"%1\" is not a number from %2 to %3").arg(text).arg(low).arg(high);
        return false;
    }
    *value = parsed;
    return true;
}

// Room for any one number value and its type byte; texts add their own length.
constexpr ULONG kValueCapacity = 16;

bool ParseBool(const QString &text, bool *value, QString *error)
{
    const QString word = text.trimmed().toLower();
    if (word == QLatin1String("true") || word == QLatin1String("1") || word == QLatin1String("on"))
        *value = true;
    else if (word == QLatin1String("false") || word == QLatin1String("0")
             || word == QLatin1String("off"))
        *value = false;
    else {
        *error = QStringLiteral("\"%1\" is not true, false, on, off, 1 or 0").arg(text);
        return false;
    }
    return true;
}

QString HexOf(const cZKNetMessage &message)
{
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char *>(message.mData), int(message.mLength)).toHex());
}

// A raw value as text; "?" and the bytes in hex when the payload holds none.
QString DecodeRawValue(eEmulatorValueType type, const cZKNetMessage &message)
{
    const auto bad = [&] { return QStringLiteral("? %1").arg(HexOf(message)); };
    switch (type) {
    case eEmulatorValueType::RawBool:
        if (message.mLength != 1)
            return bad();
        return message.GetUBYTE(0) ? QStringLiteral("true") : QStringLiteral("false");
    case eEmulatorValueType::RawByte:
        return message.mLength == 1 ? QString::number(message.GetUBYTE(0)) : bad();
    case eEmulatorValueType::RawWord:
        return message.mLength == 2 ? QString::number(message.GetUWORD(0)) : bad();
    case eEmulatorValueType::RawSWord:
        return message.mLength == 2 ? QString::number(message.GetSWORD(0)) : bad();
    case eEmulatorValueType::Meter:
        return message.mLength == 2 ? QString::number(EmulatorMeterDb(message.GetSWORD(0)), 'g', 8)
                                    : bad();
    case eEmulatorValueType::RawText: {
        const void *end
            = message.mLength ? std::memchr(message.mData, 0, message.mLength) : nullptr;
        if (!end)
            return bad();
        return QString::fromUtf8(reinterpret_cast<const char *>(message.mData),
                                 static_cast<const UBYTE *>(end) - message.mData);
    }
    default:
        return bad();
    }
}

} // namespace

bool IsRawEmulatorValueType(eEmulatorValueType type)
{
    switch (type) {
    case eEmulatorValueType::RawBool:
    case eEmulatorValueType::RawByte:
    case eEmulatorValueType::RawWord:
    case eEmulatorValueType::RawSWord:
    case eEmulatorValueType::RawText:
    case eEmulatorValueType::Meter:
    case eEmulatorValueType::Bytes:
        return true;
    default:
        return false;
    }
}

SWORD EmulatorMeterWord(double dB)
{
    const double word = std::round((dB - 18.0) * 256.0);
    return SWORD(
        qBound<double>(std::numeric_limits<SWORD>::min(), word, std::numeric_limits<SWORD>::max()));
}

double EmulatorMeterDb(SWORD word)
{
    return word / 256.0 + 18.0;
}

const char *EmulatorValueTypeName(eEmulatorValueType type)
{
    for (const sTypeName &entry : kTypeNames) {
        if (entry.mType == type)
            return entry.mName;
    }
    return "?";
}

bool EncodeEmulatorValue(eEmulatorValueType type, const QString &text, cZKNetMessage &message,
                         QString *error)
{
    switch (type) {
    case eEmulatorValueType::DeviceControl:
        return EncodeDeviceControl(text, message, error);
    case eEmulatorValueType::PlaybackSelect:
        return EncodePlaybackSelect(text, message, error);
    case eEmulatorValueType::PlaybackTransport:
        return EncodePlaybackTransport(text, message, error);
    case eEmulatorValueType::PlaybackState:
        return EncodePlaybackState(text, message, error);
    case eEmulatorValueType::PlaybackTracks:
        return EncodePlaybackTracks(text, message, error);
    case eEmulatorValueType::CustomIP:
        return EncodeCustomIP(text, message, error);
    default:
        break;
    }
    cZKNetMessage encoded;
    qint64 number = 0;
    switch (type) {
    case eEmulatorValueType::UByte:
        if (!ParseInteger(text, 0, std::numeric_limits<UBYTE>::max(), &number, error))
            return false;
        cMessageDataWriter(encoded, kValueCapacity).WriteUBYTE(UBYTE(number));
        break;
    case eEmulatorValueType::SByte:
        if (!ParseInteger(text, std::numeric_limits<SBYTE>::min(),
                          std::numeric_limits<SBYTE>::max(), &number, error))
            return false;
        cMessageDataWriter(encoded, kValueCapacity).WriteSBYTE(SBYTE(number));
        break;
    case eEmulatorValueType::UWord:
        if (!ParseInteger(text, 0, std::numeric_limits<UWORD>::max(), &number, error))
            return false;
        cMessageDataWriter(encoded, kValueCapacity).WriteUWORD(UWORD(number));
        break;
    case eEmulatorValueType::SWord:
        if (!ParseInteger(text, std::numeric_limits<SWORD>::min(),
                          std::numeric_limits<SWORD>::max(), &number, error))
            return false;
        cMessageDataWriter(encoded, kValueCapacity).WriteSWORD(SWORD(number));
        break;
    case eEmulatorValueType::ULong:
        if (!ParseInteger(text, 0, std::numeric_limits<ULONG>::max(), &number, error))
            return false;
        cMessageDataWriter(encoded, kValueCapacity).WriteULONG(ULONG(number));
        break;
    case eEmulatorValueType::SLong:
        if (!ParseInteger(text, std::numeric_limits<SLONG>::min(),
                          std::numeric_limits<SLONG>::max(), &number, error))
            return false;
        cMessageDataWriter(encoded, kValueCapacity).WriteSLONG(SLONG(number));
        break;
    case eEmulatorValueType::Bool: {
        bool value = false;
        if (!ParseBool(text, &value, error))
            return false;
        cMessageDataWriter(encoded, kValueCapacity).WriteBool(value);
        break;
    }
    case eEmulatorValueType::RawBool: {
        bool value = false;
        if (!ParseBool(text, &value, error))
            return false;
        encoded.SetLength(1);
        encoded.PutUBYTE(value ? 1 : 0, 0);
        break;
    }
    case eEmulatorValueType::RawByte:
        if (!ParseInteger(text, 0, std::numeric_limits<UBYTE>::max(), &number, error))
            return false;
        encoded.SetLength(1);
        encoded.PutUBYTE(UBYTE(number), 0);
        break;
    case eEmulatorValueType::RawWord:
        if (!ParseInteger(text, 0, std::numeric_limits<UWORD>::max(), &number, error))
            return false;
        encoded.SetLength(2);
        encoded.PutUWORD(UWORD(number), 0);
        break;
    case eEmulatorValueType::RawSWord:
        if (!ParseInteger(text, std::numeric_limits<SWORD>::min(),
                          std::numeric_limits<SWORD>::max(), &number, error))
            return false;
        encoded.SetLength(2);
        encoded.PutSWORD(SWORD(number), 0);
        break;
    case eEmulatorValueType::Meter: {
        bool ok = false;
        const double dB = text.trimmed().toDouble(&ok);
        // The word holds -110 dB to just under +146 dB.
        if (!ok || !std::isfinite(dB) || dB < EmulatorMeterDb(std::numeric_limits<SWORD>::min())
            || dB > EmulatorMeterDb(std::numeric_limits<SWORD>::max())) {
            *error = QStringLiteral("\"%1\" is not a level from -110 to 145.99 dB").arg(text);
            return false;
        }
        encoded.SetLength(2);
        encoded.PutSWORD(EmulatorMeterWord(dB), 0);
        break;
    }
    case eEmulatorValueType::RawText: {
        const QByteArray bytes = text.toUtf8();
        if (bytes.contains('\0')) {
            *error = QStringLiteral("a text value cannot hold a zero character");
            return false;
        }
        if (ULONG(bytes.size()) + 1 > kEmulatorMaxTextBytes) {
            *error
                = QStringLiteral("the text is longer than %1 bytes").arg(kEmulatorMaxTextBytes - 1);
            return false;
        }
        encoded.SetLength(ULONG(bytes.size()) + 1);
        std::memcpy(encoded.mData, bytes.constData(), size_t(bytes.size()) + 1);
        break;
    }
    case eEmulatorValueType::CharString: {
        const QByteArray bytes = text.toUtf8();
        if (bytes.contains('\0')) {
            *error = QStringLiteral("a text value cannot hold a zero character");
            return false;
        }
        cMessageDataWriter writer(encoded, ULONG(bytes.size()) + kValueCapacity);
        if (!writer.WriteCharString(bytes.constData())) {
            *error = QStringLiteral("the text is too long");
            return false;
        }
        break;
    }
    case eEmulatorValueType::QString: {
        cMessageDataWriter writer(encoded, cZKNetMessage::GetQStringSize(text) + kValueCapacity);
        if (!writer.WriteQString(text)) {
            *error = QStringLiteral("the text is too long");
            return false;
        }
        break;
    }
    case eEmulatorValueType::Bytes: {
        QString digits = text;
        digits.remove(QLatin1Char(' '));
        static const QRegularExpression kHex(QStringLiteral("^([0-9A-Fa-f]{2})*$"));
        if (!kHex.match(digits).hasMatch()) {
            *error = QStringLiteral("\"%1\" is not bytes in hex").arg(text);
            return false;
        }
        const QByteArray bytes = QByteArray::fromHex(digits.toLatin1());
        encoded.SetLength(ULONG(bytes.size()));
        if (!bytes.isEmpty())
            std::memcpy(encoded.mData, bytes.constData(), size_t(bytes.size()));
        break;
    }
    default:
        break; // the records, above
    }
    message.SetLength(encoded.mLength);
    if (encoded.mLength)
        std::memcpy(message.mData, encoded.mData, encoded.mLength);
    return true;
}

QString DecodeEmulatorValue(eEmulatorValueType type, const cZKNetMessage &message)
{
    switch (type) {
    case eEmulatorValueType::Bytes:
        return HexOf(message);
    case eEmulatorValueType::DeviceControl:
        return DecodeDeviceControl(message);
    case eEmulatorValueType::PlaybackSelect:
        return DecodePlaybackSelect(message);
    case eEmulatorValueType::PlaybackTransport:
        return DecodePlaybackTransport(message);
    case eEmulatorValueType::PlaybackState:
        return DecodePlaybackState(message);
    case eEmulatorValueType::PlaybackTracks:
        return DecodePlaybackTracks(message);
    case eEmulatorValueType::CustomIP:
        return DecodeCustomIP(message);
    default:
        break;
    }
    if (IsRawEmulatorValueType(type))
        return DecodeRawValue(type, message);
    cZKNetMessage copy(message); // the reader wants a mutable message
    cMessageDataReader reader(copy);
    QString text;
    switch (type) {
    case eEmulatorValueType::UByte:
        text = QString::number(reader.ReadUBYTE());
        break;
    case eEmulatorValueType::SByte:
        text = QString::number(reader.ReadSBYTE());
        break;
    case eEmulatorValueType::UWord:
        text = QString::number(reader.ReadUWORD());
        break;
    case eEmulatorValueType::SWord:
        text = QString::number(reader.ReadSWORD());
        break;
    case eEmulatorValueType::ULong:
        text = QString::number(reader.ReadULONG());
        break;
    case eEmulatorValueType::SLong:
        text = QString::number(reader.ReadSLONG());
        break;
    case eEmulatorValueType::Bool:
        text = reader.ReadBool() ? QStringLiteral("true") : QStringLiteral("false");
        break;
    case eEmulatorValueType::CharString:
        text = QString::fromUtf8(reader.ReadCharString());
        break;
    case eEmulatorValueType::QString:
        text = reader.ReadQString();
        break;
    default:
        break;
    }
    if (reader.HasError() || message.mLength == 0) {
        const QByteArray bytes(reinterpret_cast<const char *>(message.mData), int(message.mLength));
        return QStringLiteral("? %1").arg(QString::fromLatin1(bytes.toHex()));
    }
    return text;
}

std::vector<sEmulatorObjectSpec> ParseEmulatorObjects(const QString &text, QStringList *errors)
{
    std::vector<sEmulatorObjectSpec> objects;
    const QStringList lines = text.split(QLatin1Char('\n'));
    static const QRegularExpression kLine(
        QStringLiteral("^\\s*(\\S+)\\s+(\\S+)\\s+(\\S+)(?:\\s+(.*))?$"));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        const QString trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#')))
            continue;
        const auto fail = [&](const QString &why) {
            errors->append(QStringLiteral("line %1: %2").arg(i + 1).arg(why));
        };
        const QRegularExpressionMatch match = kLine.match(line);
        if (!match.hasMatch()) {
            fail(QStringLiteral("expected <object> <parameter> <type> <value>"));
            continue;
        }
        const QString name = match.captured(1);
        if (name.toUtf8().size() >= int(ZKNET_OBJECT_NAME_SIZE)) {
            fail(QStringLiteral("object name \"%1\" is longer than %2 bytes")
                     .arg(name)
                     .arg(ZKNET_OBJECT_NAME_SIZE - 1));
            continue;
        }
        bool ok = false;
        const ULONG number = match.captured(2).toULong(&ok);
        // A generous bound: every parameter has a subscriber list of its own.
        if (!ok || number >= 4096) {
            fail(QStringLiteral("\"%1\" is not a parameter number from 0 to 4095")
                     .arg(match.captured(2)));
            continue;
        }
        eEmulatorValueType type;
        if (!EmulatorValueTypeFromName(match.captured(3), &type)) {
            fail(QStringLiteral("unknown type \"%1\"").arg(match.captured(3)));
            continue;
        }
        const QString valueText = match.captured(4);
        sEmulatorParameter parameter;
        parameter.mDefined = true;
        parameter.mType = type;
        QString why;
        if (!EncodeEmulatorValue(type, valueText, parameter.mValue, &why)) {
            fail(why);
            continue;
        }
        sEmulatorObjectSpec *object = nullptr;
        for (sEmulatorObjectSpec &existing : objects) {
            if (existing.mName == name)
                object = &existing;
        }
        if (!object) {
            objects.push_back(sEmulatorObjectSpec {name, {}});
            object = &objects.back();
        }
        if (object->mParameters.size() <= number)
            object->mParameters.resize(number + 1);
        if (object->mParameters[number].mDefined) {
            fail(QStringLiteral("parameter %1 of \"%2\" is described twice").arg(number).arg(name));
            continue;
        }
        object->mParameters[number] = parameter;
    }
    return objects;
}

bool SplitEmulatorCommand(const QString &line, std::vector<sEmulatorWord> *words, QString *error)
{
    words->clear();
    int i = 0;
    const int size = int(line.size());
    while (i < size) {
        if (line[i].isSpace()) {
            ++i;
            continue;
        }
        sEmulatorWord word;
        if (line[i] == QLatin1Char('"')) {
            const int close = int(line.indexOf(QLatin1Char('"'), i + 1));
            if (close < 0) {
                *error = QStringLiteral("a quote is not closed");
                return false;
            }
            word.mText = line.mid(i + 1, close - i - 1);
            i = close + 1;
        } else {
            const int start = i;
            while (i < size && !line[i].isSpace())
                ++i;
            word.mText = line.mid(start, i - start);
        }
        word.mEnd = i;
        words->push_back(word);
    }
    return true;
}

QString EmulatorRestOfLine(const QString &line, const sEmulatorWord &word)
{
    int i = word.mEnd;
    while (i < line.size() && line[i].isSpace())
        ++i;
    return line.mid(i);
}

QString EmulatorQuoted(const QString &name)
{
    for (const QChar c : name) {
        if (c.isSpace())
            return QLatin1Char('"') + name + QLatin1Char('"');
    }
    return name;
}

void EmulatorPrint(const QString &line)
{
    // Under the trace printer's lock, in one write: the kernel's trace lines and
    // the emulator's lines never interleave.
    const QByteArray bytes = line.toUtf8();
    PrintTraceLine(bytes.constData(), static_cast<unsigned long>(bytes.size()));
}

// --- the hosted object ---------------------------------------------------------

namespace {

QString MethodText(ZK_NET_DATA_SCALE method)
{
    if (const char *name = GetKernelMethodName(method))
        return QString::fromLatin1(name);
    return QString::number(method);
}

} // namespace

QString EmulatorMessageText(const cZKNetMessage &message, bool withPayload)
{
    // A long payload (a configuration chunk) shows its first bytes only.
    const ULONG length = withPayload ? message.mLength : 0;
    const int shown = int(qMin<ULONG>(length, kEmulatorShownPayload));
    const QByteArray bytes
        = QByteArray::fromRawData(reinterpret_cast<const char *>(message.mData), shown);
    return QStringLiteral("conn=%1 dst=%2 src=%3 method=%4 len=%5 data=%6%7")
        .arg(message.mConnectionId)
        .arg(message.mDestination)
        .arg(message.mSource)
        .arg(MethodText(message.mMethod))
        .arg(length)
        .arg(QString::fromLatin1(bytes.toHex()))
        .arg(ULONG(shown) < length ? QStringLiteral("...") : QString());
}

// --- subscriptions ------------------------------------------------------------

namespace {

struct sSubscription
{
    UWORD mConnectionId = 0;
    ZK_NET_DATA_SCALE mHandle = 0;
    ZK_NET_DATA_SCALE mDestinationMethod = 0;
    ZK_NET_DATA_SCALE mSourceMethod = 0;
    UBYTE mDatagram = 0;
    UBYTE mSync = 0;
};

// The subscription message as the kernel reads it; false when too short.
bool ReadSubscription(const cZKNetMessage &message, bool subscribe, sSubscription *out)
{
    const bool wide = ConnectionUses32BitHandles(message.mConnectionId);
    const ULONG needed = wide ? (subscribe ? ZKNET_SUBSCRIBE_SIZE_32 : ZKNET_UNSUBSCRIBE_SIZE_32)
                              : (subscribe ? ZKNET_SUBSCRIBE_SIZE_16 : ZKNET_UNSUBSCRIBE_SIZE_16);
    if (message.mLength < needed)
        return false;
    out->mConnectionId = message.GetUWORD(0);
    if (wide) {
        out->mHandle = message.GetULONG(2);
        out->mDestinationMethod = message.GetULONG(6);
        out->mSourceMethod = message.GetULONG(10);
        if (subscribe) {
            out->mDatagram = message.GetUBYTE(14);
            out->mSync = message.GetUBYTE(15);
        }
    } else {
        out->mHandle = message.GetUWORD(2);
        out->mDestinationMethod = message.GetUWORD(4);
        out->mSourceMethod = message.GetUWORD(6);
        if (subscribe) {
            out->mDatagram = message.GetUBYTE(8);
            out->mSync = message.GetUBYTE(9);
        }
    }
    return true;
}

const sInformListEntry *FindSubscription(const cNetObject &object, ZK_NET_DATA_SCALE n,
                                         UWORD connectionId, ZK_NET_DATA_SCALE handle,
                                         ZK_NET_DATA_SCALE destinationMethod)
{
    if (n >= object.GetNumberOfParameters())
        return nullptr;
    for (const sInformListEntry *entry = object.GetInformList(n); entry; entry = entry->mNext) {
        if (entry->mConnectionId == connectionId && entry->mHandle == handle
            && entry->mDestinationMethod == destinationMethod)
            return entry;
    }
    return nullptr;
}

QString ParameterText(ZK_NET_DATA_SCALE sourceMethod)
{
    return sourceMethod >= PARAMETER_BASE ? QString::number(sourceMethod - PARAMETER_BASE)
                                          : QStringLiteral("method-%1").arg(sourceMethod);
}

} // namespace

namespace {
thread_local bool tAnsweringSubscription = false;
} // namespace

bool EmulatorAnsweringSubscription()
{
    return tAnsweringSubscription;
}

bool cEmulatorSubscriptions::Handle(cNetObject &object, const QString &name, cZKNetMessage &message,
                                    const std::function<void(cZKNetMessage &)> &handle)
{
    const bool subscribe = message.mMethod == M_OBJECT_ADD_TO_INFORM_LIST;
    if (!subscribe && message.mMethod != M_OBJECT_REMOVE_FROM_INFORM_LIST)
        return false;
    sSubscription s;
    if (!ReadSubscription(message, subscribe, &s)) {
        EmulatorPrint(QStringLiteral("error: %1 from conn=%2 to %3 too short (%4 bytes)")
                          .arg(QLatin1String(subscribe ? "subscription" : "unsubscription"))
                          .arg(message.mConnectionId)
                          .arg(name)
                          .arg(message.mLength));
        handle(message); // the kernel reports it too
        return true;
    }
    const ZK_NET_DATA_SCALE n = s.mSourceMethod - PARAMETER_BASE;
    const bool before
        = FindSubscription(object, n, s.mConnectionId, s.mHandle, s.mDestinationMethod) != nullptr;
    tAnsweringSubscription = subscribe;
    handle(message);
    tAnsweringSubscription = false;
    const bool after
        = FindSubscription(object, n, s.mConnectionId, s.mHandle, s.mDestinationMethod) != nullptr;
    const tKey key {n, s.mConnectionId, s.mHandle, s.mDestinationMethod};
    QString result;
    if (subscribe) {
        result = !before && after ? QStringLiteral("added")
            : before              ? QStringLiteral("duplicate")
                                  : QStringLiteral("refused");
        if (!before && after)
            mSync[key] = s.mSync != 0;
        EmulatorPrint(QStringLiteral("subscribe object=%1 param=%2 conn=%3 handle=%4 method=%5 "
                                     "datagram=%6 sync=%7 result=%8")
                          .arg(name)
                          .arg(ParameterText(s.mSourceMethod))
                          .arg(s.mConnectionId)
                          .arg(s.mHandle)
                          .arg(s.mDestinationMethod)
                          .arg(s.mDatagram ? 1 : 0)
                          .arg(s.mSync ? 1 : 0)
                          .arg(result));
    } else {
        result = before && !after ? QStringLiteral("removed") : QStringLiteral("unknown");
        if (before && !after)
            mSync.erase(key);
        EmulatorPrint(QStringLiteral("unsubscribe object=%1 param=%2 conn=%3 handle=%4 method=%5 "
                                     "result=%6")
                          .arg(name)
                          .arg(ParameterText(s.mSourceMethod))
                          .arg(s.mConnectionId)
                          .arg(s.mHandle)
                          .arg(s.mDestinationMethod)
                          .arg(result));
    }
    return true;
}

void cEmulatorSubscriptions::ConnectionClosing(const cNetObject &object, const QString &name,
                                               UWORD connectionId)
{
    for (ZK_NET_DATA_SCALE n = 0; n < object.GetNumberOfParameters(); ++n) {
        for (const sInformListEntry *entry = object.GetInformList(n); entry; entry = entry->mNext) {
            if (entry->mConnectionId != connectionId)
                continue;
            mSync.erase(tKey {n, entry->mConnectionId, entry->mHandle, entry->mDestinationMethod});
            EmulatorPrint(QStringLiteral("unsubscribe object=%1 param=%2 conn=%3 handle=%4 "
                                         "method=%5 result=closed")
                              .arg(name)
                              .arg(n)
                              .arg(entry->mConnectionId)
                              .arg(entry->mHandle)
                              .arg(entry->mDestinationMethod));
        }
    }
}

QStringList cEmulatorSubscriptions::Lines(const cNetObject &object, const QString &name) const
{
    QStringList lines;
    for (ZK_NET_DATA_SCALE n = 0; n < object.GetNumberOfParameters(); ++n) {
        for (const sInformListEntry *entry = object.GetInformList(n); entry; entry = entry->mNext) {
            const auto sync = mSync.find(
                tKey {n, entry->mConnectionId, entry->mHandle, entry->mDestinationMethod});
            lines.append(QStringLiteral("subscriber object=%1 param=%2 conn=%3 handle=%4 method=%5 "
                                        "datagram=%6 sync=%7")
                             .arg(name)
                             .arg(n)
                             .arg(entry->mConnectionId)
                             .arg(entry->mHandle)
                             .arg(entry->mDestinationMethod)
                             .arg(entry->mDatagram ? 1 : 0)
                             .arg(sync == mSync.end() ? QStringLiteral("?")
                                                      : QString::number(sync->second ? 1 : 0)));
        }
    }
    return lines;
}

cEmulatorObject::cEmulatorObject(const sEmulatorObjectSpec &spec)
    : cNetObject(spec.mName.toUtf8().constData(), ZK_NET_DATA_SCALE(spec.mParameters.size()), false,
                 false)
    , mObjectName(spec.mName)
    , mParameters(spec.mParameters)
{
    for (const sEmulatorParameter &parameter : mParameters) {
        if (parameter.mDefined && parameter.mType == eEmulatorValueType::PlaybackState)
            NoteStatusReport(parameter.mValue);
    }
}

namespace {

const char *PlayerStateName(int state)
{
    switch (state) {
    case 0:
        return "playing";
    case 1:
        return "paused";
    case 2:
        return "stopped";
    default:
        return "unknown";
    }
}

} // namespace

QString cEmulatorObject::TrackName(int track) const
{
    for (const sEmulatorParameter &parameter : mParameters) {
        if (!parameter.mDefined || parameter.mType != eEmulatorValueType::PlaybackTracks)
            continue;
        cZKNetMessage copy(parameter.mValue);
        cMessageDataReader reader(copy);
        const UWORD count = reader.ReadUWORD();
        for (UWORD i = 0; i < count && !reader.HasError(); ++i) {
            const UWORD number = reader.ReadUWORD();
            const QString name = reader.ReadQString();
            reader.ReadQString();
            reader.ReadULONG();
            reader.ReadULONG();
            reader.ReadULONG();
            if (!reader.HasError() && number == track)
                return name;
        }
    }
    return QString();
}

QString cEmulatorObject::PlayerLine(int player, const sPlayer &record) const
{
    return QStringLiteral("player object=%1 player=%2 track=%3 mode=%4 state=%5 (%6)")
        .arg(mObjectName)
        .arg(player)
        .arg(record.mTrack)
        .arg(record.mMode)
        .arg(record.mState)
        .arg(QLatin1String(PlayerStateName(record.mState)));
}

void cEmulatorObject::NoteStatusReport(const cZKNetMessage &report)
{
    cZKNetMessage copy(report);
    cMessageDataReader reader(copy);
    const UWORD track = reader.ReadUWORD();
    const UBYTE player = reader.ReadUBYTE();
    const UBYTE state = reader.ReadUBYTE();
    if (reader.HasError())
        return;
    sPlayer &record = mPlayers[player];
    record.mTrack = track;
    record.mState = state;
}

void cEmulatorObject::DrivePlayer(ZK_NET_DATA_SCALE n, const cZKNetMessage &message)
{
    const eEmulatorValueType type = mParameters[n].mType;
    int player = -1;
    if (type == eEmulatorValueType::PlaybackSelect && message.mLength >= 3) {
        player = message.GetUBYTE(0);
        sPlayer &record = mPlayers[player];
        const bool button = message.mLength == 4; // the button's carries the repeat mode
        if (button)
            record.mMode = message.GetUBYTE(1);
        record.mTrack = message.GetUWORD(button ? 2 : 1);
        record.mState = 0;
    } else if (type == eEmulatorValueType::PlaybackTransport && message.mLength == 2) {
        player = message.GetUBYTE(0);
        mPlayers[player].mState = message.GetUBYTE(1);
    }
    if (player < 0)
        return;
    const sPlayer &record = mPlayers[player];
    EmulatorPrint(PlayerLine(player, record));
    for (size_t k = 0; k < mParameters.size(); ++k) {
        sEmulatorParameter &status = mParameters[k];
        if (!status.mDefined || status.mType != eEmulatorValueType::PlaybackState)
            continue;
        QString why;
        const QString text = QStringLiteral("%1 %2 %3 %4")
                                 .arg(record.mTrack)
                                 .arg(player)
                                 .arg(record.mState)
                                 .arg(TrackName(record.mTrack));
        if (!EncodeEmulatorValue(status.mType, text, status.mValue, &why)) {
            EmulatorPrint(QStringLiteral("error: %1: %2").arg(mObjectName, why));
            return;
        }
        cZKNetMessage report(status.mValue);
        // From the players: every subscriber is told.
        report.mConnectionId = ZK_NET_NO_CONNECTION;
        report.mSource = ZK_NET_NO_HANDLE;
        report.mMethod = PARAMETER_BASE + ZK_NET_DATA_SCALE(k);
        SendToInformList(report);
        return;
    }
}

QStringList cEmulatorObject::PlayerLines()
{
    LockRegistryRouter();
    QStringList lines;
    for (const auto &player : mPlayers)
        lines.append(PlayerLine(player.first, player.second));
    UnlockRegistryRouter();
    return lines;
}

cEmulatorObject::~cEmulatorObject()
{
    Unregister();
}

void cEmulatorObject::EntrypointMessage(cZKNetMessage &message)
{
    if (message.mMethod == M_OBJECT_ADD_TO_INFORM_LIST
        || message.mMethod == M_OBJECT_REMOVE_FROM_INFORM_LIST) {
        EmulatorPrint(
            QStringLiteral("recv object=%1 %2").arg(mObjectName).arg(EmulatorMessageText(message)));
        mSubscriptions.Handle(*this, mObjectName, message,
                              [this](cZKNetMessage &m) { cNetObject::EntrypointMessage(m); });
        return;
    }
    const ZK_NET_DATA_SCALE n = message.mMethod - PARAMETER_BASE;
    if (message.mMethod >= PARAMETER_BASE && n < mParameters.size() && mParameters[n].mDefined) {
        sEmulatorParameter &parameter = mParameters[n];
        const QString value = DecodeEmulatorValue(parameter.mType, message);
        EmulatorPrint(QStringLiteral("change object=%1 param=%2 value=%3 %4")
                          .arg(mObjectName)
                          .arg(n)
                          .arg(value)
                          .arg(EmulatorMessageText(message)));
        if (value.startsWith(QLatin1Char('?')))
            return; // not a value of the parameter's type: kept out of the store
        if (parameter.mType == eEmulatorValueType::DeviceControl
            && ApplyDeviceControlSet(message, parameter.mValue)) {
            // A switch's set: the console's composite with the new value goes
            // to the other subscribers.
            cZKNetMessage state(parameter.mValue);
            state.mConnectionId = message.mConnectionId;
            state.mSource = message.mSource;
            state.mMethod = message.mMethod;
            SendToInformList(state);
            return;
        }
        parameter.mValue.SetLength(message.mLength);
        if (message.mLength)
            std::memcpy(parameter.mValue.mData, message.mData, message.mLength);
        SendToInformList(message);
        if (parameter.mType == eEmulatorValueType::PlaybackState)
            NoteStatusReport(parameter.mValue);
        else
            DrivePlayer(n, message);
        return;
    }
    EmulatorPrint(
        QStringLiteral("recv object=%1 %2").arg(mObjectName).arg(EmulatorMessageText(message)));
    if (message.mMethod >= PARAMETER_BASE) {
        EmulatorPrint(QStringLiteral("error: %1 has no parameter %2").arg(mObjectName).arg(n));
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cEmulatorObject::UpdateNewObject(UWORD connectionId, ZK_NET_DATA_SCALE handle,
                                      ZK_NET_DATA_SCALE destinationMethod,
                                      ZK_NET_DATA_SCALE sourceMethod)
{
    const ZK_NET_DATA_SCALE n = sourceMethod - PARAMETER_BASE;
    if (n >= mParameters.size() || !mParameters[n].mDefined)
        return; // a gap in the numbering has no value to send
    cZKNetMessage message(mParameters[n].mValue);
    message.mConnectionId = connectionId;
    message.mDestination = handle;
    message.mSource = mHandle;
    message.mMethod = destinationMethod;
    SendNetMessage(message);
}

bool cEmulatorObject::SetFromText(ZK_NET_DATA_SCALE n, const QString &text, QString *error)
{
    LockRegistryRouter();
    bool done = false;
    if (n >= mParameters.size() || !mParameters[n].mDefined) {
        *error = QStringLiteral("%1 has no parameter %2").arg(mObjectName).arg(n);
    } else if (EncodeEmulatorValue(mParameters[n].mType, text, mParameters[n].mValue, error)) {
        if (mParameters[n].mType == eEmulatorValueType::PlaybackState)
            NoteStatusReport(mParameters[n].mValue);
        cZKNetMessage message(mParameters[n].mValue);
        // From nobody: every subscriber is told.
        message.mConnectionId = ZK_NET_NO_CONNECTION;
        message.mSource = ZK_NET_NO_HANDLE;
        message.mMethod = PARAMETER_BASE + n;
        SendToInformList(message);
        done = true;
    }
    UnlockRegistryRouter();
    return done;
}

bool cEmulatorObject::SetPayload(ZK_NET_DATA_SCALE n, const cZKNetMessage &payload, QString *error)
{
    LockRegistryRouter();
    const bool known = n < mParameters.size() && mParameters[n].mDefined;
    // Only a parameter of raw bytes takes a payload as it is: any other kind
    // keeps its value.
    const bool bytes = known && mParameters[n].mType == eEmulatorValueType::Bytes;
    if (!known) {
        *error = QStringLiteral("%1 has no parameter %2").arg(mObjectName).arg(n);
    } else if (!bytes) {
        *error = QStringLiteral("%1 parameter %2 is %3, not bytes")
                     .arg(mObjectName)
                     .arg(n)
                     .arg(QLatin1String(EmulatorValueTypeName(mParameters[n].mType)));
    } else {
        sEmulatorParameter &parameter = mParameters[n];
        parameter.mValue.SetLength(payload.mLength);
        if (payload.mLength)
            std::memcpy(parameter.mValue.mData, payload.mData, payload.mLength);
        cZKNetMessage message(parameter.mValue);
        message.mConnectionId = ZK_NET_NO_CONNECTION;
        message.mSource = ZK_NET_NO_HANDLE;
        message.mMethod = PARAMETER_BASE + n;
        SendToInformList(message);
    }
    UnlockRegistryRouter();
    return bytes;
}

int cEmulatorObject::PublishMeters(double stepDb)
{
    int published = 0;
    for (size_t n = 0; n < mParameters.size(); ++n) {
        sEmulatorParameter &parameter = mParameters[n];
        if (!parameter.mDefined || parameter.mType != eEmulatorValueType::Meter
            || parameter.mValue.mLength != 2)
            continue;
        if (stepDb != 0.0) {
            double dB = EmulatorMeterDb(parameter.mValue.GetSWORD(0)) + stepDb;
            if (dB > 18.0)
                dB = -60.0;
            else if (dB < -60.0)
                dB = 18.0;
            parameter.mValue.PutSWORD(EmulatorMeterWord(dB), 0);
        }
        cZKNetMessage message(parameter.mValue);
        message.mConnectionId = ZK_NET_NO_CONNECTION;
        message.mSource = ZK_NET_NO_HANDLE;
        message.mMethod = PARAMETER_BASE + ZK_NET_DATA_SCALE(n);
        SendToInformList(message);
        ++published;
    }
    return published;
}

int cEmulatorObject::MeterCount() const
{
    int count = 0;
    for (const sEmulatorParameter &parameter : mParameters)
        count += parameter.mDefined && parameter.mType == eEmulatorValueType::Meter ? 1 : 0;
    return count;
}

QStringList cEmulatorObject::SubscriberLines()
{
    LockRegistryRouter();
    const QStringList lines = mSubscriptions.Lines(*this, mObjectName);
    UnlockRegistryRouter();
    return lines;
}

void cEmulatorObject::ConnectionClosed(UWORD connectionId, bool flag)
{
    mSubscriptions.ConnectionClosing(*this, mObjectName, connectionId);
    cNetObject::ConnectionClosed(connectionId, flag);
}

QString cEmulatorObject::ValueText(ZK_NET_DATA_SCALE n)
{
    LockRegistryRouter();
    QString text;
    if (n < mParameters.size() && mParameters[n].mDefined)
        text = DecodeEmulatorValue(mParameters[n].mType, mParameters[n].mValue);
    UnlockRegistryRouter();
    return text;
}

// --- the store -------------------------------------------------------------------

cEmulatorObject *cEmulatorObjectStore::Add(const sEmulatorObjectSpec &spec)
{
    auto object = std::make_unique<cEmulatorObject>(spec);
    if (!object->IsRegistered()) {
        EmulatorPrint(QStringLiteral("error: object \"%1\" was not registered").arg(spec.mName));
        return nullptr;
    }
    EmulatorPrint(QStringLiteral("object name=%1 handle=%2 parameters=%3")
                      .arg(spec.mName)
                      .arg(object->GetHandle())
                      .arg(object->GetNumberOfParameters()));
    std::lock_guard<std::mutex> lock(mMutex);
    mObjects.push_back(std::move(object));
    return mObjects.back().get();
}

cEmulatorObject *cEmulatorObjectStore::Find(const QString &name) const
{
    std::lock_guard<std::mutex> lock(mMutex);
    for (const auto &object : mObjects) {
        if (object->Name() == name)
            return object.get();
    }
    return nullptr;
}

std::vector<cEmulatorObject *> cEmulatorObjectStore::All() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    std::vector<cEmulatorObject *> all;
    for (const auto &object : mObjects)
        all.push_back(object.get());
    return all;
}

void cEmulatorObjectStore::Clear()
{
    std::vector<std::unique_ptr<cEmulatorObject>> objects;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        objects.swap(mObjects);
    }
    objects.clear();
}
