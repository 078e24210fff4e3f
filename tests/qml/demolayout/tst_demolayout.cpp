// The built-in demo's layouts drawn by their real items in a real window (xcb,
// OpenGL through Mesa) at the sizes the program shows them, landscape and
// portrait, tab by tab: every text that shows (captions, scale labels, button
// and tab texts) lies whole on the page, is not cut by the box that clips it,
// and overlaps neither another widget's text nor another fader's or meter's
// box. Each tab is photographed. Any QML warning fails the test.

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
#include "WidgetTypeKeys.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QXmlStreamReader>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <memory>

using namespace ViewTestKit;

namespace {

// The widget item an item belongs to: the nearest one that shows a widget.
QQuickItem *OwnerOf(QQuickItem *item)
{
    for (QQuickItem *at = item; at; at = at->parentItem()) {
        if (at->property("cppWidget").value<QObject *>())
            return at;
    }
    return nullptr;
}

QString Describe(const QRectF &r)
{
    return QString("%1,%2 %3x%4")
        .arg(qRound(r.x()))
        .arg(qRound(r.y()))
        .arg(qRound(r.width()))
        .arg(qRound(r.height()));
}

struct sShownText
{
    QString mText;
    QQuickItem *mOwner = nullptr;
    QRectF mInk; // where the text is drawn, in the window
    QRectF mVisible; // the part of it that its clipping boxes let show
};

// The texts that show: their drawn rectangle from the content size and the
// alignment within the item.
void CollectTexts(QQuickItem *item, QList<sShownText> &texts)
{
    if (!item->isVisible() || item->opacity() <= 0.0)
        return;
    if (item->inherits("QQuickText")) {
        const QString text = item->property("text").toString().trimmed();
        const qreal w = item->property("contentWidth").toReal();
        const qreal h = item->property("contentHeight").toReal();
        if (!text.isEmpty() && w > 0 && h > 0) {
            const int horizontal = item->property("horizontalAlignment").toInt();
            const int vertical = item->property("verticalAlignment").toInt();
            const qreal x = horizontal == Qt::AlignRight ? item->width() - w
                : horizontal == Qt::AlignHCenter         ? (item->width() - w) / 2
                                                         : 0;
            const qreal y = vertical == Qt::AlignBottom ? item->height() - h
                : vertical == Qt::AlignVCenter          ? (item->height() - h) / 2
                                                        : 0;
            const QRectF ink = item->mapRectToScene(QRectF(x, y, w, h));
            QRectF visible = ink;
            for (QQuickItem *at = item; at; at = at->parentItem()) {
                if (at->clip())
                    visible &= at->mapRectToScene(QRectF(0, 0, at->width(), at->height()));
            }
            texts.append({text, OwnerOf(item), ink, visible});
        }
    }
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        CollectTexts(child, texts);
}

// The boxes of the shown faders and meters (their content areas).
void CollectBars(QQuickItem *item, QList<QPair<QQuickItem *, QRectF>> &bars)
{
    if (!item->isVisible())
        return;
    if (auto *widget = item->property("cppWidget").value<QObject *>()) {
        const QString type = widget->property("type").toString();
        if (type.endsWith("fader") || type.endsWith("meter")) {
            QQuickItem *content = item->property("contentPositioner").value<QQuickItem *>();
            if (content)
                bars.append(
                    {item,
                     content->mapRectToScene(QRectF(0, 0, content->width(), content->height()))});
        }
    }
    const QList<QQuickItem *> children = item->childItems();
    for (QQuickItem *child : children)
        CollectBars(child, bars);
}

} // namespace

class tst_DemoLayout : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void textsFitAndStandApart_data();
    void textsFitAndStandApart();

private:
    cViewHost mHost;
    // The demo meters' drivers are net objects, made under the router's lock.
    std::unique_ptr<cTestKernel> mKernel;
    std::unique_ptr<QQmlEngine> mEngine;
};

void tst_DemoLayout::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    CollectWarnings();
    RegisterEmbeddedAssets();
    cMeterClipItem::RegisterQmlType();
    qRegisterMetaType<cFontProperty *>("cFontProperty*");
    mKernel = std::make_unique<cTestKernel>();
    QDir().mkpath(SURFEX_SCREENSHOT_DIR);
}

void tst_DemoLayout::cleanupTestCase()
{
    const QStringList warnings = TakeWarnings();
    QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
}

void tst_DemoLayout::textsFitAndStandApart_data()
{
    // The window sizes of the program's landscape and portrait layouts; the
    // layout fills the window below the 25-pixel menu bar.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("orientation");
    QTest::addColumn<QSize>("page");
    QTest::newRow("DemoMode landscape 1024x768") << ":/DemoMode.xml"
                                                 << "2" << QSize(1024, 743);
    QTest::newRow("DemoMode portrait 768x1024") << ":/DemoMode.xml"
                                                << "1" << QSize(768, 999);
    // The phone file's layouts on a phone's screen (in points).
    QTest::newRow("PhoneDemoMode portrait 412x915") << ":/PhoneDemoMode.xml"
                                                    << "1" << QSize(412, 915);
    QTest::newRow("PhoneDemoMode landscape 915x412") << ":/PhoneDemoMode.xml"
                                                     << "2" << QSize(915, 412);
}

