// Connection to the primary unit, the configuration download and demo mode,
// and what the application reads of the current configuration.
#include "Application.h"

#include "ConnectionUnit.h"
#include "FoundUnitsManager.h"
#include "QmlUnit.h"
#include "RunnerConfig.h"
#include "RunnerLayout.h"
#include "SurfexControllerConfigClient.h"
#include "ZKNetTrace.h"

#include <QtCore/QFile>
#include <QtCore/QMetaObject>

#include <cmath>
#include <memory>

namespace {

// Progress steps smaller than this are not reported.
constexpr float kProgressResolution = 0.0001f;

// The fixed rows of the unit list: never a unit to connect to.
bool IsFixedRowName(const QString &name)
{
    // The comparison is exact and case-sensitive, so a host typed as "demo" still passes as an
    // address.
    return name == QLatin1String("Demo") || name == QLatin1String("Other...");
}

} // namespace

// Gives a fixed text for each known code; any other code, including the 0 that
// DownloadConfigFailed uses when the primary unit is gone, reads "Unknown error". The too-large
// failure is not handled here because its text needs the client's byte limit, which only the
// caller can reach.
QString cApplication::DownloadFailureText(int failureCode)
{
    switch (failureCode) {
    case 2:
        return QStringLiteral("Unrecognised device");
    case 3:
        return QStringLiteral("Connection to the unit was lost during the download");
    case 4:
        return QStringLiteral("Unit encountered an error while processing the download");
    case 5:
        return QStringLiteral("Username or password incorrect");
    case 7:
        return QStringLiteral("This version of the application is too old to connect to the unit");
    case eConfigClientChunkDropped:
        return QString::fromUtf8(kConfigClientChunkDroppedText);
    default:
        return QStringLiteral("Unknown error");
    }
}

// ---- what the configuration asks -------------------------------------------

bool cApplication::HasConfiguration() const
{
    return mCurrentConfig != nullptr;
}

// Like the other readers below, this answers "off" while there is no configuration object, so
// callers need no null check of their own.
bool cApplication::ConfigScreensaverActive() const
{
    return mCurrentConfig && mCurrentConfig->GetScreensaverActive();
}

bool cApplication::ConfigAutoLogout() const
{
    return mCurrentConfig && mCurrentConfig->GetAutoLogout();
}

// The 0.0 given without a configuration counts as "no timeout": ScreensaverArmed asks for more
// than zero minutes.
double cApplication::ScreensaverTimeoutMinutes() const
{
    return mCurrentConfig ? mCurrentConfig->GetScreensaverTimeout() : 0.0;
}

double cApplication::AutoLogoutMinutes() const
{
    return mCurrentConfig ? mCurrentConfig->GetAutoLogoutTime() : 0.0;
}

bool cApplication::ScreensaverAutoExit() const
{
    return mCurrentConfig && mCurrentConfig->GetScreensaverAutoExit();
}

// Being false without a primary unit also keeps both idle timers disarmed, because
// ScreensaverArmed and AutoLogoutArmed require a connection.
bool cApplication::GetIsConnected() const
{
    const cConnectionUnit *unit = GetPrimaryUnit();
    return unit && unit->IsConnected();
}

QString cApplication::GetScreensaverPIN() const
{
    return mCurrentConfig ? mCurrentConfig->GetScreensaverPIN() : QString();
}

// ---- connection -------------------------------------------------------------

void cApplication::disconnectAndRemovePrimaryUnit()
{
    // Every new connection and every return to the login page passes here: an
    // automatic login still waiting for its unit is over.
    StopWaitingForAutoLoginUnit();
    cApplicationBase::disconnectAndRemovePrimaryUnit();
    // The configuration is emptied after the base class has dropped the unit, so a new connection
    // starts with none of the previous unit's layouts.
    mCurrentConfig->ClearConfig(true);
}

