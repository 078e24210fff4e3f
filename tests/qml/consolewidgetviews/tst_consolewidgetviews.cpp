// The console-linked text view and the source selector views with the real
// widget objects behind them, in a real window. Values reach the widgets
// through their drivers, as from a console; the kernel runs in the process.
#include "ConfigTestKit.h"
#include "EmbeddedAssets.h"
#include "RunnerWidgetFactory.h"
#include "ViewTestKit.h"
#include "WidgetTypeKeys.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetSourceSelectorWidgetTessel.h"
#include "ZKNetStringDriver.h"
#include "ZKNetSystemBuilder.h"
#include "ZKNetTestKit.h"
#include "ZKNetTextWidgetFamilies.h"
#include "ZKNetUBYTEDriver.h"
#include "ZKNetUWORDDriver.h"

#include <QtCore/QDir>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QGuiApplication>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickView>
#include <QtTest/QtTest>

#include <memory>

using namespace ViewTestKit;

namespace {

// Adds up the differences of the three channels, so the tolerance is for the sum and not for each
// channel; alpha is ignored. White against #ffe0e0 gives 0 + 31 + 31 = 62 and is told apart at the
// default of 40, so a fill that is not drawn on the white window is noticed.
bool Near(const QColor &a, const QColor &b, int tolerance = 40)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green())
        + std::abs(a.blue() - b.blue())
        <= tolerance;
}

// The id is filled in first and the other three in a single call, which replaces them in one pass;
// a percent sign followed by a digit inside the attributes is therefore left alone.
QString Element(const QString &type, int id, const QString &geometry, const QString &attributes)
{
    return QStringLiteral("<Widget id=\"%1\" type=\"%2\" %3 unitId=\"0\" %4/>")
        .arg(id)
        .arg(type, geometry, attributes);
}

} // namespace

// Make builds a widget from an XML element, the test sets values on its drivers, and Show creates
// the QML view for it in the one shared window. The tests then read the QML items by object name,
// click on them or compare pixels of a grab. Kernel, window and config last for the whole run;
// views and widgets last for one row and are removed by cleanup, which also fails the row if a
// warning was logged.
class tst_ConsoleWidgetViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();
    void textsFitTheirBoxes_data();
    void textsFitTheirBoxes();
    void borderPushesTheTextIn();
    void swipeBoxRevertsWithoutConfirm();
    void swipeBoxKeepsAPlaybackChoice();
    void emptySwipeBoxAndEditorText();
    void comboBoxSelects();
    void viewSurvivesItsWidgetGoing_data();
    void viewSurvivesItsWidgetGoing();

private:
    cWidget *Make(const QString &element);
    QQuickItem *Show(cWidget *widget);
    void Resize(int width, int height);
    QImage Grab(const QString &name);
    // A source selector online with its drivers, the console's values set on them.
    cZKNetSourceSelectorWidget *OnlineSelector(const QString &element, const QStringList &names,
                                               const QStringList &colours, int current);

    std::unique_ptr<cTestKernel> mKernel;
    std::unique_ptr<cRecordingObject> mConsole;
    std::unique_ptr<QQuickView> mView;
    cViewHost mHost;
    std::unique_ptr<cStageTestConfig> mConfig;
    // Passed to the factory for every widget that Make builds, and replaced by a new object after
    // each row.
    QObject *mWidgets = nullptr;
    // The views made by Show, which cleanup deletes. A test that deletes a view itself must take
    // it out of this list first, or it would be deleted twice.
    QList<QQuickItem *> mItems;
    QString mShots;
};

void tst_ConsoleWidgetViews::initTestCase()
{
    // A failure here stops the whole run, since Qt Test runs no test after a failed initTestCase.
    // The grabs and mouse clicks are meant for a window under X11, not for an offscreen platform.
    QVERIFY(QGuiApplication::platformName() == QLatin1String("xcb"));
    // Started before the rest of the setup, so that warnings are being gathered by the time
    // anything is built.
    CollectWarnings();
    RegisterEmbeddedAssets();
    cTestKernel::sOptions options;
    options.mDispatchThread = true;
    mKernel = std::make_unique<cTestKernel>(options);
    SetSystemBuilder(new cSystemBuilder("ZKNet System Builder", 0, 40, 1));
    // OnlineSelector uses this same object name when it reports the parameters to a selector, so
    // the two must be changed together.
    mConsole = std::make_unique<cRecordingObject>("Console Selector", 600);
    mConfig = std::make_unique<cStageTestConfig>();
    mWidgets = new QObject;
    mShots = QString::fromUtf8(SURFEX_SCREENSHOT_DIR);
    QDir().mkpath(mShots);

    // Qt accepts the choice of graphics API only before the first Quick window sets up its scene
    // graph, so this has to precede the view.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    mView = std::make_unique<QQuickView>();
    // The host goes into the engine before any QML is created on it, so that the page and all
    // later views find it.
    InstallHost(*mView->engine(), mHost);
    mView->setColor(Qt::white);
    mView->setResizeMode(QQuickView::SizeRootObjectToView);
    QQmlComponent page(mView->engine());
    // An empty item serves as the page. The views become its children, so the fractions in a
    // widget's geometry are fractions of this item's size.
    page.setData("import QtQuick\nItem { objectName: \"page\" }", QUrl());
    auto *root = qobject_cast<QQuickItem *>(page.create());
    QVERIFY(root);
    mView->setContent(QUrl(), nullptr, root);
    Resize(1024, 768);
    mView->show();
    // Rendering and mouse events need a window that is really on the screen, so nothing may run
    // before it is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(mView.get()));
}

