// The fader and rotary views in a real window: where the knob is drawn for a
// value, that the default knob's marker colour is painted in the widget's
// colour, the pressed tint, the scale marks, and drags that reach the console
// word through the widget.

// The tables read better with plain literals for their texts.
#undef QT_NO_CAST_FROM_ASCII

#include "ColourProperty.h"
#include "ConfigTestKit.h"
#include "EmbeddedAssets.h"
#include "NonLinearLookup.h"
#include "ViewTestKit.h"
#include "ZKNetFaderWidget.h"
#include "ZKNetRotaryWidget.h"
#include "ZKNetTestKit.h"
#include "ZKNetUWORDDriver.h"

#include <QtCore/QDir>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QImage>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtTest/QtTest>

#include <cmath>
#include <memory>

using namespace ViewTestKit;

namespace {

class cFader : public cZKNetFaderWidgetKorvo
{
public:
    cFader(const cConfigBase &config, const QString &attributes)
        : cZKNetFaderWidgetKorvo(1, nullptr, config)
    {
        CreateProperties();
        Read(*this, attributes);
    }
    static void Read(cWidget &widget, const QString &attributes)
    {
        QXmlStreamReader reader("<Widget id=\"1\" type=\"" + widget.GetType() + "\" " + attributes
                                + "/>");
        reader.readNextStartElement();
        widget.ReadXml(reader);
    }
};

class cRotary : public cZKNetRotaryWidgetKorvo
{
public:
    cRotary(const cConfigBase &config, const QString &attributes)
        : cZKNetRotaryWidgetKorvo(2, nullptr, config)
    {
        CreateProperties();
        cFader::Read(*this, attributes);
    }
};

class cTesselRotary : public cZKNetRotaryWidgetTessel
{
public:
    cTesselRotary(const cConfigBase &config, const QString &attributes)
        : cZKNetRotaryWidgetTessel(3, nullptr, config)
    {
        CreateProperties();
        cFader::Read(*this, attributes);
    }
};

// The item's box in window coordinates (its rotation applied).
QRectF SceneRect(QQuickItem *item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// Geometry from fractions of the window carries float rounding.
bool Near(double actual, double expected)
{
    if (std::abs(actual - expected) < 0.01)
        return true;
    qWarning("%g is not %g", actual, expected);
    return false;
}

bool IsReddish(QColor c)
{
    return c.red() > 150 && c.green() < 90 && c.blue() < 90;
}

bool IsMarkerGreen(QColor c)
{
    return c.green() > 180 && c.red() < 160 && c.blue() < 120;
}

} // namespace

class tst_LevelControlViews : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void faderKnobPlaces_data();
    void faderKnobPlaces();
    void faderDrag_data();
    void faderDrag();
    void faderPressedTint();
    void faderScaleMarks();
    void rotaryPointer();
    void rotaryDrag();
    void tesselRotaryPointer();

private:
    QQuickItem *CreateItem(const QString &file, cWidget *widget, const QRectF &box);
    QImage Grab(const QString &name);
    void WaitForPictures(QQuickItem *item);

    std::unique_ptr<cTestKernel> mKernel;
    QQmlEngine mEngine;
    cViewHost mHost;
    cPlainTestConfig mConfig;
    std::unique_ptr<QQuickWindow> mWindow;
    std::unique_ptr<QQuickItem> mItem;
    std::unique_ptr<cWidget> mWidget;
};

void tst_LevelControlViews::initTestCase()
{
    RegisterEmbeddedAssets();
    mKernel = std::make_unique<cTestKernel>();
    mHost.mConfig = &mConfig;
    InstallHost(mEngine, mHost);
    mWindow = std::make_unique<QQuickWindow>();
    QVERIFY(ShowWindow(*mWindow, QSize(600, 500), Qt::white));
    QDir().mkpath(SURFEX_SCREENSHOT_DIR);
}

void tst_LevelControlViews::cleanup()
{
    mItem.reset();
    mWidget.reset();
}

