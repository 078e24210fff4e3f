// Every widget kind drawn by its real item in a real window (xcb, OpenGL
// through Mesa), compared pixel by pixel with the pictures kept in looks/:
// the demo's landscape layout tab by tab, a layout with a widget of every type
// key (scripts/make-whole-layout.py) on both of its tabs, a slice of the
// large-panel layout (scripts/make-scale-config.py: meters over pictures,
// buttons, LEDs, faders, rotaries, names, source selectors), and the first
// fader, rotary and button of each held pressed (the pressed tint). Meters
// show fixed readings. A widget kind fails when more than a small share of its
// pixels moved by more than the drawing's run-to-run noise; clocks are masked
// (they move on their own).
//
// The pictures are the looks the views must keep: SURFEX_WRITE_LOOKS=1 writes
// them anew from the current views (and the test then passes); a missing one
// is written and the test fails.

#undef QT_NO_CAST_FROM_ASCII

#include "ApplicationBase.h"
#include "ConfigTestKit.h"
#include "EmbeddedAssets.h"
#include "FontProperty.h"
#include "MeterClipItem.h"
#include "RunnerWidgetFactory.h"
#include "TabContainer.h"
#include "TestKernel.h"
#include "ViewTestKit.h"
#include "WidgetHooks.h"
#include "ZKNetMeterBase.h"
#include "ZKNetMeterDriver.h"
#include "ZoneWidgetQmlTypes.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QXmlStreamReader>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <memory>

using namespace ViewTestKit;

namespace {

const QSize kPage(1024, 743);
// A pixel moved when one of its channels moved by more than this: the same
// drawing twice differs by less (text and picture edges by a few steps).
constexpr int kChannelTolerance = 24;
// A kind's pixels may move by more on this share of its area (an edge row of
// a bar drawn at a fractional place), no more.
constexpr double kMovedShare = 0.005;

QString WriteLooks()
{
    return qEnvironmentVariable("SURFEX_WRITE_LOOKS");
}

// The share of the region's pixels that moved, the masks left out; the
// largest step of a channel in it.
double MovedShare(const QImage &a, const QImage &b, const QRect &region, const QList<QRect> &masks,
                  int *largest = nullptr)
{
    const QRect inner = region.intersected(a.rect()).intersected(b.rect());
    int moved = 0;
    int counted = 0;
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        for (int x = inner.left(); x <= inner.right(); ++x) {
            bool masked = false;
            for (const QRect &mask : masks)
                masked = masked || mask.contains(x, y);
            if (masked)
                continue;
            ++counted;
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (largest)
                *largest
                    = std::max({*largest, std::abs(qRed(p) - qRed(q)),
                                std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
            if (std::abs(qRed(p) - qRed(q)) > kChannelTolerance
                || std::abs(qGreen(p) - qGreen(q)) > kChannelTolerance
                || std::abs(qBlue(p) - qBlue(q)) > kChannelTolerance)
                ++moved;
        }
    }
    return counted ? double(moved) / counted : 0.0;
}

// A widget's item as shown: its kind and where it is in the window.
struct sShown
{
    QString mKind;
    QRect mBox;
    QQuickItem *mItem = nullptr;
    cWidget *mWidget = nullptr;
};

void CollectShown(QQuickItem *item, QList<sShown> &shown)
{
    if (!item->isVisible())
        return;
    if (auto *widget = qobject_cast<cWidget *>(item->property("cppWidget").value<QObject *>())) {
        const QRectF box = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        shown.append({widget->GetType(), box.toAlignedRect(), item, widget});
    }
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        CollectShown(child, shown);
}

// One layout read from a configuration and shown by its items.
struct sLayout
{
    explicit sLayout(cViewHost &host)
        : mConfig(&host)
    { }
    cPlainTestConfig mConfig;
    QObject mOwner;
    QList<cWidget *> mWidgets;
    std::unique_ptr<QQmlEngine> mEngine;
    std::unique_ptr<QQuickWindow> mWindow;
    QQuickItem *mRoot = nullptr;
    cTabContainer *mTabs = nullptr;
};

// Reads the first layout of the file in the orientation (any when empty).
bool ReadLayout(const QString &file, const QString &orientation, sLayout &layout)
{
    QFile xml(file);
    if (!xml.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader reader(&xml);
    bool found = false;
    const cRunnerWidgetFactory factory;
    QSet<int> used;
    if (!reader.readNextStartElement())
        return false;
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("Resources")) {
            layout.mConfig.ReadResourcesXml(reader, true);
            continue;
        }
        if (reader.name() != QLatin1String("Layouts")) {
            reader.skipCurrentElement();
            continue;
        }
        while (reader.readNextStartElement()) {
            if (reader.name() != QLatin1String("Layout") || found
                || (!orientation.isEmpty()
                    && reader.attributes().value("orientation") != orientation)) {
                reader.skipCurrentElement();
                continue;
            }
            found = true;
            while (reader.readNextStartElement()) {
                if (cWidget *widget
                    = factory.CreateFromXml(reader, used, layout.mConfig, &layout.mOwner))
                    layout.mWidgets << widget;
            }
        }
    }
    return found;
}

} // namespace