void tst_ConsoleWidgetViews::cleanup()
{
    // The views go first, while the widgets they are bound to still exist. The test for a widget
    // deleted under its view does the opposite on purpose.
    qDeleteAll(mItems);
    mItems.clear();
    delete mWidgets;
    mWidgets = new QObject;
    // Objects given to deleteLater are destroyed now and not during the next row, so that a
    // warning from their destruction is counted against the row that caused it. That is why the
    // warnings are taken last.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(TakeWarnings(), QStringList());
}

void tst_ConsoleWidgetViews::cleanupTestCase()
{
    // The order matters: the window with its QML goes before the widgets, then the console object,
    // and the dispatch thread is stopped before the system builder is destroyed. The kernel goes
    // last because the others work on top of it. Relying on the members' destructors would give a
    // different order.
    mView.reset();
    delete mWidgets;
    mConsole.reset();
    mKernel->StopDispatch();
    DestroySystemBuilder();
    mConfig.reset();
    mKernel.reset();
}

void tst_ConsoleWidgetViews::Resize(int width, int height)
{
    mView->resize(width, height);
    // The page is given its size directly, so bindings on it have the new values at once and need
    // not wait for the window system to answer the resize.
    mView->rootObject()->setSize(QSizeF(width, height));
    QTRY_COMPARE(mView->width(), width);
}

// Reads type and id from the start element to choose the widget, then hands over the same reader.
// It still stands on that element, so ReadXml sees all the attributes, as it would while a
// configuration is loaded.
cWidget *tst_ConsoleWidgetViews::Make(const QString &element)
{
    QXmlStreamReader reader(element);
    reader.readNextStartElement();
    const QString type = reader.attributes().value(QStringLiteral("type")).toString();
    const int id = reader.attributes().value(QStringLiteral("id")).toInt();
    cWidget *widget = cRunnerWidgetFactory::Create(type, id, *mConfig, mWidgets);
    widget->ReadXml(reader);
    return widget;
}

// Returns null if the view cannot be created, which callers check before going on; only a view
// that exists is remembered for cleanup.
QQuickItem *tst_ConsoleWidgetViews::Show(cWidget *widget)
{
    QString path = WidgetTypeKeys::QmlFileForKey(widget->GetType());
    // The table gives paths relative to a QML folder, while the view is created from outside any
    // folder: a path beginning "../Widgets/" becomes "qrc:/Widgets/".
    path.replace(QStringLiteral("../"), QStringLiteral("qrc:/"));
    QQuickItem *item = CreateView(*mView->engine(), path, widget, mView->rootObject());
    if (item)
        mItems.append(item);
    return item;
}

// QVERIFY contains a plain return, which does not compile in a function that returns an image, so
// it sits in a lambda of its own. If the wait fails the row is marked as failed, but the picture
// is still taken and can be looked at.
QImage tst_ConsoleWidgetViews::Grab(const QString &name)
{
    // Pictures are rendered again within a second of a size change.
    [&] { QVERIFY(WaitForPictures(*mView, mView->rootObject())); }();
    return ViewTestKit::Grab(*mView, mShots, name);
}

