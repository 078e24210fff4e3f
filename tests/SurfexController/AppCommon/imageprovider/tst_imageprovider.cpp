// The image provider: built-in default and widget images, configuration PNG
// and SVG images, aspect fitting, the size limit, the fallback for an image
// that is not found (or was refused by the configuration's pixel budget), and
// the aspect ratios QML asks for.

#include "ConfigBase.h"
#include "ConfigTestKit.h"
#include "EmbeddedAssets.h"
#include "ImageProvider.h"

#include <QtCore/QBuffer>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QImage>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;

namespace {

using cTestConfig = cPlainTestConfig;
using cTestApplication = cConfigShowingApplication;

// The view box gives a height of 24 / 40 = 0.6 of the width, the figure behind the expected sizes
// and ratios below. One colour fills it all, so the centre is green at any scale.
const char kWideSvg[] = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 40 24\">"
                        "<rect width=\"40\" height=\"24\" fill=\"#00ff00\"/></svg>";
// A view box without width: no proportions to keep.
const char kSizelessSvg[] = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 0 10\">"
                            "<rect width=\"10\" height=\"10\" fill=\"#00ff00\"/></svg>";

} // namespace

class tst_ImageProvider : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void images_data();
    void images();
    void aspectRatios_data();
    void aspectRatios();
    void noConfiguration();
    void requestImageIsGetImage();

private:
    // One application and one configuration serve all tests. They are filled in initTestCase and
    // not changed afterwards, so the tests do not depend on their order.
    cTestApplication mApplication;
    cTestConfig *mConfig = nullptr;
};

void tst_ImageProvider::initTestCase()
{
    RegisterEmbeddedAssets();
    mConfig = new cTestConfig(&mApplication);
    // The provider is given only the application and reaches the configuration through it, so this
    // must be in place before images are asked for by id.
    mApplication.mConfig = mConfig;
    // The ids used in the tables: 42 is a PNG of 300 by 200, 43 the wide SVG, 44 the one without
    // proportions, and 45 a font that must not pass for an image.
    const QByteArray section = "<Resources><Resource id=\"42\" type=\"image\" subtype=\"png\">"
        + PngBytes(300, 200).toBase64() + "</Resource>"
        + "<Resource id=\"43\" type=\"image\" subtype=\"svg\">" + QByteArray(kWideSvg).toBase64()
        + "</Resource><Resource id=\"44\" type=\"image\" subtype=\"svg\">"
        + QByteArray(kSizelessSvg).toBase64()
        + "</Resource><Resource id=\"45\" type=\"font\">AAAA</Resource></Resources>";
    QXmlStreamReader reader(section);
    // Moves the reader onto the Resources element, where ReadResourcesXml takes over.
    QVERIFY(reader.readNextStartElement());
    mConfig->ReadResourcesXml(reader, true);
    QCOMPARE(mConfig->GetResources()->size(), 4);
    // Images past the configuration's pixel budget are refused: they show as missing.
    mConfig->SetImagePixelBudget(mConfig->GetDecodedImagePixels());
    // The budget now equals what is already decoded, so nothing is left and even a PNG of one
    // pixel is too much.
    const QByteArray past = "<Resources><Resource id=\"46\" type=\"image\" subtype=\"png\">"
        + PngBytes(1, 1).toBase64()
        + "</Resource><Resource id=\"47\" type=\"image\" subtype=\"svg\">"
        + QByteArray(kWideSvg).toBase64() + "</Resource></Resources>";
    QXmlStreamReader pastReader(past);
    QVERIFY(pastReader.readNextStartElement());
    mConfig->ReadResourcesXml(pastReader, true);
    // The count stays at 4: a refused image is not stored at all, so asking for 46 or 47 later is
    // the same as asking for an unknown id.
    QCOMPARE(mConfig->GetResources()->size(), 4);
}

