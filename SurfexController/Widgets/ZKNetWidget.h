#pragma once

#include "CodeComboProperty.h"
#include "Widget.h"
#include "ZKNetWidgetClientInterface.h"

struct sParameterLinkingCommand;

#include <functional>
#include <list>
#include <string>
#include <utility>

class cConfigBase;
class cConnectionUnit;

using tNamesAndParameters = std::list<std::pair<std::string, unsigned long>>;

// The base of every console-linked widget. On top of cWidget it holds the
// choice of the console unit the widget talks to (the "Unit" setting and the
// "unitId" attribute), asks the unit's configuration manager for the console
// objects and parameters matching the widget's parameter path, keeps the names
// and parameters the widget is linked to, and reports a link that the system
// builder cannot make (the widget is then disabled until it goes offline or
// links again).
//
// Every widget is in a process-wide set of live widgets from the end of its
// construction to the start of its destruction; a link failure reported on
// the dispatch thread touches a widget only while it is in that set. Lock
// order: the router's registry lock before the set's mutex.
class cZKNetWidget : public cWidget, public SurfexController::cZKNetWidgetClientInterface
{
    Q_OBJECT

public:
    cZKNetWidget(int widgetId, QObject *parent, const cConfigBase &configuration);
    ~cZKNetWidget() override;

    void ReadXml(QXmlStreamReader &reader) override;
    // Goes online only when the configuration knows the widget's unit.
    void SetOnline() override;
    // Forgets the linked names, then goes offline as every widget does.
    void SetOffline() override;
    // Creates the unit selector; subclasses call this first.
    cWidget *CreateProperties() override;
    void WriteXmlAttributes(QXmlStreamWriter &writer) override;

    // The patterns of the console parameter paths the class links to.
    virtual std::list<std::string> GetParameterPathPatterns() const = 0;
    // Whether a unit of this type can serve the widget.
    virtual bool IsSupportedUnitType(const QString &unitTypeKey) const;

    int GetUnitId() const;
    void SetUnitId(int unitId);
    // Asks the widget's unit for the console objects and parameters matching
    // the pattern; the answer comes through NetObjectNamesAndParametersReceived.
    void RequestNamesAndParameters(const std::string &pattern);

    cCodeComboProperty *GetUnitProperty() const { return mUnitProperty; }
    const tNamesAndParameters &GetLinkedNames() const { return mLinkedNames; }
    const cConfigBase &GetConfiguration() const { return mConfiguration; }
    // The widget's unit in the configuration, or null.
    cConnectionUnit *GetUnit() const;

    // Failure callbacks of link commands (dispatch thread). A link command can
    // fail after its widget is gone (a reload removes the widgets while their
    // links wait in the system builder), and a new widget may then live at the
    // same address: a callback that runs later names its widget by address and
    // serial (LinkFailureReporter), so that it disables that widget only.
    static std::function<void(sParameterLinkingCommand *)>
    LinkFailureReporter(cZKNetWidget *widget);
    static void ReportLinkFailure(cZKNetWidget *widget, quint64 serial);
    // For a widget known to be alive.
    static void ReportLinkFailure(cZKNetWidget *widget);
    static void IgnoreLinkFailure(cZKNetWidget *widget);
    // Unique in the process: no two widgets, alive or gone, share one. A new
    // one is taken each time the widget goes offline.
    quint64 GetLinkSerial() const { return mLinkSerial; }
    // Whether the widget is alive (in the live-widget set).
    static bool IsLiveWidget(const cZKNetWidget *widget);

    // The widget's part of its drivers' net-object names: the widget id in
    // decimal. Ids need be unique only within a layout, so when another live
    // widget of the same type already has the id (the same widget on another
    // layout), ".2", ".3", ... follows it, so that driver names stay unique in
    // the process. Fixed at the first call; the type key must be known then.
    QString NetObjectId() const;

Q_SIGNALS:
    void FailedToMakeLinkSignal();

protected Q_SLOTS:
    void FailedToMakeLink();

private Q_SLOTS:
    void UnitsListChanged();
    void MultiUnitConfigChanged();

protected:
    // Deletes a driver of the widget under the router's registry lock, so the
    // dispatch thread never delivers to it while it goes; the pointer is
    // cleared. The destructor does this for every driver still a child.
    template<typename T>
    static void DeleteDriver(T *&driver)
    {
        DeleteDriverObject(driver);
        driver = nullptr;
    }
    static void DeleteDriverObject(QObject *driver);

    tNamesAndParameters mLinkedNames;

private:
    tCodeComboEntries BuildUnitEntries() const;

    cCodeComboProperty *mUnitProperty = nullptr;
    cConfigBase &mConfiguration;
    mutable QString mNetObjectId;
    mutable QString mNetObjectKey; // type key and id, while the id is taken
    mutable int mNetObjectNumber = 0;
    quint64 mLinkSerial = 0;
};
