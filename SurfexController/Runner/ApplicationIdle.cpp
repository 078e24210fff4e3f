// Screensaver, auto-logout and the input that counts as user activity.
#include "Application.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>

bool cApplication::IsActivityEvent(const QEvent *event)
{
    // Only input from the user counts: events the program makes itself (a
    // focus change when an item takes focus, a synthesised event) are not
    // spontaneous and leave the timers alone.
    return event->spontaneous() && IsActivityEventType(event->type());
}

bool cApplication::IsActivityEventType(int type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Wheel:
    case QEvent::TabletMove:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::Gesture:
    case QEvent::GestureOverride:
        return true;
    default:
        return false;
    }
}

// Restarts the idle timers on user input and passes every event on to the base class, whose answer
// decides whether the event is consumed.
bool cApplication::eventFilter(QObject *watched, QEvent *event)
{
    if (HasConfiguration() && IsActivityEvent(event)) {
        // Each activity starts the full time again: with 2.5 minutes configured, the timer is set
        // back to 150000 ms.
        if (AutoLogoutArmed())
            mAutoLogoutTimer->start(MinutesToTimerMs(AutoLogoutMinutes()));
        if (ScreensaverArmed()) {
            mScreensaverTimer->stop();
            if (mScreensaverShown) {
                // Without automatic exit, input leaves the screensaver up and exitScreensaver has
                // to end it. With it, a configured PIN brings up the pad while the screensaver
                // stays shown behind it.
                if (ScreensaverAutoExit()) {
                    if (!GetScreensaverPIN().isEmpty()) {
                        setShowScreensaverPinPad(true);
                    } else {
                        // The timer remains stopped here; the next input event starts it again
                        // through the branch below.
                        mScreensaverShown = false;
                        Q_EMIT showScreensaverChanged();
                    }
                }
            } else {
                mScreensaverTimer->start(MinutesToTimerMs(ScreensaverTimeoutMinutes()));
            }
        }
    }
    return cApplicationBase::eventFilter(watched, event);
}

bool cApplication::ScreensaverArmed() const
{
    return HasConfiguration() && ConfigScreensaverActive() && ScreensaverTimeoutMinutes() > 0.0
        && GetIsConnected();
}

bool cApplication::AutoLogoutArmed() const
{
    // A time of zero or less means no automatic logout.
    return HasConfiguration() && ConfigAutoLogout() && AutoLogoutMinutes() > 0.0
        && GetIsConnected();
}

bool cApplication::GetShowScreensaver() const
{
    // A lost connection hides the screensaver at once, even though the flag itself is still set.
    return GetIsConnected() && mScreensaverShown;
}

void cApplication::ScreensaverTimeout()
{
    // The quit PIN pad is closed first so that it is not left open under the screensaver.
    if (mShowQuitPinPad) {
        mShowQuitPinPad = false;
        Q_EMIT showQuitPinPadChanged(false);
    }
    if (!mScreensaverShown) {
        mScreensaverShown = true;
        Q_EMIT showScreensaverChanged();
    }
}

void cApplication::AutoLogoutTimeout()
{
    // Stopped explicitly, so one idle period asks for one logout even if the timer repeats.
    mAutoLogoutTimer->stop();
    Q_EMIT forceLogout();
}

// Puts the screensaver and both PIN pads back to hidden and sets the timers anew from the current
// connection and configuration.
void cApplication::ConnectionChangedSlot()
{
    mScreensaverShown = false;
    // Sent even if the flag did not change, because GetShowScreensaver also depends on the
    // connection.
    Q_EMIT showScreensaverChanged();
    mShowScreensaverPinPad = false;
    Q_EMIT showScreensaverPinPadChanged();
    mShowQuitPinPad = false;
    Q_EMIT showQuitPinPadChanged(false);
    if (ScreensaverArmed())
        mScreensaverTimer->start(MinutesToTimerMs(ScreensaverTimeoutMinutes()));
    else
        mScreensaverTimer->stop();
    if (AutoLogoutArmed())
        mAutoLogoutTimer->start(MinutesToTimerMs(AutoLogoutMinutes()));
    else
        mAutoLogoutTimer->stop();
}

void cApplication::exitScreensaver()
{
    if (!mScreensaverShown)
        return;
    // With a PIN set, this only opens the pad; the screensaver goes away once
    // setShowScreensaver(false) is called.
    if (!GetScreensaverPIN().isEmpty()) {
        setShowScreensaverPinPad(true);
    } else {
        mScreensaverShown = false;
        Q_EMIT showScreensaverChanged();
    }
}

void cApplication::setShowScreensaver(bool show)
{
    if (show == mScreensaverShown)
        return;
    mScreensaverShown = show;
    Q_EMIT showScreensaverChanged();
}

void cApplication::setShowScreensaverPinPad(bool show)
{
    if (show == mShowScreensaverPinPad)
        return;
    mShowScreensaverPinPad = show;
    // Closing the pad starts a fresh idle period, since the timer was stopped by the input that
    // opened it.
    if (!show && ScreensaverArmed())
        mScreensaverTimer->start(MinutesToTimerMs(ScreensaverTimeoutMinutes()));
    Q_EMIT showScreensaverPinPadChanged();
}

void cApplication::setShowQuitPinPad(bool showQuitPinPad)
{
    if (showQuitPinPad == mShowQuitPinPad)
        return;
    mShowQuitPinPad = showQuitPinPad;
    Q_EMIT showQuitPinPadChanged(showQuitPinPad);
}
