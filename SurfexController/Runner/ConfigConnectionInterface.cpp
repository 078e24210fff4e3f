/*
 * Connects and logs in the units a configuration uses, and sums up their state in a few flags.
 * AddUnits lists, wires and connects the new units; after that their signals drive the work. The
 * primary unit logs in with the user's details, while the others queue for a login token that is
 * requested through the authenticated primary. Units that drop out or are not found are retried on
 * a timer. Delayed work and token replies check the unit list first, so leaving that list ends a
 * unit's part in both.
 */
#include "ConfigConnectionInterface.h"

#include "ApplicationBase.h"
#include "ConnectionUnit.h"
#include "RunnerApplicationAccess.h"
#include "SurfexControllerConfigClient.h"
#include "ZKNetTrace.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>

cConfigConnectionInterface::cConfigConnectionInterface(QObject *parent, QObject *application)
    : QObject(parent)
    , mApplication(application)
    , mUnits(new QQmlObjectListModel<cConnectionUnit>(this))
{ }

cConnectionUnit *cConfigConnectionInterface::SendingUnit() const
{
    // sender() is only valid inside a slot started by a signal. Handlers that use this must not be
    // called directly or from a timer callback, where it would give null or the wrong object.
    return qobject_cast<cConnectionUnit *>(sender());
}

void cConfigConnectionInterface::AddUnits(const QSet<cConnectionUnit *> &units)
{
    cConnectionUnit *primary = RunnerApplication::PrimaryUnit(mApplication);
    if (primary && primary->GetConfigClient()) {
        cSurfexControllerConfigClient *client = primary->GetConfigClient();
        // AddUnits may run again with the same primary. Without the unique connection each reply
        // would be handled twice, and the second pass would find no unit waiting for it.
        connect(client, &cSurfexControllerConfigClient::LoginTokenReceived, this,
                &cConfigConnectionInterface::LoginTokenReceived, Qt::UniqueConnection);
        connect(client, &cSurfexControllerConfigClient::LoginTokenFailure, this,
                &cConfigConnectionInterface::LoginTokenFailure, Qt::UniqueConnection);
    }

    // Null entries and units already in the list are skipped, so calling again with an overlapping
    // set only handles the new ones.
    QList<cConnectionUnit *> added;
    for (cConnectionUnit *unit : units) {
        if (unit && !mUnits->contains(unit))
            added.append(unit);
    }
    // All new units join the list before the first is wired, since the slots that may run during
    // wiring and connecting go by this list.
    mUnits->appendItems(added);

    for (cConnectionUnit *unit : std::as_const(added)) {
        WireUnit(unit, primary);
        // A unit that is already connected is not connected again; it is only asked for its
        // metering sources if that setup is not complete.
        if (unit->IsConnected()) {
            cSurfexControllerConfigClient *client = unit->GetConfigClient();
            if (client && !client->IsMeteringSetupComplete())
                client->RequestMeteringSources();
        } else {
            ConnectUnit(unit);
        }
    }
    // New units change the totals even if none of them sends a signal, so the flag is worked out
    // here as well.
    UpdateAllUnitsReady();
}

void cConfigConnectionInterface::WireUnit(cConnectionUnit *unit, cConnectionUnit *primary)
{
    // Removes earlier connections to this object, so that a unit added a second time does not call
    // each slot twice.
    disconnect(unit, nullptr, this, nullptr);
    connect(unit, &cConnectionUnit::ConfigClientFound, this,
            &cConfigConnectionInterface::UnitConfigClientFound);
    connect(unit, &cConnectionUnit::ConfigClientNotFound, this,
            &cConfigConnectionInterface::RetryConnectionSlot);
    connect(unit, &cConnectionUnit::connectedChanged, this,
            &cConfigConnectionInterface::UpdateAllUnitsReady);
    // This signal comes for both directions of change; the retry slot ignores it when the unit is
    // connected.
    connect(unit, &cConnectionUnit::connectedChanged, this,
            &cConfigConnectionInterface::RetryConnectionSlot);
    connect(unit, &cConnectionUnit::MeteringSetupComplete, this,
            &cConfigConnectionInterface::UpdateAllUnitsReady);
    // A unit that became ready before it was wired will not signal that again, so it is announced
    // here by hand.
    if (unit->IsReady())
        Q_EMIT unitReadyChanged(unit);
    connect(unit, &cConnectionUnit::readyChanged, this,
            &cConfigConnectionInterface::unitReadyChanged);
    if (unit == primary)
        connect(unit, &cConnectionUnit::authenticatedChanged, this,
                &cConfigConnectionInterface::PrimaryUnitAuthenticatedChanged);
    else
        connect(unit, &cConnectionUnit::authenticatedChanged, this,
                &cConfigConnectionInterface::UnitAuthenticatedChanged);
    connect(unit, &cConnectionUnit::authenticationFailedSignal, this,
            &cConfigConnectionInterface::UnitAuthenticationFailed);
    connect(unit, &cConnectionUnit::lostCommsLowTTLChanged, this,
            &cConfigConnectionInterface::UnitLostCommsChanged);
}

