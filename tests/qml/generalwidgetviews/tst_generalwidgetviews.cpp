// The items of the plain text, rectangle, image, date-time and tab container
// widgets, made from their real widget objects and drawn in a real window
// (xcb, OpenGL through Mesa): pixels are probed at places computed from the
// geometry the items promise, and every view is photographed. Any warning
// fails the test.
#undef QT_NO_CAST_FROM_ASCII

#include "ConfigTestKit.h"
#include "EmbeddedAssets.h"
#include "ImageProvider.h"
#include "RunnerWidgetFactory.h"
#include "TabContainer.h"
#include "ViewTestKit.h"
#include "WidgetTypeKeys.h"

#include <QtCore/QDir>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QImage>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlContext>
#include <QtQml/QQmlEngine>
#include <QtQml/QQmlListReference>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <cmath>
#include <memory>

namespace {

// The application object as the items see it: its font scale and the
// configuration whose pictures they show.
class cViewHost : public QObject
{
    Q_OBJECT
    Q_PROPERTY(float fontScale READ fontScale NOTIFY fontScaleChanged)
    Q_PROPERTY(QObject *currentConfig READ currentConfig CONSTANT)
    Q_PROPERTY(bool norvaneBuild READ norvaneBuild CONSTANT)

public:
    // The three getters back the properties that the items read through the "_application" context
    // property. Two of them are CONSTANT, so a binding reads them once and is not told of a later
    // change.
    float fontScale() const { return mFontScale; }
    QObject *currentConfig() const { return mConfig; }
    bool norvaneBuild() const { return false; }
    void SetFontScale(float scale)
    {
        // The signal goes out even when the scale is the same as before. Items already on the page
        // re-evaluate their bindings, so a scale set halfway through a test also reaches the
        // widgets made earlier.
        mFontScale = scale;
        Q_EMIT fontScaleChanged();
    }

    // Set once in initTestCase(), before an engine exists. The property over it has no change
    // signal, so a configuration swapped later would not be noticed by items that already read it.
    QObject *mConfig = nullptr;

Q_SIGNALS:
    void fontScaleChanged();

private:
    float mFontScale = 1.0f;
};

// Height over width is 24 / 40 = 0.6, the ratio the image rows calculate with. One flat colour
// fills the whole view box, so a probe anywhere inside the drawn picture finds the same green.
const char kWideSvg[] = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 40 24\">"
                        "<rect width=\"40\" height=\"24\" fill=\"#00ff00\"/></svg>";
// Height over width is 2, the opposite case to the wide picture: in a square area the height is
// what limits it.
const char kTallSvg[] = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 20\">"
                        "<rect width=\"10\" height=\"20\" fill=\"#0000ff\"/></svg>";

// Whether two colours are within a tolerance in every channel.
bool Near(const QColor &a, const QColor &b, int tolerance = 24)
{
    // The limit is inclusive and alpha is not compared. A grey of 127 passes for 128, while white
    // against mid grey differs by 127 and fails at every tolerance used here.
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

QString Describe(const QColor &colour)
{
    // Gives the colour as #rrggbb for failure messages; alpha is left out, as it is in the
    // comparison.
    return colour.name();
}

// The nearest item of that name below root (breadth first, so an item of an
// outer container is found before one of a container inside it).
QQuickItem *FindItem(QQuickItem *root, const QString &name)
{
    // The search starts at the children, so root itself is never the result. It follows visual
    // parents rather than QObject parents, and it finds hidden items too, which the visibility
    // checks rely on.
    QList<QQuickItem *> level = root->childItems();
    while (!level.isEmpty()) {
        QList<QQuickItem *> next;
        for (QQuickItem *item : std::as_const(level)) {
            if (item->objectName() == name)
                return item;
            next << item->childItems();
        }
        // A whole level is searched before its children are, which is what makes the nearest item
        // win when nested containers use the same names.
        level = next;
    }
    // Null means that no item of that name exists at all, not that it is hidden. The analogue test
    // uses this to show that the digital face was not created.
    return nullptr;
}

// Whether the clock's hands stand at their angles: they spring there.
bool HandsSettled(QQuickItem *face)
{
    // All three hands must have arrived, even when the second hand is hidden, since its angle is
    // still set.
    for (const char *name : {"hourHand", "minuteHand", "secondHand"}) {
        QQuickItem *hand = FindItem(face, QString::fromLatin1(name));
        if (!hand)
            return false;
        QQmlListReference transforms(hand, "transform");
        // The angle is read from the first transform, so the hand must carry exactly one; with
        // more, the drawn position would depend on the others as well.
        if (transforms.count() != 1)
            return false;
        // The transform's angle is what is drawn at the moment, the hand's own property is where
        // it is heading. They differ while the spring moves.
        const double shown = transforms.at(0)->property("angle").toDouble();
        const double angle = hand->property("angle").toDouble();
        // The remainder folds the difference into -180 to 180, so full turns do not count: 719.5
        // against 359.5 gives 0, and 359.98 against 0 gives -0.02. Both count as settled.
        if (std::abs(std::remainder(shown - angle, 360.0)) > 0.05)
            return false;
    }
    return true;
}

// Equal to a hundredth of a pixel: geometry comes from float fractions.
bool Close(qreal a, qreal b)
{
    // An absolute limit rather than a relative one, so it also works for an expected value of 0,
    // such as the bar's top edge.
    return qAbs(a - b) < 0.01;
}

QList<QQuickItem *> FindItems(QQuickItem *root, const QString &name)
{
    // Collects depth first: an item comes before its descendants, and siblings keep the order of
    // childItems(). For nested tab containers the areas of an inner one therefore follow directly
    // after the outer area that holds it.
    QList<QQuickItem *> found;
    const QList<QQuickItem *> children = root->childItems();
    for (QQuickItem *child : children) {
        if (child->objectName() == name)
            found << child;
        // Matching items are searched too, so a container's area inside another area of the same
        // name is still found.
        found << FindItems(child, name);
    }
    return found;
}

} // namespace

// The configuration is made once and shared, while the engine, window, page and widgets are made
// anew by init() for each test and each data row. A test reads a widget with ReadWidget(), shows
// it with CreateItem(), then checks properties and finally pixels from Grab().
class tst_GeneralWidgetViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void rectangleFills_data();
    void rectangleFills();
    void textLayout();
    void imageAspect_data();
    void imageAspect();
    void imageRecolour();
    void digitalFormats_data();
    void digitalFormats();
    void digitalLayout();
    void analogueHands_data();
    void analogueHands();
    void tabContainerView();
    void tabPictures();

private:
    // Reads a widget from a "Widget" element through the layout's factory.
    cWidget *ReadWidget(const QString &element);
    // The widget's item on the page, placed as the content page places it.
    QQuickItem *CreateItem(cWidget *widget, QQuickItem *parent = nullptr);
    // Photographs the window, saves the picture under the given name and returns it for probing.
    QImage Grab(const QString &name);