// Plays the console's part: the widget goes online, receives a name reply, then the number of
// sources, then each name and colour, and last the current index, by which time the source it
// points to is filled in. There must be at least as many colours as names. With empty lists the
// count is 0 and the loop does nothing.
cZKNetSourceSelectorWidget *tst_ConsoleWidgetViews::OnlineSelector(const QString &element,
                                                                   const QStringList &names,
                                                                   const QStringList &colours,
                                                                   int current)
{
    auto *selector = static_cast<cZKNetSourceSelectorWidget *>(Make(element));
    selector->SetOnline();
    // Takes the place of the console's answer to the request for names, with all four parameters
    // on the one console object.
    selector->NetObjectNamesAndParametersReceived(SurfexController::eRequestNameParamStatusCode(0),
                                                  {{"Console Selector", PARAMETER_BASE},
                                                   {"Console Selector", PARAMETER_BASE + 1},
                                                   {"Console Selector", PARAMETER_BASE + 2},
                                                   {"Console Selector", PARAMETER_BASE + 300}});
    selector->GetNumberOfSourcesDriver()->SetValue(UBYTE(names.size()));
    for (int i = 0; i < names.size(); ++i) {
        selector->GetSourceDrivers().at(size_t(i)).first->SetValue(names.at(i).toStdString());
        // The colours are given as text and converted here: "4" becomes 4. The tests take 4 to be
        // blue and 6 to be cyan.
        selector->GetSourceDrivers().at(size_t(i)).second->SetValue(UBYTE(colours.at(i).toInt()));
    }
    selector->SetCurrentSourceIndex(current);
    return selector;
}

void tst_ConsoleWidgetViews::textsFitTheirBoxes_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("1024x768") << 1024 << 768;
    QTest::newRow("768x1024") << 768 << 1024;
}

void tst_ConsoleWidgetViews::textsFitTheirBoxes()
{
    QFETCH(int, width);
    QFETCH(int, height);
    Resize(width, height);

    // x and y are filled in for each widget. The rows start at 0.05, 0.27, 0.49 and 0.71 and are
    // 0.1 high, and the column ends at 0.45, before the Tessel text at 0.55, so no widget covers
    // another in the grab.
    const QString geometry = QStringLiteral("x=\"%1\" y=\"%2\" width=\"0.4\" height=\"0.1\"");
    struct sCase
    {
        QString attributes;
        QString text;
    };
    // The order counts, because the checks after the grab use the index: 0 for the frame in the
    // channel's colour, 1 for the level with its own fill and border, 2 for the fixed size that
    // wraps, 3 for the alignment.
    const QList<sCase> cases {
        {QStringLiteral("function=\"channelname\""), QStringLiteral("Lead Vocal Microphone 12")},
        {QStringLiteral("function=\"channellevel\" showBorderColour=\"off\" "
                        "backgroundColour=\"#ffe0e0\" borderColour=\"#202020\""),
         QStringLiteral("-3.5 dB")},
        {QStringLiteral("function=\"scenename\" scaleMode=\"fixed\" wrapMode=\"wordWrap\" "
                        "fontSize=\"18\" backgroundColour=\"#e0ffe0\""),
         QStringLiteral("A long scene name that wraps at word boundaries")},
        {QStringLiteral("function=\"channelname\" textAlignment=\"left\" "
                        "textVerticalAlignment=\"top\" margin=\"0.1\""),
         QStringLiteral("Kick")}};
    QList<QQuickItem *> labels;
    QList<cZKNetTextWidget *> widgets;
    for (int i = 0; i < cases.size(); ++i) {
        auto *widget = static_cast<cZKNetTextWidget *>(
            Make(Element(QStringLiteral("zknet_text"), 10 + i,
                         geometry.arg(0.05).arg(0.05 + 0.22 * i), cases.at(i).attributes)));
        widget->SetOnline();
        // Either driver may be null, depending on the widget's function, so each is checked before
        // a value is set.
        if (widget->GetTextDriver())
            widget->GetTextDriver()->SetValue(cases.at(i).text.toStdString());
        // The value is 31872, which is 896 below 32768. The level case expects it to read "-3.5
        // dB", and 896 / 3.5 is 256 steps for each decibel.
        if (widget->GetLevelDriver())
            widget->GetLevelDriver()->SetValue(UWORD(32768 - 896));
        widget->GetColourDriver()->SetValue(4); // blue
        // Checked before there is a view, so that a wrong text in the widget is not mistaken for a
        // fault of its display.
        QCOMPARE(widget->text(), cases.at(i).text);
        QQuickItem *item = Show(widget);
        QVERIFY(item);
        labels.append(FindItem(item, QStringLiteral("textLabel")));
        QVERIFY(labels.last());
        widgets.append(widget);
    }
    // And a Tessel one, to the right.
    auto *tessel = static_cast<cZKNetTextWidget *>(
        Make(Element(QStringLiteral("tsl_zknet_text"), 20, geometry.arg(0.55).arg(0.05),
                     QStringLiteral("function=\"channelname\" textColour=\"#0000a0\""))));
    tessel->SetOnline();
    tessel->GetTextDriver()->SetValue("Zone 3");
    QVERIFY(Show(tessel));
    labels.append(FindItem(mItems.last(), QStringLiteral("textLabel")));
    const QImage shot = Grab(QStringLiteral("texts-%1x%2").arg(width).arg(height));

    for (int i = 0; i < labels.size(); ++i) {
        QQuickItem *label = labels.at(i);
        // The label's parent is the area left for the text. The half pixel allowed below takes up
        // rounding in the text measurement.
        QQuickItem *box = label->parentItem();
        const QString text = label->property("text").toString();
        QVERIFY2(!text.isEmpty(), qPrintable(QString::number(i)));
        QVERIFY2(label->property("paintedWidth").toReal() <= box->width() + 0.5, qPrintable(text));
        // A fixed font size is not shrunk to fit, so the text may be higher than its box. For this
        // one the height check is replaced by a check that it really wrapped.
        const bool fixed = i == 2;
        if (!fixed)
            QVERIFY2(label->property("paintedHeight").toReal() <= box->height() + 0.5,
                     qPrintable(text));
        else
            QVERIFY(label->property("lineCount").toInt() > 1); // wrapped, clipped at the bottom
    }
    // The first widget's frame takes the channel's colour (defaults: transparent
    // fill and border, "Use Channel Colour" on).
    QQuickItem *frame = FindItem(mItems.at(0), QStringLiteral("textFrame"));
    QVERIFY(frame && frame->isVisible());
    // Scene positions are in logical pixels, the grab is in device pixels: at a ratio of 2 the
    // point (200, 80) is read at (400, 160).
    const qreal dpr = mView->devicePixelRatio();
    // One pixel below the top edge, in the middle, to land on the border line and not on the fill.
    const QPointF edge = frame->mapToScene(QPointF(frame->width() / 2, 1.0));
    QVERIFY2(Near(shot.pixelColor((edge * dpr).toPoint()), QColor("blue")),
             qPrintable(shot.pixelColor((edge * dpr).toPoint()).name()));
    // The level text's frame: its own border colour, filled pink.
    QQuickItem *levelFrame = FindItem(mItems.at(1), QStringLiteral("textFrame"));
    // Three hundredths of the width in from the left: past the border, but still close enough to
    // the edge to meet the fill.
    const QPointF inside
        = levelFrame->mapToScene(QPointF(levelFrame->width() * 0.03, levelFrame->height() / 2));
    QVERIFY(Near(shot.pixelColor((inside * dpr).toPoint()), QColor("#ffe0e0")));
    const QPointF border = levelFrame->mapToScene(QPointF(levelFrame->width() / 2, 1.0));
    QVERIFY(Near(shot.pixelColor((border * dpr).toPoint()), QColor("#202020")));
    // The alignment reaches the text as Qt's flags.
    QQuickItem *kick = labels.at(3);
    QCOMPARE(kick->property("horizontalAlignment").toInt(), int(Qt::AlignLeft));
    QCOMPARE(kick->property("verticalAlignment").toInt(), int(Qt::AlignTop));
}

