/*
 * Holds the application-wide state: the settings file's protection, networking start and stop, QML
 * type registration, font scales, the primary unit and the window geometry. Geometry is loaded in
 * the constructor and fitted again once SetupApplicationWindow has found the window. From then on
 * window signals fill pending values and restart a timer, whose expiry commits or discards them,
 * and the destructor saves the committed ones. StartNetworking initialises the unit finder only if
 * it is already set when called.
 */
#include "ApplicationBase.h"
#include "ConfigManagerProtocol.h"
#include "ImageProvider.h"
#include "QmlUnit.h"
#include "ResourceFontManager.h"
#include "SettingsWriter.h"
#include "ZKNetUnit.h"

#include "ZKNetActionTickDriver.h"
#include "ZKNetNetworkConnection.h"
#include "ZKNetNetworkHooks.h"
#include "ZKNetSyscallThread.h"
#include "ZKNetSystem.h"
#include "ZKNetTrace.h"
#include "ZKNetTypes.h"

#include <QtCore/QByteArray>
#include <QtCore/QDataStream>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSettings>
#include <QtCore/QTimer>
#include <QtGui/QGuiApplication>
#include <QtGui/QScreen>
#include <QtNetwork/QAbstractSocket>
#include <QtQml/QQmlEngine>

#include <algorithm>

namespace {

constexpr int kGeometryCommitDelayMs = 500;
// The first window's place and size, before they are fitted into the screen.
constexpr int kDefaultX = 100;
constexpr int kDefaultY = 100;
constexpr int kDefaultWidth = 1024;
constexpr int kDefaultHeight = 768;
const char kGeometryKey[] = "SCG";
// Width of the content area at which the font scale is 1.
constexpr double kFontScaleReferenceSize = 540.0;

} // namespace

cApplicationBase::cApplicationBase(QObject *parent)
    : QObject(parent)
{
    // Comes first so that the file is already private when this object reads it or later saves to
    // it.
    SecureSettingsStore();
    mFontCodes = FontCodeToFamily.keys();
    mGeometryTimer = new QTimer(this);
    // Every window event restarts this timer, so a drag with many events leads to one commit, 500
    // ms after the last of them.
    mGeometryTimer->setSingleShot(true);
    mGeometryTimer->setInterval(kGeometryCommitDelayMs);
    connect(mGeometryTimer, &QTimer::timeout, this, &cApplicationBase::ApplyGeometryChange);
    LoadGeometry();
}

cApplicationBase::~cApplicationBase()
{
    SaveGeometry();
    // The unit and the finder go first, while the network connection and the system they were used
    // with still exist.
    delete mPrimaryUnit;
    mPrimaryUnit = nullptr;
    delete mFoundUnitsManager;
    mFoundUnitsManager = nullptr;
    StopNetworking();
}

QString cApplicationBase::GetProgramVersion()
{
    return QStringLiteral("V1.5.3");
}

QString cApplicationBase::GetVersion()
{
    // Compiled once, on the first call. The V and the X are optional and stay outside the captured
    // group, so "V1.5.3" gives "1.5.3".
    static const QRegularExpression expression(QStringLiteral("V?(\\d+\\.\\d+\\.\\d+)X?"));
    const QRegularExpressionMatch match = expression.match(GetProgramVersion());
    return match.hasMatch() ? match.captured(1) : QString();
}

QString cApplicationBase::GetFullVersion()
{
    return GetProgramVersion() + QStringLiteral(" - Rev. 94512");
}

void cApplicationBase::SecureSettingsStore()
{
    // The store holds the login digest: only its owner may read it. The
    // settings class replaces the file on every write and keeps the mode of
    // the file it replaces, so making it private once holds for later writes.
    QSettings settings;
    const QString path = settings.fileName();
    const QFileInfo info(path);
    if (!info.dir().exists())
        QDir().mkpath(info.path());
    // A directory needs the execute bit to be entered, so the owner keeps it; group and others get
    // no access.
    QFile::setPermissions(info.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // An empty file is created now so that there is a mode to restrict before any setting is
    // stored. If that fails, the method reports it and gives up.
    if (!info.exists()) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            ZKNET_ERROR("Cannot create the settings file %s", qPrintable(path));
            return;
        }
    }
    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        ZKNET_ERROR("Cannot make the settings file %s private", qPrintable(path));
}