class tst_WidgetLooks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void widgetsLookAsKept_data();
    void widgetsLookAsKept();

private:
    bool Show(const QString &file, const QString &orientation, sLayout &layout);
    // Compares the picture (or its part) with the one kept under the name,
    // kind by kind; the faults found.
    QStringList CompareWithKept(const QImage &image, const QString &name,
                                const QList<sShown> &shown, const QRect &part = QRect());

    cViewHost mHost;
    std::unique_ptr<cTestKernel> mKernel;
    QTemporaryDir mWork;
    QStringList mWritten;
};

void tst_WidgetLooks::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    CollectWarnings();
    RegisterEmbeddedAssets();
    cApplicationBase::RegisterQmlTypes();
    cMeterClipItem::RegisterQmlType();
    ZoneWidgetQmlTypes::Register();
    qRegisterMetaType<cFontProperty *>("cFontProperty*");
    mKernel = std::make_unique<cTestKernel>();
    QDir().mkpath(SURFEX_SCREENSHOT_DIR);
    QVERIFY(mWork.isValid());
    for (const auto &[script, output, extra] :
         {std::tuple {"make-whole-layout.py", "whole.xml", QStringList()},
          std::tuple {"make-scale-config.py", "scale.xml", QStringList {"70"}}}) {
        QProcess make;
        make.start("python3",
                   QStringList {QStringLiteral(SURFEX_SOURCE_DIR "/scripts/") + script,
                                mWork.filePath(output)}
                       + extra);
        QVERIFY(make.waitForFinished(30000));
        QVERIFY2(make.exitCode() == 0, make.readAllStandardError().constData());
    }
}

void tst_WidgetLooks::cleanupTestCase()
{
    const QStringList warnings = TakeWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
    if (WriteLooks().isEmpty())
        QVERIFY2(mWritten.isEmpty(),
                 qPrintable("no kept picture to compare with; written: " + mWritten.join(' ')));
}

bool tst_WidgetLooks::Show(const QString &file, const QString &orientation, sLayout &layout)
{
    if (!ReadLayout(file, orientation, layout))
        return false;
    mHost.mConfig = &layout.mConfig;
    mHost.mFontScale = float(cApplicationBase::ComputeFontScale(kPage.width(), kPage.height()));
    layout.mEngine = std::make_unique<QQmlEngine>();
    InstallHost(*layout.mEngine, mHost);
    layout.mWindow = std::make_unique<QQuickWindow>();
    layout.mRoot = new QQuickItem(layout.mWindow->contentItem());
    layout.mRoot->setSize(kPage);
    if (!ShowWindow(*layout.mWindow, kPage, Qt::black))
        return false;
    // Fixed readings, different from meter to meter.
    int meter = 0;
    for (cWidget *widget : std::as_const(layout.mWidgets)) {
        if (!CreateContentItem(*layout.mEngine, widget, layout.mRoot))
            return false;
        if (auto *tabs = qobject_cast<cTabContainer *>(widget); tabs && !layout.mTabs)
            layout.mTabs = tabs;
        if (auto *meterWidget = qobject_cast<cZKNetMeterBase *>(widget))
            meterWidget->GetMeterDriver()->SetValue(-36.0f + float((meter++ * 13) % 50));
    }
    return true;
}

