// The image provider's pictures as the scene graph shows them. A picture is
// let go once a window has made its texture, so everything that needs it
// after that must get it drawn again: a second window, a scene graph made
// again, a caller asking for the image. Items that show the same picture at
// the same size share it, and an item that goes must not take it from the
// others; an item whose size changes gets the picture at its new size. Real
// windows (xcb, OpenGL through Mesa): pixels probed at places computed from
// the items' boxes, every window photographed.
#undef QT_NO_CAST_FROM_ASCII

#include "ConfigTestKit.h"
#include "EmbeddedAssets.h"
#include "ImageProvider.h"

#include <QtCore/QDir>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QColorSpace>
#include <QtGui/QImage>
#include <QtQml/QQmlComponent>
#include <QtQml/QQmlEngine>
#include <QtQuick/QQuickItem>
#include <QtQuick/QQuickWindow>
#include <QtQuick/QSGTexture>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Left half red, right half blue.
const char kSplitSvg[] = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 40 20\">"
                         "<rect width=\"20\" height=\"20\" fill=\"#ff0000\"/>"
                         "<rect x=\"20\" width=\"20\" height=\"20\" fill=\"#0000ff\"/></svg>";

const QColor kWhite(255, 255, 255);

bool Near(const QColor &a, const QColor &b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

// What a picture shows across its middle: at a quarter and three quarters of its width.
struct sLook
{
    QColor mLeft;
    QColor mRight;
};

} // namespace

Q_DECLARE_METATYPE(sLook)

class tst_ImageTextures : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void pictures_data();
    void factoryLetsGoOfPicture_data() { pictures_data(); }
    void factoryLetsGoOfPicture();
    void sharedPictureOutlivesItems_data() { pictures_data(); }
    void sharedPictureOutlivesItems();
    void secondWindowDrawsPictureAgain_data() { pictures_data(); }
    void secondWindowDrawsPictureAgain();
    void sceneGraphMadeAgain_data() { pictures_data(); }
    void sceneGraphMadeAgain();
    void pictureFollowsSizeChange();

private:
    std::unique_ptr<QQuickWindow> NewWindow(const QString &title);
    // An Image of the provider's picture on the window, over the box.
    QQuickItem *Show(QQuickWindow &window, const QString &id, const QRectF &box,
                     const QSize &sourceSize, bool padded = false);
    // The window's picture, kept as <name>.png among the screenshots.
    QImage Grab(QQuickWindow &window, const QString &name);
    // Whether the grab shows the look across the middle of the box; the
    // complaint in `why` if not.
    static bool Shows(const QImage &grab, const QRectF &box, const sLook &look, QString *why);

    cConfigShowingApplication mHost;
    cPlainTestConfig *mConfig = nullptr;
    std::unique_ptr<QQmlEngine> mEngine;
    cImageProvider *mProvider = nullptr;
    std::unique_ptr<QQuickWindow> mWindow;
    int mGrabs = 0;
};

void tst_ImageTextures::initTestCase()
{
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("xcb"));
    QQuickWindow::setGraphicsApi(QSGRendererInterface::OpenGL);
    RegisterEmbeddedAssets();
    QDir().mkpath(QStringLiteral(SURFEX_SCREENSHOT_DIR));
    mConfig = new cPlainTestConfig(&mHost);
    mHost.mConfig = mConfig;
    const QByteArray section = "<Resources><Resource id=\"50\" type=\"image\" subtype=\"svg\">"
        + QByteArray(kSplitSvg).toBase64()
        + "</Resource><Resource id=\"51\" type=\"image\" subtype=\"png\">"
        + PngBytes(40, 20, Qt::magenta).toBase64() + "</Resource></Resources>";
    QXmlStreamReader reader(section);
    QVERIFY(reader.readNextStartElement());
    mConfig->ReadResourcesXml(reader, true);
    QCOMPARE(mConfig->GetResources()->size(), 2);
}

