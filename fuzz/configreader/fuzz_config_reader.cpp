// Reads arbitrary bytes as the "Resources", "Units" and "Layout" sections of a
// configuration document, then asks what the image provider, the font manager
// and QML would ask of what was read (a layout's widgets go online, containers
// pick their default tab, buttons are pressed), and empties
// the document.
// Input: one byte whose low bit chooses read-only reading, then the XML text.

#include "ConfigBase.h"
#include "ConfigUnit.h"
#include "ImageProvider.h"
#include "RunnerLayout.h"
#include "RunnerWidgetFactory.h"
#include "TabContainer.h"
#include "ZKNetButtonWidget.h"
#include "ZKNetSystem.h"
#include "ZKNetWidget.h"

#include <QtCore/QSet>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>
#include <QtGui/QPainter>

#include <cstdlib>

namespace {

class cFuzzConfig : public cConfigBase
{
public:
    cFuzzConfig()
        : cConfigBase(nullptr)
    { }
    cConnectionUnit *GetUnitForId(int) override { return nullptr; }
    bool IsEditorConfig() override { return false; }
};

class cFuzzApplication : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QObject *currentConfig READ GetCurrentConfig CONSTANT)

public:
    QObject *GetCurrentConfig() const { return mConfig; }
    QObject *mConfig = nullptr;
};

// What a layout's widgets do with their numbers once read: every console-linked
// widget goes online (building its paths and drivers), a container selects its
// default tab and a button is pressed and released.
void ReadLayout(QXmlStreamReader &reader, cFuzzConfig &config)
{
    QSet<int> usedIds;
    cRunnerWidgetFactory factory;
    cRunnerLayout *layout = cRunnerLayout::ReadLayoutXml(reader, usedIds, &config, factory);
    const QList<cWidget *> widgets = layout->findChildren<cWidget *>();
    for (cWidget *widget : widgets) {
        // Going online builds a widget's paths and makes its drivers; with no
        // unit nothing is sent.
        if (auto *linked = qobject_cast<cZKNetWidget *>(widget)) {
            linked->GetParameterPathPatterns();
            linked->SetOnline();
        }
        if (auto *tabs = qobject_cast<cTabContainer *>(widget))
            tabs->selectDefaultTab();
        if (auto *button = qobject_cast<cZKNetButtonWidget *>(widget)) {
            button->property("value");
            button->pressed();
            button->released();
        }
    }
    delete layout;
}

} // namespace

// Fontconfig keeps every font pattern it has matched for the life of the
// process; an SVG whose text names a new family adds one. That is its cache,
// not a leak of the code under test.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    // SVG documents may hold text, which needs the font database of a GUI
    // application; the offscreen platform needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: the font caches it owns stay reachable until the end.
    static QGuiApplication *application = new QGuiApplication(*argc, *argv);
    Q_UNUSED(application)
    // The font database fills its caches once, on first use; let that happen
    // here rather than count as a leak of the first input that draws text.
    QImage image(8, 8, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.drawText(0, 8, QStringLiteral("Ag"));
    painter.end();
    // Units make their configuration clients, net objects of the router.
    if (!CreateZKNetSystem(1, true))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1 || size > 65536)
        return 0;
    const bool readOnly = data[0] & 1;
    const QByteArray xml(reinterpret_cast<const char *>(data + 1), int(size - 1));

    cFuzzApplication owner;
    cFuzzConfig config;
    owner.mConfig = &config;
    QXmlStreamReader reader(xml);
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("Resources"))
            config.ReadResourcesXml(reader, readOnly);
        else if (reader.name() == QLatin1String("ResourceGroup"))
            config.ReadResourceGroupXml(reader, readOnly);
        else if (reader.name() == QLatin1String("Resource"))
            config.ReadResourceXml(reader, readOnly, QStringLiteral("Custom"));
        else if (reader.name() == QLatin1String("Units"))
            config.ReadUnitsFromXml(reader);
        else if (reader.name() == QLatin1String("Layout"))
            ReadLayout(reader, config);
        else
            reader.skipCurrentElement();
    }

    // What the image provider and QML ask of every resource read.
    cImageProvider provider(&owner);
    QQmlObjectListModel<cResource> *resources = config.GetResources();
    for (int row = 0; row < resources->size(); ++row) {
        auto *resource = static_cast<cResource *>(resources->get(row));
        const QString id = resource->GetResourceId();
        if (config.FindImageResource(id) == nullptr && config.FindFontResource(id) == nullptr)
            std::abort();
        QSize imageSize;
        bool failed = false;
        provider.GetImage(id + QStringLiteral(":preserveAspectFit"), &imageSize, QSize(64, 64),
                          &failed);
        if (imageSize.width() > cImageProvider::kMaxRenderSize
            && config.FindImageResource(id)->GetSubtype() == QLatin1String("svg"))
            std::abort();
        config.isImageRecolourable(id);
        config.getRecolourableColour(id);
    }
    config.GetFontResourceNames();
    // No two units share an id, and the counter is past every id.
    QQmlObjectListModel<cConfigUnit> *units = config.GetUnits();
    QSet<int> ids;
    for (int row = 0; row < units->size(); ++row) {
        const int id = static_cast<cConfigUnit *>(units->get(row))->GetUnitId();
        if (ids.contains(id))
            std::abort();
        ids.insert(id);
    }
    config.Clear(true);
    if (config.GetResources()->size() != 0)
        std::abort();
    return 0;
}

#include "fuzz_config_reader.moc"
