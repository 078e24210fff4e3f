#pragma once

#include "ConfigBase.h"
#include "QQmlObjectListModel.h"
#include "RunnerLayout.h"

#include <QtCore/QSet>
#include <QtCore/QString>

class QFile;
class cConfigConnectionInterface;
class cConnectionUnit;

// The runner's configuration document: the units, resources and layouts of
// one configuration XML, and the step that brings them online (the
// application's primary connection serves the configuration's primary unit and
// every unit at the same address; every other unit is connected through the
// connection interface). The application keeps one for the life of the
// process and reads every downloaded configuration and demo file into it.
// GUI thread only.
class cRunnerConfig : public cConfigBase
{
    Q_OBJECT
    Q_PROPERTY(QQmlObjectListModel<cRunnerLayout> *layouts READ GetLayouts CONSTANT)
    Q_PROPERTY(QObject *connectionInterface READ GetConnectionInterfaceObject CONSTANT)
    Q_PROPERTY(
        int numberOfNormalLayouts READ numberOfNormalLayouts NOTIFY numberOfNormalLayoutsChanged)

public:
    enum eUnitType { KorvoRackora = 0, QuarnRackora = 1, DovraRackora = 2 };
    Q_ENUM(eUnitType)

    // Initial values of the screensaver and auto-logout settings. Each holds
    // until a document's root gives it anew: neither ClearConfig nor a
    // document that leaves it out changes it.
    static constexpr double kDefaultScreensaverTimeoutMinutes = 10.0;
    static constexpr double kDefaultAutoLogoutMinutes = 30.0;

    // The parent is the application object.
    explicit cRunnerConfig(QObject *parent);
    ~cRunnerConfig() override;

    // Reads a whole document. XML damage after the root's attributes ends the
    // reading where it is: what came before stands, the read succeeds and one
    // error line names the line and column. On failure the document is left
    // empty (apart from resources held from before) and GetFailureText says why.
    bool ReadXml(QFile &file);
    // Empties the document; resources go too when asked.
    void ClearConfig(bool alsoResources);

    cConnectionUnit *GetUnitForId(int unitId) override;
    bool IsEditorConfig() override;

    // The ids of all resources held, each as a base-10 number (0 when it is not one).
    QSet<int> GetResourceIds() const;

    Q_INVOKABLE void setOnline();

    QString GetFailureText() const { return mFailureText; }
    // Widgets one document may hold (cWidgetFactoryBase::kDefaultWidgetBudget
    // unless set); a larger document fails. Tests lower it; 0 restores the default.
    void SetWidgetBudget(int budget) { mWidgetBudget = budget; }
    QQmlObjectListModel<cRunnerLayout> *GetLayouts() const { return mLayouts; }
    cConfigConnectionInterface *GetConnectionInterface() const { return mConnectionInterface; }
    QObject *GetConnectionInterfaceObject() const;
    bool IsOnline() const { return mOnline; }

    bool GetScreensaverActive() const { return mScreensaverActive; }
    bool GetScreensaverAutoExit() const { return mScreensaverAutoExit; }
    double GetScreensaverTimeout() const { return mScreensaverTimeout; }
    QString GetScreensaverPIN() const { return mScreensaverPIN; }
    bool GetAutoLogout() const { return mAutoLogout; }
    double GetAutoLogoutTime() const { return mAutoLogoutTime; }

public Q_SLOTS:
    void SetLayoutsOnline();
    void SetLayoutsOnlineForUnit(cConnectionUnit *unit);
    int numberOfNormalLayouts();

Q_SIGNALS:
    void numberOfNormalLayoutsChanged();

private:
    bool ReadDocument(QXmlStreamReader &reader);
    bool Fail(const QString &text);

    QObject *mApplication;
    cConfigConnectionInterface *mConnectionInterface;
    QQmlObjectListModel<cRunnerLayout> *mLayouts;
    QString mFailureText;
    int mWidgetBudget = 0;
    bool mOnline = false;
    bool mScreensaverActive = false;
    bool mScreensaverAutoExit = true;
    double mScreensaverTimeout = kDefaultScreensaverTimeoutMinutes;
    QString mScreensaverPIN;
    bool mAutoLogout = false;
    double mAutoLogoutTime = kDefaultAutoLogoutMinutes;
};
