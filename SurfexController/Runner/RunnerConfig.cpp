/*
 * Reads a configuration document into units, layouts and resources, and later brings it online.
 * ReadXml clears the old content and hands over to ReadDocument, where each fatal error goes
 * through Fail. setOnline then sorts the units into those the primary connection serves and those
 * that need their own, and passes them to the connection interface, whose ready signal comes back
 * to the layouts. ClearConfig undoes all this and allows setOnline to run again.
 */
#include "RunnerConfig.h"

#include "ConfigConnectionInterface.h"
#include "ConfigUnit.h"
#include "ConnectionUnit.h"
#include "PanelLEDControlHelper.h"
#include "RunnerApplicationAccess.h"
#include "RunnerWidgetFactory.h"
#include "ZKNetNetworkConnection.h"
#include "ZKNetTrace.h"

#include <QtCore/QDebug>
#include <QtCore/QFile>
#include <QtCore/QXmlStreamReader>

namespace {

const QString &InvalidDataText()
{
    static const QString text = QStringLiteral("Config data is invalid");
    return text;
}

// Only the exact lower-case text counts; "True" or "1" reads as false.
bool IsTrueText(QStringView text)
{
    return text == QLatin1String("true");
}

double MinutesValue(QStringView text)
{
    return text.toDouble(); // 0 when it is not a number
}

} // namespace

// The parent is both the QObject owner and the application object that the RunnerApplication
// helpers query.
cRunnerConfig::cRunnerConfig(QObject *parent)
    : cConfigBase(parent)
    , mApplication(parent)
    , mConnectionInterface(new cConfigConnectionInterface(this, parent))
    , mLayouts(new QQmlObjectListModel<cRunnerLayout>(this))
{
    connect(mConnectionInterface, &cConfigConnectionInterface::unitReadyChanged, this,
            &cRunnerConfig::SetLayoutsOnlineForUnit);
}

cRunnerConfig::~cRunnerConfig()
{
    // Done here, while the model and the connection interface still exist; as children they are
    // deleted only later, by the QObject destructor.
    ClearConfig(true);
}

QObject *cRunnerConfig::GetConnectionInterfaceObject() const
{
    return mConnectionInterface;
}

bool cRunnerConfig::IsEditorConfig()
{
    return false;
}

bool cRunnerConfig::Fail(const QString &text)
{
    // A document that failed leaves nothing behind that could be shown.
    ClearConfig(false);
    // Set after the clearing, since ClearConfig empties the failure text.
    mFailureText = text;
    return false;
}

bool cRunnerConfig::ReadXml(QFile &file)
{
    // The root's screensaver and auto-logout values stay until a document
    // gives them anew.
    ClearConfig(false);
    // A file that is already open is read from its current position.
    if (!file.isOpen() && !file.open(QIODevice::ReadOnly))
        return Fail(InvalidDataText());
    QXmlStreamReader reader(&file);
    return ReadDocument(reader);
}

