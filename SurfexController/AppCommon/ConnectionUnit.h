#pragma once

#include "ZKNetTypes.h"

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QStringList>

#include <string>

class cConfigBase;
class cMultiUnitFinder;
class cProperty;
class cQmlUnit;
class cStringProperty;
class cSurfexControllerConfigClient;
class cTestDottedIPAddress;

// One console unit and the program's live link to it: how it is addressed (a
// discovered unit name or a dotted IPv4 address), its type key, and whether its
// configuration manager was found, the user logged in and metering set up.
// ConnectToUnit resolves the address, tests that the unit's ZKNet port
// answers, opens the ZKNet connection and starts the seek of the configuration
// manager through the unit's configuration client; the login and the download
// are asked for through that client by the unit's owners.
//
// Lives on the GUI thread. The connection attempt, which can take up to the
// network's connect deadline, runs on a pool thread; its outcome comes back to
// the GUI thread queued, so the window keeps drawing while units connect. The
// client's signals arrive queued too.
class cConnectionUnit : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int unitId READ GetUnitId NOTIFY unitIdChanged)
    Q_PROPERTY(cProperty *nameOrIpAddressProperty READ GetNameOrIpAddressProperty CONSTANT)
    Q_PROPERTY(cProperty *userFacingTypeProperty READ GetUserFacingTypeProperty CONSTANT)
    Q_PROPERTY(QString type READ GetType NOTIFY typeChanged)
    Q_PROPERTY(bool connected READ IsConnected NOTIFY connectedChanged)
    Q_PROPERTY(bool authenticated READ IsAuthenticated NOTIFY authenticatedChanged)
    Q_PROPERTY(
        bool authenticationFailed READ IsAuthenticationFailed NOTIFY authenticationFailedChanged)
    Q_PROPERTY(QString connectionFailureReason READ GetConnectionFailureReason NOTIFY
                   connectionFailureReasonChanged)
    Q_PROPERTY(bool lostCommsLowTTL READ IsLostCommsLowTTL NOTIFY lostCommsLowTTLChanged)

public:
    cConnectionUnit(QObject *parent, const QString &NameOrIpAddress, const QString &Type,
                    cConfigBase *Config);
    cConnectionUnit(QObject *parent, const QString &NameOrIpAddress, const QString &Type,
                    const QString &UnitFinderIpAddress, cConfigBase *Config, int UnitId);
    ~cConnectionUnit() override;

    // Starts a connection attempt; ignored while one is testing or connecting.
    // Without a finder only dotted addresses resolve.
    void ConnectToUnit(cMultiUnitFinder *Finder);
    Q_INVOKABLE void disconnectFromUnit();

    // Connected, logged in and metering set up.
    bool IsReady() const;
    // The address the unit would use now (resolved, else the unit-finder
    // address, else empty); changes nothing.
    std::string GetResolvedAddress(cMultiUnitFinder *Finder) const;
    // What the last ConnectToUnit resolved to (sent with a login-token request).
    const std::string &GetLastResolvedAddress() const { return mResolvedAddress; }

    cProperty *GetNameOrIpAddressProperty() const;
    cProperty *GetUserFacingTypeProperty() const;
    QString GetNameOrIpAddress() const;
    cSurfexControllerConfigClient *GetConfigClient() const { return mConfigClient; }
    UWORD GetConnectionId() const { return mConnectionId; }

    int GetUnitId() const { return unitId; }
    QString GetType() const { return type; }
    bool IsConnected() const { return mConnected; }
    bool IsAuthenticated() const { return mAuthenticated; }
    bool IsAuthenticationFailed() const { return mAuthenticationFailed; }
    QString GetConnectionFailureReason() const { return mConnectionFailureReason; }
    bool IsLostCommsLowTTL() const { return mLostCommsLowTTL; }
    // Whether a reachability test or a connect is under way.
    bool IsAttemptRunning() const;

    // A refused login token: as a refused login.
    void SetAuthenticationFailed();
    void SetType(const QString &Type);
    void SetAuthenticationFailedFlag(bool Failed);
    void SetLostCommsLowTTL(bool Low);

    // The type key of a discovered unit ("korvo", "merel", "brix16" ...,
    // "unknown").
    static QString TypeKeyForQmlUnit(const cQmlUnit *Unit);
    QString TypeKeyToDisplayName() const;
    static QString DisplayNameForTypeKey(const QString &Type);
    static QStringList GetTypeKeys();

    // The configuration's id of the unit; an owner that rewrites it emits unitIdChanged.
    int unitId = -1;
    // The unit type key.
    QString type;

Q_SIGNALS:
    void connectedChanged();
    void authenticatedChanged();
    void authenticationFailedChanged();
    void ConfigClientFound();
    void ConfigClientNotFound();
    void Authenticated();
    void authenticationFailedSignal();
    void connectionFailureReasonChanged();
    void typeChanged();
    void lostCommsLowTTLChanged();
    void MeteringSetupComplete();
    void readyChanged(cConnectionUnit *Unit);
    void unitIdChanged();

private Q_SLOTS:
    void TcpPingFinishedSlot();
    void ConfigClientFoundSlot();
    void ConfigClientNotFoundSlot();
    void AuthenticatedSlot();
    void AuthenticationFailedSlot();
    void ConnectionTerminated();
    void UnitLowTTLWarning(UWORD ConnectionId, bool Low);
    void MeteringSetupCompleteSlot();

private:
    struct sResolved
    {
        bool mResolved = false;
        bool mInvalidDotted = false;
        std::string mAddress;
    };
    static sResolved ResolveUnitAddress(const QString &Text, cMultiUnitFinder *Finder);

    void SetConnected(bool Connected);
    void SetAuthenticated(bool Authenticated);
    void SetConnectionFailureReason(const QString &Reason);
    // Ends a connection attempt that failed: keeps the reason for the user
    // and emits ConfigClientNotFound.
    void FailAttempt(const QString &Reason);
    void EmitReadyIfChanged(bool WasReady);
    // The outcome of the connect that ran on a pool thread.
    void ConnectAttemptFinished(UWORD ConnectionId);
    void StartConnectAttempt(const std::string &Host);
    void AbandonConnectAttempt();
    void ReleaseClaim();
    void CloseConnection();

    cStringProperty *mNameOrIpAddressProperty;
    cStringProperty *mTypeProperty = nullptr;
    cSurfexControllerConfigClient *mConfigClient = nullptr;
    UWORD mConnectionId = ZK_NET_NO_CONNECTION;
    cTestDottedIPAddress *mTcpPing = nullptr;
    bool mConnected = false;
    bool mAuthenticated = false;
    bool mAuthenticationFailed = false;
    QString mConnectionFailureReason;
    bool mLostCommsLowTTL = false;
    std::string mResolvedAddress;
    QString mUnitFinderIpAddress;
    bool mUseUnitFinderAddress = false;
    // The connect under way (0: none) and the host it was made for.
    quint64 mAttempt = 0;
    std::string mAttemptHost;
    // The host whose connection this unit keeps open (empty: none).
    std::string mClaimedHost;
};
