#pragma once

#include "ConfigManagerProtocol.h"
#include "ConnectionUnit.h"
#include "QQmlObjectListModel.h"

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QSet>

#include <string>

// Connects every unit of the current configuration and keeps score of them:
// which are connected, logged in and ready, whether all are ready, whether a
// login failed and whether a unit's keep-alive runs low. The primary unit logs
// in with the user's credentials; every further unit with a login token that
// the primary unit's configuration manager issues for it. Units whose manager
// is not found or whose connection drops are retried every 2 s. The units are
// never owned here. GUI thread only.
class cConfigConnectionInterface : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *units READ GetUnitsObject CONSTANT)
    Q_PROPERTY(bool allUnitsReady READ GetAllUnitsReady NOTIFY allUnitsReadyChanged)
    Q_PROPERTY(bool lostCommsLowTTL READ GetLostCommsLowTTL NOTIFY lostCommsLowTTLChanged)

public:
    // Time between connection attempts of a unit that cannot be reached.
    static constexpr int kRetryIntervalMs = 2000;
    // Time between looks at the token queue while the primary unit is busy.
    static constexpr int kTokenQueuePollMs = 100;

    cConfigConnectionInterface(QObject *parent, QObject *application);

    // Connects and logs in each unit (the primary unit among them).
    void AddUnits(const QSet<cConnectionUnit *> &units);
    // Forgets every unit (none is deleted).
    void Reset();
    Q_INVOKABLE void disconnectAllUnits();

    QQmlObjectListModel<cConnectionUnit> *GetUnits() const { return mUnits; }
    QObject *GetUnitsObject() const { return mUnits; }
    bool GetAllUnitsReady() const { return mAllUnitsReady; }
    bool GetLostCommsLowTTL() const { return mLostCommsLowTTL; }

public Q_SLOTS:
    void UnitConfigClientFound();
    void UpdateAllUnitsReady();
    void RetryConnectionSlot();
    void LoginTokenReceived(QByteArray Token, std::string UnitNameOrIpAddress);
    void LoginTokenFailure(SurfexController::eReplyFailureCodes FailureCode,
                           std::string UnitNameOrIpAddress, std::string HashedPasswordFallback);
    void UnitAuthenticatedChanged();
    void UnitAuthenticationFailed();
    void UnitLostCommsChanged();
    void PrimaryUnitAuthenticatedChanged();

Q_SIGNALS:
    void allUnitsReadyChanged();
    void someUnitsReadyChanged();
    void someUnitsAuthenticationFailed();
    void lostCommsLowTTLChanged();
    void unitReadyChanged(cConnectionUnit *unit);

private:
    void SetAllUnitsReady(bool ready);
    void SetLostCommsLowTTL(bool low);
    void WireUnit(cConnectionUnit *unit, cConnectionUnit *primary);
    void ConnectUnit(cConnectionUnit *unit);
    void ProcessTokenQueue();
    // Takes the first unit waiting for a token answer for this text.
    cConnectionUnit *TakeUnitAwaitingToken(const std::string &unitNameOrIpAddress);
    cConnectionUnit *SendingUnit() const;

    QObject *mApplication;
    QQmlObjectListModel<cConnectionUnit> *mUnits;
    bool mAllUnitsReady = false;
    // Further units whose manager was found, waiting to have a token asked for.
    QList<cConnectionUnit *> mTokenQueue;
    // Units a token was asked for and that wait for the answer, oldest first.
    QList<cConnectionUnit *> mAwaitingToken;
    bool mLostCommsLowTTL = false;
    // Hosts already named in the trace output for this configuration.
    QSet<QString> mContactedHosts;
    bool mTokenQueuePollPending = false;
};
