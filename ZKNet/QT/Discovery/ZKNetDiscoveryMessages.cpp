/*
 * Builds and takes apart the datagrams of unit discovery and picks the local addresses they go out
 * on. One zero-terminated field reader carries the parsing of tagged answers, and one character
 * test decides both which unit names are refused and which characters are escaped in a trace.
 * Apart from the report memory, which keeps the last sender and payload, the functions hold no
 * state between calls.
 */
#include "ZKNetDiscoveryMessages.h"

#include <QtNetwork/QNetworkInterface>

#include <iterator>

const char kDiscoveryAnswerTag[] = "ZK_UFV2";

namespace {

// The older unit kinds that only understand the bare query.
const char *const kBareQueryFindNames[] = {
    "Lynet Find", "Velt K Find", "Velt M Find", "Velt N Find", "Velt L Find", "Dallo Find",
    "Jorra Find", "Bevin Find",  "Nol K Find",  "Nol L Find",  "Nol M Find",  "Tavik Find",
};

bool IsUnacceptableNameCharacter(QChar ch)
{
    return ch.unicode() == 0 || ch.category() == QChar::Other_Control;
}

} // namespace

bool IsBareQueryFindName(const QString &findName)
{
    for (const char *bareName : kBareQueryFindNames) {
        if (findName == QLatin1String(bareName))
            return true;
    }
    return false;
}

QByteArray BuildDiscoveryQuery(const QString &findName)
{
    // For a find name "AB" the tagged form is six bytes: A, B, zero, V, 2, zero. The zero bytes
    // are appended one by one because appending a C string leaves out its terminator.
    QByteArray query = findName.toUtf8();
    if (!IsBareQueryFindName(findName)) {
        query.append('\0');
        query.append("V2");
        query.append('\0');
    }
    return query;
}

QByteArray BuildTaggedAnswer(const QString &findName, const QString &unitName, const QString &info)
{
    QByteArray answer(kDiscoveryAnswerTag);
    answer.append('\0');
    answer.append(findName.toUtf8());
    answer.append('\0');
    answer.append(unitName.toUtf8());
    answer.append('\0');
    answer.append(info.toUtf8());
    answer.append('\0');
    return answer;
}

bool ReadNulTerminatedString(const QByteArray &data, int &position, QString &out)
{
    // A zero byte right at position is an empty field and succeeds; only a position at the end
    // fails. With "AB", zero, "C" the reads give "AB" (position 3), "C" (position 4), then false.
    if (position < 0 || position >= data.size())
        return false;
    const int end = data.indexOf('\0', position);
    if (end < 0) {
        out = QString::fromUtf8(data.constData() + position, data.size() - position);
        position = data.size();
    } else {
        out = QString::fromUtf8(data.constData() + position, end - position);
        position = end + 1;
    }
    return true;
}

// Fields are written as they are read, so after a missing field the answer may already hold the
// earlier ones.
eTaggedAnswerParse ParseTaggedAnswer(const QByteArray &datagram, sTaggedAnswer &answer)
{
    int position = 0;
    QString tag;
    if (!ReadNulTerminatedString(datagram, position, tag)
        || tag != QLatin1String(kDiscoveryAnswerTag))
        return eTaggedAnswerNoTag;
    // A tag without its zero byte ran to the end of the datagram: what follows
    // is missing, which the next read reports.
    if (!ReadNulTerminatedString(datagram, position, answer.findName)
        || !ReadNulTerminatedString(datagram, position, answer.unitName)
        || !ReadNulTerminatedString(datagram, position, answer.info))
        return eTaggedAnswerMissingField;
    return eTaggedAnswerOk;
}

// An empty name passes, since there is no character to refuse.
bool IsAcceptableUnitName(const QString &name)
{
    for (QChar ch : name) {
        if (IsUnacceptableNameCharacter(ch))
            return false;
    }
    return true;
}

bool DecodeDirectAnswerName(const QByteArray &payload, QString &name)
{
    // Just one zero byte goes: "AB" with two of them keeps one inside the name and is refused.
    qsizetype length = payload.size();
    if (length > 0 && payload.at(length - 1) == '\0')
        --length;
    name = QString::fromUtf8(payload.constData(), length);
    return IsAcceptableUnitName(name);
}

QByteArray EscapeUnitNameForTrace(const QString &name)
{
    QString escaped;
    for (QChar ch : name) {
        // A line feed becomes \x0a.
        if (IsUnacceptableNameCharacter(ch))
            escaped += QStringLiteral("\\x%1").arg(ch.unicode(), 2, 16, QLatin1Char('0'));
        else
            escaped += ch;
    }
    return escaped.toUtf8();
}

bool cRejectedAnswerReport::ShouldReport(const QHostAddress &sender, const QByteArray &payload)
{
    // Only the latest pair is remembered, so answers alternating between two senders are reported
    // each time. The flag lets the very first answer through even if it equals the default
    // members.
    if (mHasLast && sender == mLastSender && payload == mLastPayload)
        return false;
    mHasLast = true;
    mLastSender = sender;
    mLastPayload = payload;
    return true;
}

QList<QNetworkAddressEntry> UsableDiscoveryAddressEntries()
{
    QList<QNetworkAddressEntry> usable;
    const QList<QNetworkInterface> interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &networkInterface : interfaces) {
        if (!networkInterface.isValid())
            continue;
        const QList<QNetworkAddressEntry> entries = networkInterface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            const QHostAddress address = entry.ip();
            if (address.isNull() || address.protocol() != QAbstractSocket::IPv4Protocol)
                continue;
            const quint32 ipv4 = address.toIPv4Address();
            if (ipv4 != 0 && QHostAddress(ipv4) != QHostAddress(QHostAddress::LocalHost))
                usable.append(entry);
        }
    }
    return usable;
}