// ---- networking -------------------------------------------------------------

void cApplicationBase::StartNetworking()
{
    // The dispatch thread's pointer doubles as the started mark, so a second call does nothing
    // until StopNetworking has cleared it.
    if (mDispatchThread)
        return;
    SetNetworkConnectionAvailable(true);
    cNetworkConnection::RegisterFactory();
    CreateZKNetSystem(1, true);
    if (mFoundUnitsManager) {
        mFoundUnitsManager->Initialise(cNetworkConnection::Instance());
        mFoundUnitsManager->StartUnitFinder();
    }
    cNetworkConnection::InitialiseLostComms();
    // Both thread objects exist before either is started, and the system is marked running only
    // after both have been.
    mDispatchThread = new cSyscallThread;
    mActionTickDriver = new cActionTickDriver(nullptr);
    mDispatchThread->Start();
    mActionTickDriver->StartThread();
    SetSystemRunning(true);
}

void cApplicationBase::StopNetworking()
{
    // Also runs from the destructor when networking was never started, so each step has to cope
    // with null pointers. The running mark is withdrawn first and the dispatch thread stopped
    // before the tick driver is deleted.
    SetSystemRunning(false);
    if (mDispatchThread)
        mDispatchThread->Stop();
    delete mActionTickDriver;
    mActionTickDriver = nullptr;
    // Noted before the pointer is cleared, because the lost-comms step below depends on it.
    const bool started = mDispatchThread != nullptr;
    delete mDispatchThread;
    mDispatchThread = nullptr;
    // Without a start there is no network connection to ask for (asking
    // would only log that networking is not available).
    if (started && cNetworkConnection::Current())
        cNetworkConnection::UninitialiseLostComms();
    cNetworkConnection::DeleteInstance();
    DestroyZKNetSystem();
}

// ---- QML types --------------------------------------------------------------

void cApplicationBase::RegisterQmlTypes()
{
    // Registered names let these types travel in queued signals and in variants. Call this before
    // such connections are made or QML that uses the types is loaded.
    qRegisterMetaType<UWORD>("UWORD");
    qRegisterMetaType<cFoundUnitsManager *>("cFoundUnitsManager*");
    qRegisterMetaType<cQmlUnit *>("cQmlUnit*");
    qRegisterMetaType<cConnectionUnit *>("cConnectionUnit*");
    qRegisterMetaType<sUnit>("sUnit");
    qRegisterMetaType<QQmlObjectListModel<cQmlUnit> *>("QQmlObjectListModel<cQmlUnit>*");
    qRegisterMetaType<QQmlObjectListModel<cUserListEntry> *>(
        "QQmlObjectListModel<cUserListEntry>*");
    qRegisterMetaType<cUserListEntry *>("cUserListEntry*");
    // QML may name this type and use objects handed to it, but an attempt to create one fails with
    // the given message.
    qmlRegisterUncreatableType<cQmlUnit>(
        "ZKQml", 1, 0, "QmlUnit", QStringLiteral("Cannot instantiate cQmlUnit objects from qml"));
    qRegisterMetaType<std::string>("std::string");
    qRegisterMetaType<QAbstractSocket::SocketError>("QAbstractSocket::SocketError");
    qRegisterMetaType<SurfexController::eReplyFailureCodes>("SurfexController::eReplyFailureCodes");
    qRegisterMetaType<cImageAspectRatioProvider *>("cImageAspectRatioProvider*");
    qRegisterMetaType<cImageProvider *>("cImageProvider*");
}

// ---- font scales ------------------------------------------------------------

double cApplicationBase::ComputeFontScale(int width, int height)
{
    // The shorter side decides, so turning the device keeps the scale: 1080 by 1920 and 1920 by
    // 1080 both give 2.0.
    return std::min(width, height) / kFontScaleReferenceSize;
}

void cApplicationBase::setRunnerContentAreaSize(int Width, int Height)
{
    mFontScale = static_cast<float>(ComputeFontScale(Width, Height));
    Q_EMIT fontScaleChanged();
}