void tst_ConsoleWidgetViews::borderPushesTheTextIn()
{
    // These sizes make the arithmetic exact: 0.2 x 1000 is 200 and 0.1 x 500 is 50.
    Resize(1000, 500);
    // Content 200 x 50 pixels: a border scale of 2 gives 5 pixels.
    auto *widget = static_cast<cZKNetTextWidget *>(
        Make(Element(QStringLiteral("zknet_text"), 30,
                     QStringLiteral("x=\"0.1\" y=\"0.1\" width=\"0.2\" height=\"0.1\""),
                     QStringLiteral("borderSize=\"2\" margin=\"0\""))));
    widget->SetOnline();
    widget->GetTextDriver()->SetValue("Bass");
    QQuickItem *item = Show(widget);
    QVERIFY(item);
    QQuickItem *frame = FindItem(item, QStringLiteral("textFrame"));
    QQuickItem *positioner = FindItem(item, QStringLiteral("textPositioner"));
    QVERIFY(qAbs(frame->width() - 200.0) < 0.01);
    // The border is a grouped QML property, so its width is read through the object that the
    // property holds.
    QVERIFY(qAbs(frame->property("border").value<QObject *>()->property("width").toReal() - 5.0)
            < 0.01);
    QVERIFY(qAbs(positioner->x() - 5.0) < 0.01);
    // The border takes 5 pixels on both sides: 200 - 2 x 5 = 190. The margin is 0, so nothing else
    // moves the text.
    QVERIFY(qAbs(positioner->width() - 190.0) < 0.01);
    // Channel colour off and the defaults: no frame, the text uses the whole box.

    {
        QXmlStreamReader reader(Element(QStringLiteral("zknet_text"), 30,
                                        QStringLiteral("x=\"0.1\" y=\"0.1\" width=\"0.2\" "
                                                       "height=\"0.1\""),
                                        QStringLiteral("borderSize=\"2\" margin=\"0\" "
                                                       "showBorderColour=\"off\"")));
        reader.readNextStartElement();
        // The same widget is read again while its view is shown, so the checks below also prove
        // that the view follows the change. The border size is still 2, and the text must return
        // to the edge only because the frame is off.
        widget->ReadXml(reader);
    }
    QVERIFY(!frame->isVisible());
    QVERIFY(qAbs(positioner->x()) < 0.01);
    Grab(QStringLiteral("text-border"));
}