void cConfigConnectionInterface::ConnectUnit(cConnectionUnit *unit)
{
    // Each host the configuration makes the program contact is named once,
    // not at every retry.
    const QString host = unit->GetNameOrIpAddress();
    if (!mContactedHosts.contains(host)) {
        mContactedHosts.insert(host);
        ZKNET_NOTIFY("Connecting to configuration unit %s", host.toUtf8().constData());
    }
    unit->ConnectToUnit(RunnerApplication::UnitFinder(mApplication));
}

void cConfigConnectionInterface::Reset()
{
    // A poll timer may still be running. It then finds an empty queue and does not start another.
    mTokenQueue.clear();
    mAwaitingToken.clear();
    mContactedHosts.clear();
    mUnits->clear();
    // Set directly because UpdateAllUnitsReady would report an empty list as ready.
    SetAllUnitsReady(false);
}

void cConfigConnectionInterface::disconnectAllUnits()
{
    for (int row = 0; row < mUnits->count(); ++row) {
        auto *unit = qobject_cast<cConnectionUnit *>(mUnits->get(row));
        if (!unit)
            continue;
        // Must come before the disconnect: otherwise the unit's connectedChanged would reach
        // RetryConnectionSlot and schedule a new connection.
        disconnect(unit, nullptr, this, nullptr);
        unit->disconnectFromUnit();
    }
    Reset();
}

void cConfigConnectionInterface::UpdateAllUnitsReady()
{
    // An empty list counts as all ready. With three units of which two are ready, the flag is
    // false and someUnitsReadyChanged is sent, on every such pass and not only when the number
    // changes.
    bool all = true;
    bool some = false;
    for (int row = 0; row < mUnits->count(); ++row) {
        auto *unit = qobject_cast<cConnectionUnit *>(mUnits->get(row));
        const bool ready = unit && unit->IsReady();
        all = all && ready;
        some = some || ready;
    }
    SetAllUnitsReady(all);
    if (some && !all)
        Q_EMIT someUnitsReadyChanged();
}

void cConfigConnectionInterface::PrimaryUnitAuthenticatedChanged()
{
    cConnectionUnit *primary = RunnerApplication::PrimaryUnit(mApplication);
    if (primary && primary->IsAuthenticated()) {
        if (cSurfexControllerConfigClient *client = primary->GetConfigClient()) {
            // With a manager major version above zero the configuration is kept and only the
            // device type and metering requests are sent. Otherwise the client's ConfigUpdated is
            // raised, which makes the application clear the configuration and download it again.
            if (client->GetManagerMajorVersion() > 0) {
                client->SendClientDeviceType(RunnerApplication::IsPhone(mApplication));
                client->RequestMeteringSources();
            } else {
                Q_EMIT client->ConfigUpdated();
            }
        }
    }
    UpdateAllUnitsReady();
}

void cConfigConnectionInterface::UnitAuthenticatedChanged()
{
    cConnectionUnit *unit = SendingUnit();
    if (unit && unit->IsAuthenticated()) {
        if (cSurfexControllerConfigClient *client = unit->GetConfigClient())
            client->RequestMeteringSources();
    }
    UpdateAllUnitsReady();
}

void cConfigConnectionInterface::UnitConfigClientFound()
{
    cConnectionUnit *unit = SendingUnit();
    if (!unit)
        return;
    if (unit == RunnerApplication::PrimaryUnit(mApplication)) {
        // Cuts the unit's connections to the application before logging in again; otherwise
        // Authenticated would start another download, and connection results would be reported as
        // a fresh attempt. The null test matters because a null receiver in disconnect means every
        // receiver.
        if (mApplication)
            disconnect(unit, nullptr, mApplication, nullptr);
        RunnerApplication::LoginToPrimaryUnit(mApplication);
        return;
    }
    mTokenQueue.append(unit);
    ProcessTokenQueue();
}

// Sends at most one token request per call, and only while the primary is authenticated and has no
// request pending. With three units queued, the first call takes one and the polls take the other
// two, after which polling stops.
void cConfigConnectionInterface::ProcessTokenQueue()
{
    if (mTokenQueue.isEmpty())
        return;
    cConnectionUnit *primary = RunnerApplication::PrimaryUnit(mApplication);
    cSurfexControllerConfigClient *client = primary ? primary->GetConfigClient() : nullptr;
    const bool primaryAuthenticated = primary && primary->IsAuthenticated();
    if (primaryAuthenticated && client && !client->IsRequestPending()) {
        cConnectionUnit *unit = mTokenQueue.takeFirst();
        // Moved to the waiting list before the request goes out, so the reply can be matched to
        // it.
        mAwaitingToken.append(unit);
        client->RequestLoginToken(unit->GetNameOrIpAddress().toStdString(),
                                  unit->GetLastResolvedAddress());
    }
    // The flag keeps a single poll timer running, however many units join the queue in the
    // meantime.
    if ((!mTokenQueue.isEmpty() || !primaryAuthenticated) && !mTokenQueuePollPending) {
        mTokenQueuePollPending = true;
        QTimer::singleShot(kTokenQueuePollMs, this, [this] {
            mTokenQueuePollPending = false;
            ProcessTokenQueue();
        });
    }
}

