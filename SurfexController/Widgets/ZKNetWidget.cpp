#include "ZKNetWidget.h"

#include "ConfigBase.h"
#include "ConnectionUnit.h"
#include "SurfexControllerConfigClient.h"
#include "ZKNetParameterDriver.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetSystemBuilder.h"
#include "ZKNetTrace.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

#include <map>
#include <mutex>
#include <set>

namespace {

// The live-widget set and its mutex: from start-up to exit.
struct sLiveWidgets
{
    std::mutex mMutex;
    // Each live widget with its serial.
    std::map<const cZKNetWidget *, quint64> mWidgets;
    quint64 mLastSerial = 0;
};

sLiveWidgets &LiveWidgets()
{
    static sLiveWidgets *live = new sLiveWidgets; // never destroyed: used to the very end
    return *live;
}

// The name numbers taken per type key and widget id, from start-up to exit.
struct sNetObjectIds
{
    std::mutex mMutex;
    QHash<QString, QSet<int>> mTaken;
};

sNetObjectIds &NetObjectIds()
{
    static sNetObjectIds *ids = new sNetObjectIds; // never destroyed: used to the very end
    return *ids;
}

const QSet<QString> &SupportedUnitTypes()
{
    static const QSet<QString> types {QStringLiteral("korvo"), QStringLiteral("merel"),
                                      QStringLiteral("brix64"), QStringLiteral("brix32"),
                                      QStringLiteral("brix16")};
    return types;
}

} // namespace

cZKNetWidget::cZKNetWidget(int widgetId, QObject *parent, const cConfigBase &configuration)
    : cWidget(widgetId, parent)
    , mConfiguration(const_cast<cConfigBase &>(configuration))
{
    sLiveWidgets &live = LiveWidgets();
    std::lock_guard<std::mutex> lock(live.mMutex);
    mLinkSerial = ++live.mLastSerial;
    live.mWidgets[this] = mLinkSerial;
}

cZKNetWidget::~cZKNetWidget()
{
    {
        sLiveWidgets &live = LiveWidgets();
        std::lock_guard<std::mutex> lock(live.mMutex);
        live.mWidgets.erase(this);
    }
    if (mNetObjectNumber > 0) {
        sNetObjectIds &ids = NetObjectIds();
        std::lock_guard<std::mutex> lock(ids.mMutex);
        auto found = ids.mTaken.find(mNetObjectKey);
        if (found != ids.mTaken.end()) {
            found->remove(mNetObjectNumber);
            if (found->isEmpty())
                ids.mTaken.erase(found);
        }
    }
    // The drivers go first, each under the registry lock, before the widget's
    // members and other children.
    const QList<cZKNetParameterDriver *> drivers
        = findChildren<cZKNetParameterDriver *>(Qt::FindDirectChildrenOnly);
    for (cZKNetParameterDriver *driver : drivers)
        DeleteDriverObject(driver);
    if (!mUnitProperty)
        return;
    if (cConnectionUnit *unit = GetUnit()) {
        if (cSurfexControllerConfigClient *client = unit->GetConfigClient())
            client->CancelNamesAndParameters(this);
    }
}

void cZKNetWidget::DeleteDriverObject(QObject *driver)
{
    if (!driver)
        return;
    cRegistryLockIfAny lock;
    delete driver;
}

bool cZKNetWidget::IsLiveWidget(const cZKNetWidget *widget)
{
    sLiveWidgets &live = LiveWidgets();
    std::lock_guard<std::mutex> lock(live.mMutex);
    return live.mWidgets.count(widget) != 0;
}