void cApplicationBase::setThumbNailContentAreaSize(int Width, int Height)
{
    mThumbNailFontScale = static_cast<float>(ComputeFontScale(Width, Height));
    Q_EMIT thumbNailFontScaleChanged();
}

void cApplicationBase::setEditorContentAreaSize(int Width, int Height)
{
    mEditorFontScale = static_cast<float>(ComputeFontScale(Width, Height));
    Q_EMIT editorFontScaleChanged();
}

QString cApplicationBase::fontCodeToName(QString Code) const
{
    Q_UNUSED(Code);
    return QString();
}

QString cApplicationBase::fontURLForCode(QString Code) const
{
    Q_UNUSED(Code);
    return QString();
}

void cApplicationBase::SetPrimaryUnit(cConnectionUnit *unit)
{
    // Takes ownership of unit and deletes the one held before, so the argument must not be the
    // current unit. Null just removes it. Deleting the old unit also ends its signal connection to
    // this object.
    delete mPrimaryUnit;
    mPrimaryUnit = unit;
    if (mPrimaryUnit)
        connect(mPrimaryUnit, &cConnectionUnit::connectedChanged, this,
                &cApplicationBase::primaryUnitConnectedChanged);
    Q_EMIT primaryUnitChanged();
}

void cApplicationBase::disconnectAndRemovePrimaryUnit()
{
    if (!mPrimaryUnit)
        return;
    mPrimaryUnit->disconnectFromUnit();
    delete mPrimaryUnit;
    mPrimaryUnit = nullptr;
    // Emitted after the pointer is cleared, so a listener that reads the primary unit finds none
    // instead of a deleted one.
    Q_EMIT primaryUnitChanged();
}

// ---- window geometry --------------------------------------------------------

void cApplicationBase::LoadGeometry()
{
    // A missing key yields an empty array, which selects the default geometry.
    const QByteArray saved = QSettings().value(QLatin1String(kGeometryKey)).toByteArray();
    mDefaultGeometry = saved.isEmpty();
    if (!saved.isEmpty()) {
        QDataStream stream(saved);
        qint32 x = 0, y = 0, width = 0, height = 0, states = 0;
        // Four 32-bit values are required; fewer than 16 bytes put the stream in an error state,
        // and none of the values read is used.
        stream >> x >> y >> width >> height;
        if (stream.status() != QDataStream::Ok) {
            ZKNET_ERROR("Saved window geometry is damaged (%d bytes); using the defaults",
                        int(saved.size()));
            mDefaultGeometry = true;
        } else {
            // The pending copies are set as well: a later change of one value commits all four,
            // and the other three must already be right.
            mX = mPendingX = x;
            mY = mPendingY = y;
            mWidth = mPendingWidth = width;
            mHeight = mPendingHeight = height;
            // The states are read apart from the geometry, so data that ends after the four
            // numbers still restores the place and size.
            stream >> states;
            // The minimised bit is masked out so that it is not carried into the next run;
            // minimised plus maximised, 3, becomes 2.
            if (stream.status() == QDataStream::Ok)
                mWindowStates = Qt::WindowStates(states & ~int(Qt::WindowMinimized));
        }
    }
    // No window exists yet, so its frame is unknown and counted as empty; SetupApplicationWindow
    // repeats the default fit with the real margins.
    if (mDefaultGeometry)
        FitDefaultGeometry(QGuiApplication::primaryScreen(), QMargins());
    else
        ClampGeometryToScreens(mX, mY, mWidth, mHeight);
}

void cApplicationBase::FitDefaultGeometry(const QScreen *screen, const QMargins &frame)
{
    if (!screen)
        return;
    mX = kDefaultX;
    mY = kDefaultY;
    mWidth = kDefaultWidth;
    mHeight = kDefaultHeight;
    // The default place is an offset into the usable area, not a desktop position, so it also
    // suits a screen that does not begin at 0, 0.
    FitGeometryInto(screen->availableGeometry(), frame, mX, mY, mWidth, mHeight);
    // A move reported before the first commit must not bring back a part of
    // the unfitted default.
    mPendingX = mX;
    mPendingY = mY;
    mPendingWidth = mWidth;
    mPendingHeight = mHeight;
}

