/*
 * Sets up the runner's application object and keeps its login, licence and kiosk settings. The
 * constructor maps widget types to QML files, creates the configuration, loads the settings and
 * then wires up the unit finder, the connection state and two timers; several of these steps rely
 * on earlier ones. The setters for these settings change a member, signal and write to the store,
 * while the unlock password lives in the store alone. Kiosk mode is only a flag until a window
 * exists, and window setup then applies it.
 */
#include "Application.h"

#include "DummyWebView.h"
#include "FontProperty.h"
#include "MainActivity.h"
#include "MeterClipItem.h"
#include "PanelLEDControlHelper.h"
#include "RunnerConfig.h"
#include "RunnerFoundUnitsManager.h"
#include "RunnerLayout.h"
#include "SettingsWriter.h"
#include "SurfexBuildOptions.h"
#include "UserListQuery.h"
#include "Widget.h"
#include "WidgetHooks.h"
#include "ZoneWidgetQmlTypes.h"

#include <QtCore/QEvent>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtQml/QQmlEngine>

#include <cmath>
#include <limits>

cApplication *gApplication = nullptr;
bool gDemoMode = false;

namespace {

// Names of the entries in the settings store; after a change to one, values saved under the old
// name are no longer found.
const char kUsernameKey[] = "U";
const char kPasswordDigestKey[] = "HP";
const char kRememberLoginDetailsKey[] = "RLD";
const char kEulaAcceptedKey[] = "EU";
const char kAutoLoginKey[] = "ALI";
const char kKioskModeKey[] = "KM";
const char kUnlockPasswordKey[] = "KMP";

const char kUnknownWidgetQml[] = "../Widgets/UnknownWidget.qml";

} // namespace

