/*
 * Builds one page from a layout element and later switches its console-linked widgets online or
 * offline. ReadLayoutXml takes the page settings from the attributes, then has the shared factory
 * make each widget and appends it to the top-level list; nested widgets stay inside their
 * containers. The online methods therefore first flatten the page through GetZKNetWidgets, then
 * look up each widget's unit in the configuration and test its state. The configuration is the
 * layout's parent, and without it no widgets are read and linked ones go offline.
 */
#include "RunnerLayout.h"

#include "ConfigBase.h"
#include "ConnectionUnit.h"
#include "Container.h"
#include "PanelLEDControlHelper.h"
#include "WidgetFactoryBase.h"
#include "ZKNetWidget.h"

#include <QtCore/QXmlStreamReader>

namespace {

// Base-10 integer of an attribute; 0 when it is not one.
int IntegerValue(const QXmlStreamAttribute &attribute)
{
    return attribute.value().toInt();
}

} // namespace

// The cast gives null when the parent is no cConfigBase, and the methods below check for that. The
// list model is a child of the layout and is destroyed with it.
cRunnerLayout::cRunnerLayout(QObject *parent)
    : QObject(parent)
    , mConfiguration(qobject_cast<cConfigBase *>(parent))
    , mWidgets(new QQmlObjectListModel<cWidget>(this))
{ }

cRunnerLayout *cRunnerLayout::ReadLayoutXml(QXmlStreamReader &reader, QSet<int> &usedIds,
                                            QObject *configuration,
                                            const cWidgetFactoryBase &factory)
{
    cPanelLEDControlHelper::GetInstance(false, 0.0)->LayoutStarted(false);
    auto *layout = new cRunnerLayout(configuration);

    // The two halves of the ratio may come in either order or be absent, so they are gathered
    // first. With aspectRatio1 of 2 alone the ratio is 2.0.
    int numerator = 1;
    int denominator = 1;
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView name = attribute.name();
        // Flags are numbers: "1" switches one on, while "true" does not parse, reads as 0 and
        // leaves it off.
        if (name == QLatin1String("orientation"))
            layout->SetOrientation(IntegerValue(attribute));
        else if (name == QLatin1String("screensaver"))
            layout->SetIsScreensaver(IntegerValue(attribute) != 0);
        else if (name == QLatin1String("fixedAspectRatio"))
            layout->SetFixedAspectRatio(IntegerValue(attribute) != 0);
        else if (name == QLatin1String("aspectRatio1"))
            numerator = IntegerValue(attribute);
        else if (name == QLatin1String("aspectRatio2"))
            denominator = IntegerValue(attribute);
    }
    // A denominator of 0 would make the page infinitely wide: it reads as 1.
    if (denominator == 0)
        denominator = 1;
    // The casts come before the division: 16 and 9 give about 1.78, where integer division would
    // give 1.
    layout->SetAspectRatio(static_cast<float>(numerator) / static_cast<float>(denominator));

    const cConfigBase *config = layout->mConfiguration;
    // The loop ends at the layout's end element or at an XML error; in the latter case the widgets
    // read so far are kept.
    while (reader.readNextStartElement()) {
        // Skipping consumes the whole element, so its children are not mistaken for widgets of
        // this page.
        if (reader.name() != QLatin1String("Widget") || !config) {
            reader.skipCurrentElement();
            continue;
        }
        // The factory may return null for a rejected widget, which AddWidget ignores.
        layout->AddWidget(factory.CreateFromXml(reader, usedIds, *config, layout));
    }
    return layout;
}

int cRunnerLayout::getTotalNumWidgets() const
{
    int total = mWidgets->count();
    // Containers count themselves as well as their contents: three top-level widgets, one of them
    // holding four, make 7.
    for (int row = 0; row < mWidgets->count(); ++row) {
        if (auto *container = qobject_cast<cContainer *>(mWidgets->get(row))) {
            QList<cWidget *> nested;
            container->GetAllChildWidgets(nested);
            total += static_cast<int>(nested.size());
        }
    }
    return total;
}

