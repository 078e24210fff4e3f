/*
 * Takes a unit from its address text to a ready link in stages: resolve, reachability test,
 * blocking connect on a pool thread, seek, then the login and metering results of the
 * configuration client. The result slot of one stage starts the next, up to the seek. A running
 * connect is tied to its unit only by an attempt number in a GUI-thread table, so the unit can be
 * destroyed while the pool thread still works. State changes go through setters that emit only on
 * a real change, and the resources of a failed stage are given back before listeners hear of the
 * failure, so they can start again at once.
 */
#include "ConnectionUnit.h"

#include "ConfigBase.h"
#include "ConfigManagerProtocol.h"
#include "ConnectionClaims.h"
#include "QmlUnit.h"
#include "StringProperty.h"
#include "SurfexControllerConfigClient.h"
#include "ZKNetMultiUnitFinder.h"
#include "ZKNetNetworkConnection.h"
#include "ZKNetNetworkHooks.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetTestDottedIPAddress.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QHash>
#include <QtCore/QPair>
#include <QtCore/QThreadPool>
#include <QtNetwork/QHostAddress>

#include <atomic>

namespace {

// Numbers the configuration clients of all units.
std::atomic<int> gConfigClientCounter {0};

// The units whose connect is under way, by attempt: GUI thread only. A result
// whose unit is gone, or gave the attempt up, finds no entry.
QHash<quint64, cConnectionUnit *> &Attempts()
{
    static QHash<quint64, cConnectionUnit *> attempts;
    return attempts;
}
quint64 gLastAttempt = 0; // GUI thread only

// Pairs of type key and display name. GetTypeKeys returns the keys in this order, and the keys
// that TypeKeyForQmlUnit returns must match these exactly to get a display name; "unknown" has no
// entry on purpose of the lookup's default.
const QList<QPair<QString, QString>> &TypeTable()
{
    static const QList<QPair<QString, QString>> table {
        {QStringLiteral("brix16"), QStringLiteral("Brix-16")},
        {QStringLiteral("brix32"), QStringLiteral("Brix-32")},
        {QStringLiteral("brix64"), QStringLiteral("Brix-64")},
        {QStringLiteral("merel"), QStringLiteral("Merel")},
        {QStringLiteral("korvo"), QStringLiteral("Korvo")},
    };
    return table;
}

} // namespace

cConnectionUnit::cConnectionUnit(QObject *parent, const QString &NameOrIpAddress,
                                 const QString &Type, cConfigBase *Config)
    : QObject(parent)
    , type(Type)
    , mNameOrIpAddressProperty(
          new cStringProperty(QStringLiteral("Name / Ip Address"), NameOrIpAddress, this, true))
{
    // The shared counter gives the client of each unit its own name, ending in 0 for the first
    // unit, 1 for the second and so on.
    const QByteArray name = QByteArrayLiteral("SurfexControllerConfigClient_")
        + QByteArray::number(gConfigClientCounter.fetch_add(1));
    const sAppVersionBytes version = cConfigBase::GetAppVersionBytes();
    // The client is created under the registry router lock, and the destructor deletes it under
    // the same lock.
    LockRegistryRouter();
    if (Config && Config->IsEditorConfig())
        mConfigClient = new cEditorSurfexControllerConfigClient(name.constData(), version.mMajor,
                                                                version.mMinor, version.mPatch);
    else
        mConfigClient = new cRunnerSurfexControllerConfigClient(name.constData(), version.mMajor,
                                                                version.mMinor, version.mPatch);
    UnlockRegistryRouter();
    connect(mConfigClient, &cSurfexControllerConfigClient::SeekSuccessful, this,
            &cConnectionUnit::ConfigClientFoundSlot);
    connect(mConfigClient, &cSurfexControllerConfigClient::SeekFailed, this,
            &cConnectionUnit::ConfigClientNotFoundSlot);
    connect(mConfigClient, &cSurfexControllerConfigClient::Authenticated, this,
            &cConnectionUnit::AuthenticatedSlot);
    connect(mConfigClient, &cSurfexControllerConfigClient::AuthenticationFailed, this,
            &cConnectionUnit::AuthenticationFailedSlot);
    connect(mConfigClient, &cSurfexControllerConfigClient::ConnectionTerminated, this,
            &cConnectionUnit::ConnectionTerminated);
    connect(mConfigClient, &cSurfexControllerConfigClient::MeteringSetupCompleteSignal, this,
            &cConnectionUnit::MeteringSetupCompleteSlot);
    mTypeProperty
        = new cStringProperty(QStringLiteral("Type"), TypeKeyToDisplayName(), this, false);
    // Without a current network the unit simply gets no low-TTL warnings. The signal carries a
    // connection id, and the slot picks out the warnings meant for this unit.
    if (cNetworkConnection *network = cNetworkConnection::Current())
        connect(network, &cNetworkConnection::UnitLowTTLWarning, this,
                &cConnectionUnit::UnitLowTTLWarning);
}