    // Outlives every engine that refers to it, so state changed by one test, such as the font
    // scale, has to be put back in init().
    cViewHost mHost;
    // Made once in initTestCase() with the three test pictures. Widgets are read against it, and
    // the items reach it through mHost.
    cPlainTestConfig *mConfig = nullptr;
    std::unique_ptr<QQmlEngine> mEngine;
    std::unique_ptr<QQuickWindow> mWindow;
    // The parent item for widgets created without one. It is a child of the window's content item,
    // so its lifetime is tied to mWindow.
    QQuickItem *mPage = nullptr;
    // Handed to the factory with each widget read and replaced for each row, so that rows do not
    // share one.
    std::unique_ptr<QObject> mOwner;
    // Passed to the factory by reference on every read. It is emptied before each row, because the
    // rows start again at id 1; elements within one test use different ids.
    QSet<int> mUsedIds;
};

void tst_GeneralWidgetViews::initTestCase()
{
    // The pixel checks need a real window. A failure here ends initTestCase(), and Qt Test then
    // skips the test functions.
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // Has to come before the first window is shown, because the scene graph's graphics API cannot
    // be changed afterwards. init() checks that the request was honoured.
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    RegisterEmbeddedAssets();
    // The expected dates contain English names, such as "Monday, January 5, 2026". Without a fixed
    // default locale they would depend on the machine's settings.
    QLocale::setDefault(QLocale::c());
    // QImage::save() does not create folders and Grab() does not look at its result, so without
    // this step the photographs would silently not be written.
    QDir().mkpath(QStringLiteral(SURFEX_SCREENSHOT_DIR));

    mConfig = new cPlainTestConfig(&mHost);
    mHost.mConfig = mConfig;
    // The pictures go in as base64 text, under ids 43 (wide), 44 (tall) and 42 (red, 300 x 100).
    // Id 99 is deliberately not among them: one image row asks for it.
    const QByteArray section = "<Resources><Resource id=\"43\" type=\"image\" subtype=\"svg\">"
        + QByteArray(kWideSvg).toBase64()
        + "</Resource><Resource id=\"44\" type=\"image\" subtype=\"svg\">"
        + QByteArray(kTallSvg).toBase64() + "</Resource><Resource id=\"42\" type=\"image\" "
        + "subtype=\"png\">" + PngBytes(300, 100, Qt::red).toBase64() + "</Resource></Resources>";
    QXmlStreamReader reader(section);
    // Moves the reader onto the Resources element, where ReadResourcesXml() is called to take
    // over.
    QVERIFY(reader.readNextStartElement());
    mConfig->ReadResourcesXml(reader, true);
    // Catches a picture that was not taken in here, instead of as a puzzling colour in a later
    // image test.
    QCOMPARE(mConfig->GetResources()->size(), 3);
}

void tst_GeneralWidgetViews::init()
{
    // The items must load and run without a single complaint.
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".*")));
    // A new engine for each row keeps context properties and loaded components from carrying over.
    mEngine = std::make_unique<QQmlEngine>();
    // One object serves as both a context property and the image provider. The engine takes
    // ownership of it in addImageProvider(), so it is not deleted here and goes when the engine is
    // reset.
    auto *provider = new cImageProvider(&mHost);
    // Both names have to be in the root context before CreateItem() runs, because the items are
    // created in that context and look them up there.
    mEngine->rootContext()->setContextProperty(QStringLiteral("_application"), &mHost);
    mEngine->rootContext()->setContextProperty(QStringLiteral("_imageProvider"), provider);
    mEngine->addImageProvider(QStringLiteral("imageProvider"), provider);
    mWindow = std::make_unique<QQuickWindow>();
    // White is the reference for "nothing drawn here": probes beside a picture or outside a
    // rounded corner expect it.
    mWindow->setColor(Qt::white);
    // The tests divide by 600 and 440 to turn pixels into the widgets' fractions, for example 100
    // / 600 for x = 100. Changing this size, or the page's below, means changing those divisors
    // and the probe points.
    mWindow->resize(600, 440);
    mPage = new QQuickItem(mWindow->contentItem());
    mPage->setSize(QSizeF(600, 440));
    mWindow->show();
    // Waits until the window is really on screen; before that, the rendering interface and the
    // grabbed picture cannot be relied on.
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
    // Qt may settle on another graphics API than the one requested. The colour checks are meant
    // for OpenGL, so the row stops if that happened.
    QCOMPARE(mWindow->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
    mOwner = std::make_unique<QObject>();
    mUsedIds.clear();
    // textLayout() leaves the scale at 1.5, and the host is shared, so each row starts by setting
    // it back.
    mHost.SetFontScale(1.0f);
}

void tst_GeneralWidgetViews::cleanup()
{
    // The page goes before its window. As a child of the content item it would otherwise be
    // destroyed with the window, and this delete would reach an object that no longer exists.
    delete mPage;
    mPage = nullptr;
    mWindow.reset();
    // The widgets' owner is released after the window that showed them and before the engine, the
    // reverse of their use.
    mOwner.reset();
    mEngine.reset();
}

cWidget *tst_GeneralWidgetViews::ReadWidget(const QString &element)
{
    QXmlStreamReader reader(element);
    // Steps from the start of the document to the element itself, which is where the factory
    // begins reading.
    reader.readNextStartElement();
    const cRunnerWidgetFactory factory;
    // Nested Tab and Widget elements are read in the same call, so a container comes back with its
    // children. Most callers check the result for null before using it.
    return factory.CreateFromXml(reader, mUsedIds, *mConfig, mOwner.get());
}

QQuickItem *tst_GeneralWidgetViews::CreateItem(cWidget *widget, QQuickItem *parent)
{
    // The key table gives a path relative to a source folder; the leading "../" is turned into the
    // resource root, so "../A.qml" becomes "qrc:/A.qml".
    QString path = WidgetTypeKeys::QmlFileForKey(widget->GetType());
    path.replace(QStringLiteral("../"), QStringLiteral("qrc:/"));
    QQmlComponent component(mEngine.get(), QUrl(path));
    // The printed errors are themselves a warning, so a component that does not compile fails the
    // test even where the caller does not check for null.
    if (component.isError()) {
        qWarning() << component.errors();
        return nullptr;
    }
    // Creation is split in two so that the parent and the widget can be set in between. With a
    // plain create() the bindings would run first, find no cppWidget and complain, and any warning
    // fails the test.
    QObject *object = component.beginCreate(mEngine->rootContext());
    auto *item = qobject_cast<QQuickItem *>(object);
    if (!item) {
        delete object;
        return nullptr;
    }
    // Sets the visual parent, which decides where the item is drawn and which ancestors can hide
    // it. Without a given parent it lands on the page.
    item->setParentItem(parent ? parent : mPage);
    item->setProperty("cppWidget", QVariant::fromValue<QObject *>(widget));
    // Evaluates the bindings and runs the completion handlers, now with the widget in place.
    // Geometry can be read as soon as this returns.
    component.completeCreate();
    return item;
}