QQuickItem *tst_LevelControlViews::CreateItem(const QString &file, cWidget *widget,
                                              const QRectF &box)
{
    // The area the widget is placed in is the window.
    PlaceWidget(*widget, box, mWindow->size());
    return CreateView(mEngine, file, widget, mWindow->contentItem());
}

void tst_LevelControlViews::WaitForPictures(QQuickItem *item)
{
    // Every picture has loaded, at its size (rendered again up to a second
    // after the last resize).
    QVERIFY(ViewTestKit::WaitForPictures(*mWindow, item));
}

QImage tst_LevelControlViews::Grab(const QString &name)
{
    return ViewTestKit::Grab(*mWindow, QStringLiteral(SURFEX_SCREENSHOT_DIR), name);
}

void tst_LevelControlViews::faderKnobPlaces_data()
{
    QTest::addColumn<QString>("orientation");
    QTest::addColumn<double>("value");
    for (const char *orientation : {"vertical", "horizontal"}) {
        for (double value : {0.0, 0.5, 1.0})
            QTest::addRow("%s %g", orientation, value) << orientation << value;
    }
}

void tst_LevelControlViews::faderKnobPlaces()
{
    QFETCH(QString, orientation);
    QFETCH(double, value);

    const bool vertical = orientation == "vertical";
    auto *fader = new cFader(mConfig,
                             "orientation=\"" + orientation
                                 + "\" controlColour=\"#ff0000\" showFaderScale=\"off\"");
    mWidget.reset(fader);
    const QRectF box = vertical ? QRectF(100, 50, 40, 300) : QRectF(50, 200, 400, 40);
    mItem.reset(CreateItem("qrc:/Widgets/ZKNetFader.qml", fader, box));
    QVERIFY(mItem);
    fader->setValue(value);
    WaitForPictures(mItem.get());

    QQuickItem *knob = FindItem(mItem.get(), "faderKnob");
    QVERIFY(knob);
    const QRectF knobBox = SceneRect(knob);
    if (vertical) {
        const double k = 0.17 * 300;
        QVERIFY(Near(knobBox.top(), box.top() + (300 - k) * (1 - value)));
        QVERIFY(Near(knobBox.height(), k));
        QVERIFY(Near(knobBox.width(), 40.0));
    } else {
        const double k = 0.17 * 400;
        QVERIFY(Near(knobBox.left(), box.left() + (400 - k) * value));
        QVERIFY(Near(knobBox.right(), box.left() + k + (400 - k) * value));
        QVERIFY(Near(knobBox.height(), 40.0));
    }

    // The default knob's green marker line runs across its middle: painted in
    // the widget's colour (red), the plain picture hidden.
    const QImage image = Grab("fader-" + orientation + "-" + QString::number(value));
    QVERIFY(!knob->isVisible());
    const QPointF centre = knobBox.center();
    const QColor painted = image.pixelColor(centre.toPoint());
    QVERIFY2(IsReddish(painted), qPrintable(painted.name()));
    // Nothing of the marker's own green is left anywhere on the knob.
    for (int dx = -3; dx <= 3; ++dx) {
        for (int dy = -3; dy <= 3; ++dy) {
            const QColor c = image.pixelColor((centre + QPointF(dx, dy)).toPoint());
            QVERIFY2(!IsMarkerGreen(c), qPrintable(c.name()));
        }
    }
}

void tst_LevelControlViews::faderDrag_data()
{
    QTest::addColumn<double>("sideways"); // in fader widths
    QTest::addColumn<double>("pixelsMoved");
    QTest::newRow("along the fader") << 0.0 << 20.0;
    QTest::newRow("two widths aside") << 2.0 << 20.0 * std::exp(-1.0);
}