cConnectionUnit::cConnectionUnit(QObject *parent, const QString &NameOrIpAddress,
                                 const QString &Type, const QString &UnitFinderIpAddress,
                                 cConfigBase *Config, int UnitId)
    : cConnectionUnit(parent, NameOrIpAddress, Type, Config)
{
    // The fallback address, used by ConnectToUnit and GetResolvedAddress when the unit's own text
    // does not resolve.
    mUnitFinderIpAddress = UnitFinderIpAddress;
    unitId = UnitId;
}

cConnectionUnit::~cConnectionUnit()
{
    // The state is dropped while the client still exists, because IsReady asks it. Abandoning the
    // attempt then removes this unit from the table, so a connect that finishes later does not
    // reach a deleted object.
    SetConnected(false);
    CloseConnection();
    AbandonConnectAttempt();
    ReleaseClaim();
    delete mTcpPing;
    mTcpPing = nullptr;
    LockRegistryRouter();
    delete mConfigClient;
    mConfigClient = nullptr;
    UnlockRegistryRouter();
}

// --- addresses -------------------------------------------------------------------

cConnectionUnit::sResolved cConnectionUnit::ResolveUnitAddress(const QString &Text,
                                                               cMultiUnitFinder *Finder)
{
    sResolved result;
    if (Text.count(QLatin1Char('.')) == 3) {
        QHostAddress address;
        bool ipv4 = false;
        if (address.setAddress(Text))
            address.toIPv4Address(&ipv4);
        if (ipv4) {
            result.mResolved = true;
            // Going through the 32-bit value gives plain dotted text, even when the input was an
            // IPv4-mapped IPv6 address.
            result.mAddress = QHostAddress(address.toIPv4Address()).toString().toStdString();
        } else {
            result.mInvalidDotted = true;
        }
        return result;
    }
    if (!Finder)
        return result;
    const QList<sUnit> units = Finder->GetFoundUnits();
    for (const sUnit &unit : units) {
        // The first unit with exactly this name decides. If it has no IPv4 address the search
        // still ends, and the text counts as unresolved rather than as an invalid address.
        if (unit.unitName == Text) {
            bool ipv4 = false;
            const quint32 address = unit.address.toIPv4Address(&ipv4);
            if (ipv4) {
                result.mResolved = true;
                result.mAddress = QHostAddress(address).toString().toStdString();
            }
            return result;
        }
    }
    return result;
}

std::string cConnectionUnit::GetResolvedAddress(cMultiUnitFinder *Finder) const
{
    const sResolved resolved = ResolveUnitAddress(GetNameOrIpAddress(), Finder);
    if (resolved.mResolved)
        return resolved.mAddress;
    return mUnitFinderIpAddress.toStdString();
}

// --- the attempt -----------------------------------------------------------------

bool cConnectionUnit::IsAttemptRunning() const
{
    // The test object exists during the reachability test and the attempt number is nonzero during
    // the connect. TcpPingFinishedSlot passes from one to the other within a single call. The seek
    // that follows is not counted.
    return mTcpPing || mAttempt != 0;
}