void tst_ConsoleWidgetViews::swipeBoxRevertsWithoutConfirm()
{
    Resize(1024, 768);
    cZKNetSourceSelectorWidget *selector = OnlineSelector(
        Element(QStringLiteral("zknet_source_sel"), 40,
                QStringLiteral("x=\"0.1\" y=\"0.1\" width=\"0.4\" height=\"0.15\""),
                QStringLiteral("radius=\"0.05\"")),
        {QStringLiteral("TV"), QStringLiteral("CD"), QStringLiteral("Stream"),
         QStringLiteral("Mic")},
        {QStringLiteral("4"), QStringLiteral("6"), QStringLiteral("3"), QStringLiteral("1")}, 1);
    QCOMPARE(selector->GetCurrentSourceIndex(), 1);
    QQuickItem *item = Show(selector);
    QVERIFY(item);
    QQuickItem *box = FindItem(item, QStringLiteral("sourceSelectorSwipeBox"));
    QVERIFY(box);
    QQuickItem *list = FindItem(box, QStringLiteral("sourceList"));
    QQuickItem *next = FindItem(box, QStringLiteral("nextButton"));
    QQuickItem *ok = FindItem(box, QStringLiteral("okButton"));
    // A timer is an object but not a visual item, so it is looked up with findChild.
    auto *timer = box->findChild<QObject *>(QStringLiteral("acceptTimer"));
    QVERIFY(list && next && ok && timer);
    QTRY_COMPARE(list->property("currentIndex").toInt(), 1);
    QVERIFY(!ok->isEnabled()); // the shown source is the current one
    // Returns an empty string while no delegate has its centre in view, as can happen during
    // scrolling, so callers compare with QTRY_COMPARE and try again. Only x is tested, because the
    // list scrolls sideways.
    const auto shownName = [&] {
        // The delegate whose centre lies in the list's visible part.
        for (QQuickItem *text : FindItems(list, QStringLiteral("sourceName"))) {
            const QPointF centre = text->mapToItem(list, QPointF(text->width() / 2, 0));
            if (text->isVisible() && centre.x() > 0 && centre.x() < list->width())
                return text->property("text").toString();
        }
        return QString();
    };
    QTRY_COMPARE(shownName(), QStringLiteral("CD"));
    QImage shot = Grab(QStringLiteral("swipebox-current"));
    // The frame takes the shown source's colour (CD: cyan).
    const QPointF frameEdge = box->mapToScene(QPointF(box->width() / 2, 2));
    QVERIFY2(
        Near(shot.pixelColor((frameEdge * mView->devicePixelRatio()).toPoint()), QColor("cyan")),
        qPrintable(shot.pixelColor(frameEdge.toPoint()).name()));

    // Browse to the next source without confirming.
    QTest::mouseClick(mView.get(), Qt::LeftButton, {},
                      next->mapToScene(QPointF(next->width() * 0.8, next->height() / 2)).toPoint());
    QTRY_COMPARE(list->property("currentIndex").toInt(), 2);
    QTRY_COMPARE(shownName(), QStringLiteral("Stream"));
    // Browsing changes only the list's index. As the shown source now differs from the current
    // one, the button is enabled and the countdown runs, while the widget's own index stays at 1
    // until confirmed.
    QVERIFY(ok->isEnabled());
    QVERIFY(timer->property("running").toBool());
    QCOMPARE(timer->property("interval").toInt(), 10000);
    QCOMPARE(selector->GetCurrentSourceIndex(), 1);
    Grab(QStringLiteral("swipebox-browsed"));
    // Ten seconds pass: the timer fires and the view returns to the current source.
    QVERIFY(QMetaObject::invokeMethod(timer, "triggered"));
    QTRY_COMPARE(list->property("currentIndex").toInt(), 1);
    QTRY_COMPARE(shownName(), QStringLiteral("CD"));
    QCOMPARE(selector->GetCurrentSourceIndex(), 1);

    // Browse and confirm: the widget's current source changes, and goes to the console.
    QTest::mouseClick(mView.get(), Qt::LeftButton, {},
                      next->mapToScene(QPointF(next->width() * 0.8, next->height() / 2)).toPoint());
    // The list must have reached the new source before the button is clicked, or the click could
    // come while the old one still counts as shown.
    QTRY_COMPARE(list->property("currentIndex").toInt(), 2);
    QTest::mouseClick(mView.get(), Qt::LeftButton, {},
                      ok->mapToScene(QPointF(ok->width() / 2, ok->height() / 2)).toPoint());
    QTRY_COMPARE(selector->GetCurrentSourceIndex(), 2);
    // Confirming ends the countdown, and with the shown source now the current one there is
    // nothing left to accept.
    QVERIFY(!timer->property("running").toBool());
    QTRY_VERIFY(!ok->isEnabled());

    // The next arrow on the last source keeps it.
    QTest::mouseClick(mView.get(), Qt::LeftButton, {},
                      next->mapToScene(QPointF(next->width() * 0.8, next->height() / 2)).toPoint());
    QTRY_COMPARE(list->property("currentIndex").toInt(), 3);
    QTest::mouseClick(mView.get(), Qt::LeftButton, {},
                      next->mapToScene(QPointF(next->width() * 0.8, next->height() / 2)).toPoint());
    // A fixed wait is needed because nothing is expected to change: a retrying check would pass at
    // once, before a wrong move had time to show.
    QTest::qWait(1500); // the list springs back
    QCOMPARE(list->property("currentIndex").toInt(), 3);
    QTRY_VERIFY(!list->property("moving").toBool());
    Grab(QStringLiteral("swipebox-last"));

    // The console drops to two sources: the view follows, nothing is left behind.
    selector->SetCurrentSourceIndex(0);
    selector->GetNumberOfSourcesDriver()->SetValue(2);
    QTRY_COMPARE(list->property("count").toInt(), 2);
    QTRY_COMPARE(list->property("currentIndex").toInt(), 0);
    // Delegates of the removed sources are destroyed here, so that their warnings, if there are
    // any, belong to this row.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Grab(QStringLiteral("swipebox-shrunk"));
}

