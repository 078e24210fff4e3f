#pragma once

#include "ZKNetDiscoveryMessages.h"
#include "ZKNetUnit.h"

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <mutex>

class QTimer;
class QUdpSocket;
class cUnitFinder;

// One entry of the seen list: a unit and the ticks left before it is lost.
struct sSeenUnit
{
    sUnit unit;
    qint32 timeToLive;
};

// The discovery object: the find names the system looks for, one query sender
// per find name that asked for one, the socket on the discovery port (UDP 51319)
// where tagged answers arrive, and the list of units found.
//
// A unit is found at its first answer (UnitFound) and lost (UnitLost) when five
// ticks have passed without an answer from it, that is 4 to 5 tick intervals after
// its last answer, or when its find name is removed.
//
// Threads: the object, its sockets, timer and finders live on the thread that
// made it (the GUI thread); every slot and every operation but the three Get...
// ones run there. GetFoundUnits, GetFoundUnitsWithName and GetUnitAddress may be
// called from any thread. Signals are emitted on the owner's thread with no lock
// of this object held, so receivers may call any operation, also add or remove
// find names. A receiver that wants the object gone uses deleteLater: a signal may
// come from inside one of its sockets' notifications.
class cMultiUnitFinder : public QObject
{
    Q_OBJECT

public:
    static constexpr int kTickIntervalMs = 1000;
    static constexpr qint32 kTimeToLive = 5;
    static constexpr int kSeenUnitsCapacity = 256;

    // tickIntervalMs is the period of the query and ageing tick.
    explicit cMultiUnitFinder(QObject *parent = nullptr, int tickIntervalMs = kTickIntervalMs);
    ~cMultiUnitFinder() override;

    cMultiUnitFinder(const cMultiUnitFinder &) = delete;
    cMultiUnitFinder &operator=(const cMultiUnitFinder &) = delete;

    // Registers a find name (exact, case-sensitive); with createFinder also sends
    // queries for it from the next tick on. A name already registered is left as it is.
    void AddFindName(const QString &findName, bool createFinder);
    // Unregisters a name: its finder goes, and each found unit of that name is lost.
    void RemoveFindName(const QString &findName);
    void RemoveAllFindNames();
    QSet<QString> GetFindNames() const;

    // Copies of the found list, in the order found; callable from any thread.
    QList<sUnit> GetFoundUnits() const;
    QList<sUnit> GetFoundUnitsWithName(const QString &findName) const;
    // The address of the first found unit with both names; null when there is none.
    QHostAddress GetUnitAddress(const QString &findName, const QString &unitName) const;

    // Whether the discovery port is bound; a failed bind is retried every tick.
    bool IsDiscoveryPortBound() const;

public Q_SLOTS:
    // A sighting, from a finder or from the discovery port. A unit whose find name
    // is not registered is ignored.
    void UnitSeen(const sUnit &Unit);
    void DiscoveryPortUDPRead();
    void TimerFired();

Q_SIGNALS:
    void UnitFound(const sUnit &Unit);
    void UnitLost(const sUnit &Unit);

private:
    void BindDiscoveryPort();
    bool IsFindNameRegistered(const QString &findName) const;
    // Reads one tagged answer into unit; false when it is to be dropped.
    bool AcceptTaggedAnswer(const QByteArray &datagram, const QHostAddress &sender, sUnit &unit);
    // Appends to the found list under its lock, then emits UnitFound.
    void AddFoundUnit(const sUnit &unit);
    // Takes each unit out of the found list under its lock, then emits UnitLost
    // for each with no lock held, stopping if a receiver deleted this object.
    void RemoveFoundUnits(const QList<sUnit> &units);

    QList<cUnitFinder *> mUnitFinders;
    QList<sUnit> mFoundUnits;
    // Lock order: names before found units; neither is held while a signal is emitted.
    mutable std::mutex mFoundUnitsMutex;
    mutable std::mutex mFindNamesMutex;
    QUdpSocket *mSocket = nullptr;
    QList<sSeenUnit> mSeenUnits;
    QTimer *mTimer = nullptr;
    QSet<QString> mFindNames;
    cRejectedAnswerReport mRejectedReport;
};

// The process-wide way to the running discovery object, for threads that do not
// own it (connection threads resolving a unit name). The owner points it at the
// object it made and clears it before stopping discovery; the object clears it
// itself when it is deleted while still pointed at. Every read happens under the
// handle's lock, and clearing waits for a running read, so no reader ever uses a
// deleted object.
//
// Lock order: the handle's lock comes before the discovery object's locks.
class cMultiUnitFinderHandle
{
public:
    // Owner's thread: points the handle at finder (null clears it).
    void Set(cMultiUnitFinder *finder);
    void Clear() { Set(nullptr); }
    // Clears the handle only if it points at finder.
    void ClearIfSetTo(const cMultiUnitFinder *finder);

    // Any thread.
    bool IsSet() const;
    // A copy of the found list; empty while there is no discovery object.
    QList<sUnit> GetFoundUnits() const;
    // The IPv4 address of the first found unit whose unit name equals unitName
    // exactly. False, and address untouched, when there is none or no discovery object.
    bool LookUpUnitAddress(const QString &unitName, QHostAddress &address) const;

private:
    mutable std::mutex mMutex;
    cMultiUnitFinder *mFinder = nullptr;
};

extern cMultiUnitFinderHandle gMultiUnitFinder;