void tst_ImageTextures::init()
{
    mEngine = std::make_unique<QQmlEngine>();
    mProvider = new cImageProvider(&mHost);
    mEngine->addImageProvider(QStringLiteral("imageProvider"), mProvider);
    mWindow = NewWindow(QStringLiteral("first"));
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
    QCOMPARE(mWindow->rendererInterface()->graphicsApi(), QSGRendererInterface::OpenGL);
}

void tst_ImageTextures::cleanup()
{
    mWindow.reset();
    mProvider = nullptr;
    mEngine.reset();
}

std::unique_ptr<QQuickWindow> tst_ImageTextures::NewWindow(const QString &title)
{
    auto window = std::make_unique<QQuickWindow>();
    window->setTitle(title);
    window->setColor(kWhite);
    window->resize(400, 300);
    window->show();
    return window;
}

void tst_ImageTextures::pictures_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<sLook>("look");
    // Drawn from a document (not decoded pixels).
    QTest::addColumn<bool>("drawn");
    const QColor red(255, 0, 0);
    const QColor blue(0, 0, 255);
    const QColor plainGreen(0x6E, 0xFF, 0x36);
    QTest::newRow("configuration SVG") << u"50"_s << sLook {red, blue} << true;
    QTest::newRow("configuration SVG fitted")
        << u"50:preserveAspectFit"_s << sLook {red, blue} << true;
    QTest::newRow("built-in SVG") << u"default_btn_on_0"_s << sLook {plainGreen, plainGreen}
                                  << true;
    QTest::newRow("configuration PNG")
        << u"51"_s << sLook {QColor(Qt::magenta), QColor(Qt::magenta)} << false;
    QTest::newRow("missing picture") << u"missing"_s << sLook {red, red} << false;
}

QQuickItem *tst_ImageTextures::Show(QQuickWindow &window, const QString &id, const QRectF &box,
                                    const QSize &sourceSize, bool padded)
{
    QQmlComponent component(mEngine.get());
    component.setData("import QtQuick\nImage { smooth: true }\n", QUrl());
    auto *item = qobject_cast<QQuickItem *>(component.beginCreate(mEngine->rootContext()));
    if (!item) {
        qWarning() << component.errorString();
        return nullptr;
    }
    item->setParentItem(window.contentItem());
    item->setPosition(box.topLeft());
    item->setSize(box.size());
    if (padded)
        item->setProperty("fillMode", 6); // Image.Pad: the picture at its own size
    item->setProperty("sourceSize", sourceSize);
    item->setProperty("source", QUrl(QStringLiteral("image://imageProvider/") + id));
    component.completeCreate();
    return item;
}

QImage tst_ImageTextures::Grab(QQuickWindow &window, const QString &name)
{
    QImage grab = window.grabWindow();
    QString tag = QString::fromUtf8(QTest::currentDataTag());
    tag.replace(QLatin1Char(' '), QLatin1Char('-'));
    grab.save(QStringLiteral(SURFEX_SCREENSHOT_DIR "/%1-%2%3.png")
                  .arg(++mGrabs, 2, 10, QLatin1Char('0'))
                  .arg(name, tag.isEmpty() ? QString() : QLatin1Char('-') + tag));
    return grab;
}

bool tst_ImageTextures::Shows(const QImage &grab, const QRectF &box, const sLook &look,
                              QString *why)
{
    const int y = int(box.center().y());
    const int left = int(box.x() + box.width() / 4);
    const int right = int(box.x() + box.width() * 3 / 4);
    const QColor seenLeft = grab.pixelColor(left, y);
    const QColor seenRight = grab.pixelColor(right, y);
    if (Near(seenLeft, look.mLeft) && Near(seenRight, look.mRight))
        return true;
    *why = QStringLiteral("at (%1, %2) %3 and at (%4, %2) %5, expected %6 and %7")
               .arg(left)
               .arg(y)
               .arg(seenLeft.name(), QString::number(right), seenRight.name(), look.mLeft.name(),
                    look.mRight.name());
    return false;
}