void cConnectionUnit::ConnectToUnit(cMultiUnitFinder *Finder)
{
    if (IsAttemptRunning())
        return;
    // The reset goes through the setters, so QML never keeps a stale state.
    SetConnected(false);
    // SetConnected returns early when the unit was not connected and then resets nothing, so flags
    // left by an earlier refused login have to be cleared here.
    SetLostCommsLowTTL(false);
    SetAuthenticated(false);
    SetAuthenticationFailedFlag(false);
    SetConnectionFailureReason(QString());
    mResolvedAddress.clear();

    const QString text = GetNameOrIpAddress();
    const sResolved resolved = ResolveUnitAddress(text, Finder);
    if (resolved.mResolved) {
        mResolvedAddress = resolved.mAddress;
        mUseUnitFinderAddress = false;
    } else if (!mUnitFinderIpAddress.isEmpty()) {
        mResolvedAddress = mUnitFinderIpAddress.toStdString();
        mUseUnitFinderAddress = true;
    }
    if (mResolvedAddress.empty()) {
        SetConnectionFailureReason(resolved.mInvalidDotted
                                       ? QStringLiteral("Invalid IP address")
                                       : QStringLiteral("Could not resolve unit name"));
        // Emitted before ConnectToUnit returns, unlike the failures of later stages, which arrive
        // from the event loop. A caller must be ready for the signal during its own call.
        Q_EMIT ConfigClientNotFound();
        return;
    }
    mTcpPing = new cTestDottedIPAddress(this, mResolvedAddress);
    // Queued, because the slot deletes the test object and must not do so while that object is
    // still emitting.
    connect(mTcpPing, &cTestDottedIPAddress::FinishedSignal, this,
            &cConnectionUnit::TcpPingFinishedSlot, Qt::QueuedConnection);
    mTcpPing->Start();
}

void cConnectionUnit::TcpPingFinishedSlot()
{
    if (!mTcpPing)
        return;
    // Both results are read before the test object is deleted. Clearing the pointer also lets a
    // listener of the failure signal start a new attempt.
    const int result = mTcpPing->GetResult();
    const int failure = mTcpPing->GetFailure();
    delete mTcpPing;
    mTcpPing = nullptr;
    if (result != cTestDottedIPAddress::Reachable) {
        SetConnected(false);
        const QString address = QString::fromStdString(mResolvedAddress);
        FailAttempt(failure == cTestDottedIPAddress::Refused
                        ? QStringLiteral("Nothing answers at %1").arg(address)
                        : failure == cTestDottedIPAddress::TimedOut
                        ? QStringLiteral("No answer from %1 in time").arg(address)
                        : QStringLiteral("%1 cannot be reached").arg(address));
        return;
    }
    const QString host = mUseUnitFinderAddress ? mUnitFinderIpAddress : GetNameOrIpAddress();
    StartConnectAttempt(host.toUtf8().toStdString());
}

void cConnectionUnit::StartConnectAttempt(const std::string &Host)
{
    // Claimed before the connection exists, so a helper that shares it (the
    // user-list query) does not close it under the unit.
    ReleaseClaim();
    ClaimConnectionHost(Host);
    mClaimedHost = Host;
    // Numbers start at 1, since 0 stands for no attempt, and are not reused, so a late result
    // cannot be taken for that of a newer attempt.
    mAttempt = ++gLastAttempt;
    mAttemptHost = Host;
    Attempts().insert(mAttempt, this);
    const quint64 attempt = mAttempt;
    // The task captures the number and a copy of the host, never the unit itself, because the unit
    // may be gone before the blocking connect returns.
    QThreadPool::globalInstance()->start([attempt, Host] {
        const UWORD id = NetworkConnectToHost(Host.c_str());
        QCoreApplication *application = QCoreApplication::instance();
        if (!application)
            return;
        // The application object is the context, so the result is handled on the GUI thread
        // whether or not the unit still exists.
        QMetaObject::invokeMethod(
            application,
            [attempt, Host, id] {
                // Taking the entry out of the table delivers the result at most once.
                cConnectionUnit *unit = Attempts().take(attempt);
                if (unit) {
                    unit->ConnectAttemptFinished(id);
                    return;
                }
                // Nobody waits for it any more: unless someone else uses the
                // connection, it is closed again.
                cNetworkConnection *network = cNetworkConnection::Current();
                // A unit that gave the attempt up released its claim as well, so a claim still
                // found here belongs to another unit or to a newer attempt, and the connection has
                // to stay open.
                if (id != ZK_NET_NO_CONNECTION && network && !IsConnectionHostClaimed(Host))
                    network->DisconnectConnectionID(id);
            },
            Qt::QueuedConnection);
    });
}

// Cannot stop the pool thread; it only cuts the unit off from the result, which the queued handler
// then disposes of.
void cConnectionUnit::AbandonConnectAttempt()
{
    if (!mAttempt)
        return;
    Attempts().remove(mAttempt);
    mAttempt = 0;
    mAttemptHost.clear();
}

