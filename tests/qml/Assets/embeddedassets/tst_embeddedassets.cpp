// The embedded assets: every resource path the program and its QML reach
// exists, every built-in font loads with its family, the SVG images render,
// the shaders are there in both forms and the licence texts are long.

#include "EmbeddedAssets.h"
#include "ResourceFontManager.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtGui/QFontDatabase>
#include <QtGui/QImage>
#include <QtGui/QPainter>
#include <QtSvg/QSvgRenderer>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;

namespace {

// Builds the paths from theme, kind and variant. Themes 0 and 1 give 6 kinds x 5 variants, 30
// each; themes 2 and 3 add the rotary kind, 35 each; theme 4 has 7 kinds x 2 variants, 14. That
// makes 60 + 70 + 14 = 144, the count the collections test expects, so a change to the loops needs
// a change there too.
QStringList ThemedImagePaths()
{
    QStringList paths;
    const QStringList kinds {u"btn_off"_s, u"btn_on"_s, u"fader_control"_s,
                             u"led_off"_s, u"led_on"_s, u"rotary_pointer"_s};
    for (int theme = 0; theme <= 4; ++theme) {
        QStringList themeKinds = kinds;
        if (theme >= 2)
            themeKinds.append(u"rotary"_s);
        const int variants = theme < 4 ? 5 : 2;
        for (const QString &kind : themeKinds) {
            for (int variant = 0; variant < variants; ++variant)
                paths.append(u":/default_th_%1_%2_%3"_s.arg(theme).arg(kind).arg(variant));
        }
    }
    return paths;
}

// Eleven fixed names and the four numbered faders make the 15 that the collections test expects.
QStringList WidgetImagePaths()
{
    QStringList paths {u":/default_btn_off_0"_s,
                       u":/default_btn_on_0"_s,
                       u":/default_fader_control_0"_s,
                       u":/default_gen_rotary_0"_s,
                       u":/default_led_off_0"_s,
                       u":/default_led_on_0"_s,
                       u":/default_rotary_pointer_0"_s,
                       u":/default_source_sel_arrow_c_0"_s,
                       u":/default_source_sel_arrow_l_0"_s,
                       u":/default_source_sel_arrow_r_0"_s,
                       u":/default_source_selector_background_0"_s};
    for (int i = 0; i <= 3; ++i)
        paths.append(u":/default_gen_fader_%1"_s.arg(i));
    return paths;
}

// Shared by the existence check and the SVG check: a picture added here is tested by both, and the
// count of 10 in collections_data must grow with it.
const QStringList kInterfaceImages {
    u":/defaultImage"_s,       u":/disabledWidget"_s, u":/hidePassword"_s,
    u":/showPassword"_s,       u":/brandLogoZK"_s,    u":/brandLogoNorvane"_s,
    u":/AppLogoZK"_s,          u":/AppLogoNorvane"_s, u":/Images/GreenTick.svg"_s,
    u":/Images/RedCross.svg"_s};

} // namespace

// The data slots derive their paths from the helper functions above, from the font table or from
// lists of their own, and the test slots open each path as a resource. They all rely on
// initTestCase having registered the assets, and share no other state, so the tests can run
// singly.
class tst_EmbeddedAssets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void collections_data();
    void collections();
    void svgImages_data();
    void svgImages();
    void fonts_data();
    void fonts();
    void fontList();
    void shaders_data();
    void shaders();
    void licenceTexts_data();
    void licenceTexts();
};

void tst_EmbeddedAssets::initTestCase()
{
    RegisterEmbeddedAssets();
    // A second registration is harmless.
    RegisterEmbeddedAssets();
}

void tst_EmbeddedAssets::collections_data()
{
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<int>("count");
    QStringList fonts;
    for (const QString &code : FontCodeToFamily.keys())
        fonts.append(u":/"_s + code);
    // The bold face has a file of its own but no key in the font table, so it is added by hand.
    // With it the table's 18 codes make 19 files.
    fonts.append(u":/lato-bold"_s);
    QTest::newRow("fonts") << fonts << 19;
    QTest::newRow("interface images and logos") << kInterfaceImages << 10;
    QTest::newRow("default widget images") << WidgetImagePaths() << 15;
    QTest::newRow("themed widget images") << ThemedImagePaths() << 144;
    QTest::newRow("demo configurations")
        << QStringList {u":/DemoMode.xml"_s, u":/PhoneDemoMode.xml"_s, u":/NorvaneDemoMode.xml"_s,
                        u":/NorvanePhoneDemoMode.xml"_s}
        << 4;
    QTest::newRow("licence texts")
        << QStringList {u":/EULAText.js"_s, u":/EULATextNorvane.js"_s} << 2;
}