// Drops the old unit, looks the text up among the discovered units by name or by IP address, then
// builds and wires a new unit and starts connecting. The result arrives later as
// connectionAttemptSuccessful or connectionAttemptFailed. A successful attempt does not log in by
// itself; downloadConfig does that.
void cApplication::connectToPrimaryUnit(QString UnitNameOrIpAddress)
{
    disconnectAndRemovePrimaryUnit();

    cFoundUnitsManager *foundUnits = GetFoundUnitsManager();
    const cQmlUnit *found = nullptr;
    if (foundUnits) {
        QQmlObjectListModel<cQmlUnit> *units = foundUnits->GetUnits();
        // The fixed rows ("Demo", "Other...") lead the list; discovered units follow.
        for (int row = foundUnits->FixedRowCount(); row < units->count() && !found; ++row) {
            const auto *unit = static_cast<const cQmlUnit *>(units->get(row));
            // The first match ends the loop. Typing the IP address of a listed unit therefore
            // connects under its listed name and type, while text that matches no row is used as
            // given with the type "unknown".
            if (unit->GetName() == UnitNameOrIpAddress
                || unit->GetIpAddress() == UnitNameOrIpAddress)
                found = unit;
        }
    }
    auto *unit = found
        ? new cConnectionUnit(this, found->GetName(), cConnectionUnit::TypeKeyForQmlUnit(found),
                              mCurrentConfig)
        : new cConnectionUnit(this, UnitNameOrIpAddress, QStringLiteral("unknown"), mCurrentConfig);
    // The unit must be installed before it connects, because the handlers wired below look it up
    // again through GetPrimaryUnit.
    SetPrimaryUnit(unit);

    // Both outcomes are queued, so whoever reacts to them runs from the event loop and not inside
    // the unit's own signal. A failure handler can then remove the unit without pulling it away
    // from under its caller.
    connect(unit, &cConnectionUnit::ConfigClientFound, this,
            &cApplication::connectionAttemptSuccessful, Qt::QueuedConnection);
    connect(unit, &cConnectionUnit::ConfigClientNotFound, this,
            &cApplication::connectionAttemptFailed, Qt::QueuedConnection);
    // A successful login leads straight to the download, and a refused one ends in the same
    // handler as a failed download, which reads the reason from the client.
    connect(unit, &cConnectionUnit::Authenticated, this, &cApplication::ConfigClientStartDownload);
    connect(unit, &cConnectionUnit::authenticationFailedSignal, this,
            &cApplication::DownloadConfigFailed);
    // These connections start at the client, not the unit, so they stay in place when
    // cConfigConnectionInterface later cuts the unit's own connections to the application.
    cSurfexControllerConfigClient *client = unit->GetConfigClient();
    connect(client, &cSurfexControllerConfigClient::DownloadConfigSuccessful, this,
            &cApplication::DownloadConfigSuccessful);
    connect(client, &cSurfexControllerConfigClient::DownloadConfigFailed, this,
            &cApplication::DownloadConfigFailed);
    connect(client, &cSurfexControllerConfigClient::ConfigUpdated, this,
            &cApplication::ConfigUpdated);
    connect(client, &cSurfexControllerConfigClient::SceneChanged, this,
            &cApplication::SceneChanged);
    connect(client, &cSurfexControllerConfigClient::DownloadProgress, this,
            &cApplication::SetDownloadProgress);

    // Connecting comes last so that no signal can be sent before its handler is attached.
    unit->ConnectToUnit(foundUnits ? foundUnits->GetUnitFinder() : nullptr);
}

// Picks the target in a fixed order: the last unit chosen from the list, then the last typed
// address. A listed unit that discovery has not reported yet is waited for without a time limit
// here; cancelAutoLogin is the way to end that wait.
void cApplication::autoLoginToUnit()
{
    cFoundUnitsManager *foundUnits = GetFoundUnitsManager();
    // A unit chosen from the list is remembered by its name: it is reached by
    // that name, as a login from the list reaches it, once discovery lists it.
    const QString listed = foundUnits ? foundUnits->GetLastListedUnitName() : QString();
    if (!listed.trimmed().isEmpty()) {
        // A non-empty name can only have come from the manager, so foundUnits is not null on this
        // path.
        if (foundUnits->IsListed(listed))
            connectToPrimaryUnit(listed);
        else
            WaitForAutoLoginUnit(listed);
        return;
    }
    // Otherwise a typed address, never a fixed row. With nothing remembered the
    // attempt fails at once instead of retrying.
    const QString remembered = foundUnits ? foundUnits->GetLastConnectionIpAddress() : QString();
    if (remembered.trimmed().isEmpty() || IsFixedRowName(remembered)) {
        // Queued so that the failure reaches the caller after this method has returned, just as a
        // real failed connection does.
        QMetaObject::invokeMethod(this, &cApplication::connectionAttemptFailed,
                                  Qt::QueuedConnection);
        return;
    }
    connectToPrimaryUnit(remembered);
}