cApplication::cApplication(int phone, bool kioskChoiceGiven, bool wallPanelMode, bool kioskChoice,
                           QObject *parent)
    : cApplicationBase(parent)
    , mPhone(phone)
    , mProDVXPIN(QStringLiteral(SURFEX_WALL_PANEL_QUIT_PIN))
{
    // Must be set before the pause and resume connections below, which fetch the manager through
    // GetFoundUnitsManager.
    SetFoundUnitsManager(new cRunnerFoundUnitsManager(
        {QStringLiteral("Vireo Find"), QStringLiteral("Quarn Find"), QStringLiteral("Tessel Find")},
        this));
    SetIsProDVX(wallPanelMode);

    // Each plain "zknet_" type has a "tsl_" twin that opens the same file; "tsl_zknet_rooms" and
    // "tsl_zknet_peq" exist only with the prefix. A new type needs an entry here or it is shown as
    // unknown.
    const struct
    {
        const char *key;
        const char *file;
    } typeKeys[] = {
        {"image", "../Widgets/GeneralImage.qml"},
        {"tab_container", "../Widgets/TabContainer.qml"},
        {"rect", "../Widgets/RectangleWidget.qml"},
        {"text", "../Widgets/TextWidget.qml"},
        {"datetime", "../Widgets/DateTimeWidget.qml"},
        {"zknet_button", "../Widgets/ZKNetButton.qml"},
        {"tsl_zknet_button", "../Widgets/ZKNetButton.qml"},
        {"zknet_meter", "../Widgets/ZKNetMeter.qml"},
        {"tsl_zknet_meter", "../Widgets/ZKNetMeter.qml"},
        {"zknet_fader", "../Widgets/ZKNetFader.qml"},
        {"tsl_zknet_fader", "../Widgets/ZKNetFader.qml"},
        {"zknet_grmeter", "../Widgets/ZKNetGRMeter.qml"},
        {"tsl_zknet_grmeter", "../Widgets/ZKNetGRMeter.qml"},
        {"zknet_chrom_meter", "../Widgets/ZKNetChromaticMeter.qml"},
        {"tsl_zknet_chrom_meter", "../Widgets/ZKNetChromaticMeter.qml"},
        {"zknet_source_sel", "../Widgets/ZKNetSourceSelector.qml"},
        {"tsl_zknet_source_sel", "../Widgets/ZKNetSourceSelector.qml"},
        {"zknet_led", "../Widgets/ZKNetLEDIndicator.qml"},
        {"tsl_zknet_led", "../Widgets/ZKNetLEDIndicator.qml"},
        {"zknet_panel_led", "../Widgets/ZKNetPanelLEDControl.qml"},
        {"tsl_zknet_panel_led", "../Widgets/ZKNetPanelLEDControl.qml"},
        {"zknet_rotary", "../Widgets/ZKNetRotary.qml"},
        {"tsl_zknet_rotary", "../Widgets/ZKNetRotary.qml"},
        {"zknet_text", "../Widgets/ZKNetTextWidget.qml"},
        {"tsl_zknet_text", "../Widgets/ZKNetTextWidget.qml"},
        {"tsl_zknet_rooms", "../Widgets/ZKNetRooms.qml"},
        {"tsl_zknet_peq", "../Widgets/ZKNetPEQTessel.qml"},
    };
    for (const auto &entry : typeKeys)
        mTypeKeyMap.insert(QLatin1String(entry.key), QLatin1String(entry.file));

    mCurrentConfig = new cRunnerConfig(this);
    RegisterRunnerQmlTypes();
    LoadSettings();

    // The widget layer reaches the application through its hooks.
    SetForceCompletionHandler([this](int widgetId) { Q_EMIT forceCompletionSignal(widgetId); });
    // The lambda reads the global at each call, so a later change of demo mode is seen without
    // installing the query again.
    SetDemoModeQuery([] { return gDemoMode; });

    // Runs after LoadSettings so that a given choice overrides the stored one; without a choice
    // the stored flag stands.
    if (kioskChoiceGiven) {
        // The window does not exist yet: only the flag and its setting.
        SetKioskModeFlag(kioskChoice);
        WriteSetting(kKioskModeKey, kioskChoice);
    }

    cFoundUnitsManager *foundUnits = GetFoundUnitsManager();
    // The manager is the context object of both lambdas, so Qt drops these connections when it is
    // destroyed and the captured pointer is not used afterwards.
    connect(this, &cApplication::PauseApplicationSignal, foundUnits,
            [foundUnits] { foundUnits->StopUnitFinder(); });
    connect(this, &cApplication::ResumeApplicationSignal, foundUnits,
            [foundUnits] { foundUnits->StartUnitFinder(); });
    // The connected state can change because the primary unit connects or drops, or because
    // another unit becomes primary, so both signals lead to isConnectedChanged.
    connect(this, &cApplicationBase::primaryUnitConnectedChanged, this,
            &cApplication::isConnectedChanged);
    connect(this, &cApplicationBase::primaryUnitChanged, this, &cApplication::isConnectedChanged);
    // Slots run in the order they were connected: showScreensaverChanged goes out before
    // ConnectionChangedSlot runs.
    connect(this, &cApplication::isConnectedChanged, this, &cApplication::showScreensaverChanged);
    connect(this, &cApplication::isConnectedChanged, this, &cApplication::ConnectionChangedSlot);

    mScreensaverTimer = new QTimer(this);
    // Single-shot: one start gives at most one timeout, and the timer must be started again for
    // the next.
    mScreensaverTimer->setSingleShot(true);
    connect(mScreensaverTimer, &QTimer::timeout, this, &cApplication::ScreensaverTimeout);
    mAutoLogoutTimer = new QTimer(this);
    mAutoLogoutTimer->setSingleShot(true);
    connect(mAutoLogoutTimer, &QTimer::timeout, this, &cApplication::AutoLogoutTimeout);
}

cApplication::~cApplication()
{
    // Disconnects while the configuration and the widget hooks still exist, so code that reacts to
    // the disconnect can still reach them.
    if (cConnectionUnit *unit = GetPrimaryUnit())
        unit->disconnectFromUnit();
    // Deleted here by hand; a child left to QObject's destructor would go only after the
    // cApplication part of this object is gone.
    delete mCurrentConfig;
    mCurrentConfig = nullptr;
    // The handler captures this object, so it must be removed before the object is gone, or a
    // later call from the widget layer would use a dangling pointer.
    SetForceCompletionHandler(nullptr);
    SetDemoModeQuery(nullptr);
}

void cApplication::RegisterRunnerQmlTypes()
{
    cApplicationBase::RegisterQmlTypes();
    qRegisterMetaType<cWidget *>("cWidget*");
    qRegisterMetaType<cFontProperty *>("cFontProperty*");
    qRegisterMetaType<cRunnerConfig *>("cRunnerConfig*");
    qRegisterMetaType<QQmlObjectListModel<cRunnerLayout> *>("QQmlObjectListModel<cRunnerLayout>*");
    qRegisterMetaType<QQmlObjectListModel<cWidget> *>("QQmlObjectListModel<cWidget>*");
    qRegisterMetaType<cUserListQuery *>("cUserListQuery*");
    qmlRegisterSingletonType<cMainActivity>("MainActivitySingleton", 1, 0, "MainActivity",
                                            &cMainActivity::QmlInstance);
    // This registers an existing object, not a factory, so the helper must live as long as the QML
    // engine that uses it.
    qmlRegisterSingletonInstance("DeviceDetailsSingleton", 1, 0, "DeviceDetails",
                                 cPanelLEDControlHelper::GetInstance(false, 0.0));
    qmlRegisterType<cDummyWebView>("IOSWebView", 1, 0, "IOSWebView");
    cMeterClipItem::RegisterQmlType();
    ZoneWidgetQmlTypes::Register();
}