// Here x and y come in as offsets inside the usable area and go out as desktop coordinates of the
// content. With 1280 by 800 at the origin and a 30-pixel top frame, the room is 1280 by 770: a
// 1024 by 768 window at 100, 100 keeps its size and lands at 100, 32, since only 2 pixels of
// vertical play remain.
void cApplicationBase::FitGeometryInto(const QRect &available, const QMargins &frame, int &x,
                                       int &y, int &width, int &height)
{
    if (available.isEmpty())
        return;
    // At least 1, so that a frame larger than the screen cannot produce a zero or negative size.
    const int roomWidth = std::max(1, available.width() - frame.left() - frame.right());
    const int roomHeight = std::max(1, available.height() - frame.top() - frame.bottom());
    // The size is cut before the place is clamped; otherwise the upper bound passed to clamp could
    // fall below 0, which clamp does not allow.
    width = std::min(width, roomWidth);
    height = std::min(height, roomHeight);
    x = available.x() + frame.left() + std::clamp(x, 0, roomWidth - width);
    y = available.y() + frame.top() + std::clamp(y, 0, roomHeight - height);
}

void cApplicationBase::SaveGeometry()
{
    QByteArray data;
    QDataStream stream(&data, QIODevice::WriteOnly);
    // LoadGeometry reads these five values back in the same order and width, so both must change
    // together. Pending values that have not been committed are not written.
    stream << qint32(mX) << qint32(mY) << qint32(mWidth) << qint32(mHeight)
           << qint32(mWindowStates.toInt());
    SettingsWriter::SetValue(QLatin1String(kGeometryKey), data);
}

void cApplicationBase::ClampGeometryToScreens(int &x, int &y, int &width, int &height)
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        const QRect available = screen->availableGeometry();
        // One upper corner on some screen is enough to leave the geometry untouched, wherever the
        // rest of the window lies.
        if (available.contains(QPoint(x, y)) || available.contains(QPoint(x + width, y)))
            return;
    }
    QScreen *primary = QGuiApplication::primaryScreen();
    if (!primary)
        return;
    const int availableWidth = primary->availableGeometry().width();
    const int availableHeight = primary->availableGeometry().height();
    // Shrinking comes first so that the right-hand and bottom placements below cannot turn
    // negative. On a primary area 1920 wide, a 1024-wide window at x 2500 moves to 1920 - 1024 =
    // 896.
    width = std::min(width, availableWidth);
    height = std::min(height, availableHeight);
    if (x < 0)
        x = 0;
    else if (x > availableWidth)
        x = availableWidth - width;
    if (y < 0)
        y = 0;
    else if (y > availableHeight)
        y = availableHeight - height;
}

// Unlike FitGeometryInto, this takes x and y as desktop coordinates, so a window already in place
// moves only as far as needed. On a frameless 1280-wide screen beginning at 1920, a 1024-wide
// window at 2500 moves to 1920 + 256 = 2176.
void cApplicationBase::FitPlacedGeometryInto(const QRect &available, const QMargins &frame, int &x,
                                             int &y, int &width, int &height)
{
    if (available.isEmpty())
        return;
    // QWindow::setGeometry places the content without its frame, so the frame's margins are taken
    // off the area first.
    const QRect room = available.marginsRemoved(frame);
    const int roomWidth = std::max(1, room.width());
    const int roomHeight = std::max(1, room.height());
    width = std::min(width, roomWidth);
    height = std::min(height, roomHeight);
    x = std::clamp(x, room.left(), room.left() + std::max(0, roomWidth - width));
    y = std::clamp(y, room.top(), room.top() + std::max(0, roomHeight - height));
}

void cApplicationBase::ApplyWindowGeometry()
{
    if (!mWindow)
        return;
    // A remembered geometry may come from a larger screen or another
    // orientation: it is fitted into the screen it lands on, as the first
    // start's default is.
    const QScreen *screen = QGuiApplication::screenAt(QPoint(mX, mY));
    // The remembered corner may lie on no screen, for instance after a monitor was removed; the
    // window's own screen then takes over.
    if (!screen)
        screen = mWindow->screen();
    if (screen)
        FitPlacedGeometryInto(screen->availableGeometry(), mWindow->frameMargins(), mX, mY, mWidth,
                              mHeight);
    // The fitted values are already stored in the members, so change signals that merely repeat
    // them do not start the commit timer.
    mWindow->setGeometry(mX, mY, mWidth, mHeight);
}