// The decoded picture is held until a texture is made from it, then let go;
// the textures made later are the same. The image asked for after that keeps
// the colour space (Qt's image items read it at every load): a raster
// picture's is the same, a drawn document's is empty, not drawn again.
void tst_ImageTextures::factoryLetsGoOfPicture()
{
    QFETCH(QString, id);
    QFETCH(bool, drawn);
    const QSize requested(48, 24);
    QSize size;
    std::unique_ptr<QQuickTextureFactory> factory(mProvider->requestTexture(id, &size, requested));
    auto *pictures = qobject_cast<cPictureTextureFactory *>(factory.get());
    QVERIFY(pictures);
    QSize imageSize;
    const QImage expected = mProvider->GetImage(id, &imageSize, requested, nullptr)
                                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QCOMPARE(size, imageSize);
    QCOMPARE(factory->textureSize(), size);
    QCOMPARE(factory->textureByteCount(), size.width() * size.height() * 4);
    QVERIFY(pictures->HoldsImage());
    QCOMPARE(factory->image(), expected);

    for (int round = 0; round < 2; ++round) {
        std::unique_ptr<QSGTexture> texture(factory->createTexture(mWindow.get()));
        QVERIFY(texture);
        QCOMPARE(texture->textureSize(), size);
        QVERIFY(!pictures->HoldsImage());
        const QImage image = factory->image();
        QCOMPARE(image.colorSpace(), expected.colorSpace());
        if (drawn)
            QVERIFY(image.isNull());
        else
            QCOMPARE(image.convertToFormat(QImage::Format_ARGB32_Premultiplied), expected);
    }
}

// Items showing the same picture at the same size share it; the ones that
// go leave it to the others, and an item made later gets it too.
void tst_ImageTextures::sharedPictureOutlivesItems()
{
    QFETCH(QString, id);
    QFETCH(sLook, look);
    const QSize sourceSize(80, 40);
    QList<QRectF> boxes;
    QList<QQuickItem *> items;
    for (int i = 0; i < 3; ++i) {
        boxes << QRectF(20 + 120 * i, 30, 100, 50);
        items << Show(*mWindow, id, boxes.last(), sourceSize);
        QVERIFY(items.last());
    }
    QString why;
    QImage grab = Grab(*mWindow, QStringLiteral("shared-three"));
    for (const QRectF &box : std::as_const(boxes))
        QVERIFY2(Shows(grab, box, look, &why), qPrintable(why));

    delete items.takeFirst();
    delete items.takeFirst();
    grab = Grab(*mWindow, QStringLiteral("shared-one-left"));
    QVERIFY2(Shows(grab, boxes[2], look, &why), qPrintable(why));
    QVERIFY2(Shows(grab, boxes[0], {kWhite, kWhite}, &why), qPrintable(why));

    // Later, below the one that stayed.
    const QRectF later(20, 150, 100, 50);
    QVERIFY(Show(*mWindow, id, later, sourceSize));
    grab = Grab(*mWindow, QStringLiteral("shared-made-later"));
    QVERIFY2(Shows(grab, later, look, &why), qPrintable(why));
    QVERIFY2(Shows(grab, boxes[2], look, &why), qPrintable(why));
}

// A second window shows a picture the first made its texture of: both show it.
void tst_ImageTextures::secondWindowDrawsPictureAgain()
{
    QFETCH(QString, id);
    QFETCH(sLook, look);
    const QRectF box(40, 40, 160, 80);
    const QSize sourceSize(120, 60);
    QVERIFY(Show(*mWindow, id, box, sourceSize));
    QString why;
    QVERIFY2(Shows(Grab(*mWindow, QStringLiteral("first-window")), box, look, &why),
             qPrintable(why));

    std::unique_ptr<QQuickWindow> second = NewWindow(QStringLiteral("second"));
    QVERIFY(QTest::qWaitForWindowExposed(second.get()));
    const QRectF otherBox(100, 120, 200, 100);
    QVERIFY(Show(*second, id, otherBox, sourceSize));
    QVERIFY2(Shows(Grab(*second, QStringLiteral("second-window")), otherBox, look, &why),
             qPrintable(why));
    QVERIFY2(Shows(Grab(*mWindow, QStringLiteral("first-window-again")), box, look, &why),
             qPrintable(why));
}