void tst_EmbeddedAssets::collections()
{
    QFETCH(QStringList, paths);
    QFETCH(int, count);
    // The stated count catches a list that has grown or shrunk unnoticed, for example through a
    // font added to the table. The set comparison after it catches a path listed twice, which
    // would otherwise make up for one that is absent.
    QCOMPARE(paths.size(), count);
    QCOMPARE(QSet<QString>(paths.cbegin(), paths.cend()).size(), count);
    for (const QString &path : paths) {
        QFile file(path);
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
        // An empty file still opens, so the size is checked as well.
        QVERIFY2(file.size() > 0, qPrintable(path));
    }
}

void tst_EmbeddedAssets::svgImages_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("colour");
    // An empty colour tells svgImages to check only that something is drawn.
    for (const QString &path : kInterfaceImages)
        QTest::newRow(qPrintable(path)) << path << QString();
    // The looks that may be recoloured carry their test colour exactly, so
    // the recolouring finds it.
    const QStringList plain {u":/default_btn_on_0"_s, u":/default_led_on_0"_s,
                             u":/default_fader_control_0"_s, u":/default_rotary_pointer_0"_s};
    for (const QString &path : WidgetImagePaths())
        QTest::newRow(qPrintable(path))
            << path << (plain.contains(path) ? u"#6EFF36"_s : QString());
    const QStringList themeColours {u"#6EFF36"_s, u"#FE4F00"_s, u"#0D72B8"_s, u"#FFD100"_s,
                                    u"#0D69B9"_s};
    // The prefix ":/default_th_" is 13 characters long, so the character at index 13 is the theme
    // digit: ":/default_th_3_led_on_2" gives 3 and so #FFD100. This holds while theme numbers have
    // one digit and the colour list has an entry for each theme.
    for (const QString &path : ThemedImagePaths())
        QTest::newRow(qPrintable(path)) << path << themeColours.at(path.mid(13, 1).toInt());
}

void tst_EmbeddedAssets::svgImages()
{
    QFETCH(QString, path);
    QFETCH(QString, colour);
    QSvgRenderer renderer(path);
    QVERIFY(renderer.isValid());
    QVERIFY(!renderer.viewBoxF().isEmpty());
    // Drawing at four times the default size gives even small shapes some pixels that lie wholly
    // inside them, away from the smoothed edges. A new QImage has undefined contents, so it must
    // be filled with transparent pixels before drawing, or the test for drawn pixels would mean
    // nothing.
    QImage image(renderer.defaultSize() * 4, QImage::Format_ARGB32);
    image.fill(0);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    // Something is drawn.
    bool drawn = false;
    // With no colour asked for this starts out true, so the loop cannot make the row fail and the
    // value of wanted does not matter.
    bool colourFound = colour.isEmpty();
    const QRgb wanted = QColor(colour).rgb();
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            drawn = drawn || qAlpha(pixel) > 0;
            // Only fully opaque pixels count, because a smoothed edge or a translucent area may
            // hold a mixed colour. The match is exact: a shade one step away does not pass.
            colourFound = colourFound || (qAlpha(pixel) == 255 && (pixel | 0xFF000000) == wanted);
        }
    }
    QVERIFY(drawn);
    QVERIFY2(colourFound, qPrintable(colour));
}

void tst_EmbeddedAssets::fonts_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("family");
    // Each file's own family; the font table's names are what the program shows.
    const QList<QPair<QString, QString>> fonts {{u"amaticsc"_s, u"Amatic SC"_s},
                                                {u"andada"_s, u"Andada Pro"_s},
                                                {u"anticsans"_s, u"Antic"_s},
                                                {u"belgrano"_s, u"Belgrano"_s},
                                                {u"blackhansans"_s, u"Black Han Sans"_s},
                                                {u"breeserif"_s, u"Bree Serif"_s},
                                                {u"crimsontext"_s, u"Crimson Text"_s},
                                                {u"encodesans"_s, u"Encode Sans Condensed Thin"_s},
                                                {u"exo2"_s, u"Exo 2"_s},
                                                {u"fjordone"_s, u"Fjord"_s},
                                                {u"glegoo"_s, u"Glegoo"_s},
                                                {u"ibmplexmono"_s, u"IBM Plex Mono"_s},
                                                {u"koho"_s, u"KoHo"_s},
                                                {u"lato"_s, u"Lato"_s},
                                                {u"lato-bold"_s, u"Lato"_s},
                                                {u"martelsans"_s, u"Martel Sans"_s},
                                                {u"mina"_s, u"Mina"_s},
                                                {u"poiretone"_s, u"Poiret One"_s},
                                                {u"shadowsintolight"_s, u"Shadows Into Light"_s}};
    for (const auto &font : fonts)
        QTest::newRow(qPrintable(font.first)) << u":/"_s + font.first << font.second;
}