void tst_ImageProvider::images_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QSize>("requested");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("failed");
    // The colour at the image's centre; invalid: not checked.
    QTest::addColumn<QColor>("centre");

    // Also the colour of the fallback image of 20 by 20, which makes a fallback recognisable by
    // size and colour.
    const QColor red(255, 0, 0);
    const QColor plainGreen(0x6E, 0xFF, 0x36);
    const QColor transparent(0, 0, 0, 0);

    // The requested size has no effect on this one.
    QTest::newRow("built-in default at its own size")
        << u"_default"_s << QSize(100, 100) << QSize(64, 64) << false << QColor();
    QTest::newRow("built-in look at the requested size")
        << u"default_btn_on_0"_s << QSize(100, 100) << QSize(100, 100) << false << plainGreen;
    // Options follow the id after colons. Empty ones change nothing, so a caller can append them
    // to get a different id for the same picture.
    QTest::newRow("empty options are ignored")
        << u"default_btn_on_0:::"_s << QSize(100, 100) << QSize(100, 100) << false << plainGreen;
    // The width is the limit: 100 * 0.6 = 60.
    QTest::newRow("fitted into a square")
        << u"default_btn_on_0:preserveAspectFit"_s << QSize(100, 100) << QSize(100, 60) << false
        << plainGreen;
    // Here the height is the limit: a width of 100 would need a height of 60, so the width becomes
    // 50 / 0.6 = 83.3, cut to 83.
    QTest::newRow("fitted into a flat box")
        << u"default_btn_on_0:preserveAspectFit"_s << QSize(100, 50) << QSize(83, 50) << false
        << plainGreen;
    QTest::newRow("fitted after other options")
        << u"default_th_1_btn_on_1::preserveAspectFit"_s << QSize(50, 50) << QSize(50, 30) << false
        << QColor(0xFE, 0x4F, 0x00);
    // An unknown name among the built-in ids gives a blank image of the requested size and is not
    // reported as failed, unlike an unknown configuration id.
    QTest::newRow("no such built-in document")
        << u"default_nothing_here"_s << QSize(30, 30) << QSize(30, 30) << false << transparent;
    // Nothing can be drawn without a size, so the fallback image is returned, yet the failure flag
    // stays false.
    QTest::newRow("built-in without a size")
        << u"default_btn_on_0"_s << QSize(0, 0) << QSize(20, 20) << false << red;
    QTest::newRow("built-in with a width of 0")
        << u"default_btn_on_0"_s << QSize(0, 40) << QSize(20, 20) << false << red;
    // A PNG is handed out unscaled, whatever size is asked for.
    QTest::newRow("configuration PNG at its own size")
        << u"42"_s << QSize(50, 50) << QSize(300, 200) << false << QColor(0, 0, 255);
    QTest::newRow("configuration SVG at the requested size")
        << u"43"_s << QSize(10, 10) << QSize(10, 10) << false << QColor(0, 255, 0);
    QTest::newRow("configuration SVG fitted") << u"43:preserveAspectFit"_s << QSize(200, 200)
                                              << QSize(200, 120) << false << QColor(0, 255, 0);
    // The view box has a width of 0, so there is no ratio to fit by and the requested size is used
    // as it is.
    QTest::newRow("configuration SVG without a view box, fitted: the requested size")
        << u"44:preserveAspectFit"_s << QSize(30, 20) << QSize(30, 20) << false << QColor();
    // Each side is limited to 4096 on its own, so the proportions of the request are lost.
    QTest::newRow("huge request is limited")
        << u"43"_s << QSize(100000, 5000) << QSize(4096, 4096) << false << QColor(0, 255, 0);
    // The limit comes before the fitting: the box shrinks to 4096 by 4096, then 4096 * 0.6 =
    // 2457.6 is cut to 2457. Limiting afterwards would give a square.
    QTest::newRow("huge fitted request is limited")
        << u"43:preserveAspectFit"_s << QSize(100000, 100000) << QSize(4096, 2457) << false
        << QColor(0, 255, 0);
    // The id exists, but its type is not an image, so it fails like a missing one.
    QTest::newRow("font id is no image")
        << u"45"_s << QSize(10, 10) << QSize(20, 20) << true << red;
    QTest::newRow("PNG past the pixel budget")
        << u"46"_s << QSize(10, 10) << QSize(20, 20) << true << red;
    QTest::newRow("SVG past the pixel budget")
        << u"47:preserveAspectFit"_s << QSize(10, 10) << QSize(20, 20) << true << red;
    QTest::newRow("missing id") << u"missing"_s << QSize(10, 10) << QSize(20, 20) << true << red;
    QTest::newRow("resource-pack id is looked up like any other")
        << u"resourcePack:1:2"_s << QSize(10, 10) << QSize(20, 20) << true << red;
    QTest::newRow("empty id") << QString() << QSize(10, 10) << QSize(20, 20) << true << red;
}

