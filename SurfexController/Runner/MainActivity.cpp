/*
 * Keeps the orientation choices and the paused flag for the user interface, and opens the local
 * help page through the desktop. One lazily created instance is shared through a global pointer,
 * which a mutex guards on creation, on destruction and when the paused flag is set from outside.
 * The forced orientation is read from the settings at construction and written back at each
 * change.
 */
#include "MainActivity.h"

#include "SettingsWriter.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QMutex>
#include <QtCore/QMutexLocker>
#include <QtCore/QSettings>
#include <QtCore/QUrl>
#include <QtGui/QDesktopServices>
#include <QtQml/QQmlEngine>

namespace {

const char kForcedOrientationKey[] = "FO";

QMutex gInstanceMutex;
cMainActivity *gInstance = nullptr;

} // namespace

cMainActivity::cMainActivity()
    : QObject(nullptr)
{
    // The default QSettings takes its location from the organization and application names, so
    // both must be set before the first instance is made. Without a stored value the result is -1.
    mForcedOrientation = QSettings().value(QLatin1String(kForcedOrientationKey), -1).toInt();
}

cMainActivity::~cMainActivity()
{
    QMutexLocker lock(&gInstanceMutex);
    // Only the registered instance clears the pointer; afterwards Instance() would build a new
    // object instead of returning a dead one.
    if (gInstance == this)
        gInstance = nullptr;
}

cMainActivity *cMainActivity::Instance()
{
    QMutexLocker lock(&gInstanceMutex);
    if (!gInstance)
        gInstance = new cMainActivity;
    return gInstance;
}

QObject *cMainActivity::QmlInstance(QQmlEngine *engine, QJSEngine *scriptEngine)
{
    Q_UNUSED(engine);
    Q_UNUSED(scriptEngine);
    return Instance(); // the engine owns it from here on (no parent)
}

void cMainActivity::SetAppPaused(bool paused)
{
    // Held through the call, because the destructor takes the same lock and so cannot finish while
    // the flag is being set.
    QMutexLocker lock(&gInstanceMutex);
    if (gInstance)
        gInstance->SetAppPausedOnInstance(paused);
}

void cMainActivity::SetAppPausedOnInstance(bool paused)
{
    if (paused == mAppPaused)
        return;
    mAppPaused = paused;
    Q_EMIT appPausedChanged();
}

QString cMainActivity::HelpPagePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Help/Help.html");
}

void cMainActivity::lockOrientation(bool Lock, bool Portrait)
{
    mLockOrientation = Lock;
    mLockPortrait = Portrait;
}

void cMainActivity::forceUnderlyingOrientation(int Mode)
{
    // Stored before the signal, so that a binding re-reading the property sees the new mode.
    mForcedOrientation = Mode;
    SettingsWriter::SetValue(QLatin1String(kForcedOrientationKey), Mode);
    Q_EMIT forcedOrientationChanged();
}

void cMainActivity::setKioskMode(bool On)
{
    Q_UNUSED(On);
}

void cMainActivity::openHelp(int X, int Y, int Width, int Height)
{
    Q_UNUSED(X);
    Q_UNUSED(Y);
    Q_UNUSED(Width);
    Q_UNUSED(Height);
    QDesktopServices::openUrl(QUrl::fromLocalFile(HelpPagePath()));
}

void cMainActivity::closeHelp() { }

void cMainActivity::resizeHelp(int X, int Y, int Width, int Height)
{
    Q_UNUSED(X);
    Q_UNUSED(Y);
    Q_UNUSED(Width);
    Q_UNUSED(Height);
}

void cMainActivity::KeepScreenOn() { }
