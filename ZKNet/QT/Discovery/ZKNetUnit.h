#pragma once

#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtNetwork/QHostAddress>

// One console unit as seen on the network. Carried by the discovery signals and
// read by the connection threads when they resolve a unit name to an address.
struct sUnit
{
    QHostAddress address; // the sender address of the answer, always plain IPv4
    QString unitName; // the unit's name
    QString findName; // the find name the unit answered to
    QString info; // information text of a tagged answer; empty for a direct answer
};

// Equal when address, unit name and find name are equal; the information text
// takes no part, so a unit that changes its text stays the same unit.
bool operator==(const sUnit &a, const sUnit &b);
inline bool operator!=(const sUnit &a, const sUnit &b)
{
    return !(a == b);
}

Q_DECLARE_METATYPE(sUnit)

// The plain IPv4 form of an IPv4-mapped IPv6 address (::ffff:a.b.c.d); any other
// address is returned as it is. A unit seen through a dual-stack socket and
// through an IPv4 socket must compare equal. The one normaliser of the system:
// discovery, the connections and the accepting side all use it.
QHostAddress NormaliseUnitAddress(const QHostAddress &address);