void tst_ImageProvider::images()
{
    QFETCH(QString, id);
    QFETCH(QSize, requested);
    QFETCH(QSize, size);
    QFETCH(bool, failed);
    QFETCH(QColor, centre);

    cImageProvider provider(&mApplication);
    QSize reported(-1, -1);
    // Starts as the opposite of the expected value, so the test passes only if GetImage writes the
    // flag in both cases. The impossible size above serves the same purpose.
    bool wasFailed = !failed;
    const QImage image = provider.GetImage(id, &reported, requested, &wasFailed);
    QCOMPARE(image.size(), size);
    QCOMPARE(reported, size);
    QCOMPARE(wasFailed, failed);
    if (centre.isValid()) {
        const QColor pixel = image.pixelColor(image.width() / 2, image.height() / 2);
        // Comparing the packed values includes alpha, which is what tells the blank image from a
        // black one.
        QCOMPARE(pixel.rgba(), centre.rgba());
    }
}

void tst_ImageProvider::aspectRatios_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<float>("ratio");
    QTest::newRow("built-in default") << u"_default"_s << 1.0f;
    // The ratio is height divided by width, so a wide image gives less than 1.
    QTest::newRow("PNG 300 by 200") << u"42"_s << 200.0f / 300.0f;
    // SVG documents: the proportions of their view box.
    QTest::newRow("SVG without options") << u"43"_s << 0.6f;
    QTest::newRow("SVG with a reload suffix") << u"43:::"_s << 0.6f;
    QTest::newRow("built-in SVG") << u"default_btn_on_0"_s << 0.6f;
    // With no proportions in the document the ratio is taken from the rendered picture, which is
    // square here.
    QTest::newRow("SVG without a usable view box: as rendered") << u"44"_s << 1.0f;
    QTest::newRow("SVG fitted into 10 by 10") << u"43:preserveAspectFit"_s << 0.6f;
    QTest::newRow("built-in fitted") << u"default_btn_on_0:preserveAspectFit"_s << 0.6f;
    // A negative value marks a missing image, as no real ratio can be below 0.
    QTest::newRow("missing") << u"missing"_s << -1.0f;
}

void tst_ImageProvider::aspectRatios()
{
    QFETCH(QString, id);
    QFETCH(float, ratio);
    cImageProvider provider(&mApplication);
    QCOMPARE(provider.GetImageAspectRatio(id), ratio);
    // QML asks through the companion object.
    float viaQml = 0.0f;
    // The call goes by name, as from QML. It returns false if the method cannot be invoked or its
    // signature does not match, so renaming it breaks this test and not only the QML pages.
    QVERIFY(QMetaObject::invokeMethod(provider.GetAspectRatioProvider(), "getImageAspectRatio",
                                      Q_RETURN_ARG(float, viaQml), Q_ARG(QString, id)));
    QCOMPARE(viaQml, ratio);
}

void tst_ImageProvider::noConfiguration()
{
    // An application that never gets a configuration: a lookup by id must end in the fallback
    // image and not in a null access.
    cTestApplication empty;
    cImageProvider provider(&empty);
    bool failed = false;
    QSize size;
    const QImage image = provider.GetImage(u"42"_s, &size, QSize(10, 10), &failed);
    QVERIFY(failed);
    QCOMPARE(size, QSize(20, 20));
    QCOMPARE(image.pixelColor(3, 3), QColor(255, 0, 0));
    QCOMPARE(provider.GetImageAspectRatio(u"42"_s), -1.0f);
    // Built-in images need no configuration.
    QCOMPARE(provider.GetImage(u"default_led_on_0"_s, &size, QSize(8, 8), &failed).size(),
             QSize(8, 8));
    // The flag was still true from the failed call above, so a success has to reset it.
    QVERIFY(!failed);
    // Even the application may be null; the ratio is then the same -1 as for a missing image.
    cImageProvider orphan(nullptr);
    QCOMPARE(orphan.GetImageAspectRatio(u"42"_s), -1.0f);
}

void tst_ImageProvider::requestImageIsGetImage()
{
    cImageProvider provider(&mApplication);
    // QML items get textures (tests/qml/imagetextures); this entry gives the same pictures.
    QCOMPARE(provider.imageType(), QQuickImageProvider::Texture);
    QCOMPARE(provider.flags(), QQmlImageProviderBase::Flags());
    QSize size;
    // This entry has no failure flag, so a caller can tell a fallback only by the picture itself.
    const QImage image = provider.requestImage(u"default_th_4_rotary_1"_s, &size, QSize(48, 48));
    QCOMPARE(size, QSize(48, 48));
    QCOMPARE(image.format(), QImage::Format_ARGB32);
}

QTEST_MAIN(tst_ImageProvider)
#include "tst_imageprovider.moc"