// A window whose scene graph goes while it is hidden makes its textures
// again when it shows again.
void tst_ImageTextures::sceneGraphMadeAgain()
{
    QFETCH(QString, id);
    QFETCH(sLook, look);
    mWindow->setPersistentSceneGraph(false);
    mWindow->setPersistentGraphics(false);
    const QRectF box(60, 60, 200, 100);
    QVERIFY(Show(*mWindow, id, box, QSize(100, 50)));
    QString why;
    QVERIFY2(Shows(Grab(*mWindow, QStringLiteral("before-hiding")), box, look, &why),
             qPrintable(why));

    QSignalSpy invalidated(mWindow.get(), &QQuickWindow::sceneGraphInvalidated);
    mWindow->hide();
    mWindow->releaseResources();
    QTRY_VERIFY_WITH_TIMEOUT(invalidated.count() > 0, 20000);
    QSignalSpy swapped(mWindow.get(), &QQuickWindow::frameSwapped);
    mWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(mWindow.get()));
    QTRY_VERIFY_WITH_TIMEOUT(swapped.count() > 0, 20000);
    QVERIFY2(Shows(Grab(*mWindow, QStringLiteral("shown-again")), box, look, &why),
             qPrintable(why));
}

// An item asked for its picture at a new size shows it at that size, beside
// an item that keeps the old size.
void tst_ImageTextures::pictureFollowsSizeChange()
{
    const sLook split {QColor(255, 0, 0), QColor(0, 0, 255)};
    // Padded: each picture is drawn at its own size, centred in the box.
    const QRectF box(20, 20, 360, 120);
    const QRectF keeps(20, 160, 360, 120);
    QQuickItem *item = Show(*mWindow, u"50"_s, box, QSize(40, 20), true);
    QVERIFY(item);
    QVERIFY(Show(*mWindow, u"50"_s, keeps, QSize(40, 20), true));
    const QRectF small(box.center() - QPointF(20, 10), QSizeF(40, 20));
    const QRectF large(box.center() - QPointF(160, 50), QSizeF(320, 100));
    const QRectF keptSmall(keeps.center() - QPointF(20, 10), QSizeF(40, 20));
    QString why;
    QImage grab = Grab(*mWindow, QStringLiteral("small"));
    QVERIFY2(Shows(grab, small, split, &why), qPrintable(why));
    QVERIFY2(Shows(grab, large, {kWhite, kWhite}, &why), qPrintable(why));

    item->setProperty("sourceSize", QSize(320, 100));
    grab = Grab(*mWindow, QStringLiteral("large"));
    QVERIFY2(Shows(grab, large, split, &why), qPrintable(why));
    QVERIFY2(Shows(grab, keptSmall, split, &why), qPrintable(why));
    // Above the kept small picture: the background.
    QVERIFY2(Shows(grab, QRectF(keeps.x(), keeps.y(), keeps.width(), 20), {kWhite, kWhite}, &why),
             qPrintable(why));

    // And back: the small picture again (the large one may go).
    item->setProperty("sourceSize", QSize(40, 20));
    grab = Grab(*mWindow, QStringLiteral("small-again"));
    QVERIFY2(Shows(grab, small, split, &why), qPrintable(why));
    QVERIFY2(Shows(grab, large, {kWhite, kWhite}, &why), qPrintable(why));
}

QTEST_MAIN(tst_ImageTextures)
#include "tst_imagetextures.moc"