void tst_DemoLayout::textsFitAndStandApart()
{
    QFETCH(QString, file);
    QFETCH(QString, orientation);
    QFETCH(QSize, page);

    // In demo mode the factory starts the widgets' demo behaviour: source
    // selectors list their made-up sources, meters move.
    SetDemoModeQuery([] { return true; });
    cPlainTestConfig config(&mHost);
    mHost.mConfig = &config;
    mHost.mFontScale = float(cApplicationBase::ComputeFontScale(page.width(), page.height()));
    QObject owner;
    QList<cWidget *> widgets;
    {
        QFile xml(file);
        QVERIFY(xml.open(QIODevice::ReadOnly));
        QXmlStreamReader reader(&xml);
        bool found = false;
        const cRunnerWidgetFactory factory;
        QSet<int> used;
        QVERIFY(reader.readNextStartElement()); // the root
        while (reader.readNextStartElement()) {
            if (reader.name() == QLatin1String("Resources")) {
                config.ReadResourcesXml(reader, true);
                continue;
            }
            if (reader.name() != QLatin1String("Layouts")) {
                reader.skipCurrentElement();
                continue;
            }
            while (reader.readNextStartElement()) {
                if (reader.name() != QLatin1String("Layout") || found
                    || reader.attributes().value("orientation") != orientation) {
                    reader.skipCurrentElement();
                    continue;
                }
                found = true;
                while (reader.readNextStartElement()) {
                    if (cWidget *widget = factory.CreateFromXml(reader, used, config, &owner))
                        widgets << widget;
                }
            }
        }
        QVERIFY(found);
    }
    SetDemoModeQuery(nullptr);
    QCOMPARE(config.GetResources()->size(), 5);

    mEngine = std::make_unique<QQmlEngine>();
    InstallHost(*mEngine, mHost);
    QQuickWindow window;
    auto *root = new QQuickItem(window.contentItem());
    root->setSize(page);
    QVERIFY(ShowWindow(window, page, Qt::black));
    cTabContainer *tabs = nullptr;
    for (cWidget *widget : std::as_const(widgets)) {
        QVERIFY(CreateContentItem(*mEngine, widget, root));
        if (auto *container = qobject_cast<cTabContainer *>(widget))
            tabs = container;
    }
    QVERIFY(tabs);

    const QRectF whole(0, 0, page.width(), page.height());
    QStringList faults;
    for (int t = 0; t < tabs->numberOfTabs(); ++t) {
        tabs->setCurrentTabIndex(t);
        // The views re-rasterise their pictures up to a second after a resize.
        QVERIFY(WaitForPictures(window, root));
        Grab(window, SURFEX_SCREENSHOT_DIR,
             QString("demo-%1x%2-tab%3").arg(page.width()).arg(page.height()).arg(t + 1));
        QList<sShownText> texts;
        CollectTexts(root, texts);
        QList<QPair<QQuickItem *, QRectF>> bars;
        CollectBars(root, bars);
        QVERIFY(texts.size() > 5);
        const QString tab = QString("tab %1: ").arg(t + 1);
        for (int i = 0; i < texts.size(); ++i) {
            const sShownText &a = texts.at(i);
            if (a.mVisible.isEmpty())
                continue; // wholly outside the box that clips it (another list entry)
            if (!whole.adjusted(-0.5, -0.5, 0.5, 0.5).contains(a.mInk))
                faults << tab
                        + QString("\"%1\" at %2 leaves the page").arg(a.mText, Describe(a.mInk));
            if (a.mVisible.width() < a.mInk.width() - 1.5
                || a.mVisible.height() < a.mInk.height() - 1.5)
                faults << tab
                        + QString("\"%1\" at %2 is cut to %3")
                              .arg(a.mText, Describe(a.mInk), Describe(a.mVisible));
            for (int j = i + 1; j < texts.size(); ++j) {
                const sShownText &b = texts.at(j);
                if (b.mVisible.isEmpty())
                    continue;
                const QRectF both
                    = a.mVisible.adjusted(1, 1, -1, -1) & b.mVisible.adjusted(1, 1, -1, -1);
                if (!both.isEmpty())
                    faults << tab
                            + QString("\"%1\" at %2 overlaps \"%3\" at %4")
                                  .arg(a.mText, Describe(a.mVisible), b.mText,
                                       Describe(b.mVisible));
            }
            for (const auto &[bar, box] : std::as_const(bars)) {
                if (bar == a.mOwner)
                    continue;
                if (!(a.mVisible.adjusted(1, 1, -1, -1) & box).isEmpty())
                    faults << tab
                            + QString("\"%1\" at %2 lies over the %3 at %4")
                                  .arg(a.mText, Describe(a.mVisible),
                                       bar->property("cppWidget")
                                           .value<QObject *>()
                                           ->property("type")
                                           .toString(),
                                       Describe(box));
            }
        }
    }
    for (const QString &fault : std::as_const(faults))
        qInfo().noquote() << fault;
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    delete root;
    mEngine.reset();
}

QTEST_MAIN(tst_DemoLayout)
#include "tst_demolayout.moc"