void tst_ConsoleWidgetViews::swipeBoxKeepsAPlaybackChoice()
{
    Resize(1024, 768);
    auto *selector = static_cast<cZKNetSourceSelectorWidget *>(
        Make(Element(QStringLiteral("tsl_zknet_source_sel"), 50,
                     QStringLiteral("x=\"0.1\" y=\"0.3\" width=\"0.4\" height=\"0.15\""),
                     QStringLiteral("selectorType=\"playback\""))));
    QVERIFY(!selector->GetRevertSelectionAfterTimeout());
    // Demo mode supplies the sources without a console, so no reply or driver values are needed;
    // the list is expected to hold four.
    selector->StartDemoMode();
    QQuickItem *item = Show(selector);
    QQuickItem *box = FindItem(item, QStringLiteral("sourceSelectorSwipeBox"));
    QQuickItem *list = FindItem(box, QStringLiteral("sourceList"));
    QQuickItem *next = FindItem(box, QStringLiteral("nextButton"));
    QQuickItem *ok = FindItem(box, QStringLiteral("okButton"));
    auto *timer = box->findChild<QObject *>(QStringLiteral("acceptTimer"));
    QTRY_COMPARE(list->property("count").toInt(), 4);
    QTest::mouseClick(mView.get(), Qt::LeftButton, {},
                      next->mapToScene(QPointF(next->width() * 0.8, next->height() / 2)).toPoint());
    // The index is noted after the click and not assumed, since the test does not fix where demo
    // mode starts.
    const int shown = list->property("currentIndex").toInt();
    QVERIFY(ok->isEnabled());
    QVERIFY(QMetaObject::invokeMethod(timer, "triggered"));
    // Gives a wrong return to the old source time to happen before the index is compared.
    QTest::qWait(100);
    QCOMPARE(list->property("currentIndex").toInt(), shown);
}