QImage tst_GeneralWidgetViews::Grab(const QString &name)
{
    // Lets the event loop run, so that pending layout, picture loading and repaints get a chance
    // to happen before the grab.
    QTest::qWait(50);
    const QImage image = mWindow->grabWindow();
    // Most callers put the data row's tag into the name, so a tag must not contain a slash. The
    // probes index the returned picture with window coordinates, which fits a device pixel ratio
    // of 1.
    image.save(QStringLiteral(SURFEX_SCREENSHOT_DIR "/") + name + QStringLiteral(".png"));
    return image;
}

// Rectangle

void tst_GeneralWidgetViews::rectangleFills_data()
{
    QTest::addColumn<QString>("attributes");
    // (x, y) in the 400 x 200 content area at (100, 100), and the colour there.
    QTest::addColumn<QList<QPoint>>("points");
    // Runs parallel to the points: entry i is the colour at point i, so both lists of a row need
    // the same length.
    QTest::addColumn<QList<QColor>>("colours");

    const QColor white(Qt::white);
    const QColor black(Qt::black);
    const QColor grey(128, 128, 128);
    // The green gradient start is given on purpose: in solid mode it must have no effect, at the
    // corners or in the middle.
    QTest::newRow("solid")
        << "colour=\"#ff0000\" colourMode=\"solid\" gradientStartColour=\"#00ff00\""
        << QList<QPoint> {{5, 5}, {200, 100}, {395, 195}}
        << QList<QColor> {QColor(255, 0, 0), QColor(255, 0, 0), QColor(255, 0, 0)};
    // Row 2 of 200 is about 1% of the way down, so nearly white, and row 197 nearly black. The
    // points at the left and right edges are grey like the middle, which proves the gradient does
    // not run sideways. The red colour must be ignored.
    QTest::newRow("gradient top to bottom")
        << "colourMode=\"gradient\" gradientMode=\"t-b\" gradientStartColour=\"#ffffff\" "
           "gradientEndColour=\"#000000\" colour=\"#ff0000\""
        << QList<QPoint> {{200, 2}, {200, 100}, {200, 197}, {5, 100}, {395, 100}}
        << QList<QColor> {white, grey, black, grey, grey};
    // The same test turned by a quarter: the top and bottom points at x = 200 both have to be mid
    // grey, so the colour may change along x but not along y.
    QTest::newRow("gradient left to right")
        << "colourMode=\"gradient\" gradientMode=\"l-r\" gradientStartColour=\"#ffffff\" "
           "gradientEndColour=\"#000000\""
        << QList<QPoint> {{2, 100}, {200, 100}, {397, 100}, {200, 5}, {200, 195}}
        << QList<QColor> {white, grey, black, grey, grey};
    // The radius is a fraction of the width: 0.1 x 400 = 40. The point (2, 2) lies about 53 from
    // the corner's centre (40, 40), so it is outside the curve. The point at y = 8 has to be past
    // the border and show the fill.
    QTest::newRow("rounded corners and a border")
        << "colour=\"#0000ff\" radius=\"0.1\" borderSize=\"4\" borderColour=\"#ff0000\""
        // corner radius 40: the very corner is the page, the edge middle is border
        << QList<QPoint> {{2, 2}, {200, 1}, {200, 8}, {1, 100}}
        << QList<QColor> {white, QColor(255, 0, 0), QColor(0, 0, 255), QColor(255, 0, 0)};
    // Both ends are red, so the expected colour does not depend on the position and the row tests
    // the shape alone: two opposite corners cut away, the point just inside the corner's centre
    // and the top edge filled.
    QTest::newRow("rounded corners of a left-to-right gradient")
        << "colourMode=\"gradient\" gradientMode=\"l-r\" gradientStartColour=\"#ff0000\" "
           "gradientEndColour=\"#ff0000\" radius=\"0.1\""
        << QList<QPoint> {{2, 2}, {397, 197}, {41, 41}, {200, 2}}
        << QList<QColor> {white, white, QColor(255, 0, 0), QColor(255, 0, 0)};
}

void tst_GeneralWidgetViews::rectangleFills()
{
    QFETCH(QString, attributes);
    QFETCH(QList<QPoint>, points);
    QFETCH(QList<QColor>, colours);
    cWidget *widget = ReadWidget(QStringLiteral("<Widget id=\"1\" type=\"rect\" x=\"%1\" y=\"%2\" "
                                                "width=\"%3\" height=\"%4\" %5/>")
                                     .arg(100.0 / 600)
                                     .arg(100.0 / 440)
                                     .arg(400.0 / 600)
                                     .arg(200.0 / 440)
                                     .arg(attributes));
    QVERIFY(widget);
    QQuickItem *item = CreateItem(widget);
    QVERIFY(item);
    const QImage image
        = Grab(QStringLiteral("rect-") + QString::fromLatin1(QTest::currentDataTag()));
    for (int i = 0; i < points.size(); ++i) {
        // The row's points count from the content area, which begins at (100, 100) on the page.
        const QPoint at = points.at(i) + QPoint(100, 100);
        const QColor pixel = image.pixelColor(at);
        // The tolerance of 40 covers the gradients, whose end points are not quite white or black,
        // yet still tells white, mid grey and black apart.
        QVERIFY2(Near(pixel, colours.at(i), 40),
                 qPrintable(QStringLiteral("at %1,%2: %3, not %4")
                                .arg(at.x())
                                .arg(at.y())
                                .arg(Describe(pixel), Describe(colours.at(i)))));
    }
}

// Plain text