bool cRunnerConfig::ReadDocument(QXmlStreamReader &reader)
{
    if (!reader.readNextStartElement()
        || (reader.name() != QLatin1String("SurfexControllerConfig")
            && reader.name() != QLatin1String("PlandiaConfig"))) {
        qDebug() << "Error";
        return Fail(InvalidDataText());
    }
    // Remembered now, because the reader's name changes as soon as it moves on to the sections.
    const bool surfexRoot = reader.name() == QLatin1String("SurfexControllerConfig");
    // The root's name only: the attributes may hold the screensaver's PIN.
    qDebug().noquote() << reader.name();

    bool haveVersion = false;
    bool haveAppVersion = false;
    QString version;
    QString appVersion;
    // This copy keeps the attribute texts alive for the views taken in the loop.
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView name = attribute.name();
        const QStringView value = attribute.value();
        if (name == QLatin1String("version")) {
            haveVersion = true;
            version = value.toString();
        } else if (name == QLatin1String("appVersion")) {
            haveAppVersion = true;
            appVersion = value.toString();
        } else if (name == QLatin1String("screensaverActive")) {
            mScreensaverActive = IsTrueText(value);
        } else if (name == QLatin1String("screensaverAutoExit")) {
            mScreensaverAutoExit = IsTrueText(value);
        } else if (name == QLatin1String("screensaverTimeout")) {
            mScreensaverTimeout = MinutesValue(value);
        } else if (name == QLatin1String("screensaverPIN")) {
            mScreensaverPIN = value.toString();
        } else if (name == QLatin1String("autoLogout")) {
            mAutoLogout = IsTrueText(value);
        } else if (name == QLatin1String("autoLogoutTime")) {
            mAutoLogoutTime = MinutesValue(value);
        }
    }
    // Attributes may come in any order, so their absence can be judged only after the loop.
    if (!haveVersion) {
        ZKNET_ERROR("Error reading version");
        return Fail(QStringLiteral("Failed to read version"));
    }
    // With version="3" and appVersion="5.1" the configuration's version is "5.1". An appVersion
    // alone is not enough, as the test above has already failed it.
    mVersion = haveAppVersion ? appVersion : version;
    Q_EMIT versionStringChanged();
    // Only the SurfexControllerConfig root has its version checked; for the other root
    // SetConfigVersion is not called at all.
    if (surfexRoot && !SetConfigVersion(mVersion))
        return Fail(QStringLiteral("Config data file contains an invalid version"));

    // One factory for every layout: its widget budget is the configuration's.
    cRunnerWidgetFactory factory;
    // Zero or less leaves the factory's own limit in force.
    if (mWidgetBudget > 0)
        factory.SetWidgetBudget(mWidgetBudget);
    // Each branch must consume its whole element, or the loop would take nested elements for
    // sections. Sections are handled in document order and may repeat.
    while (reader.readNextStartElement()) {
        const QStringView section = reader.name();
        if (section == QLatin1String("Units")) {
            ReadUnitsFromXml(reader);
        } else if (section == QLatin1String("Layouts")) {
            while (reader.readNextStartElement()) {
                if (reader.name() != QLatin1String("Layout")) {
                    reader.skipCurrentElement();
                    continue;
                }
                // Widget ids need be unique only within one layout.
                QSet<int> usedIds;
                cRunnerLayout *layout
                    = cRunnerLayout::ReadLayoutXml(reader, usedIds, this, factory);
                mLayouts->append(layout);
            }
        } else if (section == QLatin1String("Resources")) {
            ReadResourcesXml(reader, true);
        } else {
            reader.skipCurrentElement();
        }
    }
    // What follows the root is read too, so that damage there is found.
    while (!reader.atEnd() && !reader.hasError())
        reader.readNext();
    // Tested before the damage, because too many widgets reject the whole document while damage
    // keeps what was read.
    if (factory.WidgetBudgetExceeded())
        return Fail(QStringLiteral("Config data holds more widgets than the limit of %1")
                        .arg(factory.GetWidgetBudget()));
    // A damaged or cut-off document is read up to the damage: the sections,
    // layouts and widgets before it stand.
    if (reader.hasError()) {
        ZKNET_ERROR("Config data is damaged at line %lld, column %lld (%s): reading stopped there",
                    static_cast<long long>(reader.lineNumber()),
                    static_cast<long long>(reader.columnNumber()),
                    reader.errorString().toUtf8().constData());
    }
    // Sent once after all layouts are in, so that listeners count the finished list.
    Q_EMIT numberOfNormalLayoutsChanged();
    return true;
}

// The order matters: layouts go first, then the units disconnect, and the interface forgets its
// unit pointers before the base class clears its own data.
void cRunnerConfig::ClearConfig(bool alsoResources)
{
    mFailureText.clear();
    while (!mLayouts->isEmpty()) {
        QObject *layout = mLayouts->getLast();
        // Taken out of the model before the deletion, so that no view of the model is left with a
        // dead pointer.
        mLayouts->remove(mLayouts->count() - 1);
        delete layout;
    }
    cPanelLEDControlHelper::GetInstance(false, 0.0)->ClearColours();
    // Lets the next setOnline run, which otherwise returns at once.
    mOnline = false;
    QQmlObjectListModel<cConfigUnit> *units = GetUnits();
    for (int row = 0; units && row < units->count(); ++row) {
        if (auto *unit = qobject_cast<cConfigUnit *>(units->get(row)))
            unit->disconnectFromUnit();
    }
    mConnectionInterface->Reset();
    Clear(alsoResources);
}

// Finds the first unit with this id and answers with the object that really holds its connection.
// A unit whose resolved address equals the primary unit's is replaced by the primary, so both
// share one connection. The result is null for an unknown id, and also for the primary's id while
// the application has no primary unit.
cConnectionUnit *cRunnerConfig::GetUnitForId(int unitId)
{
    QQmlObjectListModel<cConfigUnit> *units = GetUnits();
    cConfigUnit *unit = nullptr;
    for (int row = 0; units && row < units->count() && !unit; ++row) {
        auto *candidate = qobject_cast<cConfigUnit *>(units->get(row));
        if (candidate && candidate->GetUnitId() == unitId)
            unit = candidate;
    }
    if (!unit)
        return nullptr;
    cConnectionUnit *primary = RunnerApplication::PrimaryUnit(mApplication);
    if (unit->IsPrimaryUnit())
        return primary;
    // Without a primary there is no address to compare, so the unit stands for itself.
    if (!primary)
        return unit;
    cMultiUnitFinder *finder = RunnerApplication::UnitFinder(mApplication);
    if (primary->GetResolvedAddress(finder) == unit->GetResolvedAddress(finder))
        return primary;
    return unit;
}

