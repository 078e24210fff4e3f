#include "ZKNetMultiUnitFinder.h"

#include "ZKNetTrace.h"
#include "ZKNetUnitFinder.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtNetwork/QNetworkDatagram>
#include <QtNetwork/QNetworkProxy>
#include <QtNetwork/QUdpSocket>

#include <utility>

cMultiUnitFinderHandle gMultiUnitFinder;

cMultiUnitFinder::cMultiUnitFinder(QObject *parent, int tickIntervalMs)
    : QObject(parent)
{
    mSocket = new QUdpSocket(this);
    mSocket->setProxy(QNetworkProxy::NoProxy); // broadcasts on the local network only
    connect(mSocket, &QUdpSocket::readyRead, this, &cMultiUnitFinder::DiscoveryPortUDPRead);
    BindDiscoveryPort(); // a failed bind is retried by the tick

    mTimer = new QTimer(this);
    // Precise, so that a unit is never lost earlier than four intervals after its
    // last answer (a coarse timer may fire a little early).
    mTimer->setTimerType(Qt::PreciseTimer);
    connect(mTimer, &QTimer::timeout, this, &cMultiUnitFinder::TimerFired);
    mTimer->start(tickIntervalMs);
}

cMultiUnitFinder::~cMultiUnitFinder()
{
    // First of all: waits for a reader on another thread that is using this object.
    gMultiUnitFinder.ClearIfSetTo(this);

    delete mTimer;
    mTimer = nullptr;
    delete mSocket;
    mSocket = nullptr;
    while (!mUnitFinders.isEmpty())
        delete mUnitFinders.takeLast();
    // Finders removed earlier and still waiting for their deferred deletion go
    // with the other children.
}