QStringList tst_WidgetLooks::CompareWithKept(const QImage &image, const QString &name,
                                             const QList<sShown> &shown, const QRect &part)
{
    const QImage now
        = (part.isNull() ? image : image.copy(part)).convertToFormat(QImage::Format_RGB32);
    const QString path = QStringLiteral(SURFEX_LOOKS_DIR "/") + name + ".png";
    QImage kept(path);
    if (!WriteLooks().isEmpty() || kept.isNull()) {
        QDir().mkpath(SURFEX_LOOKS_DIR);
        now.save(path);
        mWritten << name;
        return {};
    }
    kept = kept.convertToFormat(QImage::Format_RGB32);
    if (kept.size() != now.size())
        return {name
                + QString(": %1x%2 where %3x%4 was kept")
                      .arg(now.width())
                      .arg(now.height())
                      .arg(kept.width())
                      .arg(kept.height())};
    const QPoint origin = part.isNull() ? QPoint() : part.topLeft();
    QList<QRect> masks;
    for (const sShown &widget : shown) {
        if (widget.mKind == QLatin1String("datetime"))
            masks << widget.mBox.translated(-origin);
    }
    // The worst widget of each kind, and the whole picture.
    QMap<QString, double> worst;
    QMap<QString, int> steps;
    for (const sShown &widget : shown) {
        const QRect box = widget.mBox.translated(-origin);
        if (!box.intersects(now.rect()))
            continue;
        int &step = steps[widget.mKind];
        worst[widget.mKind]
            = std::max(worst.value(widget.mKind), MovedShare(now, kept, box, masks, &step));
    }
    const QString whole = QStringLiteral("(whole picture)");
    worst[whole] = MovedShare(now, kept, now.rect(), masks, &steps[whole]);
    QStringList faults;
    QStringList summary;
    for (auto it = worst.cbegin(); it != worst.cend(); ++it) {
        summary << QString("%1 %2 % (step %3)")
                       .arg(it.key())
                       .arg(100.0 * it.value(), 0, 'f', 2)
                       .arg(steps.value(it.key()));
        if (it.value() > kMovedShare)
            faults << name
                    + QString(": %1 moved on %2 % of its pixels")
                          .arg(it.key())
                          .arg(100.0 * it.value(), 0, 'f', 2);
    }
    qInfo().noquote() << name << "moved:" << summary.join(", ");
    return faults;
}

void tst_WidgetLooks::widgetsLookAsKept_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("orientation");
    QTest::newRow("demo") << ":/DemoMode.xml"
                          << "2";
    QTest::newRow("whole") << mWork.filePath("whole.xml") << QString();
    QTest::newRow("scale") << mWork.filePath("scale.xml") << QString();
}

void tst_WidgetLooks::widgetsLookAsKept()
{
    QFETCH(QString, file);
    QFETCH(QString, orientation);
    const QString row = QTest::currentDataTag();
    sLayout layout(mHost);
    QVERIFY(Show(file, orientation, layout));
    QStringList faults;
    const int tabs = layout.mTabs ? layout.mTabs->numberOfTabs() : 1;
    for (int t = 0; t < tabs; ++t) {
        if (layout.mTabs)
            layout.mTabs->setCurrentTabIndex(t);
        // Pictures are drawn again at their size on timers of up to a second.
        QVERIFY(WaitForPictures(*layout.mWindow, layout.mRoot));
        const QString name = QString("%1-tab%2").arg(row).arg(t + 1);
        const QImage image = Grab(*layout.mWindow, SURFEX_SCREENSHOT_DIR, name);
        QList<sShown> shown;
        CollectShown(layout.mRoot, shown);
        QVERIFY(!shown.isEmpty());
        faults << CompareWithKept(image, name, shown);
    }
    if (layout.mTabs)
        layout.mTabs->setCurrentTabIndex(0);
    QVERIFY(WaitForPictures(*layout.mWindow, layout.mRoot));

    // The first widget of each pressable kind held pressed at its middle.
    QList<sShown> shown;
    CollectShown(layout.mRoot, shown);
    QSet<QString> pressed;
    for (const sShown &widget : std::as_const(shown)) {
        static const QRegularExpression pressable("(fader|rotary|button)$");
        if (!widget.mKind.contains(pressable) || pressed.contains(widget.mKind)
            || widget.mBox.width() < 8 || widget.mBox.height() < 8)
            continue;
        pressed.insert(widget.mKind);
        const QPoint middle = widget.mBox.center();
        QTest::mousePress(layout.mWindow.get(), Qt::LeftButton, {}, middle);
        QTest::qWait(400);
        const QString name = QString("%1-pressed-%2").arg(row, widget.mKind);
        const QImage image = Grab(*layout.mWindow, SURFEX_SCREENSHOT_DIR, name);
        const QRect part = widget.mBox.adjusted(-4, -4, 4, 4).intersected(image.rect());
        faults << CompareWithKept(image, name, {widget}, part);
        QTest::mouseRelease(layout.mWindow.get(), Qt::LeftButton, {}, middle);
        QTest::qWait(300);
    }
    QVERIFY(!pressed.isEmpty());
    for (const QString &fault : std::as_const(faults))
        qInfo().noquote() << fault;
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    mHost.mConfig = nullptr;
    delete layout.mRoot;
    layout.mWindow.reset();
    layout.mEngine.reset();
}

QTEST_MAIN(tst_WidgetLooks)
#include "tst_widgetlooks.moc"