QSet<int> cRunnerConfig::GetResourceIds() const
{
    QSet<int> ids;
    QQmlObjectListModel<cResource> *resources = GetResources();
    for (int row = 0; resources && row < resources->count(); ++row) {
        // An id that is not a number enters the set as 0, and equal ids merge into one entry.
        if (auto *resource = qobject_cast<cResource *>(resources->get(row)))
            ids.insert(resource->GetResourceId().toInt());
    }
    return ids;
}

// Counted afresh at each call, leaving out screensaver layouts.
int cRunnerConfig::numberOfNormalLayouts()
{
    int count = 0;
    for (int row = 0; row < mLayouts->count(); ++row) {
        auto *layout = qobject_cast<cRunnerLayout *>(mLayouts->get(row));
        if (layout && !layout->GetIsScreensaver())
            ++count;
    }
    return count;
}

void cRunnerConfig::SetLayoutsOnline()
{
    if (!RunnerApplication::PrimaryUnit(mApplication))
        return;
    for (int row = 0; row < mLayouts->count(); ++row) {
        if (auto *layout = qobject_cast<cRunnerLayout *>(mLayouts->get(row)))
            layout->SetOnline();
    }
}

// Runs when the connection interface reports a change in a unit's readiness. Layouts are told the
// id and not the pointer, which works for the primary because setOnline gives it the id from the
// configuration.
void cRunnerConfig::SetLayoutsOnlineForUnit(cConnectionUnit *unit)
{
    if (!unit || !RunnerApplication::PrimaryUnit(mApplication))
        return;
    for (int row = 0; row < mLayouts->count(); ++row) {
        if (auto *layout = qobject_cast<cRunnerLayout *>(mLayouts->get(row)))
            layout->SetOnlineForUnit(unit->GetUnitId());
    }
}

// Runs once per loaded configuration. Call it after a document was read, since the units and
// layouts present now are the ones brought online.
void cRunnerConfig::setOnline()
{
    if (mOnline)
        return;
    mOnline = true;

    cConnectionUnit *primary = RunnerApplication::PrimaryUnit(mApplication);
    cMultiUnitFinder *finder = RunnerApplication::UnitFinder(mApplication);
    const std::string primaryAddress
        = primary ? primary->GetResolvedAddress(finder) : std::string();

    QSet<cConnectionUnit *> toConnect;
    // The primary connection takes one connection id; each further unit another.
    int connectionsLeft = static_cast<int>(ZKNET_MAX_CONNECTIONS) - 1;
    QQmlObjectListModel<cConfigUnit> *units = GetUnits();
    for (int row = 0; units && row < units->count(); ++row) {
        auto *unit = qobject_cast<cConfigUnit *>(units->get(row));
        if (!unit)
            continue;
        // The same rule as in GetUnitForId: a unit for which that method answers with the primary
        // must not open a connection of its own.
        const bool servedByPrimary = unit->IsPrimaryUnit()
            || (primary && unit->GetResolvedAddress(finder) == primaryAddress);
        if (servedByPrimary) {
            if (primary) {
                // The primary takes over the configured id, so that layouts can match it by id
                // when its readiness changes.
                primary->unitId = unit->GetUnitId();
                Q_EMIT primary->unitIdChanged();
            }
            continue;
        }
        // Checked after the primary's rows were sorted out, as those use up no connection.
        if (connectionsLeft <= 0) {
            ZKNET_ERROR("Unit %s refused: the configuration names more units than there are "
                        "connections",
                        unit->GetNameOrIpAddress().toUtf8().constData());
            // Goes on instead of stopping, because a later row may still be served by the primary.
            continue;
        }
        --connectionsLeft;
        toConnect.insert(unit);
    }

    // Layouts are switched before the connecting starts, so that readiness reported from AddUnits
    // reaches layouts already set online.
    SetLayoutsOnline();
    // Added outside the count, as its connection was set aside above.
    if (primary)
        toConnect.insert(primary);
    mConnectionInterface->AddUnits(toConnect);
}