// Turns minutes into whole milliseconds for a timer interval, dropping any fraction: 0.5 gives
// 30000. Zero, negative and NaN input give 0, as does anything shorter than one millisecond.
int cApplication::MinutesToTimerMs(double minutes)
{
    const double ms = std::trunc(minutes * 60000.0);
    if (!(ms > 0.0)) // also NaN
        return 0;
    // Converting a double outside the range of int is undefined, so the limit is applied before
    // the cast: 40000 minutes are 2400000000 ms and give 2147483647.
    if (ms >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return int(ms);
}

// ---- plain properties -------------------------------------------------------

void cApplication::SetDownloadConfigFailureReason(const QString &reason)
{
    if (reason == mDownloadConfigFailureReason)
        return;
    mDownloadConfigFailureReason = reason;
    Q_EMIT downloadConfigFailureReasonChanged();
}

void cApplication::SetDownloadProgressValue(float progress)
{
    if (progress == mDownloadProgress)
        return;
    mDownloadProgress = progress;
    Q_EMIT downloadProgressChanged();
}

bool cApplication::GetNorvaneBuild() const
{
    return SURFEX_NORVANE_BUILD;
}

QString cApplication::GetPrivacyURL() const
{
    return QStringLiteral(SURFEX_PRIVACY_URL);
}

QString cApplication::versionString() const
{
    return GetProgramVersion();
}

QString cApplication::getQmlUrlForType(QString Type) const
{
    // An unlisted type gets the unknown-widget file, so the caller receives a usable path and not
    // an empty one.
    return mTypeKeyMap.value(Type, QLatin1String(kUnknownWidgetQml));
}

void cApplication::SetIsProDVX(bool isProDVX)
{
    if (isProDVX == mIsProDVX)
        return;
    mIsProDVX = isProDVX;
    Q_EMIT isProDVXChanged(isProDVX);
}

// ---- settings and login details ---------------------------------------------

void cApplication::WriteSetting(const char *key, const QVariant &value)
{
    // The members stay the truth for this run; a store that cannot keep the
    // value says so in an error line (which names the key, never the value).
    SettingsWriter::SetValue(QLatin1String(key), value);
}

// Fills the members directly, without the login setters, so nothing is written back to the store.
// With an empty store, login details are remembered, while the licence, automatic login and kiosk
// mode are off.
void cApplication::LoadSettings()
{
    QSettings settings;
    mUsername = settings.value(QLatin1String(kUsernameKey), QString()).toString();
    // The digest is stored as text and held as UTF-8 bytes, the same conversion that setPassword
    // uses in the other direction.
    mPasswordDigest
        = settings.value(QLatin1String(kPasswordDigestKey), QString()).toString().toUtf8();
    mRememberLoginDetails = settings.value(QLatin1String(kRememberLoginDetailsKey), true).toBool();
    mEulaAccepted = settings.value(QLatin1String(kEulaAcceptedKey), false).toBool();
    mAutoLogin = settings.value(QLatin1String(kAutoLoginKey), false).toBool();
    SetKioskModeFlag(settings.value(QLatin1String(kKioskModeKey), false).toBool());
}

// Signals only when a digest was held, but blanks the stored entry in either case, so the store
// cannot keep one that the member no longer has.
void cApplication::ClearStoredPassword()
{
    if (!mPasswordDigest.isEmpty()) {
        mPasswordDigest.clear();
        Q_EMIT passwordStoredChanged();
    }
    WriteSetting(kPasswordDigestKey, QString());
}

void cApplication::setUsername(const QString &name)
{
    if (name != mUsername) {
        mUsername = name;
        // The digest belonged to the previous user, so a new name drops it. Callers must therefore
        // set the name before the password; the other order loses the password.
        ClearStoredPassword();
        Q_EMIT usernameChanged();
    }
    // Written even when the name is unchanged. If login details are not remembered, the entry is
    // blanked and the name lasts for this run only.
    WriteSetting(kUsernameKey, mRememberLoginDetails ? mUsername : QString());
}

void cApplication::setPassword(QString Password)
{
    // Only the digest is kept, not the password. Setting the same password again raises no signal
    // but still writes the entry.
    const QByteArray digest = QByteArray::fromStdString(HashPasswordDigest(Password));
    if (digest != mPasswordDigest) {
        mPasswordDigest = digest;
        Q_EMIT passwordStoredChanged();
    }
    WriteSetting(kPasswordDigestKey,
                 mRememberLoginDetails ? QString::fromUtf8(mPasswordDigest) : QString());
}

void cApplication::setRememberLoginDetails(bool remember)
{
    if (remember == mRememberLoginDetails)
        return;
    // The flag must change before the calls below, because setUsername reads it to decide whether
    // to store the name or a blank.
    mRememberLoginDetails = remember;
    WriteSetting(kRememberLoginDetailsKey, remember);
    Q_EMIT rememberLoginDetailsChanged();
    if (!remember) {
        // Nothing is left to log in with: automatic login goes too.
        setAutoLogin(false);
        setUsername(QString());
        // setUsername drops the digest only when the name changes; with a name that was already
        // empty the digest is still here and is cleared now.
        if (!mPasswordDigest.isEmpty()) {
            mPasswordDigest.clear();
            Q_EMIT passwordStoredChanged();
        }
        WriteSetting(kUsernameKey, QString());
        WriteSetting(kPasswordDigestKey, QString());
    } else {
        // A login entered while remembering was off exists only in the members, so switching it on
        // saves it now.
        WriteSetting(kUsernameKey, mUsername);
        WriteSetting(kPasswordDigestKey, QString::fromUtf8(mPasswordDigest));
    }
}

void cApplication::setAutoLogin(bool autoLogin)
{
    if (autoLogin == mAutoLogin)
        return;
    mAutoLogin = autoLogin;
    Q_EMIT autoLoginChanged();
    WriteSetting(kAutoLoginKey, autoLogin);
}

void cApplication::setEulaAccepted(bool accepted)
{
    if (accepted == mEulaAccepted)
        return;
    mEulaAccepted = accepted;
    Q_EMIT eulaAcceptedChanged();
    WriteSetting(kEulaAcceptedKey, accepted);
}

void cApplication::setKioskMode(bool on)
{
    if (on == GetKioskMode())
        return;
    SetKioskModeFlag(on);
    WriteSetting(kKioskModeKey, on);
    if (on) {
        SetWindowFullScreen();
    } else {
        // Leaves full screen by going back to the remembered states. The saved geometry is applied
        // only to a window that is not maximised, since a maximised one takes its size from the
        // screen.
        RestoreWindowStates();
        if (!GetWindowStates().testFlag(Qt::WindowMaximized))
            ApplyWindowGeometry();
    }
    // Emitted last, after the flag, the setting and the window calls, so handlers do not run
    // halfway through the switch.
    Q_EMIT kioskModeChanged();
}

void cApplication::setUnlockPassword(QString Password)
{
    // Two empty fields would match: an empty unlock password is not taken.
    if (Password.isEmpty())
        return;
    WriteSetting(kUnlockPasswordKey, QString::fromStdString(HashPassword(Password)));
}

bool cApplication::checkUnlockPassword(QString Password)
{
    // No member holds the hash that setUnlockPassword writes, so each check reads the store.
    const QString stored
        = QSettings().value(QLatin1String(kUnlockPasswordKey), QString()).toString();
    // With no unlock password set, no input matches, not even an empty one.
    if (stored.isEmpty())
        return false;
    // Hashes the input the same way and compares the texts. HashPassword must keep giving the same
    // result for the same input, or passwords already stored stop matching.
    return stored == QString::fromStdString(HashPassword(Password));
}

// ---- window -----------------------------------------------------------------

void cApplication::PauseApplication()
{
    // The constructor connected this signal to StopUnitFinder, so pausing ends the search for
    // units until ResumeApplication starts it again.
    Q_EMIT PauseApplicationSignal();
}

void cApplication::ResumeApplication()
{
    Q_EMIT ResumeApplicationSignal();
}

void cApplication::SetWindowFullScreen()
{
    // Without a window this does nothing. setWindowStates replaces the whole set of states, so a
    // maximised window does not keep that flag next to full screen.
    if (QWindow *window = GetWindow())
        window->setWindowStates(Qt::WindowFullScreen);
}

void cApplication::RestoreWindowStates()
{
    if (QWindow *window = GetWindow())
        window->setWindowStates(GetWindowStates());
}

void cApplication::SetupApplicationWindow()
{
    cApplicationBase::SetupApplicationWindow();
    // A kiosk flag set in the constructor, before there was a window, takes effect here. The base
    // setup runs first so that its window handling does not override the state chosen now.
    if (GetKioskMode())
        SetWindowFullScreen();
    else
        RestoreWindowStates();
}

void cApplication::applicationWindowReady()
{
    SetupApplicationWindow();
}

void cApplication::ApplicationSetWindowStateSlot() { }
