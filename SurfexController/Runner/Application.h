#pragma once

#include "ApplicationBase.h"

#include <QtCore/QByteArray>
#include <QtCore/QMap>
#include <QtCore/QString>

class QTimer;
class QEvent;
class cRunnerConfig;

// The runner's application object: everything the main window's QML drives
// through "_application". Login details and their persistence, the
// connection to the primary unit, the configuration download and demo mode,
// the screensaver, auto-logout and kiosk mode, and the map from widget type
// key to the QML file that draws the widget.
class cApplication : public cApplicationBase
{
    Q_OBJECT
    Q_MOC_INCLUDE("RunnerConfig.h")
    Q_PROPERTY(cRunnerConfig *currentConfig READ GetCurrentConfig CONSTANT)
    Q_PROPERTY(QString downloadConfigFailureReason READ GetDownloadConfigFailureReason WRITE
                   SetDownloadConfigFailureReason NOTIFY downloadConfigFailureReasonChanged)
    Q_PROPERTY(float downloadProgress READ GetDownloadProgress WRITE SetDownloadProgressValue NOTIFY
                   downloadProgressChanged)
    Q_PROPERTY(QString username READ GetUsername WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(bool passwordStored READ GetPasswordStored NOTIFY passwordStoredChanged)
    Q_PROPERTY(bool rememberLoginDetails READ GetRememberLoginDetails WRITE setRememberLoginDetails
                   NOTIFY rememberLoginDetailsChanged)
    Q_PROPERTY(bool autoLogin READ GetAutoLogin WRITE setAutoLogin NOTIFY autoLoginChanged)
    Q_PROPERTY(bool isDesktop READ GetIsDesktop CONSTANT)
    Q_PROPERTY(
        bool eulaAccepted READ GetEulaAccepted WRITE setEulaAccepted NOTIFY eulaAcceptedChanged)
    Q_PROPERTY(QString versionString READ versionString CONSTANT)
    Q_PROPERTY(bool kioskMode READ GetKioskMode WRITE setKioskMode NOTIFY kioskModeChanged)
    Q_PROPERTY(bool norvaneBuild READ GetNorvaneBuild CONSTANT)
    Q_PROPERTY(QString privacyURL READ GetPrivacyURL CONSTANT)
    Q_PROPERTY(bool isProDVX READ GetIsProDVX WRITE SetIsProDVX NOTIFY isProDVXChanged)
    Q_PROPERTY(QString proDVXPIN READ GetProDVXPIN CONSTANT)
    Q_PROPERTY(bool showQuitPinPad READ GetShowQuitPinPad WRITE setShowQuitPinPad NOTIFY
                   showQuitPinPadChanged)
    Q_PROPERTY(bool showScreensaverPinPad READ GetShowScreensaverPinPad WRITE
                   setShowScreensaverPinPad NOTIFY showScreensaverPinPadChanged)
    Q_PROPERTY(bool showScreensaver READ GetShowScreensaver WRITE setShowScreensaver NOTIFY
                   showScreensaverChanged)
    Q_PROPERTY(bool isConnected READ GetIsConnected NOTIFY isConnectedChanged)
    Q_PROPERTY(QString screensaverPIN READ GetScreensaverPIN NOTIFY screensaverPINChanged)

public:
    cApplication(int phone, bool kioskChoiceGiven, bool wallPanelMode, bool kioskChoice,
                 QObject *parent = nullptr);
    ~cApplication() override;

    static void RegisterRunnerQmlTypes();
    // The text shown for a configuration client's failure code.
    static QString DownloadFailureText(int failureCode);

    cRunnerConfig *GetCurrentConfig() const { return mCurrentConfig; }

    // Timer length for a time in minutes: truncated to whole milliseconds and
    // held within what an int of milliseconds can hold.
    static int MinutesToTimerMs(double minutes);
    // The input event types that count as user activity (a double-click does
    // not); the event must also come from the user.
    static bool IsActivityEventType(int type);

    QString GetDownloadConfigFailureReason() const { return mDownloadConfigFailureReason; }
    void SetDownloadConfigFailureReason(const QString &reason);
    float GetDownloadProgress() const { return mDownloadProgress; }
    void SetDownloadProgressValue(float progress);
    QString GetUsername() const { return mUsername; }
    bool GetPasswordStored() const { return !mPasswordDigest.isEmpty(); }
    const QByteArray &GetPasswordDigest() const { return mPasswordDigest; }
    bool GetRememberLoginDetails() const { return mRememberLoginDetails; }
    bool GetAutoLogin() const { return mAutoLogin; }
    bool GetIsDesktop() const { return mPhone == 0; }
    bool GetEulaAccepted() const { return mEulaAccepted; }
    bool GetNorvaneBuild() const;
    QString GetPrivacyURL() const;
    bool GetIsProDVX() const { return mIsProDVX; }
    QString GetProDVXPIN() const { return mProDVXPIN; }
    bool GetShowQuitPinPad() const { return mShowQuitPinPad; }
    bool GetShowScreensaverPinPad() const { return mShowScreensaverPinPad; }
    bool GetShowScreensaver() const;
    bool GetIsConnected() const;
    QString GetScreensaverPIN() const;

    // Settings and login details.
    void LoadSettings();
    void ClearStoredPassword();
    void setUsername(const QString &name);
    void setRememberLoginDetails(bool remember);
    void setAutoLogin(bool autoLogin);
    void setEulaAccepted(bool accepted);
    void setKioskMode(bool on);

    void PauseApplication();
    void ResumeApplication();
    void SetWindowFullScreen();
    void RestoreWindowStates();

    void SetupApplicationWindow() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

    Q_INVOKABLE QString getQmlUrlForType(QString Type) const;
    Q_INVOKABLE void disconnectAndRemovePrimaryUnit() override;
    Q_INVOKABLE void enterDemoMode(bool Enter);
    Q_INVOKABLE void connectToPrimaryUnit(QString UnitNameOrIpAddress);
    Q_INVOKABLE void downloadConfig();
    Q_INVOKABLE void autoLoginToUnit();
    Q_INVOKABLE void autoReconnectToUnit();
    // Ends an automatic login that is still waiting for its unit to be listed:
    // the attempt reports itself failed. An attempt under way is left to
    // report its own outcome.
    Q_INVOKABLE void cancelAutoLogin();
    Q_INVOKABLE QString versionString() const;
    Q_INVOKABLE void setUnlockPassword(QString Password);
    Q_INVOKABLE bool checkUnlockPassword(QString Password);
    Q_INVOKABLE void setPassword(QString Password);
    Q_INVOKABLE void applicationWindowReady();
    Q_INVOKABLE void exitScreensaver();

    // The idle timers, for the screensaver and auto-logout rules.
    QTimer *GetScreensaverTimer() const { return mScreensaverTimer; }
    QTimer *GetAutoLogoutTimer() const { return mAutoLogoutTimer; }

Q_SIGNALS:
    void connectionAttemptSuccessful();
    void connectionAttemptFailed();
    void downloadConfigSuccessful();
    void downloadConfigFailed();
    void downloadConfigFailureReasonChanged();
    void configUpdated();
    void downloadProgressChanged();
    void usernameChanged();
    void passwordStoredChanged();
    void rememberLoginDetailsChanged();
    void eulaAcceptedChanged();
    void autoLoginChanged();
    void kioskModeChanged();
    void loadDemoConfigSuccessful();
    void loadDemoConfigFailed();
    void screensaverPINChanged();
    void forceLogout();
    void PauseApplicationSignal();
    void ResumeApplicationSignal();
    void isProDVXChanged(bool isProDVX);
    void showQuitPinPadChanged(bool showPinPad);
    void showScreensaverPinPadChanged();
    void forceCompletionSignal(int widgetId);
    void showScreensaverChanged();
    void isConnectedChanged();

public Q_SLOTS:
    // Logs the primary unit's configuration client in with the user's details.
    void LoginToPrimaryUnit();
    void SetIsProDVX(bool isProDVX);
    void setShowQuitPinPad(bool showQuitPinPad);
    void setShowScreensaverPinPad(bool show);
    void setShowScreensaver(bool show);
    void ScreensaverTimeout();
    void AutoLogoutTimeout();
    void ConnectionChangedSlot();

protected Q_SLOTS:
    void ApplicationSetWindowStateSlot() override;

private Q_SLOTS:
    void ConfigClientStartDownload();
    void DownloadConfigSuccessful();
    void DownloadConfigFailed();
    void SetDownloadProgress(float progress);
    void ConfigUpdated();
    void SceneChanged();

private:
    // What the current configuration asks of the idle timers.
    bool HasConfiguration() const;
    bool ConfigScreensaverActive() const;
    bool ConfigAutoLogout() const;
    bool ScreensaverArmed() const;
    bool AutoLogoutArmed() const;
    double ScreensaverTimeoutMinutes() const;
    double AutoLogoutMinutes() const;
    bool ScreensaverAutoExit() const;
    static bool IsActivityEvent(const QEvent *event);
    void WriteSetting(const char *key, const QVariant &value);
    // The automatic login's wait for the remembered unit to be listed.
    void WaitForAutoLoginUnit(const QString &name);
    void AutoLoginUnitMayBeListed();
    void StopWaitingForAutoLoginUnit();

    QMap<QString, QString> mTypeKeyMap;
    cRunnerConfig *mCurrentConfig = nullptr;
    QString mDownloadConfigFailureReason;
    float mDownloadProgress = 0.0f;
    QString mUsername;
    QByteArray mPasswordDigest;
    bool mRememberLoginDetails = false;
    int mPhone = 0;
    bool mEulaAccepted = false;
    bool mAutoLogin = false;
    bool mIsProDVX = false;
    QString mProDVXPIN;
    bool mShowQuitPinPad = false;
    bool mShowScreensaverPinPad = false;
    bool mScreensaverShown = false;
    QTimer *mScreensaverTimer = nullptr;
    QTimer *mAutoLogoutTimer = nullptr;
    // The unit the automatic login waits for (empty: none) and its watch on
    // the list of found units.
    QString mAutoLoginUnitName;
    QMetaObject::Connection mAutoLoginUnitWatch;
};

// The process-wide application object, set by the program entry right after
// it is constructed and cleared when the entry returns.
extern cApplication *gApplication;
// Set while a built-in demo configuration is read and shown.
extern bool gDemoMode;
