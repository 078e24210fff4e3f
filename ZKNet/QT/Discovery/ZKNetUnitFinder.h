#pragma once

#include "ZKNetDiscoveryMessages.h"
#include "ZKNetUnit.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

class QUdpSocket;

// Asks the local network for the units of one kind (one find name).
//
// One socket is bound to every usable local IPv4 address (every address but
// 127.0.0.1) when the finder is made; SendQuery sends the query from each of them
// to the limited broadcast address, UDP port 51320. Every datagram that comes back
// to one of these sockets is a direct answer and is reported through UnitSeen.
// The set of sockets is never renewed. Lives on the thread that made it; a
// receiver of UnitSeen that wants it gone calls Stop and deleteLater.
class cUnitFinder : public QObject
{
    Q_OBJECT

public:
    cUnitFinder(const QString &findName, QObject *parent);
    ~cUnitFinder() override;

    cUnitFinder(const cUnitFinder &) = delete;
    cUnitFinder &operator=(const cUnitFinder &) = delete;

    // Reports the answers already waiting, then sends the query from every socket.
    void SendQuery();

    QString GetFindName() const { return mFindName; }
    // The local addresses the sockets are bound to, in the order found.
    QList<QHostAddress> GetLocalAddresses() const;

    // Closes the sockets and stops reporting at once, also in the middle of a
    // read; for a finder whose owner no longer wants it but cannot delete it yet
    // because its read may still be running further up the stack.
    void Stop();
    bool IsStopped() const { return mStopped; }

public Q_SLOTS:
    // Reads and reports every waiting datagram of every socket.
    void UDPRead();

Q_SIGNALS:
    // One sighting: a direct answer carries no information text. isV2 is always false.
    void UnitSeen(const sUnit &Unit, bool isV2 = false);

private:
    void OpenSockets();
    void CloseSockets();

    QList<QUdpSocket *> mSockets;
    QString mFindName;
    QByteArray mQuery;
    cRejectedAnswerReport mRejectedReport;
    bool mStopped = false;
};