void cApplicationBase::SetupApplicationWindow()
{
    const QWindowList windows = QGuiApplication::topLevelWindows();
    // A lone top-level window is taken whatever its title. Among several, the first with the
    // expected title prefix wins; if none matches, a window found by an earlier call is kept.
    if (windows.size() == 1) {
        mWindow = windows.first();
    } else {
        for (QWindow *window : windows) {
            if (window->title().startsWith(QLatin1String("Surfex Editor"))) {
                mWindow = window;
                break;
            }
        }
    }
    if (!mWindow)
        return;
    // Once shown, the window knows its screen and the frame a window manager
    // put round it; a default geometry is fitted again with them. (Later
    // calls keep a geometry the user has made.)
    if (mDefaultGeometry) {
        FitDefaultGeometry(mWindow->screen(), mWindow->frameMargins());
        // Cleared after the one fit with real margins, so later calls go straight to
        // ApplyWindowGeometry.
        mDefaultGeometry = false;
    }
    ApplyWindowGeometry();
    // Unique connections allow this method to be called again for the same window without each
    // handler running twice.
    connect(mWindow, &QWindow::windowStateChanged, this, &cApplicationBase::WindowStateChanged,
            Qt::UniqueConnection);
    connect(mWindow, &QWindow::xChanged, this, &cApplicationBase::SetWindowX, Qt::UniqueConnection);
    connect(mWindow, &QWindow::yChanged, this, &cApplicationBase::SetWindowY, Qt::UniqueConnection);
    connect(mWindow, &QWindow::widthChanged, this, &cApplicationBase::SetWindowWidth,
            Qt::UniqueConnection);
    connect(mWindow, &QWindow::heightChanged, this, &cApplicationBase::SetWindowHeight,
            Qt::UniqueConnection);
}

bool cApplicationBase::IsGeometryChangePending() const
{
    return mGeometryTimer->isActive();
}

void cApplicationBase::PendingGeometryChanged()
{
    mGeometryTimer->start(kGeometryCommitDelayMs);
}

void cApplicationBase::SetWindowX(int X)
{
    // A report equal to the committed value is ignored. In kiosk mode all reports are, so the
    // geometry from outside that mode is what gets saved. The other three setters follow the same
    // pattern.
    if (X != mX && !mKioskMode) {
        mPendingX = X;
        PendingGeometryChanged();
    }
}

void cApplicationBase::SetWindowY(int Y)
{
    if (Y != mY && !mKioskMode) {
        mPendingY = Y;
        PendingGeometryChanged();
    }
}

void cApplicationBase::SetWindowWidth(int W)
{
    if (W != mWidth && !mKioskMode) {
        mPendingWidth = W;
        PendingGeometryChanged();
    }
}

void cApplicationBase::SetWindowHeight(int H)
{
    if (H != mHeight && !mKioskMode) {
        mPendingHeight = H;
        PendingGeometryChanged();
    }
}

void cApplicationBase::WindowStateChanged(Qt::WindowState WindowState)
{
    Q_UNUSED(WindowState);
    // The argument carries a single state, while the window may hold several at once, such as
    // maximised and minimised, so the full set is read from the window.
    if (!mKioskMode && mWindow)
        mWindowStates = mWindow->windowStates();
}

void cApplicationBase::ApplyGeometryChange()
{
    // Only a window in its normal state commits. A maximised or full-screen size would otherwise
    // replace the one to return to. The delay matters here: a size report may arrive before the
    // state change that explains it, and both are known when the timer fires.
    if (mWindowStates == Qt::WindowNoState) {
        mX = mPendingX;
        mY = mPendingY;
        mWidth = mPendingWidth;
        mHeight = mPendingHeight;
    } else {
        // Discards what was reported in the special state, so that a later change of one value in
        // the normal state is not committed together with, say, a maximised width.
        mPendingX = mX;
        mPendingY = mY;
        mPendingWidth = mWidth;
        mPendingHeight = mHeight;
    }
}