QString cZKNetWidget::NetObjectId() const
{
    if (mNetObjectNumber > 0)
        return mNetObjectId;
    const QString id = QString::number(widgetId());
    mNetObjectKey = GetType() + QLatin1Char(' ') + id;
    sNetObjectIds &ids = NetObjectIds();
    std::lock_guard<std::mutex> lock(ids.mMutex);
    QSet<int> &taken = ids.mTaken[mNetObjectKey];
    int number = 1;
    while (taken.contains(number))
        ++number;
    taken.insert(number);
    mNetObjectNumber = number;
    mNetObjectId = number == 1 ? id : id + QLatin1Char('.') + QString::number(number);
    return mNetObjectId;
}

cConnectionUnit *cZKNetWidget::GetUnit() const
{
    return mConfiguration.GetUnitForId(GetUnitId());
}

int cZKNetWidget::GetUnitId() const
{
    return mUnitProperty ? mUnitProperty->value().toInt() : -1;
}

void cZKNetWidget::SetUnitId(int unitId)
{
    if (mUnitProperty)
        mUnitProperty->setValue(QVariant(unitId));
}

bool cZKNetWidget::IsSupportedUnitType(const QString &unitTypeKey) const
{
    return SupportedUnitTypes().contains(unitTypeKey);
}

tCodeComboEntries cZKNetWidget::BuildUnitEntries() const
{
    tCodeComboEntries entries;
    auto *units = mConfiguration.property("units").value<QQmlObjectListModelBase *>();
    if (!units)
        return entries;
    // rowCount, not count: during the model's rowsInserted the count is not
    // refreshed yet, and that is when the configuration announces a new unit.
    for (int row = 0; row < units->rowCount(); ++row) {
        auto *unit = qobject_cast<cConnectionUnit *>(units->get(row));
        if (!unit || !IsSupportedUnitType(unit->GetType()))
            continue;
        const cProperty *name = unit->GetNameOrIpAddressProperty();
        entries.append({QVariant(unit->GetUnitId()), name ? name->stringValue() : QString()});
    }
    return entries;
}

cWidget *cZKNetWidget::CreateProperties()
{
    if (mUnitProperty)
        return this;
    mUnitProperty = new cCodeComboProperty(QStringLiteral("Unit"), -1, BuildUnitEntries(), this);
    AddPropertyToCategory(ePropertyCategory::Unit, mUnitProperty);
    // Queued whatever thread reports: the report comes from the dispatch thread
    // with the registry lock held, or from a refused link inside a widget's own
    // call; either way the widget is disabled later, on its own thread.
    connect(this, &cZKNetWidget::FailedToMakeLinkSignal, this, &cZKNetWidget::FailedToMakeLink,
            Qt::QueuedConnection);
    connect(&mConfiguration, &cConfigBase::UnitsListChanged, this, &cZKNetWidget::UnitsListChanged);
    connect(&mConfiguration, &cConfigBase::multiUnitConfigChanged, this,
            &cZKNetWidget::MultiUnitConfigChanged);
    MultiUnitConfigChanged();
    return this;
}

void cZKNetWidget::MultiUnitConfigChanged()
{
    if (!mUnitProperty)
        return;
    mUnitProperty->setVisible(
        mConfiguration.IsEditorConfig() ? mConfiguration.UnitPropertyVisible(0) : true);
}

void cZKNetWidget::UnitsListChanged()
{
    if (!mUnitProperty)
        return;
    mUnitProperty->SetEntries(BuildUnitEntries());
    MultiUnitConfigChanged();
}

void cZKNetWidget::ReadXml(QXmlStreamReader &reader)
{
    cWidget::ReadXml(reader);
    int unitId = 0;
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.name() == u"unitId") {
            bool ok = false;
            unitId = attribute.value().toInt(&ok);
            if (!ok)
                unitId = -1;
            break;
        }
    }
    SetUnitId(unitId);
}

void cZKNetWidget::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    cWidget::WriteXmlAttributes(writer);
    writer.writeAttribute(QStringLiteral("unitId"), QString::number(GetUnitId()));
}

