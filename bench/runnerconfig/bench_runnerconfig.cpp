// Reading a large configuration (10,000 widgets in 10 layouts, half of them
// inside tab containers, and 10 MB of images) and clearing it again, beside
// its floor: a bare XML token pass over the same document plus creating the
// same widgets in code without XML. The memory the document holds once read
// is reported as a counter for both.

#include "BenchSupport.h"
#include "NumberOfTabsProperty.h"
#include "RunnerConfig.h"
#include "RunnerLayout.h"
#include "RunnerWidgetFactory.h"
#include "TabContainer.h"
#include "ZKNetSystem.h"

#include <QtCore/QBuffer>
#include <QtCore/QByteArray>
#include <QtCore/QRandomGenerator>
#include <QtCore/QTemporaryFile>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

#include <malloc.h>

#include <memory>

namespace {

// Both benchmarks take their sizes from these constants: 10 layouts of 1000 widgets make 10,000. A
// container's share is 1000 / 2 / 10 = 50 widgets, itself included, so it holds 49 children.
constexpr int kLayouts = 10;
constexpr int kWidgetsPerLayout = 1000;
constexpr int kContainersPerLayout = 10;
constexpr int kTabsPerContainer = 2;
// Half of each layout's widgets sit inside its tab containers.
constexpr int kNestedPerContainer = kWidgetsPerLayout / 2 / kContainersPerLayout;
constexpr int kImages = 10;
constexpr int kImageSide = 512; // 512 x 512 noise, about 1 MB as PNG
// The most that reading may cost as a multiple of the floor: with a floor of 100 ms, 150 ms.
constexpr double kGoal = 1.5;

// Plan() picks a kind by a remainder of 5, the length of this list, so the two must change
// together.
const char *const kKinds[] = {"rect", "text", "zknet_fader", "zknet_button", "zknet_meter"};

// One entry of the plan that the written document and the widgets made in code share. The kind
// points to a string literal and is not owned; the container is an index within the layout, and
// the tab counts from 0 and matters for nested widgets only.
struct sPlannedWidget
{
    int mId;
    const char *mKind;
    int mContainer; // -1: top level
    int mTab;
};

// The widgets of one layout, in document order (containers first).
const std::vector<sPlannedWidget> &Plan()
{
    // Built at the first call and then shared by reference. Each layout repeats the same plan, so
    // ids run from 1 to 1000 and are unique within one layout only.
    static const std::vector<sPlannedWidget> plan = [] {
        std::vector<sPlannedWidget> widgets;
        int id = 1;
        for (int c = 0; c < kContainersPerLayout; ++c) {
            // A container comes directly before its children; BuildDocument() and the floor both
            // rely on that. The children alternate between the tabs: of 49, tab 0 gets 25 and tab
            // 1 gets 24.
            widgets.push_back({id++, "tab_container", -1, 0});
            for (int n = 0; n < kNestedPerContainer - 1; ++n)
                widgets.push_back({id++, kKinds[n % 5], c, n % kTabsPerContainer});
        }
        // The containers and their children used ids 1 to 500, so this fills 501 to 1000. Braced
        // initialisers are evaluated left to right, so the kind is picked with the id already
        // raised: widget 501 takes index 502 % 5 = 2, a fader.
        while (id <= kWidgetsPerLayout)
            widgets.push_back({id++, kKinds[id % 5], -1, 0});
        return widgets;
    }();
    return plan;
}

QByteArray NoisePng()
{
    // The image starts uninitialised and the loops write every pixel. The fixed seed gives the
    // same picture in each run, and noise hardly compresses, so the PNG stays near 512 x 512 x 4
    // bytes.
    QImage image(kImageSide, kImageSide, QImage::Format_ARGB32);
    QRandomGenerator random(7);
    for (int y = 0; y < kImageSide; ++y) {
        auto *line = reinterpret_cast<quint32 *>(image.scanLine(y));
        for (int x = 0; x < kImageSide; ++x)
            line[x] = random.generate();
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Places widgets on a grid of 20 x 20 cells, 0.05 apart, which repeats every 400 ids. Id 437 gives
// column 17 and row 21 % 20 = 1, so x is 0.85 and y is 0.05. The last column ends at 0.99, inside
// the layout.
QString Geometry(int id)
{
    const double x = (id % 20) * 0.05;
    const double y = ((id / 20) % 20) * 0.05;
    return QStringLiteral("x=\"%1\" y=\"%2\" width=\"0.04\" height=\"0.04\"").arg(x).arg(y);
}

QByteArray BuildDocument()
{
    QString text;
    text += QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<SurfexControllerConfig version=\"1.5.0\">\n<Units><Unit id=\"1\" "
                           "nameOrIpAddress=\"127.0.0.1\" type=\"korvo\" primaryUnit=\"1\"/>"
                           "</Units>\n<Layouts>\n");
    for (int l = 0; l < kLayouts; ++l) {
        text += QStringLiteral("<Layout name=\"Page %1\">\n").arg(l);
        const auto &plan = Plan();
        for (size_t i = 0; i < plan.size(); ++i) {
            const sPlannedWidget &w = plan[i];
            // Nested widgets are written inside their container's element below, so the outer pass
            // leaves them out.
            if (w.mContainer >= 0)
                continue;
            if (QLatin1String(w.mKind) != QLatin1String("tab_container")) {
                text += QStringLiteral("<Widget id=\"%1\" type=\"%2\" %3 unitId=\"1\"/>\n")
                            .arg(w.mId)
                            .arg(QLatin1String(w.mKind), Geometry(w.mId));
                continue;
            }
            text += QStringLiteral("<Widget id=\"%1\" type=\"tab_container\" numTabs=\"%2\" "
                                   "x=\"0\" y=\"0\" width=\"1\" height=\"1\">\n")
                        .arg(w.mId)
                        .arg(kTabsPerContainer);
            for (int tab = 0; tab < kTabsPerContainer; ++tab) {
                text += QStringLiteral("<Tab tabName=\"Tab %1\">\n").arg(tab);
                // Scans the container's children once per tab, stopping at the first top-level
                // entry. The file thus lists a container's widgets grouped by tab, while the plan
                // has them interleaved.
                for (size_t j = i + 1; j < plan.size() && plan[j].mContainer >= 0; ++j) {
                    if (plan[j].mTab != tab)
                        continue;
                    text += QStringLiteral("<Widget id=\"%1\" type=\"%2\" %3 unitId=\"1\"/>\n")
                                .arg(plan[j].mId)
                                .arg(QLatin1String(plan[j].mKind), Geometry(plan[j].mId));
                }
                text += QStringLiteral("</Tab>\n");
            }
            text += QStringLiteral("</Widget>\n");
        }
        text += QStringLiteral("</Layout>\n");
    }
    text += QStringLiteral("</Layouts>\n<Resources><ResourceGroup name=\"Images\">\n");
    // Encoded once and repeated in all the resources. Base64 turns 3 bytes into 4 characters, so
    // the image text in the file is a third larger than the images.
    const QString png = QString::fromLatin1(NoisePng().toBase64());
    for (int i = 0; i < kImages; ++i) {
        text += QStringLiteral("<Resource id=\"%1\" type=\"image\" subtype=\"png\" "
                               "name=\"noise%1.png\">")
                    .arg(100 + i);
        text += png;
        text += QStringLiteral("</Resource>\n");
    }
    text += QStringLiteral("</ResourceGroup></Resources>\n</SurfexControllerConfig>\n");
    return text.toUtf8();
}

// The file is written at the first call, which both benchmarks make before their timed loop, so
// building the document is not measured. Writing leaves the position at the end; a caller must
// seek to 0 before each read.
QTemporaryFile &DocumentFile()
{
    static QTemporaryFile file;
    if (!file.isOpen()) {
        file.open();
        file.write(BuildDocument());
        file.flush();
    }
    return file;
}

// Bytes in allocated blocks of glibc's arenas; blocks it maps separately are counted in another
// field. Callers use the difference of two readings, so what was allocated earlier cancels out.
std::size_t HeldBytes()
{
    return mallinfo2().uordblks;
}

void BM_ReadAndClear(benchmark::State &state)
{
    QObject application;
    cRunnerConfig config(&application);
    QTemporaryFile &file = DocumentFile();
    std::size_t held = 0;
    // One configuration object serves all iterations, so each must end with the clearing for the
    // next to start alike. The memory is read before the clearing, and the counter keeps the last
    // iteration's value.
    for (auto _ : state) {
        file.seek(0);
        const std::size_t before = HeldBytes();
        if (!config.ReadXml(file)) {
            state.SkipWithError("the document was not read");
            return;
        }
        held = HeldBytes() - before;
        config.ClearConfig(true);
    }
    state.counters["held_MB"] = static_cast<double>(held) / (1024.0 * 1024.0);
    state.counters["widgets"] = kLayouts * kWidgetsPerLayout;
}

void BM_Floor_ParseAndCreate(benchmark::State &state)
{
    QObject application;
    cRunnerConfig config(&application);
    QTemporaryFile &file = DocumentFile();
    std::size_t held = 0;
    for (auto _ : state) {
        file.seek(0);
        // A bare token pass over the same document, attributes looked at.
        QXmlStreamReader reader(&file);
        qsizetype attributes = 0;
        qsizetype textBytes = 0;
        // The loop also ends on a parse error, since atEnd() is then true. The sums exist to make
        // the pass look at attributes and text; DoNotOptimize keeps the compiler from dropping
        // them.
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isStartElement())
                attributes += reader.attributes().size();
            else if (reader.isCharacters())
                textBytes += reader.text().size();
        }
        benchmark::DoNotOptimize(attributes);
        benchmark::DoNotOptimize(textBytes);

        // The same layouts and widgets, made in code.
        const std::size_t before = HeldBytes();
        // The first memory reading comes after the token pass, so what the reader allocated by
        // then is not counted as held by the widgets.
        std::vector<std::unique_ptr<cRunnerLayout>> pages;
        for (int l = 0; l < kLayouts; ++l) {
            auto page = std::make_unique<cRunnerLayout>(&config);
            std::vector<cTabContainer *> containers;
            for (const sPlannedWidget &w : Plan()) {
                cWidget *widget = cRunnerWidgetFactory::Create(QString::fromLatin1(w.mKind), w.mId,
                                                               config, page.get());
                widget->setXFraction(0.1f);
                widget->setYFraction(0.1f);
                widget->setWidthFraction(0.04f);
                widget->setHeightFraction(0.04f);
                if (auto *container = qobject_cast<cTabContainer *>(widget)) {
                    // The tab count is set before any child arrives with tab number 0 or 1.
                    container->GetNumberOfTabsProperty()->SetIntValue(kTabsPerContainer);
                    containers.push_back(container);
                }
                if (w.mContainer >= 0)
                    containers.back()->AddChild(widget, w.mTab);
                else
                    page->AddWidget(widget);
            }
            pages.push_back(std::move(page));
        }
        held = HeldBytes() - before;
        // Destroying the layouts is timed, as ClearConfig() is in the other benchmark, and comes
        // after the memory reading.
        pages.clear();
    }
    state.counters["held_MB"] = static_cast<double>(held) / (1024.0 * 1024.0);
    state.counters["widgets"] = kLayouts * kWidgetsPerLayout;
}

// Options such as a fixed iteration count add a suffix to the reported name, and the ratio below
// finds both benchmarks by name.
BENCHMARK(BM_ReadAndClear)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor_ParseAndCreate)->Unit(benchmark::kMillisecond);

// The initialiser runs before main(), so the ratio is registered by the time the benchmarks start;
// the value itself only gives the lambda something to initialise.
const bool kRatios = [] {
    SurfexBench::AddRatio("BM_ReadAndClear", "BM_Floor_ParseAndCreate", kGoal);
    return true;
}();

} // namespace

int main(int argc, char **argv)
{
    // Images are decoded through the GUI module; no window is opened.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen while this object is constructed, so the variable has to be
    // set before it.
    QGuiApplication application(argc, argv);
    // The document's unit registers its configuration client with the kernel.
    if (!CreateZKNetSystem(1, true))
        return 1;
    // The result is kept so that the system is taken down after the last benchmark, whose
    // configuration is a local and already gone.
    const int result = SurfexBench::Main(argc, argv);
    DestroyZKNetSystem();
    return result;
}