cConnectionUnit *
cConfigConnectionInterface::TakeUnitAwaitingToken(const std::string &unitNameOrIpAddress)
{
    const QString name = QString::fromStdString(unitNameOrIpAddress);
    for (qsizetype i = 0; i < mAwaitingToken.size(); ++i) {
        cConnectionUnit *unit = mAwaitingToken.at(i);
        // Membership is tested first because a unit that has left the list may no longer exist;
        // its pointer is compared but not followed. Replies carry only a name, so the earliest
        // waiting unit with that name is taken.
        if (mUnits->contains(unit) && unit->GetNameOrIpAddress() == name) {
            mAwaitingToken.removeAt(i);
            return unit;
        }
    }
    return nullptr;
}

void cConfigConnectionInterface::LoginTokenReceived(QByteArray Token,
                                                    std::string UnitNameOrIpAddress)
{
    cConnectionUnit *unit = TakeUnitAwaitingToken(UnitNameOrIpAddress);
    if (!unit) {
        ZKNET_ERROR("Login token for %s matches no unit waiting for one",
                    UnitNameOrIpAddress.c_str());
        return;
    }
    if (cSurfexControllerConfigClient *client = unit->GetConfigClient())
        client->LoginWithToken(Token);
}

void cConfigConnectionInterface::LoginTokenFailure(SurfexController::eReplyFailureCodes FailureCode,
                                                   std::string UnitNameOrIpAddress,
                                                   std::string HashedPasswordFallback)
{
    cConnectionUnit *unit = TakeUnitAwaitingToken(UnitNameOrIpAddress);
    if (!unit) {
        ZKNET_ERROR("Login token refusal for %s matches no unit waiting for a token",
                    UnitNameOrIpAddress.c_str());
        return;
    }
    // For this code the login goes on with the fallback hash that came with the refusal. Any other
    // code marks the unit as failed, and no further login is tried here.
    if (static_cast<int>(FailureCode) == 4) {
        if (cSurfexControllerConfigClient *client = unit->GetConfigClient())
            client->Authenticate(cApplicationBase::GetBuiltInCredentialHash(),
                                 HashedPasswordFallback);
        return;
    }
    unit->SetAuthenticationFailed();
}

void cConfigConnectionInterface::UnitAuthenticationFailed()
{
    Q_EMIT someUnitsAuthenticationFailed();
    cConnectionUnit *unit = SendingUnit();
    // The primary does not log in with a token, so its failure is signalled but not logged with
    // this text.
    if (unit && unit != RunnerApplication::PrimaryUnit(mApplication))
        ZKNET_ERROR("Token failed to authenticate to unit %s",
                    unit->GetNameOrIpAddress().toUtf8().constData());
}

void cConfigConnectionInterface::UnitLostCommsChanged()
{
    // Worked out over the whole list, so one unit recovering does not clear the warning while
    // another is still low.
    bool low = false;
    for (int row = 0; row < mUnits->count() && !low; ++row) {
        auto *unit = qobject_cast<cConnectionUnit *>(mUnits->get(row));
        low = unit && unit->IsLostCommsLowTTL();
    }
    SetLostCommsLowTTL(low);
}

// Schedules one new attempt after a fixed delay. If that fails too, ConfigClientNotFound leads
// back here, so the retries go on until the unit connects or leaves the list.
void cConfigConnectionInterface::RetryConnectionSlot()
{
    cConnectionUnit *unit = SendingUnit();
    if (!unit || unit->IsConnected())
        return;
    // The guarded pointer becomes null if the unit is deleted during the delay.
    const QPointer<cConnectionUnit> guarded(unit);
    QTimer::singleShot(kRetryIntervalMs, this, [this, guarded] {
        // A unit that left the configuration (or was deleted) is not retried.
        if (guarded && mUnits->contains(guarded.data()) && !guarded->IsConnected())
            ConnectUnit(guarded.data());
    });
}

void cConfigConnectionInterface::SetAllUnitsReady(bool ready)
{
    // Only real changes are signalled, so the callers may recompute as often as they like.
    if (ready == mAllUnitsReady)
        return;
    mAllUnitsReady = ready;
    Q_EMIT allUnitsReadyChanged();
}

void cConfigConnectionInterface::SetLostCommsLowTTL(bool low)
{
    if (low == mLostCommsLowTTL)
        return;
    mLostCommsLowTTL = low;
    Q_EMIT lostCommsLowTTLChanged();
}