void tst_GeneralWidgetViews::textLayout()
{
    // 200 x 50 content, border scale 2 with a visible border: border 5; a
    // margin of 0.1 insets the text by 10 at the top and bottom and 25 at the sides.
    cWidget *widget = ReadWidget(
        QStringLiteral(
            "<Widget id=\"1\" type=\"text\" x=\"0\" y=\"0\" width=\"%1\" height=\"%2\" "
            "text=\"HH\" textColour=\"#ff0000\" borderColour=\"#0000ff\" borderSize=\"2\" "
            "margin=\"0.1\" textAlignment=\"center\"/>")
            .arg(200.0 / 600)
            .arg(50.0 / 440));
    QVERIFY(widget);
    QQuickItem *item = CreateItem(widget);
    QVERIFY(item);
    auto *label = FindItem(item, QStringLiteral("textLabel"));
    QVERIFY(label);
    // Border plus margin: 5 + 0.1 x 200 = 25 at the sides and 5 + 0.1 x 50 = 10 above and below.
    // That leaves 200 - 2 x 25 = 150 by 50 - 2 x 10 = 30 for the text.
    QVERIFY2(Close(label->x(), 25.0), qPrintable(QString::number(label->x())));
    QVERIFY2(Close(label->y(), 10.0), qPrintable(QString::number(label->y())));
    QVERIFY2(Close(label->width(), 150.0), qPrintable(QString::number(label->width())));
    QVERIFY2(Close(label->height(), 30.0), qPrintable(QString::number(label->height())));
    // A visible border colour is enough to bring the background in, even with no background colour
    // given.
    QVERIFY(FindItem(item, QStringLiteral("textBackground"))->property("active").toBool());
    const QImage image = Grab(QStringLiteral("text-scaled"));
    QVERIFY(Near(image.pixelColor(100, 2), QColor(0, 0, 255)));
    // The scaled text fills much of its area's height, and only that area.
    int top = 50;
    // The start values are the wrong way round on purpose: if no red pixel is found, bottom - top
    // stays at -50 and the height check below fails.
    int bottom = 0;
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 200; ++x) {
            // The wide tolerance also takes in the nearly red edges of the smoothed letters; blue
            // border and white page stay well outside it.
            if (Near(image.pixelColor(x, y), QColor(255, 0, 0), 60)) {
                QVERIFY(x >= 25 && x < 175);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    // The red rows must lie within 10 to 39, the label's area, and span at least half of its 30
    // rows, so text that was not scaled up fails.
    QVERIFY2(top >= 10 && bottom < 40 && bottom - top >= 15,
             qPrintable(QStringLiteral("%1..%2").arg(top).arg(bottom)));

    // Fixed size: border 3 x font scale 1.5 = 4.5; pixel size 20 x 1.5 = 30.
    mHost.SetFontScale(1.5f);
    cWidget *fixed = ReadWidget(QStringLiteral(
        "<Widget id=\"2\" type=\"text\" x=\"0\" y=\"0.5\" width=\"0.5\" height=\"0.3\" "
        "fitMode=\"fixed\" fixedBorderSize=\"3\" fontSize=\"20\" backgroundColour=\"#ffff00\"/>"));
    QQuickItem *fixedItem = CreateItem(fixed);
    auto *fixedLabel = FindItem(fixedItem, QStringLiteral("textLabel"));
    // Read from the label's font rather than from pixels: in fixed mode the size follows the font
    // scale and not the widget's height.
    QCOMPARE(fixedLabel->property("font").value<QFont>().pixelSize(), 30);
    // With no margin given, the border alone moves the text in.
    QVERIFY2(Close(fixedLabel->x(), 4.5), qPrintable(QString::number(fixedLabel->x())));
    // Without a visible colour there is no background at all.
    cWidget *bare = ReadWidget(QStringLiteral(
        "<Widget id=\"3\" type=\"text\" x=\"0.6\" y=\"0.5\" width=\"0.3\" height=\"0.3\"/>"));
    QQuickItem *bareItem = CreateItem(bare);
    QVERIFY(!FindItem(bareItem, QStringLiteral("textBackground"))->property("active").toBool());
    // With no background there is no border to make room for, so the text starts at the very edge.
    QCOMPARE(FindItem(bareItem, QStringLiteral("textLabel"))->x(), 0.0);
    Grab(QStringLiteral("text-fixed"));
}

// Image

void tst_GeneralWidgetViews::imageAspect_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QSizeF>("content");
    // Where the picture should sit, relative to the widget's content area rather than to the page.
    QTest::addColumn<QRectF>("placed");
    QTest::addColumn<QColor>("colour");

    const QColor green(0, 255, 0);
    // Full width gives a height of 200 x 0.6 = 120, which fits; the 80 left over are split into 40
    // above and 40 below.
    QTest::newRow("SVG 0.6 in a square: width-limited")
        << "resourceId=\"43\" useImageAspectRatio=\"yes\"" << QSizeF(200, 200)
        << QRectF(0, 40, 200, 120) << green;
    // Full width would need a height of 300 x 0.6 = 180, more than the 60 there is. The height
    // decides instead: 60 / 0.6 = 100 wide, with 100 free on either side.
    QTest::newRow("SVG 0.6 in a flat area: height-limited")
        << "resourceId=\"43\" useImageAspectRatio=\"yes\"" << QSizeF(300, 60)
        << QRectF(100, 0, 100, 60) << green;
    // Full width would be 400 high, so the height of 200 sets the width to 100, leaving 50 on
    // either side.
    QTest::newRow("tall SVG") << "resourceId=\"44\" useImageAspectRatio=\"yes\"" << QSizeF(200, 200)
                              << QRectF(50, 0, 100, 200) << QColor(0, 0, 255);
    // The ratio comes from the picture's own 300 x 100 pixels: 300 wide gives 100 high, centred at
    // y = 100.
    QTest::newRow("PNG 3:1 in a square")
        << "resourceId=\"42\" useImageAspectRatio=\"yes\"" << QSizeF(300, 300)
        << QRectF(0, 100, 300, 100) << QColor(255, 0, 0);
    // The picture is stretched out of its ratio to fill the square, so there is no free strip to
    // probe.
    QTest::newRow("ratio off: the whole area")
        << "resourceId=\"43\" useImageAspectRatio=\"no\"" << QSizeF(200, 200)
        << QRectF(0, 0, 200, 200) << green;
    // An unknown id gives no ratio to keep. The item must still become ready, filling the area
    // with a red centre, and do so without a warning.
    QTest::newRow("missing picture: the whole area")
        << "resourceId=\"99\" useImageAspectRatio=\"yes\"" << QSizeF(200, 100)
        << QRectF(0, 0, 200, 100) << QColor(255, 0, 0);
}

