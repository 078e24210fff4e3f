#pragma once

#include <QtCore/QObject>

class QJSEngine;
class QQmlEngine;

// Desktop stand-in for the platform services the user interface also uses on
// phones, tablets and wall panels: orientation choices (the forced
// orientation persists under "FO"), kiosk availability, the help page (opened
// in the desktop's browser) and the paused flag. Calls that have no meaning on
// the desktop are accepted without effect. QML singleton "MainActivity".
class cMainActivity : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool kioskModeAvailable READ GetKioskModeAvailable CONSTANT)
    Q_PROPERTY(bool gestureNavigation READ GetGestureNavigation CONSTANT)
    Q_PROPERTY(int forcedOrientation READ GetForcedOrientation NOTIFY forcedOrientationChanged)

public:
    cMainActivity();
    ~cMainActivity() override;

    // The one instance, created on first use (the QML engine's singleton provider).
    static cMainActivity *Instance();
    static QObject *QmlInstance(QQmlEngine *engine, QJSEngine *scriptEngine);
    // Sets the paused flag of the existing instance, if there is one.
    static void SetAppPaused(bool paused);
    void SetAppPausedOnInstance(bool paused);

    bool GetKioskModeAvailable() const { return mKioskModeAvailable; }
    bool GetGestureNavigation() const { return mGestureNavigation > 0; }
    int GetForcedOrientation() const { return mForcedOrientation; }
    bool GetAppPaused() const { return mAppPaused; }
    bool GetLockOrientation() const { return mLockOrientation; }
    bool GetLockPortrait() const { return mLockPortrait; }

    // The local help page: the application's folder followed by "/Help/Help.html".
    static QString HelpPagePath();

    Q_INVOKABLE void lockOrientation(bool Lock, bool Portrait);
    Q_INVOKABLE void forceUnderlyingOrientation(int Mode);
    Q_INVOKABLE void setKioskMode(bool On);
    Q_INVOKABLE void openHelp(int X, int Y, int Width, int Height);
    Q_INVOKABLE void closeHelp();
    Q_INVOKABLE void resizeHelp(int X, int Y, int Width, int Height);

    // Keeps the screen on while the application runs on a handheld; nothing
    // to do on the desktop.
    void KeepScreenOn();

Q_SIGNALS:
    void appPausedChanged();
    void forcedOrientationChanged();

private:
    bool mAppPaused = false;
    bool mKioskModeAvailable = true;
    int mGestureNavigation = 0;
    bool mLockOrientation = false;
    bool mLockPortrait = false;
    int mForcedOrientation = -1;
};