void tst_LevelControlViews::faderDrag()
{
    QFETCH(double, sideways);
    QFETCH(double, pixelsMoved);

    auto *fader = new cFader(mConfig, "showFaderScale=\"off\"");
    mWidget.reset(fader);
    const QRectF box(100, 50, 40, 300);
    mItem.reset(CreateItem("qrc:/Widgets/ZKNetFader.qml", fader, box));
    QVERIFY(mItem);
    fader->setValue(0.5);
    WaitForPictures(mItem.get());
    const double travel = 300 - 0.17 * 300;

    // Press beside the knob (it does not jump), stray sideways, then move up.
    const QPoint press = QPointF(box.center().x(), box.top() + 40).toPoint();
    QTest::mousePress(mWindow.get(), Qt::LeftButton, Qt::NoModifier, press);
    QTest::mouseMove(mWindow.get(), press + QPoint(int(sideways * 40), 0));
    QCOMPARE(fader->value(), 0.5);
    for (int step = 1; step <= 20; ++step)
        QTest::mouseMove(mWindow.get(), press + QPoint(int(sideways * 40), -step));
    QTest::mouseRelease(mWindow.get(), Qt::LeftButton, Qt::NoModifier,
                        press + QPoint(int(sideways * 40), -20));
    QVERIFY2(std::abs(fader->value() - (0.5 + pixelsMoved / travel)) < 0.5 / travel,
             qPrintable(QString::number(fader->value())));
    // The console word is the one of the new position.
    const UWORD expected = cNonLinearLookup::TaperTable()[int(255 * fader->value()) & 0xFF];
    QCOMPARE(fader->GetLevelDriver()->GetValue(), expected);

    // Pushing past the top stops there; moving back moves at once.
    QTest::mousePress(mWindow.get(), Qt::LeftButton, Qt::NoModifier, press);
    for (int step = 1; step <= 300; step += 10)
        QTest::mouseMove(mWindow.get(), press + QPoint(0, -step));
    QCOMPARE(fader->value(), 1.0);
    QTest::mouseMove(mWindow.get(), press + QPoint(0, -281));
    QVERIFY(fader->value() < 1.0);
    QTest::mouseRelease(mWindow.get(), Qt::LeftButton, Qt::NoModifier, press + QPoint(0, -281));
}

void tst_LevelControlViews::faderPressedTint()
{
    auto *fader = new cFader(mConfig, "showFaderScale=\"off\" overlayColour=\"#ff0000ff\"");
    mWidget.reset(fader);
    const QRectF box(100, 50, 40, 300);
    mItem.reset(CreateItem("qrc:/Widgets/ZKNetFader.qml", fader, box));
    QVERIFY(mItem);
    fader->setValue(1.0);
    WaitForPictures(mItem.get());
    // A point of the track's groove, well below the knob.
    const QPoint groove = QPointF(box.center().x(), box.top() + 200).toPoint();
    // The middle of the knob, which stands at the top.
    const QPoint knobMiddle = QPointF(box.center().x(), box.top() + 0.17 * 300 / 2).toPoint();
    const QImage untinted = Grab("fader-untinted");
    const QColor before = untinted.pixelColor(groove);
    const QColor knobBefore = untinted.pixelColor(knobMiddle);
    QTest::mousePress(mWindow.get(), Qt::LeftButton, Qt::NoModifier, groove);
    QTest::qWait(100);
    const QImage tinted = Grab("fader-tinted");
    const QColor during = tinted.pixelColor(groove);
    QTest::mouseRelease(mWindow.get(), Qt::LeftButton, Qt::NoModifier, groove);
    QTest::qWait(100);
    const QColor after = Grab("fader-released").pixelColor(groove);
    // Opaque blue over the picture while pressed; the picture itself still
    // drawn before and after (not the white window behind it).
    QVERIFY2(during.blue() > 200 && during.red() < 80, qPrintable(during.name()));
    QVERIFY2(before != QColor(Qt::white), qPrintable(before.name()));
    QCOMPARE(after, before);
    // The knob is tinted through its own picture, where it stands.
    const QColor knobDuring = tinted.pixelColor(knobMiddle);
    QVERIFY2(knobDuring.blue() > 200 && knobDuring.red() < 80 && knobDuring.green() < 80,
             qPrintable(knobDuring.name()));
    QVERIFY2(!(knobBefore.blue() > 200 && knobBefore.green() < 80), qPrintable(knobBefore.name()));
    // Outside the picture's opaque pixels nothing is tinted.
    const QPoint outside = QPointF(box.left() + 4, box.top() + 190).toPoint();
    QCOMPARE(tinted.pixelColor(outside), QColor(Qt::white));
}