void cZKNetWidget::SetOnline()
{
    // Asking again withdraws nothing yet: the answer does, before it is
    // linked (a class that makes its drivers again here has told the console
    // that the old ones are gone; the withdrawal then finds the new drivers
    // by name, so it also takes away links that were still on their way).
    if (GetUnit())
        cWidget::SetOnline();
}

void cZKNetWidget::SetOffline()
{
    // What was linked, and what was withdrawn on the way here, fails with the
    // unit when the unit went away: failures of commands made before now are
    // not reported (their callbacks carry the old serial).
    WithdrawLinks();
    mLinkedNames.clear();
    cWidget::SetOffline();
}

void cZKNetWidget::NetObjectNamesAndParametersReceived(
    SurfexController::eRequestNameParamStatusCode status,
    const std::list<std::pair<std::string, unsigned long>> &namesAndParameters)
{
    WithdrawLinks();
    LinkNamesAndParameters(status, namesAndParameters);
}

bool cZKNetWidget::SubmitLink(const sParameterLinkingCommand &command, bool bidirectional,
                              const QObject *driver)
{
    if (!GetSystemBuilder()) {
        cZKNetParameterDriver::QueueLink(command, bidirectional); // reports the missing builder
        return false;
    }
    // Recorded first: a failure callback may run at once, and the record
    // is then withdrawn like any other (the builder finds nothing to remove).
    RecordLink(command.mSourcePath, command.mSourceParam, command.mDestinationPath,
               command.mDestParam, command.mDataGram != 0, bidirectional, driver);
    cZKNetParameterDriver::QueueLink(command, bidirectional);
    return true;
}

void cZKNetWidget::SubmitLink(const std::string &sourcePath, ZK_NET_DATA_SCALE sourceParameter,
                              const std::string &destinationPath,
                              ZK_NET_DATA_SCALE destinationParameter, bool sync, bool bidirectional,
                              bool report, const QObject *driver, bool datagram)
{
    tLinkFailureCallback onFailure;
    if (report)
        onFailure = LinkFailureReporter(this);
    if (!cZKNetParameterDriver::QueueLinkByPaths(sourcePath.c_str(), sourceParameter,
                                                 destinationPath.c_str(), destinationParameter, 0,
                                                 datagram, sync, bidirectional, onFailure))
        return;
    RecordLink(sourcePath, sourceParameter, destinationPath, destinationParameter, datagram,
               bidirectional, driver);
}

void cZKNetWidget::RecordLink(const std::string &sourcePath, ZK_NET_DATA_SCALE sourceParameter,
                              const std::string &destinationPath,
                              ZK_NET_DATA_SCALE destinationParameter, bool datagram,
                              bool bidirectional, const QObject *driver)
{
    // The record only tells whether its driver is still there.
    QObject *end = const_cast<QObject *>(driver);
    // The same link made again (a driver of the same name) is withdrawn once:
    // the records stay as many as the widget's distinct links.
    for (sLinkRecord &record : mLinkRecords) {
        if (record.mSourcePath == sourcePath && record.mSourceParameter == sourceParameter
            && record.mDestinationPath == destinationPath
            && record.mDestinationParameter == destinationParameter && record.mDatagram == datagram
            && record.mBidirectional == bidirectional) {
            record.mDriver = end;
            return;
        }
    }
    mLinkRecords.push_back({sourcePath, sourceParameter, destinationPath, destinationParameter,
                            datagram, bidirectional, QPointer<QObject>(end)});
}

void cZKNetWidget::LinkEntryToDriver(const std::pair<std::string, unsigned long> &entry,
                                     QObject *driver, bool sync, bool bidirectional, bool report)
{
    auto *netObject = dynamic_cast<cNetObject *>(driver);
    if (!netObject)
        return;
    if (!netObject->GetName()) {
        // A driver the registry had no room for links nothing.
        if (report)
            FailedToMakeLink();
        return;
    }
    SubmitLink(entry.first, ZK_NET_DATA_SCALE(entry.second), netObject->GetName(),
               kDriverValueMethod, sync, bidirectional, report, driver);
}