void tst_GeneralWidgetViews::imageAspect()
{
    QFETCH(QString, attributes);
    QFETCH(QSizeF, content);
    QFETCH(QRectF, placed);
    QFETCH(QColor, colour);
    cWidget *widget = ReadWidget(QStringLiteral("<Widget id=\"1\" type=\"image\" x=\"%1\" y=\"%2\" "
                                                "width=\"%3\" height=\"%4\" %5/>")
                                     .arg(50.0 / 600)
                                     .arg(50.0 / 440)
                                     .arg(content.width() / 600)
                                     .arg(content.height() / 440)
                                     .arg(attributes));
    QVERIFY(widget);
    QQuickItem *item = CreateItem(widget);
    QVERIFY(item);
    auto *image = FindItem(item, QStringLiteral("image"));
    QVERIFY(image);
    const QRectF rect(image->x(), image->y(), image->width(), image->height());
    // Checked before the wait for the picture, so the item has to know the right geometry as soon
    // as it is created.
    QVERIFY2(qAbs(rect.x() - placed.x()) < 0.01 && qAbs(rect.y() - placed.y()) < 0.01
                 && qAbs(rect.width() - placed.width()) < 0.01
                 && qAbs(rect.height() - placed.height()) < 0.01,
             qPrintable(QStringLiteral("%1,%2 %3x%4")
                            .arg(rect.x())
                            .arg(rect.y())
                            .arg(rect.width())
                            .arg(rect.height())));
    QTRY_VERIFY(image->property("status").toInt() == 1); // Image.Ready
    const QImage shot
        = Grab(QStringLiteral("image-") + QString::fromLatin1(QTest::currentDataTag()));
    const QPoint origin(50, 50);
    const QPoint inside = origin + placed.center().toPoint();
    QVERIFY2(Near(shot.pixelColor(inside), colour), qPrintable(Describe(shot.pixelColor(inside))));
    // Outside the picture the page shows (letterboxed cases only).
    if (placed.y() > 2) {
        // Halfway between the area's top and the picture's: with the picture at y = 40 the probe
        // is 20 below the area's top, so it shows white if the picture keeps to its place.
        const QPoint above = origin + QPoint(int(placed.center().x()), int(placed.y()) / 2);
        QVERIFY2(Near(shot.pixelColor(above), Qt::white),
                 qPrintable(Describe(shot.pixelColor(above))));
    }
    if (placed.x() > 2) {
        const QPoint left = origin + QPoint(int(placed.x()) / 2, int(placed.center().y()));
        QVERIFY2(Near(shot.pixelColor(left), Qt::white),
                 qPrintable(Describe(shot.pixelColor(left))));
    }
}

void tst_GeneralWidgetViews::imageRecolour()
{
    // Built-in pictures carry the marker colour #6EFF36; painted blue here,
    // at half opacity over the white page.
    cWidget *widget = ReadWidget(QStringLiteral(
        "<Widget id=\"1\" type=\"image\" x=\"0\" y=\"0\" width=\"0.5\" height=\"0.5\" "
        "resourceId=\"default_btn_on_0\" colour=\"#0000ff\" opacity=\"50\"/>"));
    QQuickItem *item = CreateItem(widget);
    QVERIFY(item);
    auto *image = FindItem(item, QStringLiteral("image"));
    // The plain image item must be hidden, because the loader's content draws the recoloured
    // picture. If both were drawn, the marker colour would show through the half-transparent blue.
    QVERIFY(!image->isVisible());
    QVERIFY(FindItem(item, QStringLiteral("recolourLoader"))->property("active").toBool());
    // The hidden item still loads the picture, so its status tells when there is something to
    // recolour.
    QTRY_VERIFY(image->property("status").toInt() == 1);
    const QImage shot = Grab(QStringLiteral("image-recoloured"));
    const QColor centre = shot.pixelColor(150, 110);
    // Blue at half opacity over white: (127, 127, 255).
    QVERIFY2(Near(centre, QColor(127, 127, 255), 40), qPrintable(Describe(centre)));
}

// Date and time

void tst_GeneralWidgetViews::digitalFormats_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QDateTime>("now");
    // hour, minute, second, am/pm, date
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("showSeconds");
    QTest::addColumn<bool>("showAmPm");

    // Single-digit day, month, minute and second, so that leading zeros are tested, and an hour
    // past noon, so that 24 and 12 hours differ.
    const QDateTime afternoon(QDate(2026, 1, 5), QTime(14, 7, 9));
    const QDateTime morning(QDate(2026, 11, 23), QTime(9, 30, 0));
    QTest::newRow("24 hours") << "digitalTimeFormat=\"hh:mm:ss\" dateFormat=\"dd.MM.yyyy\""
                              << afternoon << QStringList {"14", "07", "09", "pm", "05.01.2026"}
                              << true << false;
    // In 24-hour formats the am/pm string reads "pm" even at 09:30. It is not shown there, so the
    // rows pin the value without it having a meaning. Likewise "00" is filled in although the
    // seconds are hidden.
    QTest::newRow("24 hours, no seconds, default date")
        << "digitalTimeFormat=\"hh:mm\"" << morning << QStringList {"09", "30", "00", "pm", "23.11"}
        << false << false;
    // The hour 14 becomes "2" without a leading zero, and the month comes before the day.
    QTest::newRow("12 hours with seconds")
        << "digitalTimeFormat=\"h:mm:ss:a\" dateFormat=\"MM.dd.yyyy\"" << afternoon
        << QStringList {"2", "07", "09", "pm", "01.05.2026"} << true << true;
    QTest::newRow("12 hours in the morning")
        << "digitalTimeFormat=\"h:mm:a\" dateFormat=\"ddd dd MMM yyyy\"" << morning
        << QStringList {"9", "30", "00", "am", "Mon 23 Nov 2026"} << false << true;
    // No time format is given here, so the row also pins the default: 24 hours with seconds.
    QTest::newRow("long date") << "dateFormat=\"dddd, MMMM d, yyyy\"" << afternoon
                               << QStringList {"14", "07", "09", "pm", "Monday, January 5, 2026"}
                               << true << false;
    QTest::newRow("custom date") << "dateFormat=\"custom\" customDateFormat=\"yyyy-MM-dd\""
                                 << morning << QStringList {"09", "30", "00", "pm", "2026-11-23"}
                                 << true << false;
    QTest::newRow("hidden date is formatted as dd.MM.yyyy")
        << "dateFormat=\"hidden\"" << morning << QStringList {"09", "30", "00", "pm", "23.11.2026"}
        << true << false;
}

void tst_GeneralWidgetViews::digitalFormats()
{
    QFETCH(QString, attributes);
    QFETCH(QDateTime, now);
    QFETCH(QStringList, expected);
    QFETCH(bool, showSeconds);
    QFETCH(bool, showAmPm);
    cWidget *widget
        = ReadWidget(QStringLiteral("<Widget id=\"1\" type=\"datetime\" x=\"0\" y=\"0\" "
                                    "width=\"0.6\" height=\"0.3\" %1/>")
                         .arg(attributes));
    QQuickItem *item = CreateItem(widget);
    QVERIFY(item);
    // Called directly with a fixed time. The event loop does not run between this call and the
    // comparisons, so the clock's own updates cannot replace the values first. The argument is
    // wrapped in a QVariant, as QML functions with untyped parameters require.
    QVERIFY(QMetaObject::invokeMethod(item, "updateDigital", Q_ARG(QVariant, QVariant(now))));
    QCOMPARE(item->property("digiHourString").toString(), expected.at(0));
    QCOMPARE(item->property("digiMinuteString").toString(), expected.at(1));
    QCOMPARE(item->property("digiSecondString").toString(), expected.at(2));
    QCOMPARE(item->property("digiAmPmString").toString(), expected.at(3));
    QCOMPARE(item->property("bothDateString").toString(), expected.at(4));
    QCOMPARE(item->property("digiShowSeconds").toBool(), showSeconds);
    QCOMPARE(item->property("digiShowAmPm").toBool(), showAmPm);
    auto *face = FindItem(item, QStringLiteral("digitalFace"));
    QVERIFY(face);
    // The strings above belong to the outer item; these checks show that they reach the fields of
    // the face and that the two flags hide or show the right ones.
    QCOMPARE(FindItem(face, QStringLiteral("hourField"))->property("text").toString(),
             expected.at(0));
    QCOMPARE(FindItem(face, QStringLiteral("secondField"))->isVisible(), showSeconds);
    QCOMPARE(FindItem(face, QStringLiteral("amPmField"))->isVisible(), showAmPm);
    Grab(QStringLiteral("clock-") + QString::fromLatin1(QTest::currentDataTag()));
}