void cApplication::cancelAutoLogin()
{
    // An empty name means that no wait is running. Reporting a failure then could add a second
    // outcome to an attempt that will send its own.
    if (mAutoLoginUnitName.isEmpty())
        return;
    StopWaitingForAutoLoginUnit();
    QMetaObject::invokeMethod(this, &cApplication::connectionAttemptFailed, Qt::QueuedConnection);
}

void cApplication::WaitForAutoLoginUnit(const QString &name)
{
    // Ends any earlier wait first, so there is never more than one watch and one inserted row does
    // not start the check twice.
    StopWaitingForAutoLoginUnit();
    mAutoLoginUnitName = name;
    // Queued: the list is still being changed when it reports a new row.
    mAutoLoginUnitWatch = connect(
        GetFoundUnitsManager()->GetUnits(), &QAbstractItemModel::rowsInserted, this,
        [this] { AutoLoginUnitMayBeListed(); }, Qt::QueuedConnection);
}

// Runs after each insertion into the unit list and connects as soon as the awaited name is there;
// until then the watch stays active.
void cApplication::AutoLoginUnitMayBeListed()
{
    cFoundUnitsManager *foundUnits = GetFoundUnitsManager();
    // A call that was already queued still arrives after the watch is disconnected, for instance
    // when several rows came in together. The empty name makes such a late call do nothing.
    if (mAutoLoginUnitName.isEmpty() || !foundUnits || !foundUnits->IsListed(mAutoLoginUnitName))
        return;
    // The name is copied because ending the wait clears the member.
    const QString name = mAutoLoginUnitName;
    StopWaitingForAutoLoginUnit();
    connectToPrimaryUnit(name);
}

void cApplication::StopWaitingForAutoLoginUnit()
{
    // Disconnecting an empty connection handle does nothing, so this may be called when no wait is
    // running.
    disconnect(mAutoLoginUnitWatch);
    mAutoLoginUnitWatch = QMetaObject::Connection();
    mAutoLoginUnitName.clear();
}

void cApplication::autoReconnectToUnit()
{
    // A reconnect takes the whole automatic login path, so it too may wait for the unit to be
    // listed and can be cancelled.
    autoLoginToUnit();
}

// ---- login and download -----------------------------------------------------

void cApplication::downloadConfig()
{
    // Clears the text of the previous attempt so that it is not shown while the new one runs. The
    // method returns before the login is answered; the download starts when the unit reports
    // Authenticated.
    SetDownloadConfigFailureReason(QString());
    LoginToPrimaryUnit();
}

void cApplication::LoginToPrimaryUnit()
{
    cConnectionUnit *unit = GetPrimaryUnit();
    if (!unit)
        return;
    // The user name is hashed here at each login, while the password is kept only as a digest and
    // is passed on as it is. With no stored password the hash for an empty one is sent instead.
    const std::string user = HashPassword(GetUsername());
    const std::string password = GetPasswordDigest().isEmpty() ? GetEmptyPasswordHash()
                                                               : GetPasswordDigest().toStdString();
    unit->GetConfigClient()->Authenticate(user, password);
}

void cApplication::ConfigClientStartDownload()
{
    cConnectionUnit *unit = GetPrimaryUnit();
    if (!unit)
        return;
    // Progress goes back to zero at the start of every download, and the property is left alone if
    // it is already there.
    if (std::fabs(GetDownloadProgress()) > kProgressResolution)
        SetDownloadProgressValue(0.0f);
    // The request carries the ids of the resources the configuration still holds at this moment.
    // ConfigUpdated and SceneChanged clear the configuration before they come here, so what they
    // keep decides this set.
    std::set<UWORD> ids;
    const QSet<int> held = mCurrentConfig->GetResourceIds();
    for (int id : held)
        ids.insert(UWORD(id));
    unit->GetConfigClient()->DownloadConfig(UBYTE(mPhone), ids);
}

void cApplication::SetDownloadProgress(float progress)
{
    // The comparison is with the last reported value, not the last received one, so small steps
    // add up. After 0.5 was reported, 0.50005 is dropped but 0.50015 goes through.
    if (std::fabs(progress - GetDownloadProgress()) > kProgressResolution)
        SetDownloadProgressValue(progress);
}