void tst_LevelControlViews::faderScaleMarks()
{
    auto *fader = new cFader(mConfig, "");
    mWidget.reset(fader);
    mItem.reset(CreateItem("qrc:/Widgets/ZKNetFader.qml", fader, QRectF(100, 50, 40, 300)));
    QVERIFY(mItem);
    WaitForPictures(mItem.get());
    Grab("fader-scale");
    QCOMPARE(FindItems(mItem.get(), "faderScaleMark").size(), 9);
    const QList<QQuickItem *> labels = FindItems(mItem.get(), "faderScaleLabel");
    QQuickItem *zero = nullptr;
    for (QQuickItem *label : labels) {
        if (label->property("text") == "0")
            zero = label;
    }
    QVERIFY(zero);
    // The 0 dB label sits on the knob's centre line at 196/255.
    const double k = 0.17 * 300;
    const double line = 50 + (300 - k) * (1 - 196.0 / 255) + k / 2;
    QVERIFY(std::abs(SceneRect(zero).center().y() - (line + 1)) < 1.0);
    fader->GetShowScaleProperty()->SetComboIndex(1, false);
    QTRY_COMPARE(FindItems(mItem.get(), "faderScaleMark").size(), 0);
}

void tst_LevelControlViews::rotaryPointer()
{
    auto *rotary = new cRotary(mConfig, "controlColour=\"#ff0000\"");
    mWidget.reset(rotary);
    const QRectF box(200, 100, 200, 200);
    mItem.reset(CreateItem("qrc:/Widgets/ZKNetRotary.qml", rotary, box));
    QVERIFY(mItem);
    rotary->GetLevelDriver()->SetValueFromNetwork(37); // pan centre
    WaitForPictures(mItem.get());
    QQuickItem *pointer = FindItem(mItem.get(), "rotaryPointer");
    QVERIFY(pointer);
    QCOMPARE(pointer->rotation(), 0.0);
    // The pointer's bar stands above the centre, painted red.
    QImage image = Grab("rotary-centre");
    const QPoint above(int(box.center().x()), int(box.top() + 200 * 15.0 / 48));
    QVERIFY2(IsReddish(image.pixelColor(above)), qPrintable(image.pixelColor(above).name()));
    QVERIFY(!IsReddish(image.pixelColor(int(box.center().x()), int(box.bottom() - 40))));

    // Fully clockwise: turned 135 degrees, the bar points down to the right.
    rotary->GetLevelDriver()->SetValueFromNetwork(74);
    QCOMPARE(pointer->rotation(), 135.0);
    QTest::qWait(100);
    image = Grab("rotary-right");
    const double radius = 200 * 9.0 / 48;
    const double angle = qDegreesToRadians(135.0);
    const QPoint turned(int(box.center().x() + radius * std::sin(angle)),
                        int(box.center().y() - radius * std::cos(angle)));
    QVERIFY2(IsReddish(image.pixelColor(turned)), qPrintable(image.pixelColor(turned).name()));
    QVERIFY(!IsReddish(image.pixelColor(above)));
}