void tst_GeneralWidgetViews::digitalLayout()
{
    // "h:mm:a": the colon centred, the hour left of it, the minutes right of
    // it, the am/pm text after the minutes; no seconds.
    cWidget *widget = ReadWidget(
        QStringLiteral(
            "<Widget id=\"1\" type=\"datetime\" x=\"0\" y=\"0\" width=\"%1\" height=\"%2\" "
            "digitalTimeFormat=\"h:mm:a\"/>")
            .arg(450.0 / 600)
            .arg(100.0 / 440));
    QQuickItem *item = CreateItem(widget);
    auto *face = FindItem(item, QStringLiteral("digitalFace"));
    QVERIFY(face);
    QCOMPARE(face->property("fontSize").toInt(), 50); // min(450 / 9, 100 / 2)
    auto *row = FindItem(face, QStringLiteral("timeRow"));
    auto *colon = FindItem(face, QStringLiteral("minuteColon"));
    auto *hour = FindItem(face, QStringLiteral("hourField"));
    auto *minute = FindItem(face, QStringLiteral("minuteField"));
    auto *amPm = FindItem(face, QStringLiteral("amPmField"));
    // With a date shown, the time row gets 65 of the widget's 100 pixels; the rest is left for the
    // date part. The face without a date further down gives the row its full height.
    QVERIFY2(Close(row->height(), 65.0), qPrintable(QString::number(row->height())));
    // The colon's middle, not the text's, is centred, so the time does not shift when the hour
    // goes from one digit to two. The x values below are compared directly, which holds because
    // the fields sit side by side in one row.
    QVERIFY(qAbs(colon->x() + colon->width() / 2 - row->width() / 2) < 0.01);
    QVERIFY(Close(hour->x() + hour->width(), colon->x()));
    QVERIFY(Close(minute->x(), colon->x() + colon->width()));
    QVERIFY(Close(amPm->x(), minute->x() + minute->width()));
    // The am/pm field is sized from the minutes, at 0.6 of their width.
    QVERIFY(qAbs(amPm->width() - minute->width() * 0.6) < 0.01);
    QVERIFY(!FindItem(face, QStringLiteral("secondField"))->isVisible());
    QVERIFY(FindItem(face, QStringLiteral("separator"))->isVisible());

    // No date: no separator, the time row takes the whole height.
    cWidget *noDate = ReadWidget(QStringLiteral(
        "<Widget id=\"2\" type=\"datetime\" x=\"0\" y=\"0.5\" width=\"0.5\" height=\"0.2\" "
        "dateFormat=\"hidden\" showBorder=\"no\"/>"));
    QQuickItem *noDateItem = CreateItem(noDate);
    auto *noDateFace = FindItem(noDateItem, QStringLiteral("digitalFace"));
    QVERIFY(!FindItem(noDateFace, QStringLiteral("separator"))->isVisible());
    QVERIFY(!FindItem(noDateFace, QStringLiteral("dateText"))->isVisible());
    QVERIFY(Close(FindItem(noDateFace, QStringLiteral("timeRow"))->height(), noDateFace->height()));
    // Date only: no time row, the date over the whole body.
    cWidget *dateOnly = ReadWidget(QStringLiteral(
        "<Widget id=\"3\" type=\"datetime\" x=\"0.5\" y=\"0.5\" width=\"0.5\" height=\"0.2\" "
        "faceFormat=\"date\" dateFormat=\"dd.MM.yyyy\"/>"));
    QQuickItem *dateItem = CreateItem(dateOnly);
    auto *dateFace = FindItem(dateItem, QStringLiteral("digitalFace"));
    QVERIFY(!FindItem(dateFace, QStringLiteral("timeRow"))->isVisible());
    QVERIFY(!FindItem(dateFace, QStringLiteral("separator"))->isVisible());
    QVERIFY(Close(FindItem(dateFace, QStringLiteral("dateText"))->height(), dateFace->height()));
    QVERIFY(QMetaObject::invokeMethod(
        dateItem, "updateDigital",
        Q_ARG(QVariant, QVariant(QDateTime(QDate(2026, 12, 27), QTime(11, 0, 0))))));
    const QImage shot = Grab(QStringLiteral("clock-layouts"));
    // The first face's body: white inside a black border.
    QVERIFY(Near(shot.pixelColor(2, 50), Qt::black, 60));
    QVERIFY(Near(shot.pixelColor(10, 50), Qt::white));
}

void tst_GeneralWidgetViews::analogueHands_data()
{
    QTest::addColumn<QTime>("time");
    QTest::addColumn<QString>("format");
    QTest::addColumn<double>("hour");
    QTest::addColumn<double>("minute");
    QTest::addColumn<double>("second");
    QTest::addColumn<bool>("secondHand");

    // The hour angle is 14 x 30 + 7 x 0.5 = 423.5; it runs on past 360 in the afternoon. Minutes
    // and seconds take 6 degrees each: 42 and 54. The seconds do not move the other two hands.
    QTest::newRow("14:07:09") << QTime(14, 7, 9) << "hh:mm:ss" << 423.5 << 42.0 << 54.0 << true;
    QTest::newRow("03:00:00") << QTime(3, 0, 0) << "hh:mm:ss" << 90.0 << 0.0 << 0.0 << true;
    // The largest angles: 23 x 30 + 59 x 0.5 = 719.5 and 59 x 6 = 354. The format has no seconds,
    // so that hand is hidden, yet its angle is still 30 x 6 = 180.
    QTest::newRow("just before midnight")
        << QTime(23, 59, 30) << "hh:mm" << 719.5 << 354.0 << 180.0 << false;
    QTest::newRow("midnight") << QTime(0, 0, 0) << "hh:mm:ss" << 0.0 << 0.0 << 0.0 << true;
}