void tst_EmbeddedAssets::fonts()
{
    QFETCH(QString, path);
    QFETCH(QString, family);
    // Qt returns -1 when it cannot load the font.
    const int id = QFontDatabase::addApplicationFont(path);
    QVERIFY(id >= 0);
    // The whole list is compared, so a file that brings a second family fails as well.
    QCOMPARE(QFontDatabase::applicationFontFamilies(id), QStringList {family});
    // mid(2) drops the leading ":/", so ":/lato" leads to ":/FontLicences/lato.txt".
    QVERIFY(QFile::exists(u":/FontLicences/"_s + path.mid(2) + u".txt"_s));
}

void tst_EmbeddedAssets::fontList()
{
    // The about page's list names every font file once, with a licence.
    QFile file(u":/FontLicences/FontList.js"_s);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    QVERIFY(text.contains(u"var fontList"_s));
    QStringList codes;
    // Captures the text between the quotes after "code": an entry with "code": "lato" yields lato.
    // The spacing must match exactly, so a reformatted list would yield no codes and fail the
    // comparison below.
    const QRegularExpression code(u"\"code\": \"([^\"]+)\""_s);
    for (auto it = code.globalMatch(text); it.hasNext();)
        codes.append(it.next().captured(1));
    QStringList expected = FontCodeToFamily.keys();
    expected.append(u"lato-bold"_s);
    // Both lists are sorted, so the order on the page is free. Repeats are kept, so a font listed
    // twice still fails.
    expected.sort();
    codes.sort();
    QCOMPARE(codes, expected);
    // One licence line for each of the 19 font files.
    QCOMPARE(text.count(u"\"licence\": \"SIL Open Font License 1.1\""_s), 19);
    // The licence's own text follows, for the page to show in full.
    QVERIFY(text.contains(u"var openFontLicence = \"SIL OPEN FONT LICENSE Version 1.1"_s));
    QVERIFY(text.contains(u"OTHER DEALINGS IN THE FONT SOFTWARE."_s));
}

void tst_EmbeddedAssets::shaders_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("hue-saturation") << u"HueSaturation.frag"_s;
    QTest::newRow("meter cover") << u"MeterCover.frag"_s;
    QTest::newRow("meter cover vertices") << u"MeterCover.vert"_s;
    QTest::newRow("opacity mask") << u"OpacityMask.frag"_s;
    QTest::newRow("flat opacity mask") << u"OpacityMaskFlat.frag"_s;
    QTest::newRow("recolour") << u"Recolour.frag"_s;
}

void tst_EmbeddedAssets::shaders()
{
    QFETCH(QString, name);
    QFile source(u":/Widgets/"_s + name);
    QVERIFY(source.open(QIODevice::ReadOnly));
    // The version line has to be the very first bytes: a comment or blank line above it fails the
    // row.
    QVERIFY(source.readAll().startsWith("#version 440"));
    // The .qsb file is the compiled form that Qt Quick loads. It is only checked for being there
    // with more than 100 bytes; it is not compared with its source, so a stale one would pass.
    QFile compiled(u":/Widgets/"_s + name + u".qsb"_s);
    QVERIFY(compiled.open(QIODevice::ReadOnly));
    QVERIFY(compiled.size() > 100);
}

void tst_EmbeddedAssets::licenceTexts_data()
{
    QTest::addColumn<QString>("path");
    // The product name must occur in the text, which shows that each path holds its own brand's
    // licence and the two have not been swapped.
    QTest::addColumn<QString>("product");
    QTest::newRow("this build") << u":/EULAText.js"_s << u"Surfex App"_s;
    QTest::newRow("sibling brand") << u":/EULATextNorvane.js"_s << u"Norvane"_s;
}

void tst_EmbeddedAssets::licenceTexts()
{
    QFETCH(QString, path);
    QFETCH(QString, product);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // The file is JavaScript that assigns the text to this variable, so the name is part of what
    // the QML relies on.
    QVERIFY(text.contains(u"var eulaString = \""_s));
    QVERIFY(text.contains(product));
    // Long enough to need scrolling in a 1024 by 768 window: more than 50
    // lines of 100 characters.
    QVERIFY(text.size() > 5000);
}

QTEST_MAIN(tst_EmbeddedAssets)
#include "tst_embeddedassets.moc"