void tst_ConsoleWidgetViews::emptySwipeBoxAndEditorText()
{
    Resize(1024, 768);
    // A selector whose console reports no sources: no text, the frame in the
    // border colour, and a confirm that does nothing.
    cZKNetSourceSelectorWidget *selector = OnlineSelector(
        Element(QStringLiteral("zknet_source_sel"), 70,
                QStringLiteral("x=\"0.1\" y=\"0.1\" width=\"0.4\" height=\"0.15\""),
                QStringLiteral("borderColour=\"#ff00ff\"")),
        {}, {}, 0);
    QQuickItem *item = Show(selector);
    QQuickItem *box = FindItem(item, QStringLiteral("sourceSelectorSwipeBox"));
    QQuickItem *ok = FindItem(box, QStringLiteral("okButton"));
    QQuickItem *border = FindItem(box, QStringLiteral("swipeBoxBorder"));
    QVERIFY(box && ok && border);
    QCOMPARE(FindItems(box, QStringLiteral("sourceName")).size(), 0);
    QCOMPARE(border->property("border").value<QObject *>()->property("color").value<QColor>(),
             QColor("#ff00ff"));
    // Called directly and not through a click on the button, so that the function itself has to
    // cope with an empty list.
    QVERIFY(QMetaObject::invokeMethod(box, "confirm"));
    QCOMPARE(selector->GetCurrentSourceIndex(), 0);

    // The arrows' pictures are rendered again at their new size within a second.
    QQuickItem *next = FindItem(box, QStringLiteral("nextButton"));
    QQuickItem *arrow = nullptr;
    // The arrow picture is recognised by its properties: an item without a property of that name
    // returns an invalid value, so only a child with both source and sourceSize is taken.
    for (QQuickItem *child : next->childItems()) {
        if (child->property("sourceSize").isValid() && child->property("source").isValid())
            arrow = child;
    }
    QVERIFY(arrow);
    // The picture is rendered at the arrow's size rounded up to whole pixels. Both sides are
    // evaluated again at each try, so the check follows the arrow while its size changes, and the
    // time limit leaves half a second beyond the expected one.
    QTRY_COMPARE_WITH_TIMEOUT(arrow->property("sourceSize").toSize(),
                              QSize(qCeil(arrow->width()), qCeil(arrow->height())), 1500);
    selector->setWidthFraction(0.3f);
    QTRY_COMPARE_WITH_TIMEOUT(arrow->property("sourceSize").toSize(),
                              QSize(qCeil(arrow->width()), qCeil(arrow->height())), 1500);

    // In an editor a text widget shows its example text instead of the live text.
    auto *text = static_cast<cZKNetTextWidget *>(Make(
        Element(QStringLiteral("zknet_text"), 71,
                QStringLiteral("x=\"0.1\" y=\"0.5\" width=\"0.3\" height=\"0.1\""), QString())));
    text->SetOnline();
    text->GetTextDriver()->SetValue("Live");
    QQuickItem *view = Show(text);
    QQuickItem *label = FindItem(view, QStringLiteral("textLabel"));
    QCOMPARE(label->property("text").toString(), QStringLiteral("Live"));
    // Turning the view's runner property off is what makes it behave as in an editor. The widget's
    // live text is still "Live"; only the display changes.
    view->setProperty("runner", false);
    QCOMPARE(label->property("text").toString(), QStringLiteral("Example"));
    Grab(QStringLiteral("swipebox-empty"));
}