// Appends to the caller's list without clearing it, in row order, with a container's linked
// widgets following the container's own place.
void cRunnerLayout::GetZKNetWidgets(QList<cZKNetWidget *> &widgets) const
{
    for (int row = 0; row < mWidgets->count(); ++row) {
        QObject *widget = mWidgets->get(row);
        if (auto *linked = qobject_cast<cZKNetWidget *>(widget))
            widgets.append(linked);
        // Not an else branch: a widget that is both linked and a container is added itself and
        // still searched for children.
        if (auto *container = qobject_cast<cContainer *>(widget)) {
            QList<cWidget *> nested;
            container->GetAllChildWidgets(nested);
            for (cWidget *child : std::as_const(nested)) {
                if (auto *linkedChild = qobject_cast<cZKNetWidget *>(child))
                    widgets.append(linkedChild);
            }
        }
    }
}

void cRunnerLayout::GetZKNetWidgetsForUnit(int unitId, QList<cZKNetWidget *> &widgets) const
{
    QList<cZKNetWidget *> all;
    GetZKNetWidgets(all);
    for (cZKNetWidget *widget : std::as_const(all)) {
        if (widget->GetUnitId() == unitId)
            widgets.append(widget);
    }
}

void cRunnerLayout::SetOnline()
{
    QList<cZKNetWidget *> widgets;
    GetZKNetWidgets(widgets);
    SetWidgetsOnline(widgets);
}

// Widgets of other units keep their state, so one unit's arrival or loss does not disturb the rest
// of the page.
void cRunnerLayout::SetOnlineForUnit(int unitId)
{
    QList<cZKNetWidget *> widgets;
    GetZKNetWidgetsForUnit(unitId, widgets);
    SetWidgetsOnline(widgets);
}

void cRunnerLayout::SetWidgetsOnline(const QList<cZKNetWidget *> &widgets)
{
    // Units are looked up once per unit id, not once per widget.
    QHash<int, cConnectionUnit *> units;
    for (cZKNetWidget *widget : widgets) {
        const int unitId = widget->GetUnitId();
        auto found = units.find(unitId);
        // A failed lookup is stored as null too, so five widgets naming an absent unit cost one
        // lookup and all go offline.
        if (found == units.end())
            found = units.insert(unitId,
                                 mConfiguration ? mConfiguration->GetUnitForId(unitId) : nullptr);
        cConnectionUnit *unit = found.value();
        // Being connected is not enough; the login must also have succeeded before a widget goes
        // online.
        if (unit && unit->IsConnected() && unit->IsAuthenticated()) {
            widget->SetOnline();
        } else {
            widget->SetOffline();
            widget->setDisabled(true);
        }
    }
}

// Changes ids and does not itself reconsider which widgets are online; nested widgets are
// included.
void cRunnerLayout::SetUnitIdOfAllWidgets(int unitId)
{
    QList<cZKNetWidget *> widgets;
    GetZKNetWidgets(widgets);
    for (cZKNetWidget *widget : std::as_const(widgets))
        widget->SetUnitId(unitId);
}

void cRunnerLayout::AddWidget(QObject *widget)
{
    if (auto *asWidget = qobject_cast<cWidget *>(widget))
        mWidgets->append(asWidget);
}

void cRunnerLayout::SetOrientation(int orientation)
{
    // This setter and the ones below return early on an equal value, so bindings are not
    // re-evaluated for nothing, and store before signalling, so a handler reads the new value.
    if (orientation == mOrientation)
        return;
    mOrientation = orientation;
    Q_EMIT orientationChanged();
}

void cRunnerLayout::SetFixedAspectRatio(bool fixed)
{
    if (fixed == mFixedAspectRatio)
        return;
    mFixedAspectRatio = fixed;
    Q_EMIT fixedAspectRatioChanged();
}

void cRunnerLayout::SetAspectRatio(float ratio)
{
    // Unequal or unordered (a not-a-number on either side) counts as a change.
    if (ratio == mAspectRatio)
        return;
    mAspectRatio = ratio;
    Q_EMIT aspectRatioChanged();
}

void cRunnerLayout::SetIsScreensaver(bool screensaver)
{
    if (screensaver == mIsScreensaver)
        return;
    mIsScreensaver = screensaver;
    Q_EMIT isScreensaverChanged();
}
