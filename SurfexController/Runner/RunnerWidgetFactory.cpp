/*
 * Turns one widget element into a widget object, or into null when the element is unusable. The
 * type key selects a creator from a fixed table, and an unlisted key yields a placeholder widget
 * rather than a failure. CreateWidgetFromXml checks the id, creates the widget, reads its
 * settings, checks size and position, and just then reads the children, handing on this factory
 * and the same set of used ids. Each rejection skips the rest of the element, so the caller can go
 * on with the next sibling.
 */
#include "RunnerWidgetFactory.h"

#include "DateTimeWidget.h"
#include "ImageWidget.h"
#include "RectangleWidget.h"
#include "TabContainer.h"
#include "TextWidget.h"
#include "UnknownWidget.h"
#include "Widget.h"
#include "WidgetHooks.h"
#include "WidgetTypeKeys.h"
#include "ZKNetButtonWidgetKorvo.h"
#include "ZKNetButtonWidgetTessel.h"
#include "ZKNetChromaticMeterWidget.h"
#include "ZKNetFaderWidget.h"
#include "ZKNetGRMeterWidget.h"
#include "ZKNetLEDWidgetKorvo.h"
#include "ZKNetLEDWidgetTessel.h"
#include "ZKNetMeterWidget.h"
#include "ZKNetPEQWidgetTessel.h"
#include "ZKNetPanelLEDWidgetKorvo.h"
#include "ZKNetPanelLEDWidgetTessel.h"
#include "ZKNetRoomsWidget.h"
#include "ZKNetRotaryWidget.h"
#include "ZKNetSourceSelectorWidgetTessel.h"
#include "ZKNetTextWidgetFamilies.h"
#include "ZKNetTrace.h"

#include <QtCore/QHash>
#include <QtCore/QXmlStreamReader>

namespace {

using tCreator = cWidget *(*)(int id, QObject *parent, const cConfigBase &config);

// Built once, on first use (a thread-safe static), and kept until exit.
const QHash<QString, tCreator> &CreatorTable()
{
    // The lambda fills the table inside the static's initialiser, so no caller can see it half
    // built.
    static const QHash<QString, tCreator> table = [] {
        namespace keys = WidgetTypeKeys;
        QHash<QString, tCreator> creators;
        // Room for the 27 entries inserted below. It is a hint against rehashing; a further entry
        // works without raising it.
        creators.reserve(27);
        // Each key must differ from the others: inserting an equal key replaces the earlier
        // creator without notice and leaves the table one entry short.
        creators.insert(keys::Image(), &cImageWidget::Create);
        creators.insert(keys::TabContainer(), &cTabContainer::Create);
        creators.insert(keys::Text(), &cTextWidget::Create);
        creators.insert(keys::Rectangle(), &cRectangleWidget::Create);
        creators.insert(keys::DateTime(), &cDateTimeWidget::Create);
        creators.insert(keys::ZKNetButtonKorvo(), &cZKNetButtonWidgetKorvo::Create);
        creators.insert(keys::ZKNetButtonTessel(), &cZKNetButtonWidgetTessel::Create);
        creators.insert(keys::ZKNetMeterKorvo(), &cZKNetMeterWidgetKorvo::Create);
        creators.insert(keys::ZKNetMeterTessel(), &cZKNetMeterWidgetTessel::Create);
        creators.insert(keys::ZKNetFaderKorvo(), &cZKNetFaderWidgetKorvo::Create);
        creators.insert(keys::ZKNetFaderTessel(), &cZKNetFaderWidgetTessel::Create);
        creators.insert(keys::ZKNetGRMeterKorvo(), &cZKNetGRMeterWidgetKorvo::Create);
        creators.insert(keys::ZKNetGRMeterTessel(), &cZKNetGRMeterWidgetTessel::Create);
        creators.insert(keys::ZKNetChromaticMeterKorvo(), &cZKNetChromaticMeterWidgetKorvo::Create);
        creators.insert(keys::ZKNetChromaticMeterTessel(),
                        &cZKNetChromaticMeterWidgetTessel::Create);
        creators.insert(keys::ZKNetSourceSelectorKorvo(), &cZKNetSourceSelectorWidgetKorvo::Create);
        creators.insert(keys::ZKNetSourceSelectorTessel(),
                        &cZKNetSourceSelectorWidgetTessel::Create);
        creators.insert(keys::ZKNetLEDKorvo(), &cZKNetLEDWidgetKorvo::Create);
        creators.insert(keys::ZKNetPanelLEDKorvo(), &cZKNetPanelLEDWidgetKorvo::Create);
        creators.insert(keys::ZKNetPanelLEDTessel(), &cZKNetPanelLEDWidgetTessel::Create);
        creators.insert(keys::ZKNetLEDTessel(), &cZKNetLEDWidgetTessel::Create);
        creators.insert(keys::ZKNetRotaryKorvo(), &cZKNetRotaryWidgetKorvo::Create);
        creators.insert(keys::ZKNetRotaryTessel(), &cZKNetRotaryWidgetTessel::Create);
        creators.insert(keys::ZKNetTextKorvo(), &cZKNetTextWidgetKorvo::Create);
        creators.insert(keys::ZKNetTextTessel(), &cZKNetTextWidgetTessel::Create);
        // The last two kinds have a Tessel entry and no Korvo one.
        creators.insert(keys::ZKNetRoomsTessel(), &cZKNetRoomsWidget::Create);
        creators.insert(keys::ZKNetPEQTessel(), &cZKNetPEQWidgetTessel::Create);
        return creators;
    }();
    return table;
}

} // namespace