void cConnectionUnit::ConnectAttemptFinished(UWORD ConnectionId)
{
    const std::string host = mAttemptHost;
    // Cleared before any signal goes out, as ConnectToUnit would ignore a retry from a listener
    // while the attempt still counted as running.
    mAttempt = 0;
    mAttemptHost.clear();
    if (ConnectionId == ZK_NET_NO_CONNECTION) {
        ReleaseClaim();
        SetConnected(false);
        FailAttempt(
            QStringLiteral("No connection could be made to %1").arg(QString::fromStdString(host)));
        return;
    }
    mConnectionId = ConnectionId;
    // The seek path is the host, a slash and the manager's object name. The host is held as UTF-8
    // and converted to the local 8-bit encoding here. The answer comes back through
    // ConfigClientFoundSlot or ConfigClientNotFoundSlot.
    const QByteArray path = QString::fromUtf8(host.c_str()).toLocal8Bit() + '/'
        + QByteArray(SurfexController::kConfigManagerObjectName);
    mConfigClient->Seek(path.constData());
}

void cConnectionUnit::ReleaseClaim()
{
    // The guard makes repeated calls harmless. If two units claim "Stage" the count is 2, and a
    // second release by the same unit would otherwise take away the other unit's claim.
    if (mClaimedHost.empty())
        return;
    ReleaseConnectionHost(mClaimedHost);
    mClaimedHost.clear();
}

void cConnectionUnit::CloseConnection()
{
    if (mConnectionId == ZK_NET_NO_CONNECTION)
        return;
    const UWORD id = mConnectionId;
    // Forgotten before the disconnect, so whatever that call sets off in this unit finds no
    // connection to close a second time.
    mConnectionId = ZK_NET_NO_CONNECTION;
    if (cNetworkConnection *network = cNetworkConnection::Current())
        network->DisconnectConnectionID(id);
}

void cConnectionUnit::disconnectFromUnit()
{
    SetConnected(false);
    CloseConnection();
    AbandonConnectAttempt();
    ReleaseClaim();
}

// --- state -----------------------------------------------------------------------

bool cConnectionUnit::IsReady() const
{
    return mConnected && mAuthenticated && mConfigClient
        && mConfigClient->IsMeteringSetupComplete();
}

// The caller takes IsReady before its change and passes it in, so readyChanged goes out only when
// the combined state really flipped.
void cConnectionUnit::EmitReadyIfChanged(bool WasReady)
{
    if (IsReady() != WasReady)
        Q_EMIT readyChanged(this);
}

void cConnectionUnit::SetConnected(bool Connected)
{
    if (Connected == mConnected)
        return;
    const bool wasReady = IsReady();
    mConnected = Connected;
    SetLostCommsLowTTL(false);
    // When a ready unit disconnects, mConnected is already false here, so SetAuthenticated sees
    // "not ready" both before and after and stays silent. The call at the end then emits
    // readyChanged once.
    SetAuthenticated(false);
    SetAuthenticationFailedFlag(false);
    Q_EMIT connectedChanged();
    EmitReadyIfChanged(wasReady);
}

void cConnectionUnit::SetAuthenticated(bool Authenticated)
{
    if (Authenticated == mAuthenticated)
        return;
    const bool wasReady = IsReady();
    mAuthenticated = Authenticated;
    Q_EMIT authenticatedChanged();
    EmitReadyIfChanged(wasReady);
}

void cConnectionUnit::SetConnectionFailureReason(const QString &Reason)
{
    if (Reason == mConnectionFailureReason)
        return;
    mConnectionFailureReason = Reason;
    Q_EMIT connectionFailureReasonChanged();
}

void cConnectionUnit::SetAuthenticationFailedFlag(bool Failed)
{
    if (Failed == mAuthenticationFailed)
        return;
    mAuthenticationFailed = Failed;
    Q_EMIT authenticationFailedChanged();
}

void cConnectionUnit::SetLostCommsLowTTL(bool Low)
{
    if (Low == mLostCommsLowTTL)
        return;
    mLostCommsLowTTL = Low;
    Q_EMIT lostCommsLowTTLChanged();
}

void cConnectionUnit::SetType(const QString &Type)
{
    if (Type == type)
        return;
    type = Type;
    Q_EMIT typeChanged();
    // Keeps the displayed type in step with the key: "brix32" shows as "Brix-32", a key outside
    // the table as "Unknown".
    mTypeProperty->setStringValue(TypeKeyToDisplayName());
}

// --- the client's results --------------------------------------------------------

void cConnectionUnit::ConfigClientFoundSlot()
{
    // Set before the signal, so listeners that ask for the login already see a connected unit with
    // its old login flags cleared.
    SetConnected(true);
    Q_EMIT ConfigClientFound();
}

