#pragma once

#include <QtCore/QMargins>
#include <QtCore/QObject>
#include <QtCore/QRect>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtGui/QWindow>

#include <string>

#include "ConnectionUnit.h"
#include "FoundUnitsManager.h"

class QScreen;
class QTimer;
class cConnectionUnit;
class cSyscallThread;
class cActionTickDriver;

// The base of the program's application object. It starts and stops the
// process-wide networking, keeps the main window's geometry (persisted under
// "SCG"), the kiosk-mode flag, three font scales for QML and the version texts,
// and registers the application core's QML types.
class cApplicationBase : public QObject
{
    Q_OBJECT
    Q_PROPERTY(cFoundUnitsManager *foundUnitsManager READ GetFoundUnitsManager CONSTANT)
    Q_PROPERTY(QString version READ GetVersion CONSTANT)
    Q_PROPERTY(cConnectionUnit *primaryUnit READ GetPrimaryUnit NOTIFY primaryUnitChanged)
    Q_PROPERTY(QString fullVersion READ GetFullVersion CONSTANT)
    Q_PROPERTY(float fontScale READ GetFontScale NOTIFY fontScaleChanged)
    Q_PROPERTY(float editorFontScale READ GetEditorFontScale NOTIFY editorFontScaleChanged)
    Q_PROPERTY(float thumbNailFontScale READ GetThumbNailFontScale NOTIFY thumbNailFontScaleChanged)

public:
    // Base64 text (88 characters) of the Keccak-512 hash of the text's UTF-8
    // bytes, up to the first zero byte.
    static std::string HashPassword(const QString &text);
    // The residue digest of the password's first 16 code units, written as
    // unsigned decimal text and passed through HashPassword.
    static std::string HashPasswordDigest(const QString &password);
    // The digest of the empty password (computed once).
    static std::string GetEmptyPasswordHash();
    // The text hash of the build's built-in credential (computed once), which
    // stands in the user-name place when a login is retried after a token refusal.
    static std::string GetBuiltInCredentialHash();

    explicit cApplicationBase(QObject *parent = nullptr);
    ~cApplicationBase() override;

    // Program version: the release text and the full text with its revision.
    static QString GetProgramVersion();
    static QString GetVersion();
    static QString GetFullVersion();

    float GetFontScale() const { return mFontScale; }
    float GetEditorFontScale() const { return mEditorFontScale; }
    float GetThumbNailFontScale() const { return mThumbNailFontScale; }

    cFoundUnitsManager *GetFoundUnitsManager() const { return mFoundUnitsManager; }
    cConnectionUnit *GetPrimaryUnit() const { return mPrimaryUnit; }
    // Replaces the primary unit (the old one is deleted without a disconnect).
    void SetPrimaryUnit(cConnectionUnit *unit);
    bool GetKioskMode() const { return mKioskMode; }
    Qt::WindowStates GetWindowStates() const { return mWindowStates; }
    QWindow *GetWindow() const { return mWindow; }
    const QStringList &GetFontCodes() const { return mFontCodes; }

    // Committed window geometry (the one that is saved and applied).
    int GetWindowX() const { return mX; }
    int GetWindowY() const { return mY; }
    int GetWindowWidth() const { return mWidth; }
    int GetWindowHeight() const { return mHeight; }
    // A reported move or resize waits to be committed.
    bool IsGeometryChangePending() const;

    // Starts the kernel, the network connection, the unit finder and the
    // kernel's threads; main thread only, once the user interface loaded.
    void StartNetworking();
    // Stops everything StartNetworking started, in reverse order; safe when
    // networking never started.
    void StopNetworking();
    bool IsNetworkingStarted() const { return mDispatchThread != nullptr; }

    static void RegisterQmlTypes();
    // Makes the settings file (and its folder) readable by its owner only,
    // creating it when it does not exist yet.
    static void SecureSettingsStore();

    static double ComputeFontScale(int width, int height);
    static void ClampGeometryToScreens(int &x, int &y, int &width, int &height);
    // Shrinks the window to the available area (less the window's frame) and
    // moves it as little as needed to lie inside it; x and y are offsets from
    // the area's corner on the way in and screen positions on the way out.
    static void FitGeometryInto(const QRect &available, const QMargins &frame, int &x, int &y,
                                int &width, int &height);
    // A window geometry in screen positions, as restored or kept: shrunk to the
    // available area less the frame and moved as little as needed to lie
    // inside it; unchanged when it lies inside already.
    static void FitPlacedGeometryInto(const QRect &available, const QMargins &frame, int &x, int &y,
                                      int &width, int &height);

    Q_INVOKABLE void setRunnerContentAreaSize(int Width, int Height);
    Q_INVOKABLE void setThumbNailContentAreaSize(int Width, int Height);
    Q_INVOKABLE void setEditorContentAreaSize(int Width, int Height);

    Q_INVOKABLE virtual void disconnectAndRemovePrimaryUnit();
    virtual void SetupApplicationWindow();
    Q_INVOKABLE virtual QString fontCodeToName(QString Code) const;
    Q_INVOKABLE virtual QString fontURLForCode(QString Code) const;

Q_SIGNALS:
    void primaryUnitChanged();
    void primaryUnitConnectedChanged();
    void fontScaleChanged();
    void editorFontScaleChanged();
    void thumbNailFontScaleChanged();

protected:
    void LoadGeometry();
    void SaveGeometry();
    // A first start (no saved geometry) fits the default window into the
    // screen's available geometry.
    void FitDefaultGeometry(const QScreen *screen, const QMargins &frame);
    void ApplyWindowGeometry();
    void SetKioskModeFlag(bool on) { mKioskMode = on; }
    // The subclass constructor gives the base its found-units manager.
    void SetFoundUnitsManager(cFoundUnitsManager *manager) { mFoundUnitsManager = manager; }

protected Q_SLOTS:
    virtual void ApplicationSetWindowStateSlot() = 0;

private Q_SLOTS:
    void SetWindowX(int X);
    void SetWindowY(int Y);
    void SetWindowWidth(int W);
    void SetWindowHeight(int H);
    void ApplyGeometryChange();
    void WindowStateChanged(Qt::WindowState WindowState);

private:
    void PendingGeometryChanged();

    Qt::WindowStates mWindowStates;
    bool mKioskMode = false;
    QWindow *mWindow = nullptr;
    cFoundUnitsManager *mFoundUnitsManager = nullptr;
    cConnectionUnit *mPrimaryUnit = nullptr;
    QStringList mFontCodes;
    cActionTickDriver *mActionTickDriver = nullptr;
    cSyscallThread *mDispatchThread = nullptr;
    QTimer *mGeometryTimer = nullptr;
    // No geometry was saved: the committed one is the default, fitted.
    bool mDefaultGeometry = false;
    int mX = 100;
    int mY = 100;
    int mWidth = 1024;
    int mHeight = 768;
    int mPendingX = 100;
    int mPendingY = 100;
    int mPendingWidth = 1024;
    int mPendingHeight = 768;
    float mFontScale = 1.0f;
    float mEditorFontScale = 1.0f;
    float mThumbNailFontScale = 1.0f;
};
