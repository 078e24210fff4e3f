/*
 * Defines when two sightings count as the same unit; operator== compares addresses as given, so
 * mapped IPv6 ones must pass through NormaliseUnitAddress first.
 */
#include "ZKNetUnit.h"

bool operator==(const sUnit &a, const sUnit &b)
{
    return a.address == b.address && a.unitName == b.unitName && a.findName == b.findName;
}

QHostAddress NormaliseUnitAddress(const QHostAddress &address)
{
    if (address.protocol() != QAbstractSocket::IPv6Protocol)
        return address;
    bool isMapped = false;
    const quint32 ipv4 = address.toIPv4Address(&isMapped);
    return isMapped ? QHostAddress(ipv4) : address;
}