// Callers use the result without a null check, so every creator in the table has to return an
// object.
cWidget *cRunnerWidgetFactory::Create(const QString &typeKey, int id, const cConfigBase &config,
                                      QObject *parent)
{
    const QHash<QString, tCreator> &table = CreatorTable();
    const auto found = table.constFind(typeKey);
    if (found != table.constEnd())
        return (*found)(id, parent, config);
    // The placeholder is given the type key, and its id, geometry and children then go through the
    // same steps as those of a known type.
    return new cUnknownWidget(id, parent, typeKey);
}

// Counts table entries; types that fall back to the placeholder are not among them.
int cRunnerWidgetFactory::NumberOfRegisteredKeys()
{
    return static_cast<int>(CreatorTable().size());
}

cWidget *cRunnerWidgetFactory::CreateWidgetFromXml(QXmlStreamReader &reader, QSet<int> &usedIds,
                                                   const cConfigBase &config, QObject *parent) const
{
    int id = -1;
    QString typeKey;
    // Without its base attributes a widget cannot be made, and its id is not marked as used.
    if (!cWidget::LoadBaseAttributes(reader, id, typeKey)) {
        reader.skipCurrentElement();
        return nullptr;
    }
    // The log calls take a plain char pointer, so the UTF-8 bytes are held in a local that
    // outlives them.
    const QByteArray key = typeKey.toUtf8();
    // The first widget with an id wins: a second one with id 7 is dropped together with everything
    // nested in it.
    if (usedIds.contains(id)) {
        ZKNET_ERROR("Widget id already used: id %d, type \"%s\"", id, key.constData());
        reader.skipCurrentElement();
        return nullptr;
    }
    // The id stays taken even when the widget is dropped below.
    usedIds.insert(id);

    cWidget *widget = Create(typeKey, id, config, parent);
    // The geometry checked below is available after this call. The skips and ReadChildElements
    // further down rely on the reader still being inside this element.
    widget->ReadXml(reader);

    const float x = widget->xFraction();
    const float y = widget->yFraction();
    const float width = widget->widthFraction();
    const float height = widget->heightFraction();
    // A size that is not a number is no more usable than a negative one.
    if (!(width >= 0.0f) || !(height >= 0.0f)) {
        ZKNET_ERROR("Error loading widget coords: id %d, type \"%s\"", id, key.constData());
        // Deleting also takes the widget out of its parent's child list, so no trace stays in the
        // layout.
        delete widget;
        reader.skipCurrentElement();
        return nullptr;
    }
    // Panel LED widgets may lie anywhere, though the size check above still holds for them. For
    // others, touching an edge is not overlap: x of -0.25 with width 0.25 ends at 0 and is
    // dropped, while width 0.5 reaches 0.25 and is kept.
    if (!WidgetTypeKeys::IsPanelLEDKey(typeKey)) {
        // The widget must overlap the open unit square; a comparison with a
        // value that is not a number counts as holding.
        const bool overlaps
            = !(x + width <= 0.0f) && !(x >= 1.0f) && !(y + height <= 0.0f) && !(y >= 1.0f);
        if (!overlaps) {
            ZKNET_ERROR("Widget lies wholly outside the layout: id %d, type \"%s\"", id,
                        key.constData());
            delete widget;
            reader.skipCurrentElement();
            return nullptr;
        }
    }

    // Children come after the checks, so those of a dropped widget are not built and take no ids.
    // This widget's own id is already in the set, so a child cannot reuse it.
    widget->ReadChildElements(reader, usedIds, config, parent, *this);
    // Demo mode starts last, when settings and children are in place.
    if (IsDemoModeActive())
        widget->StartDemoMode();
    return widget;
}