void tst_GeneralWidgetViews::analogueHands()
{
    QFETCH(QTime, time);
    QFETCH(QString, format);
    QFETCH(double, hour);
    QFETCH(double, minute);
    QFETCH(double, second);
    QFETCH(bool, secondHand);
    // Taller than wide: the dial is as wide as the widget, centred vertically.
    cWidget *widget = ReadWidget(
        QStringLiteral(
            "<Widget id=\"1\" type=\"datetime\" x=\"0\" y=\"0\" width=\"%1\" height=\"%2\" "
            "faceFormat=\"analogue\" analogueTimeFormat=\"%3\" dateFormat=\"yyyy.MM.dd\"/>")
            .arg(200.0 / 600)
            .arg(300.0 / 440)
            .arg(format));
    QQuickItem *item = CreateItem(widget);
    QVERIFY(item);
    QVERIFY(!FindItem(item, QStringLiteral("digitalFace")));
    // The clock's own timer runs; stopped here, the fixed time stays.
    auto *timer = item->findChild<QObject *>(QStringLiteral("analogueTimer"));
    // Looked up with findChild(), since a timer is not a visual item and FindItem() would not see
    // it.
    QVERIFY(timer);
    QVERIFY(timer->property("running").toBool());
    timer->setProperty("running", false);
    QVERIFY(QMetaObject::invokeMethod(
        item, "updateAnalogue", Q_ARG(QVariant, QVariant(QDateTime(QDate(2026, 3, 1), time)))));
    auto *face = FindItem(item, QStringLiteral("analogueFace"));
    QVERIFY(face);
    QCOMPARE(face->property("hourAngle").toDouble(), hour);
    QCOMPARE(face->property("minuteAngle").toDouble(), minute);
    QCOMPARE(face->property("secondAngle").toDouble(), second);
    QCOMPARE(FindItem(face, QStringLiteral("secondHand"))->isVisible(), secondHand);
    QCOMPARE(item->property("bothDateString").toString(), QStringLiteral("2026.03.01"));
    auto *dial = FindItem(face, QStringLiteral("dial"));
    // The dial takes the smaller side, 200, and is centred in the height: (300 - 200) / 2 = 50.
    QVERIFY2(Close(dial->width(), 200.0), qPrintable(QString::number(dial->width())));
    QVERIFY2(Close(dial->y(), 50.0), qPrintable(QString::number(dial->y())));
    // Let the hands settle, then look: at 03:00 the hour hand points right.
    QTRY_VERIFY_WITH_TIMEOUT(HandsSettled(face), 30000);
    const QImage shot
        = Grab(QStringLiteral("analogue-") + QString::fromLatin1(QTest::currentDataTag()));
    if (time == QTime(3, 0, 0)) {
        // Hour hand: length 40 from the centre (100, 150) towards 3 o'clock;
        // the minute hand points up.
        QVERIFY(Near(shot.pixelColor(130, 150), Qt::black, 60));
        QVERIFY(Near(shot.pixelColor(100, 100), Qt::black, 60));
        // The same distance on the opposite side of the centre stays white, so the dark pixel to
        // the right is the hand and not something symmetrical about the dial.
        QVERIFY(Near(shot.pixelColor(70, 150), Qt::white));
    }
}

// Tab container

void tst_GeneralWidgetViews::tabContainerView()
{
    // Three tabs on a content area of 600 x 400; a red rectangle on the
    // first tab and, on the second, a container with a blue one.
    const QString element
        = QStringLiteral(
              "<Widget id=\"1\" type=\"tab_container\" x=\"0\" y=\"0\" width=\"1\" height=\"%1\" "
              "numTabs=\"3\" defaultTab=\"1\" tabOffColour=\"#808080\" tabOnColour=\"#ffffff\">"
              "<Tab tabName=\"Red\"><Widget id=\"2\" type=\"rect\" x=\"0\" y=\"0\" width=\"0.5\" "
              "height=\"0.5\" colour=\"#ff0000\"/></Tab>"
              "<Tab tabName=\"Inner\"><Widget id=\"3\" type=\"tab_container\" x=\"0.5\" y=\"0.5\" "
              "width=\"0.5\" height=\"0.5\" numTabs=\"2\"><Tab tabName=\"Blue\"><Widget id=\"4\" "
              "type=\"rect\" x=\"0\" y=\"0\" width=\"1\" height=\"1\" colour=\"#0000ff\"/></Tab>"
              "</Widget></Tab><Tab tabName=\"Empty\"/></Widget>")
              .arg(400.0 / 440);
    auto *container = qobject_cast<cTabContainer *>(ReadWidget(element));
    QVERIFY(container);
    // Created as the content page does: the container, then each child in
    // the area of its tab.
    std::function<QQuickItem *(cWidget *, QQuickItem *)> create = [&](cWidget *widget,
                                                                      QQuickItem *parent) {
        // The item must be complete before its children are placed, because the area for each
        // child is asked from it.
        QQuickItem *item = CreateItem(widget, parent);
        if (auto *holder = qobject_cast<cContainer *>(widget)) {
            for (cWidget *child : holder->GetChildren()) {
                QVariant area;
                // The container widget knows which tab a child belongs to, and the item turns that
                // location into the area to draw it in.
                QMetaObject::invokeMethod(item, "getContainer", Q_RETURN_ARG(QVariant, area),
                                          Q_ARG(QVariant, holder->getContainerLocation(child)));
                // The recursion handles a container inside a container. With a null area the child
                // would land on the page instead of in its tab, and the checks below would notice
                // it.
                create(child, qobject_cast<QQuickItem *>(area.value<QObject *>()));
            }
        }
        return item;
    };
    QQuickItem *item = create(container, nullptr);
    QVERIFY(item);
    auto *bar = FindItem(item, QStringLiteral("tabBar"));
    // The bar takes the full width and a tenth of the height, 40 of 400; the inner container's 18
    // of 180 follows the same rule.
    QVERIFY2(Close(bar->width(), 600.0), qPrintable(QString::number(bar->width())));
    QVERIFY2(Close(bar->height(), 40.0), qPrintable(QString::number(bar->height())));
    QVERIFY2(Close(bar->y(), 0.0), qPrintable(QString::number(bar->y())));
    for (int i = 0; i < 3; ++i) {
        auto *button = FindItem(item, QStringLiteral("tabButton%1").arg(i));
        QVERIFY(button);
        QVERIFY2(Close(button->x(), 200.0 * i), qPrintable(QString::number(button->x())));
        QVERIFY2(Close(button->width(), 200.0), qPrintable(QString::number(button->width())));
    }
    QCOMPARE(
        FindItem(item, QStringLiteral("tabLabel"))->property("font").value<QFont>().pixelSize(),
        20);
    const QList<QQuickItem *> areas = FindItems(item, QStringLiteral("containerItem"));
    // The inner container names one Tab element but asks for two tabs, and still gets two areas.
    // In the list, index 0 and 1 are the outer container's first two areas.
    QCOMPARE(areas.size(), 3 + 2);
    QVERIFY2(Close(areas.at(0)->height(), 360.0),
             qPrintable(QString::number(areas.at(0)->height())));
    // The widget side must know the same item for its first tab as the search through the visual
    // tree found.
    QCOMPARE(container->GetLocationQuickItems(0), QList<QQuickItem *> {areas.at(0)});

    QImage shot = Grab(QStringLiteral("tabs-first"));
    // The red child (300 x 180 at the top left of the area below the bar).
    QVERIFY(Near(shot.pixelColor(150, 130), QColor(255, 0, 0)));
    // This point lies in the inner blue rectangle, so white here shows that the second tab's
    // content is hidden. The same point is probed again after the switch.
    QVERIFY(Near(shot.pixelColor(450, 330), Qt::white));
    // The current button is white with black text, the others grey.
    QVERIFY(Near(shot.pixelColor(10, 20), Qt::white));
    QVERIFY(Near(shot.pixelColor(210, 20), QColor(128, 128, 128)));

    // A click on the second button: its area, with the inner container.
    QSignalSpy switched(container, &cTabContainer::currentTabIndexChanged);
    // The middle of the second button, which spans x = 200 to 400 in the 40-pixel bar.
    QTest::mouseClick(mWindow.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 20));
    QTRY_COMPARE(switched.size(), 1);
    QCOMPARE(container->currentTabIndex(), 1);
    QVERIFY(!areas.at(0)->isVisible());
    QVERIFY(areas.at(1)->isVisible());
    // From here the widgets themselves are asked: switching must update their own visibility,
    // through the nested container, and not just what the items draw.
    auto *inner = qobject_cast<cTabContainer *>(container->GetTab(1)->GetWidgets().at(0));
    QVERIFY(inner->isVisible());
    QCOMPARE(inner->currentTabIndex(), 0);
    QVERIFY(inner->GetTab(0)->GetWidgets().at(0)->isVisible());
    QVERIFY(!container->GetTab(0)->GetWidgets().at(0)->isVisible());
    shot = Grab(QStringLiteral("tabs-second"));
    QVERIFY(Near(shot.pixelColor(150, 130), Qt::white));
    // The inner container: 300 x 180 at (300, 220); its bar 18 high, then blue.
    QVERIFY(Near(shot.pixelColor(450, 330), QColor(0, 0, 255)));
    QVERIFY(Near(shot.pixelColor(210, 4), Qt::white));
    // Clicking the current tab again changes nothing.
    QTest::mouseClick(mWindow.get(), Qt::LeftButton, Qt::NoModifier, QPoint(300, 20));
    // That something does not happen can only be tested by waiting: a late signal has these 50 ms
    // to arrive and be counted.
    QTest::qWait(50);
    QCOMPARE(switched.size(), 1);

    // The bar moves to the bottom edge, the areas above it.
    container->setProperty("currentTabIndex", 0);
    QXmlStreamReader reader(QStringLiteral("<Widget tabPosition=\"bottom\"/>"));
    reader.readNextStartElement();
    // Read into the container already on screen: its item must move the bar by itself, without
    // being created again, and keep the children.
    container->ReadXml(reader);
    QVERIFY2(Close(bar->y(), 360.0), qPrintable(QString::number(bar->y())));
    QCOMPARE(FindItem(item, QStringLiteral("stackLayout"))->y(), 0.0);
    shot = Grab(QStringLiteral("tabs-bottom"));
    // With the areas starting at y = 0, the red rectangle covers y = 0 to 180 and its middle is
    // now at (150, 90).
    QVERIFY(Near(shot.pixelColor(150, 90), QColor(255, 0, 0)));
    QVERIFY(Near(shot.pixelColor(10, 380), Qt::white));
}