void cConnectionUnit::ConfigClientNotFoundSlot()
{
    SetConnected(false);
    CloseConnection();
    ReleaseClaim();
    // The unit's address, when the attempt got as far as resolving one.
    const QString at = mResolvedAddress.empty()
        ? QString()
        : QStringLiteral(" at ") + QString::fromStdString(mResolvedAddress);
    FailAttempt(mConfigClient->GetFailureCode() == eConfigClientManagerNewer
                    ? QStringLiteral("Version mismatch")
                    : mConfigClient->HasSeekTimedOut()
                    ? QStringLiteral("No answer from the configuration manager%1 in time").arg(at)
                    : QStringLiteral("No configuration manager found%1").arg(at));
}

void cConnectionUnit::FailAttempt(const QString &Reason)
{
    // The reason is stored first, so a listener of ConfigClientNotFound can read it.
    SetConnectionFailureReason(Reason);
    Q_EMIT ConfigClientNotFound();
}

void cConnectionUnit::AuthenticatedSlot()
{
    SetAuthenticated(true);
    Q_EMIT Authenticated();
}

void cConnectionUnit::AuthenticationFailedSlot()
{
    SetAuthenticated(false);
    SetAuthenticationFailedFlag(true);
    SetConnectionFailureReason(QStringLiteral("Incorrect password"));
    Q_EMIT authenticationFailedSignal();
}

void cConnectionUnit::SetAuthenticationFailed()
{
    // A refused token therefore also shows "Incorrect password" and emits
    // authenticationFailedSignal.
    AuthenticationFailedSlot();
}

void cConnectionUnit::ConnectionTerminated()
{
    // The connection is already gone, so its id is just forgotten and no disconnect is requested.
    // This comes before SetConnected, whose signals may lead listeners to use the unit.
    mConnectionId = ZK_NET_NO_CONNECTION;
    ReleaseClaim();
    SetConnected(false);
}

void cConnectionUnit::UnitLowTTLWarning(UWORD ConnectionId, bool Low)
{
    // The second test keeps a unit without a connection from matching a warning that carries the
    // no-connection value.
    if (ConnectionId == mConnectionId && mConnectionId != ZK_NET_NO_CONNECTION)
        SetLostCommsLowTTL(Low);
}

void cConnectionUnit::MeteringSetupCompleteSlot()
{
    Q_EMIT MeteringSetupComplete();
    // Metering completion is held by the client and has already changed, so there is no earlier
    // IsReady value to compare with. The signal is emitted whenever the other two conditions hold.
    if (mConnected && mAuthenticated)
        Q_EMIT readyChanged(this);
}

// --- names and types -------------------------------------------------------------

cProperty *cConnectionUnit::GetNameOrIpAddressProperty() const
{
    return mNameOrIpAddressProperty;
}

cProperty *cConnectionUnit::GetUserFacingTypeProperty() const
{
    return mTypeProperty;
}

QString cConnectionUnit::GetNameOrIpAddress() const
{
    return mNameOrIpAddressProperty->stringValue();
}

QString cConnectionUnit::TypeKeyForQmlUnit(const cQmlUnit *Unit)
{
    if (!Unit)
        return QStringLiteral("unknown");
    switch (Unit->GetType()) {
    case cQmlUnit::KorvoRackora:
        return QStringLiteral("korvo");
    case cQmlUnit::QuarnRackora:
        return QStringLiteral("merel");
    // This unit type covers several models, so the product name decides, by exact match: "Brix-32"
    // gives "brix32", any other spelling "unknown".
    case cQmlUnit::TesselRackora: {
        const QString product = Unit->GetProductName();
        if (product == QLatin1String("Brix-16"))
            return QStringLiteral("brix16");
        if (product == QLatin1String("Brix-32"))
            return QStringLiteral("brix32");
        if (product == QLatin1String("Brix-64"))
            return QStringLiteral("brix64");
        return QStringLiteral("unknown");
    }
    default:
        return QStringLiteral("unknown");
    }
}

QString cConnectionUnit::DisplayNameForTypeKey(const QString &Type)
{
    for (const auto &entry : TypeTable()) {
        if (entry.first == Type)
            return entry.second;
    }
    return QStringLiteral("Unknown");
}

QString cConnectionUnit::TypeKeyToDisplayName() const
{
    return DisplayNameForTypeKey(type);
}

QStringList cConnectionUnit::GetTypeKeys()
{
    QStringList keys;
    for (const auto &entry : TypeTable())
        keys.append(entry.first);
    return keys;
}