void tst_LevelControlViews::rotaryDrag()
{
    auto *rotary = new cRotary(mConfig, "");
    mWidget.reset(rotary);
    const QRectF box(200, 100, 200, 200);
    mItem.reset(CreateItem("qrc:/Widgets/ZKNetRotary.qml", rotary, box));
    QVERIFY(mItem);
    // Before any console value the pan knob shows the driver's 0xFFFF: fully
    // clockwise, so any write would change the word.
    rotary->NetObjectNamesAndParametersReceived(SurfexController::eRequestNameParamStatusCode(0),
                                                {});
    QCOMPARE(rotary->value(), 1.0);
    WaitForPictures(mItem.get());
    const QPoint press = box.center().toPoint();
    QTest::mousePress(mWindow.get(), Qt::LeftButton, Qt::NoModifier, press);
    QTest::mouseMove(mWindow.get(), press + QPoint(1, 0));
    QTest::mouseMove(mWindow.get(), press + QPoint(1, -1));
    QCOMPARE(rotary->GetLevelDriver()->GetValue(), UWORD(0xFFFF));
    QTest::mouseMove(mWindow.get(), press + QPoint(2, 0));
    QCOMPARE(rotary->GetLevelDriver()->GetValue(), UWORD(74));
    QTest::mouseRelease(mWindow.get(), Qt::LeftButton, Qt::NoModifier, press + QPoint(2, 0));

    // From the centre, 30 pixels right and 30 up: 60 degrees clockwise.
    rotary->GetLevelDriver()->SetValueFromNetwork(37);
    QCOMPARE(rotary->value(), 0.5);
    QTest::mousePress(mWindow.get(), Qt::LeftButton, Qt::NoModifier, press);
    QTest::mouseMove(mWindow.get(), press + QPoint(30, -30));
    const UWORD sixty = UWORD((60.0 + 135) / 270 * 74);
    QCOMPARE(rotary->GetLevelDriver()->GetValue(), sixty);
    // The knob shows the word's position, not the finger's.
    QCOMPARE(rotary->value(), sixty / 74.0);
    // Down and left of the press: anticlockwise, held at the end.
    QTest::mouseMove(mWindow.get(), press + QPoint(-200, 200));
    QCOMPARE(rotary->GetLevelDriver()->GetValue(), UWORD(0));
    Grab("rotary-dragged");
    QTest::mouseRelease(mWindow.get(), Qt::LeftButton, Qt::NoModifier, press + QPoint(-200, 200));
}

void tst_LevelControlViews::tesselRotaryPointer()
{
    // A parametric-EQ gain knob: 0 dB stands in the middle.
    auto *rotary = new cTesselRotary(
        mConfig, "controlType=\"brixpeq\" peqControl=\"gain\" controlColour=\"#ff0000\"");
    mWidget.reset(rotary);
    const QRectF box(200, 100, 200, 200);
    mItem.reset(CreateItem("qrc:/Widgets/ZKNetRotary.qml", rotary, box));
    QVERIFY(mItem);
    rotary->GetLevelDriver()->SetValueFromNetwork(0x8000);
    WaitForPictures(mItem.get());
    QQuickItem *pointer = FindItem(mItem.get(), "rotaryPointer");
    QVERIFY(pointer);
    QCOMPARE(pointer->rotation(), 0.0);
    QImage image = Grab("tessel-rotary-peq-gain-centre");
    const QPoint above(int(box.center().x()), int(box.top() + 200 * 15.0 / 48));
    QVERIFY2(IsReddish(image.pixelColor(above)), qPrintable(image.pixelColor(above).name()));

    // An input gain of 0 dB lies below the knob's 5 dB stop: it turns past it.
    rotary->GetControlTypeProperty()->SetComboIndex(3, false);
    rotary->GetLevelDriver()->SetValueFromNetwork(0x8500);
    QCOMPARE(pointer->rotation(), -135.0);
    rotary->GetLevelDriver()->SetValueFromNetwork(0x8000);
    QCOMPARE(QString::number(pointer->rotation(), 'f', 2),
             QString::number(-5.0 / 55 * 270 - 135, 'f', 2));
    QTest::qWait(100);
    image = Grab("tessel-rotary-input-gain-past-stop");
    QVERIFY(!IsReddish(image.pixelColor(above)));
}

QTEST_MAIN(tst_LevelControlViews)
#include "tst_levelcontrolviews.moc"