void cZKNetWidget::LinkDriverToEntry(QObject *driver,
                                     const std::pair<std::string, unsigned long> &entry, bool sync,
                                     bool bidirectional, bool report)
{
    auto *netObject = dynamic_cast<cNetObject *>(driver);
    if (!netObject)
        return;
    if (!netObject->GetName()) {
        if (report)
            FailedToMakeLink();
        return;
    }
    SubmitLink(netObject->GetName(), kDriverValueMethod, entry.first,
               ZK_NET_DATA_SCALE(entry.second), sync, bidirectional, report, driver);
}

void cZKNetWidget::WithdrawLinksOf(const QObject *driver)
{
    std::vector<sLinkRecord> kept;
    for (sLinkRecord &record : mLinkRecords) {
        if (record.mDriver.data() != driver) {
            kept.push_back(std::move(record));
            continue;
        }
        cZKNetParameterDriver::QueueLinkByPaths(
            record.mSourcePath.c_str(), record.mSourceParameter, record.mDestinationPath.c_str(),
            record.mDestinationParameter, 1, record.mDatagram, false, record.mBidirectional,
            [](sParameterLinkingCommand *) {});
    }
    mLinkRecords.swap(kept);
}

void cZKNetWidget::WithdrawLinks()
{
    {
        // Links made before now that fail later no longer concern the widget.
        sLiveWidgets &live = LiveWidgets();
        std::lock_guard<std::mutex> lock(live.mMutex);
        mLinkSerial = ++live.mLastSerial;
        live.mWidgets[this] = mLinkSerial;
    }
    std::vector<sLinkRecord> records;
    records.swap(mLinkRecords);
    for (const sLinkRecord &record : records) {
        cZKNetParameterDriver::QueueLinkByPaths(
            record.mSourcePath.c_str(), record.mSourceParameter, record.mDestinationPath.c_str(),
            record.mDestinationParameter, 1, record.mDatagram, false, record.mBidirectional,
            [](sParameterLinkingCommand *) {});
    }
}

void cZKNetWidget::RequestNamesAndParameters(const std::string &pattern)
{
    if (pattern.empty())
        return;
    cConnectionUnit *unit = GetUnit();
    if (!unit)
        return;
    if (cSurfexControllerConfigClient *client = unit->GetConfigClient())
        client->RequestNamesAndParameters(pattern, this);
}

void cZKNetWidget::ReportLinkFailure(cZKNetWidget *widget)
{
    sLiveWidgets &live = LiveWidgets();
    std::lock_guard<std::mutex> lock(live.mMutex);
    // Emitted while the set's mutex is held: the widget cannot be destroyed
    // in between. The slot runs queued on the GUI thread.
    if (live.mWidgets.count(widget))
        Q_EMIT widget->FailedToMakeLinkSignal();
}

std::function<void(sParameterLinkingCommand *)>
cZKNetWidget::LinkFailureReporter(cZKNetWidget *widget)
{
    const quint64 serial = widget->GetLinkSerial();
    return [widget, serial](sParameterLinkingCommand *) { ReportLinkFailure(widget, serial); };
}

void cZKNetWidget::ReportLinkFailure(cZKNetWidget *widget, quint64 serial)
{
    sLiveWidgets &live = LiveWidgets();
    std::lock_guard<std::mutex> lock(live.mMutex);
    // Another widget at a gone widget's address has another serial.
    const auto found = live.mWidgets.find(widget);
    if (found != live.mWidgets.end() && found->second == serial)
        Q_EMIT widget->FailedToMakeLinkSignal();
}

void cZKNetWidget::IgnoreLinkFailure(cZKNetWidget *widget)
{
    Q_UNUSED(widget)
}

void cZKNetWidget::FailedToMakeLink()
{
    ZKNET_ERROR("Failed to make link!");
    setDisabled(true);
}