void tst_ConsoleWidgetViews::comboBoxSelects()
{
    Resize(1024, 768);
    cZKNetSourceSelectorWidget *selector = OnlineSelector(
        Element(QStringLiteral("zknet_source_sel"), 60,
                QStringLiteral("x=\"0.1\" y=\"0.1\" width=\"0.4\" height=\"0.12\""),
                QStringLiteral("controlType=\"combobox\" delegateBgColour=\"#f0f0ff\"")),
        {QStringLiteral("TV"), QStringLiteral("CD"), QStringLiteral("Stream"),
         QStringLiteral("Mic")},
        {QStringLiteral("4"), QStringLiteral("6"), QStringLiteral("3"), QStringLiteral("1")}, 0);
    // The same selector type as in the swipe box tests, but its controlType makes the view hold a
    // combo box, so the items are looked up below sourceSelectorComboBox.
    QQuickItem *item = Show(selector);
    QQuickItem *comboRoot = FindItem(item, QStringLiteral("sourceSelectorComboBox"));
    QVERIFY(comboRoot);
    QQuickItem *combo = FindItem(comboRoot, QStringLiteral("sourceComboBox"));
    QQuickItem *name = FindItem(comboRoot, QStringLiteral("currentSourceName"));
    QVERIFY(combo && name);
    QTRY_COMPARE(name->property("text").toString(), QStringLiteral("TV"));
    Grab(QStringLiteral("combobox-closed"));

    QTest::mouseClick(
        mView.get(), Qt::LeftButton, {},
        combo->mapToScene(QPointF(combo->width() / 2, combo->height() / 2)).toPoint());
    QQuickItem *row = nullptr;
    // The rows exist only once the popup is open, and the popup belongs to the window and not to
    // the combo box. The search therefore starts at the window's content item and is repeated,
    // storing the row when it turns up.
    QTRY_VERIFY(
        (row = FindItem(mView->rootObject()->window()->contentItem(), QStringLiteral("sourceRow2")))
        != nullptr);
    QTRY_VERIFY(row->isVisible() && row->height() > 0);
    QTest::qWait(300); // the popup's opening transition
    Grab(QStringLiteral("combobox-open"));
    QTest::mouseClick(mView.get(), Qt::LeftButton, {},
                      row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint());
    // The choice takes effect at once: unlike in the swipe box there is no separate confirmation.
    QTRY_COMPARE(selector->GetCurrentSourceIndex(), 2);
    QTRY_COMPARE(name->property("text").toString(), QStringLiteral("Stream"));
    Grab(QStringLiteral("combobox-chosen"));

    // Emptied and filled again: the combo box follows the current source again.
    selector->GetNumberOfSourcesDriver()->SetValue(0);
    QTRY_COMPARE(name->property("text").toString(), QString());
    // The widget's index is still 2, and three is the smallest number of sources that brings it
    // back into range. Only that source is given a new name, so seeing "Radio" proves that the
    // combo box shows index 2 and not the first entry.
    selector->GetNumberOfSourcesDriver()->SetValue(3);
    selector->GetSourceDrivers().at(2).first->SetValue("Radio");
    QTRY_COMPARE(name->property("text").toString(), QStringLiteral("Radio"));
}

// Two control types with four endings each make eight rows. The second column selects the branch
// in the test, so its words must match the comparisons there.
void tst_ConsoleWidgetViews::viewSurvivesItsWidgetGoing_data()
{
    QTest::addColumn<QString>("controlType");
    QTest::addColumn<QString>("what");
    for (const char *type : {"swipebox", "combobox"}) {
        // A layout torn down (log-out) in the same turn as it was shown.
        QTest::addRow("%s view gone at once", type) << type << "view";
        // The widget deleted under the view, which is deleted later.
        QTest::addRow("%s widget deleted", type) << type << "widget";
        QTest::addRow("%s widget deleted at once", type) << type << "widget at once";
        // The list emptied while shown, then the widget offline.
        QTest::addRow("%s list emptied", type) << type << "list";
    }
}

void tst_ConsoleWidgetViews::viewSurvivesItsWidgetGoing()
{
    QFETCH(QString, controlType);
    QFETCH(QString, what);
    Resize(1024, 768);
    cZKNetSourceSelectorWidget *selector = OnlineSelector(
        Element(QStringLiteral("zknet_source_sel"), 80,
                QStringLiteral("x=\"0.1\" y=\"0.1\" width=\"0.4\" height=\"0.15\""),
                QStringLiteral("controlType=\"%1\" useSourceColour=\"source\"").arg(controlType)),
        {QStringLiteral("TV"), QStringLiteral("CD"), QStringLiteral("Stream")},
        {QStringLiteral("4"), QStringLiteral("6"), QStringLiteral("3")}, 2);
    QQuickItem *item = Show(selector);
    QVERIFY(item);
    if (what == QLatin1String("view")) {
        // Taken out of the list because the view is deleted here and cleanup must not delete it
        // again.
        mItems.removeAll(item);
        // View and widget go one after the other with no event loop between, so anything the new
        // view has queued is still waiting when both are gone.
        delete item;
        delete selector;
    } else if (what == QLatin1String("widget at once")) {
        // The view stays in mItems and outlives its widget until cleanup, so its bindings have to
        // cope with the widget being gone.
        delete selector;
    } else {
        QTest::qWait(300); // shown and settled
        if (what == QLatin1String("widget")) {
            delete selector;
        } else {
            selector->GetNumberOfSourcesDriver()->SetValue(0);
            // Waits until the widget's own list is empty, so that going offline is a second,
            // separate change for the view to handle.
            QTRY_COMPARE(selector->GetSourceInfoList()->count(), 0);
            QTest::qWait(100);
            selector->SetOffline();
        }
    }
    // Lets queued events, timers and animations run after the removal, since a late access to the
    // deleted object would show up here. Deferred deletions follow, and a last short wait gives
    // their effects time to appear before cleanup takes the warnings.
    QTest::qWait(300);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::qWait(100);
    // No warning on the way (checked in cleanup).
}

QTEST_MAIN(tst_ConsoleWidgetViews)
#include "tst_consolewidgetviews.moc"