// Reads the downloaded file into the current configuration and reports one of three outcomes:
// nothing stored, read, or unreadable with the configuration's own failure text.
void cApplication::DownloadConfigSuccessful()
{
    cConnectionUnit *unit = GetPrimaryUnit();
    if (!unit)
        return;
    auto *client = qobject_cast<cRunnerSurfexControllerConfigClient *>(unit->GetConfigClient());
    bool read = false;
    // Stays true if the client is of another type, has no file to hand over, or the file cannot be
    // rewound or has no content; all of these are reported as a unit without a stored
    // configuration.
    bool empty = true;
    {
        // Taken from the client, the file is read with no lock held: making
        // the widgets takes the registry lock, which the dispatch thread holds
        // while it takes the client's download mutex.
        const std::unique_ptr<QIODevice> downloaded
            = client ? client->TakeDownloadDevice() : nullptr;
        auto *file = qobject_cast<QFile *>(downloaded.get());
        if (file && file->seek(0) && file->size() > 0) {
            empty = false;
            read = mCurrentConfig->ReadXml(*file);
        }
    } // the temporary file is removed here
    // Started only after the file has been read and removed, so the next queued download does not
    // overlap with this one's reading.
    if (client)
        client->DownloadNextQueued();
    if (empty) {
        SetDownloadConfigFailureReason(QStringLiteral("Unit does not have a stored configuration"));
        Q_EMIT downloadConfigFailed();
        return;
    }
    if (read) {
        // A configuration older than version 1.30 gets its primary unit from the live connection,
        // and every widget in every layout is pointed at that unit. A negative id means that no
        // unit was added, and the widgets are then left alone. This happens before success is
        // announced, so listeners find the ids already set.
        if (!cConfigBase::IsVersionAtLeast130(mCurrentConfig->GetVersion())) {
            const int unitId = mCurrentConfig->AddPrimaryUnitFromConnection();
            QQmlObjectListModel<cRunnerLayout> *layouts = mCurrentConfig->GetLayouts();
            for (int row = 0; unitId >= 0 && row < layouts->count(); ++row)
                static_cast<cRunnerLayout *>(layouts->get(row))->SetUnitIdOfAllWidgets(unitId);
        }
        Q_EMIT downloadConfigSuccessful();
    } else {
        SetDownloadConfigFailureReason(mCurrentConfig->GetFailureText());
        Q_EMIT downloadConfigFailed();
    }
    // Restarts or stops the idle timers with the times of the configuration just read, and hides a
    // screensaver or PIN pad left from before.
    ConnectionChangedSlot();
}

void cApplication::DownloadConfigFailed()
{
    cConnectionUnit *unit = GetPrimaryUnit();
    const int code = unit ? unit->GetConfigClient()->GetFailureCode() : 0;
    // This text names the limit that was exceeded, so it is built from the client's value and not
    // taken from the fixed table.
    if (code == eConfigClientDownloadTooLarge)
        SetDownloadConfigFailureReason(
            ConfigDownloadTooLargeText(unit->GetConfigClient()->GetDownloadByteLimit()));
    else
        SetDownloadConfigFailureReason(DownloadFailureText(code));
    Q_EMIT downloadConfigFailed();
}

void cApplication::ConfigUpdated()
{
    // Announced before the clearing, so directly connected listeners still find the old
    // configuration in place.
    Q_EMIT configUpdated();
    mCurrentConfig->ClearConfig(true);
    ConfigClientStartDownload();
}

// Follows the same steps as ConfigUpdated except for the flag given to ClearConfig, so keep the
// two in step when changing either.
void cApplication::SceneChanged()
{
    Q_EMIT configUpdated();
    mCurrentConfig->ClearConfig(false);
    ConfigClientStartDownload();
}

// ---- demo mode --------------------------------------------------------------

void cApplication::enterDemoMode(bool Enter)
{
    if (!Enter) {
        // The configuration is cleared while gDemoMode is still set, so the demo's contents are
        // taken down in demo mode.
        mCurrentConfig->ClearConfig(true);
        gDemoMode = false;
        return;
    }
    QFile file(mPhone == 1 ? QStringLiteral(":/PhoneDemoMode.xml")
                           : QStringLiteral(":/DemoMode.xml"));
    // An empty file counts as unreadable. Both cases fail before gDemoMode is touched.
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0) {
        ZKNET_ERROR("The demo configuration %s cannot be read", qPrintable(file.fileName()));
        Q_EMIT loadDemoConfigFailed();
        return;
    }
    // Set before reading because the flag has to hold while the demo is read; a failed read takes
    // it back below.
    gDemoMode = true;
    if (mCurrentConfig->ReadXml(file)) {
        Q_EMIT loadDemoConfigSuccessful();
    } else {
        gDemoMode = false;
        Q_EMIT loadDemoConfigFailed();
    }
}
