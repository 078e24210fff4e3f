#include "EmulatorObjects.h"

#include "ZKNetMessageData.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetTrace.h"

#include <QtCore/QByteArray>
#include <QtCore/QRegularExpression>

#include <cstdio>
#include <limits>
#include <mutex>

namespace {

struct sTypeName
{
    eEmulatorValueType mType;
    const char *mName;
};

const sTypeName kTypeNames[] = {
    {eEmulatorValueType::UByte, "ubyte"},     {eEmulatorValueType::SByte, "sbyte"},
    {eEmulatorValueType::UWord, "uword"},     {eEmulatorValueType::SWord, "sword"},
    {eEmulatorValueType::ULong, "ulong"},     {eEmulatorValueType::SLong, "slong"},
    {eEmulatorValueType::Bool, "bool"},       {eEmulatorValueType::CharString, "string"},
    {eEmulatorValueType::QString, "qstring"}, {eEmulatorValueType::Bytes, "bytes"},
};

bool TypeFromName(const QString &name, eEmulatorValueType *type)
{
    for (const sTypeName &entry : kTypeNames) {
        if (name == QLatin1String(entry.mName)) {
            *type = entry.mType;
            return true;
        }
    }
    return false;
}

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

} // namespace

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
        const QString word = text.trimmed().toLower();
        bool value = false;
        if (word == QLatin1String("true") || word == QLatin1String("1"))
            value = true;
        else if (word != QLatin1String("false") && word != QLatin1String("0")) {
            *error = QStringLiteral("\"%1\" is not true, false, 1 or 0").arg(text);
            return false;
        }
        cMessageDataWriter(encoded, kValueCapacity).WriteBool(value);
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
    }
    message.SetLength(encoded.mLength);
    if (encoded.mLength)
        std::memcpy(message.mData, encoded.mData, encoded.mLength);
    return true;
}

QString DecodeEmulatorValue(eEmulatorValueType type, const cZKNetMessage &message)
{
    if (type == eEmulatorValueType::Bytes) {
        const QByteArray bytes(reinterpret_cast<const char *>(message.mData), int(message.mLength));
        return QString::fromLatin1(bytes.toHex());
    }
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
    case eEmulatorValueType::Bytes:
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
        if (!TypeFromName(match.captured(3), &type)) {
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

cEmulatorObject::cEmulatorObject(const sEmulatorObjectSpec &spec)
    : cNetObject(spec.mName.toUtf8().constData(), ZK_NET_DATA_SCALE(spec.mParameters.size()), false,
                 false)
    , mObjectName(spec.mName)
    , mParameters(spec.mParameters)
{ }

cEmulatorObject::~cEmulatorObject()
{
    Unregister();
}

void cEmulatorObject::EntrypointMessage(cZKNetMessage &message)
{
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
        parameter.mValue.SetLength(message.mLength);
        if (message.mLength)
            std::memcpy(parameter.mValue.mData, message.mData, message.mLength);
        SendToInformList(message);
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

QString cEmulatorObject::ValueText(ZK_NET_DATA_SCALE n)
{
    LockRegistryRouter();
    QString text;
    if (n < mParameters.size() && mParameters[n].mDefined)
        text = DecodeEmulatorValue(mParameters[n].mType, mParameters[n].mValue);
    UnlockRegistryRouter();
    return text;
}
