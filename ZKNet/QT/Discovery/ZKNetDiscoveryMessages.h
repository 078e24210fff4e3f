#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QString>
#include <QtNetwork/QHostAddress>
#include <QtNetwork/QNetworkAddressEntry>

// Datagrams of unit discovery.
//
// Query (to UDP port 51320): the find name, and for every find name but a few
// older kinds, a zero byte, "V2" and a zero byte after it.
// Tagged answer (to UDP port 51319): four zero-terminated UTF-8 fields: the tag
// "ZK_UFV2", the find name, the unit name and an information text; the last
// zero byte may be missing, and bytes after it are ignored.
// Direct answer (back to the querying socket): the unit's name in UTF-8,
// normally followed by one zero byte.

constexpr quint16 kDiscoveryQueryPort = 51320;
constexpr quint16 kDiscoveryAnswerPort = 51319;
// The first field of every tagged answer.
extern const char kDiscoveryAnswerTag[];

// True for the find names of the older unit kinds, which are asked for with the
// bare name only (compared case-sensitively with the whole name).
bool IsBareQueryFindName(const QString &findName);

// The query datagram for a find name: bare for the older kinds, tagged otherwise.
QByteArray BuildDiscoveryQuery(const QString &findName);

// A tagged answer with every field zero-terminated, as a unit announces itself.
QByteArray BuildTaggedAnswer(const QString &findName, const QString &unitName, const QString &info);

// Reads one zero-terminated field at position. False when position is at or past
// the end (out is left alone). Otherwise out is the UTF-8 text up to the next
// zero byte, or to the end when there is none, and position moves past it.
bool ReadNulTerminatedString(const QByteArray &data, int &position, QString &out);

// The fields of a tagged answer, undecided whether the find name is wanted or
// the unit name acceptable.
struct sTaggedAnswer
{
    QString findName;
    QString unitName;
    QString info;
};

// Why a datagram on the discovery port is not a tagged answer.
enum eTaggedAnswerParse {
    eTaggedAnswerOk,
    eTaggedAnswerNoTag, // the first field is missing or is not exactly the tag
    eTaggedAnswerMissingField, // the datagram ends before the information text
};

eTaggedAnswerParse ParseTaggedAnswer(const QByteArray &datagram, sTaggedAnswer &answer);

// A unit name is acceptable when it holds no zero character and no control
// character (C0, DEL or C1); such a name could not be shown or typed back.
bool IsAcceptableUnitName(const QString &name);

// Reads a direct answer: one trailing zero byte is dropped, the rest is the
// unit's name in UTF-8. False when that name is not acceptable (a zero byte
// inside it, or a control character); name is then the rejected text.
bool DecodeDirectAnswerName(const QByteArray &payload, QString &name);

// The text of a rejected name for a trace line, control characters and zero
// characters written as \xNN so the line stays one printable line.
QByteArray EscapeUnitNameForTrace(const QString &name);

// Remembers the last rejected answer it was shown, so a unit that keeps
// answering once a second with the same unacceptable name is reported once.
class cRejectedAnswerReport
{
public:
    // True when this sender and payload differ from the last ones reported.
    bool ShouldReport(const QHostAddress &sender, const QByteArray &payload);

private:
    QHostAddress mLastSender;
    QByteArray mLastPayload;
    bool mHasLast = false;
};

// The IPv4 address entries of this host's interfaces that discovery uses: every
// one but 127.0.0.1, whose queries and announcements would only reach this host's
// own units through the loopback device, which its other addresses reach as well.
QList<QNetworkAddressEntry> UsableDiscoveryAddressEntries();