void tst_GeneralWidgetViews::tabPictures()
{
    // A custom off picture (green) and the plain on colour: the buttons that
    // are not current show the picture, the current one its colour; a press
    // darkens the picture's pixels by the 0.2 black tint.
    auto *container = qobject_cast<cTabContainer *>(ReadWidget(
        QStringLiteral(
            "<Widget id=\"1\" type=\"tab_container\" x=\"0\" y=\"0\" width=\"1\" height=\"%1\" "
            "numTabs=\"2\" offImageResourceId=\"43\" tabOnColour=\"#ffffff\"/>")
            .arg(400.0 / 440)));
    QVERIFY(container);
    QQuickItem *item = CreateItem(container);
    QVERIFY(item);
    // The buttons decide between picture and colour separately for their on and off states; here
    // just the off state has a picture.
    QCOMPARE(item->property("customOffImageSet").toBool(), true);
    QCOMPARE(item->property("customOnImageSet").toBool(), false);
    QVERIFY(ViewTestKit::WaitForPictures(*mWindow, item)); // re-rendered at the buttons' size
    QImage shot = Grab(QStringLiteral("tabs-pictures"));
    // The second button begins at x = 300. The probe sits near its top left corner, away from the
    // label's text.
    QVERIFY2(Near(shot.pixelColor(320, 5), QColor(0, 255, 0)),
             qPrintable(Describe(shot.pixelColor(320, 5))));
    QVERIFY(Near(shot.pixelColor(150, 4), Qt::white));
    // Press and release are sent apart, so that the photograph can be taken while the button is
    // held down.
    QTest::mousePress(mWindow.get(), Qt::LeftButton, Qt::NoModifier, QPoint(320, 5));
    QTest::qWait(100);
    shot = Grab(QStringLiteral("tabs-pictures-pressed"));
    QTest::mouseRelease(mWindow.get(), Qt::LeftButton, Qt::NoModifier, QPoint(320, 5));
    // 255 x (1 - 0.2) = 204. The default tolerance of 24 is less than the step of 51, so an
    // untinted picture fails.
    QVERIFY2(Near(shot.pixelColor(320, 5), QColor(0, 204, 0)),
             qPrintable(Describe(shot.pixelColor(320, 5))));
    // The release completes the click, and that is what switches the tab.
    QTRY_COMPARE(container->currentTabIndex(), 1);
    // Now the first button shows the picture and the second its colour.
    shot = Grab(QStringLiteral("tabs-pictures-switched"));
    QVERIFY(Near(shot.pixelColor(20, 5), QColor(0, 255, 0)));
    QVERIFY(Near(shot.pixelColor(450, 4), Qt::white));
    // A changed picture behind the same id is fetched under a new URL.
    Q_EMIT container->offImageChanged();
    Q_EMIT container->offImageChanged();
    // Each change adds one colon to the postfix, so the two signals give two. The picture's
    // address differs each time, and a cached copy is not used again.
    QCOMPARE(item->property("imageOffIdentifierPostFix").toString(), QStringLiteral("::"));
}

// Supplies main() with the application object that windows need. The include after it is required
// because classes with Q_OBJECT are defined in this source itself.
QTEST_MAIN(tst_GeneralWidgetViews)
#include "tst_generalwidgetviews.moc"