void cMultiUnitFinder::BindDiscoveryPort()
{
    // IPv4 only, so that senders are plain IPv4 addresses (a dual-stack socket
    // reports them IPv4-mapped). Shared, so other programs on the host can listen too.
    mSocket->bind(QHostAddress(QHostAddress::AnyIPv4), kDiscoveryAnswerPort,
                  QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
}

bool cMultiUnitFinder::IsDiscoveryPortBound() const
{
    return mSocket && mSocket->state() == QAbstractSocket::BoundState;
}

bool cMultiUnitFinder::IsFindNameRegistered(const QString &findName) const
{
    std::lock_guard<std::mutex> lock(mFindNamesMutex);
    return mFindNames.contains(findName);
}

QSet<QString> cMultiUnitFinder::GetFindNames() const
{
    std::lock_guard<std::mutex> lock(mFindNamesMutex);
    return mFindNames;
}

void cMultiUnitFinder::AddFindName(const QString &findName, bool createFinder)
{
    if (IsFindNameRegistered(findName))
        return;
    if (createFinder) {
        auto *finder = new cUnitFinder(findName, this);
        connect(finder, &cUnitFinder::UnitSeen, this, &cMultiUnitFinder::UnitSeen);
        mUnitFinders.append(finder);
    }
    std::lock_guard<std::mutex> lock(mFindNamesMutex);
    mFindNames.insert(findName);
}

void cMultiUnitFinder::RemoveFindName(const QString &findName)
{
    for (qsizetype i = 0; i < mUnitFinders.size(); ++i) {
        cUnitFinder *finder = mUnitFinders.at(i);
        if (finder->GetFindName() != findName)
            continue;
        mUnitFinders.removeAt(i);
        // This may run inside the finder's own read (a receiver of UnitFound
        // removing the name): silence it now, delete it once that read is over.
        finder->disconnect(this);
        finder->Stop();
        finder->deleteLater();
        break;
    }

    {
        std::lock_guard<std::mutex> lock(mFindNamesMutex);
        mFindNames.remove(findName);
        mSeenUnits.removeIf(
            [&findName](const sSeenUnit &seen) { return seen.unit.findName == findName; });
    }

    QList<sUnit> lost;
    {
        std::lock_guard<std::mutex> lock(mFoundUnitsMutex);
        for (const sUnit &unit : std::as_const(mFoundUnits)) {
            if (unit.findName == findName)
                lost.append(unit);
        }
    }
    RemoveFoundUnits(lost);
}

void cMultiUnitFinder::RemoveAllFindNames()
{
    QPointer<cMultiUnitFinder> self(this);
    const QSet<QString> names = GetFindNames();
    for (const QString &name : names) {
        RemoveFindName(name);
        if (!self)
            return;
    }
}

QList<sUnit> cMultiUnitFinder::GetFoundUnits() const
{
    // A list of its own, not a shared copy of mFoundUnits: a later append on the
    // owner's thread decides between copying and moving the elements by a look
    // at the share count that does not synchronise with a reader's release.
    QList<sUnit> units;
    std::lock_guard<std::mutex> lock(mFoundUnitsMutex);
    units.reserve(mFoundUnits.size());
    for (const sUnit &unit : mFoundUnits)
        units.append(unit);
    return units;
}

QList<sUnit> cMultiUnitFinder::GetFoundUnitsWithName(const QString &findName) const
{
    QList<sUnit> units;
    std::lock_guard<std::mutex> lock(mFoundUnitsMutex);
    for (const sUnit &unit : mFoundUnits) {
        if (unit.findName == findName)
            units.append(unit);
    }
    return units;
}

QHostAddress cMultiUnitFinder::GetUnitAddress(const QString &findName,
                                              const QString &unitName) const
{
    std::lock_guard<std::mutex> lock(mFoundUnitsMutex);
    for (const sUnit &unit : mFoundUnits) {
        if (unit.findName == findName && unit.unitName == unitName)
            return unit.address;
    }
    return QHostAddress();
}

void cMultiUnitFinder::UnitSeen(const sUnit &Unit)
{
    if (!IsFindNameRegistered(Unit.findName))
        return;
    sUnit unit = Unit;
    unit.address = NormaliseUnitAddress(Unit.address);
    for (sSeenUnit &seen : mSeenUnits) {
        if (seen.unit == unit) {
            // Refreshed only: the entry keeps the information text it was found with.
            seen.timeToLive = kTimeToLive;
            return;
        }
    }
    if (mSeenUnits.size() >= kSeenUnitsCapacity)
        return;
    mSeenUnits.append(sSeenUnit {unit, kTimeToLive});
    AddFoundUnit(unit);
}

bool cMultiUnitFinder::AcceptTaggedAnswer(const QByteArray &datagram, const QHostAddress &sender,
                                          sUnit &unit)
{
    sTaggedAnswer answer;
    if (ParseTaggedAnswer(datagram, answer) != eTaggedAnswerOk)
        return false; // not a tagged answer: other traffic, dropped without a message
    {
        std::lock_guard<std::mutex> lock(mFindNamesMutex);
        if (!mFindNames.contains(answer.findName))
            return false; // a kind of unit this system does not look for
    }
    unit.address = NormaliseUnitAddress(sender);
    if (!IsAcceptableUnitName(answer.unitName)) {
        if (mRejectedReport.ShouldReport(unit.address, datagram))
            ZKNET_ERROR("Discovery answer from %s to \"%s\" ignored: the unit name \"%s\" holds a "
                        "control character",
                        unit.address.toString().toUtf8().constData(),
                        answer.findName.toUtf8().constData(),
                        EscapeUnitNameForTrace(answer.unitName).constData());
        return false;
    }
    unit.unitName = answer.unitName;
    unit.findName = answer.findName;
    unit.info = answer.info;
    return true;
}

void cMultiUnitFinder::DiscoveryPortUDPRead()
{
    QPointer<cMultiUnitFinder> self(this);
    // One datagram at a time, each checked and handled before the next is read,
    // and no lock held while UnitSeen may emit: a receiver may remove the find
    // name the next datagram carries, or delete this object.
    while (IsDiscoveryPortBound() && mSocket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = mSocket->receiveDatagram();
        if (!datagram.isValid())
            break;
        sUnit unit;
        if (!AcceptTaggedAnswer(datagram.data(), datagram.senderAddress(), unit))
            continue;
        UnitSeen(unit);
        if (!self)
            return;
    }
}

void cMultiUnitFinder::TimerFired()
{
    QPointer<cMultiUnitFinder> self(this);
    if (!IsDiscoveryPortBound()) {
        ZKNET_DEBUG("cMultiUnitFinder - TimerFired, not bound. attempting to bind socket... %s",
                    mSocket->errorString().toUtf8().constData());
        BindDiscoveryPort();
    }

    // A finder reports waiting answers before it queries, and a receiver of those
    // may add or remove find names: work on a guarded copy of the list.
    QList<QPointer<cUnitFinder>> finders;
    for (cUnitFinder *finder : std::as_const(mUnitFinders))
        finders.append(finder);
    for (const QPointer<cUnitFinder> &finder : std::as_const(finders)) {
        if (!finder || !mUnitFinders.contains(finder.data()))
            continue;
        finder->SendQuery();
        if (!self)
            return;
    }

    QList<sUnit> lost;
    for (qsizetype i = 0; i < mSeenUnits.size();) {
        if (--mSeenUnits[i].timeToLive <= 0) {
            lost.append(mSeenUnits.at(i).unit);
            mSeenUnits.removeAt(i);
        } else {
            ++i;
        }
    }
    RemoveFoundUnits(lost);
}

void cMultiUnitFinder::AddFoundUnit(const sUnit &unit)
{
    {
        std::lock_guard<std::mutex> lock(mFoundUnitsMutex);
        mFoundUnits.append(unit);
    }
    Q_EMIT UnitFound(unit);
}

void cMultiUnitFinder::RemoveFoundUnits(const QList<sUnit> &units)
{
    if (units.isEmpty())
        return;
    {
        std::lock_guard<std::mutex> lock(mFoundUnitsMutex);
        for (const sUnit &unit : units)
            mFoundUnits.removeOne(unit);
    }
    QPointer<cMultiUnitFinder> self(this);
    for (const sUnit &unit : units) {
        Q_EMIT UnitLost(unit);
        if (!self)
            return;
    }
}

void cMultiUnitFinderHandle::Set(cMultiUnitFinder *finder)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mFinder = finder;
}

void cMultiUnitFinderHandle::ClearIfSetTo(const cMultiUnitFinder *finder)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mFinder == finder)
        mFinder = nullptr;
}

bool cMultiUnitFinderHandle::IsSet() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mFinder != nullptr;
}

QList<sUnit> cMultiUnitFinderHandle::GetFoundUnits() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mFinder ? mFinder->GetFoundUnits() : QList<sUnit>();
}

bool cMultiUnitFinderHandle::LookUpUnitAddress(const QString &unitName, QHostAddress &address) const
{
    const QList<sUnit> units = GetFoundUnits();
    for (const sUnit &unit : units) {
        if (unit.unitName != unitName)
            continue;
        const QHostAddress plain = NormaliseUnitAddress(unit.address);
        if (plain.protocol() != QAbstractSocket::IPv4Protocol)
            return false;
        address = plain;
        return true;
    }
    return false;
}
