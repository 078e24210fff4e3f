#pragma once

#include "CodeComboProperty.h"
#include "Widget.h"
#include "ZKNetTypes.h"
#include "ZKNetWidgetClientInterface.h"

#include <QtCore/QPointer>

struct sParameterLinkingCommand;

#include <functional>
#include <list>
#include <string>
#include <utility>
#include <vector>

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
// Every link a widget makes goes through SubmitLink and is recorded, and the
// base withdraws the recorded links, each in the direction it was made, before
// a new answer is linked (the first answer after the widget asked again, or a
// later one for its path) and when it goes offline: a link that is still on
// its way is withdrawn too, since the system builder takes commands in order. So the console never
// keeps a link the widget no longer wants, and a link made both ways never ties an old console
// object to a new one through the widget's drivers.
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
    // Withdraws the widget's links and forgets the linked names, then goes
    // offline as every widget does.
    void SetOffline() override;
    // An answer for the widget's path (the first, or a later one after a
    // change at the console): the links of the previous answer are withdrawn
    // first, whatever this one says, then the class links it.
    void NetObjectNamesAndParametersReceived(
        SurfexController::eRequestNameParamStatusCode status,
        const std::list<std::pair<std::string, unsigned long>> &namesAndParameters) final;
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

    // One link the widget made, as it went to the system builder.
    struct sLinkRecord
    {
        std::string mSourcePath;
        ZK_NET_DATA_SCALE mSourceParameter;
        std::string mDestinationPath;
        ZK_NET_DATA_SCALE mDestinationParameter;
        bool mDatagram;
        bool mBidirectional;
        QPointer<QObject> mDriver; // the widget's end
    };
    // The links made since they were last withdrawn.
    const std::vector<sLinkRecord> &GetLinkRecords() const { return mLinkRecords; }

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

    // Links the answer: the class's part of NetObjectNamesAndParametersReceived,
    // called once the previous links are withdrawn.
    virtual void
    LinkNamesAndParameters(SurfexController::eRequestNameParamStatusCode status,
                           const std::list<std::pair<std::string, unsigned long>> &names)
        = 0;

    // Queues one link at the system builder as the command has it (with
    // bidirectional, also back) and records it; driver is the widget's end.
    // Returns whether it was queued.
    bool SubmitLink(const sParameterLinkingCommand &command, bool bidirectional,
                    const QObject *driver);
    // Queues one link and records it; with report set a link that cannot be
    // made disables the widget.
    void SubmitLink(const std::string &sourcePath, ZK_NET_DATA_SCALE sourceParameter,
                    const std::string &destinationPath, ZK_NET_DATA_SCALE destinationParameter,
                    bool sync, bool bidirectional, bool report, const QObject *driver,
                    bool datagram = false);
    // A link from a console entry to a driver, and from a driver to an entry.
    void LinkEntryToDriver(const std::pair<std::string, unsigned long> &entry, QObject *driver,
                           bool sync, bool bidirectional, bool report = true);
    void LinkDriverToEntry(QObject *driver, const std::pair<std::string, unsigned long> &entry,
                           bool sync, bool bidirectional, bool report = true);
    // Records a link queued elsewhere (by a net object that links itself), so
    // that it is withdrawn like the widget's own.
    void RecordLink(const std::string &sourcePath, ZK_NET_DATA_SCALE sourceParameter,
                    const std::string &destinationPath, ZK_NET_DATA_SCALE destinationParameter,
                    bool datagram, bool bidirectional, const QObject *driver);
    // Withdraws every recorded link, in the direction it was made, and forgets
    // them all. A link whose driver went meanwhile is withdrawn by name as
    // well: a link still queued for it reaches a new driver of the same name.
    // Failures of the links made before are no longer reported.
    void WithdrawLinks();
    // Withdraws the recorded links of one driver only (a meter hidden on a
    // tab stops its readings and keeps its other links).
    void WithdrawLinksOf(const QObject *driver);

    tNamesAndParameters mLinkedNames;

private:
    tCodeComboEntries BuildUnitEntries() const;

    cCodeComboProperty *mUnitProperty = nullptr;
    cConfigBase &mConfiguration;
    mutable QString mNetObjectId;
    mutable QString mNetObjectKey; // type key and id, while the id is taken
    mutable int mNetObjectNumber = 0;
    quint64 mLinkSerial = 0;
    std::vector<sLinkRecord> mLinkRecords;
};
