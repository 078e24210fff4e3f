// The resources of a configuration document: reading "Resources" sections
// (groups, ids, kinds, tags, colours, refused elements and their trace lines),
// the order and look-up of resources, their settings for QML, writing them back,
// version checks and the recolouring questions QML asks.

#include "ConfigBase.h"
#include "ConfigTestKit.h"
#include "ImageProvider.h"
#include "Resource.h"
#include "TraceCapture.h"

#include <QtCore/QBuffer>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>
#include <QtCore/QtEndian>
#include <QtGui/QImage>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

using namespace Qt::StringLiterals;

namespace {

using cTestConfig = cPlainTestConfig;

// JPEG loses detail, so the tests use these pictures for their size and their encoded bytes and do
// not compare pixels.
QByteArray JpegBytes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage has undefined pixels; filling it makes the encoded bytes the same on each call.
    image.fill(Qt::darkGreen);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    return bytes;
}

// The root element has a view box but no width or height.
const char kSvg[] = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 40 24\">"
                    "<rect width=\"40\" height=\"24\" fill=\"#00ff00\"/></svg>";

QByteArray B64(const QByteArray &bytes)
{
    return bytes.toBase64();
}

// PNG stores its 32-bit numbers with the high byte first, whatever the machine uses: 13 becomes 00
// 00 00 0D.
QByteArray BigEndian32(quint32 value)
{
    QByteArray bytes(4, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// A PNG file that is all header: IHDR with the given size, then IEND. It
// decodes to nothing, but declares as many pixels as it likes.
QByteArray PngHeader(quint32 width, quint32 height)
{
    QByteArray bytes("\x89PNG\r\n\x1a\n", 8);
    // The 13 is the length of the IHDR data: 4 bytes of width, 4 of height and the 5 single bytes.
    // With length, name and checksum the chunk takes 25 bytes, so it ends 33 bytes into the file;
    // other tests cut and insert at these offsets. The explicit 5 keeps the zero bytes, at which
    // the literal would otherwise end.
    bytes += BigEndian32(13) + QByteArray("IHDR") + BigEndian32(width) + BigEndian32(height)
        + QByteArray("\x08\x06\x00\x00\x00", 5) + BigEndian32(0);
    bytes += BigEndian32(0) + QByteArray("IEND") + BigEndian32(0xAE426082);
    return bytes;
}

// A JPEG file that is all header: a JFIF segment, then a start-of-frame
// segment (progressive, to pass a different frame marker) with the given size.
QByteArray JpegHeader(quint16 width, quint16 height)
{
    // Two bytes of start marker, two of segment marker and a segment of 0x10 = 16 bytes make the
    // 20 bytes given as length. The row without a frame cuts the file right here.
    QByteArray bytes("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
    bytes += QByteArray("\xFF\xC2\x00\x11\x08", 5);
    // A JPEG frame gives the height before the width, each with its high byte first. The segment
    // length 0x11 = 17 set above covers itself, the sample precision, these four bytes and the
    // component list that follows.
    bytes += char(height >> 8);
    bytes += char(height & 0xFF);
    bytes += char(width >> 8);
    bytes += char(width & 0xFF);
    bytes += QByteArray("\x03\x01\x22\x00\x02\x11\x01\x03\x11\x01\xFF\xD9", 12);
    return bytes;
}

// Uses the id as the name too, so the model sorts these resources by id. Neither id nor subtype is
// escaped, so they must hold no XML special characters.
QByteArray ImageResource(const char *id, const char *subtype, const QByteArray &bytes)
{
    return "<Resource id=\"" + QByteArray(id) + "\" type=\"image\" name=\"" + QByteArray(id)
        + "\" subtype=\"" + QByteArray(subtype) + "\">" + bytes.toBase64() + "</Resource>";
}

// The view box stays at 30 x 20 whatever size is asked for, so a row can tell whether the count
// came from the size attributes or from the view box, which gives 600.
QByteArray SvgOfSize(const char *width, const char *height, const QByteArray &inside = {})
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + QByteArray(width) + "\" height=\""
        + QByteArray(height) + "\" viewBox=\"0 0 30 20\">" + inside + "</svg>";
}

// Each arg() call fills the lowest-numbered marker still open, so the calls must keep the order
// id, pixels, budget, taken. The text must match the trace line to the letter, since the tests
// compare whole lines.
QString Refused(const char *id, qint64 pixels, qint64 budget, qint64 taken)
{
    return u"ERROR: Image %1 of %2 pixels is refused: the configuration's images may hold %3 "
           u"pixels, %4 are taken"_s.arg(QLatin1String(id))
               .arg(pixels)
               .arg(budget)
               .arg(taken);
}

// Reads a "Resources" section; returns whether the reader then stood at the
// section's end with no error (every element consumed).
bool ReadResources(cConfigBase &config, const QByteArray &section, bool readOnly,
                   QStringList *messages = nullptr)
{
    // ReadResourcesXml expects the reader to stand on the start tag of the section already, so the
    // helper steps onto it first.
    QXmlStreamReader reader(section);
    if (!reader.readNextStartElement())
        return false;
    const QStringList lines
        = CaptureTraceMessages([&] { config.ReadResourcesXml(reader, readOnly); });
    // Filled even when the check below fails, so a test can still look at the trace lines. Callers
    // that do not care about them pass nothing.
    if (messages)
        *messages = lines;
    // Standing at the end tag of "Resources" shows that the reading neither stopped inside a
    // resource nor ran past the section, either of which would upset whatever is read next from
    // the same document.
    return !reader.hasError() && reader.isEndElement()
        && reader.name() == QLatin1String("Resources");
}

// Gives the ids in model order, which is the order of the names and not that of the document.
QStringList ModelIds(const cConfigBase &config)
{
    QStringList ids;
    for (int row = 0; row < config.GetResources()->size(); ++row)
        ids.append(static_cast<cResource *>(config.GetResources()->get(row))->GetResourceId());
    return ids;
}

// With visibleOnly false the hidden properties are listed too, in the order in which the resource
// holds them.
QStringList PropertyNames(const cResource &resource, bool visibleOnly)
{
    QStringList names;
    for (int row = 0; row < resource.GetProperties()->size(); ++row) {
        auto *property = static_cast<cProperty *>(resource.GetProperties()->get(row));
        if (!visibleOnly || property->visible())
            names.append(property->name());
    }
    return names;
}

QString PropertyText(const cResource &resource, const QString &name)
{
    for (int row = 0; row < resource.GetProperties()->size(); ++row) {
        auto *property = static_cast<cProperty *>(resource.GetProperties()->get(row));
        if (property->name() == name)
            return property->stringValue();
    }
    return QStringLiteral("<none>");
}

} // namespace

// Each test makes its own configuration, so ids, counters and the pixel budget do not carry over
// from one test or row to the next.
class tst_ConfigResources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readSections_data();
    void readSections();
    void resourceIdCounter();
    void resourceIdsNearTheTop_data();
    void resourceIdsNearTheTop();
    void imagePixelBudget_data();
    void imagePixelBudget();
    void imagePixelsGiveBack();
    void imageKinds_data();
    void imageKinds();
    void tagsAndColours();
    void readOnlyDropsRasterBytes();
    void writeAndReadBack();
    void sizeInConfig_data();
    void sizeInConfig();
    void settingsLists();
    void editingNameAndTags();
    void orderAndLookUp();
    void clearing();
    void versions_data();
    void versions();
    void versionAtLeast130_data();
    void versionAtLeast130();
    void appVersion();
    void recolourable_data();
    void recolourable();
    void resourcePackItems();
};

// The ids and groups columns are in model order, and a row that holds nothing leaves both empty.
// The messages column must list each trace line the section causes.
void tst_ConfigResources::readSections_data()
{
    QTest::addColumn<QByteArray>("section");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<QStringList>("groups");
    QTest::addColumn<QStringList>("messages");

    const QByteArray png = B64(PngBytes(4, 4));
    const QByteArray svg = B64(kSvg);

    // "a.svg" sorts before "b.png", so id 2 comes first although the document has it last. A
    // resource outside a group gets the group "Custom".
    QTest::newRow("grouped and loose")
        << "<Resources><ResourceGroup name=\"Buttons\"><Resource id=\"1\" type=\"image\" "
           "name=\"b.png\" subtype=\"png\">"
            + png
            + "</Resource></ResourceGroup><Resource id=\"2\" type=\"image\" "
              "name=\"a.svg\" subtype=\"svg\">"
            + svg + "</Resource></Resources>"
        << QStringList {u"2"_s, u"1"_s} << QStringList {u"Custom"_s, u"Buttons"_s} << QStringList();
    // The resource inside the nameless group is lost with it, even though it is well formed
    // itself. Reading goes on after the group, so id 2 is held.
    QTest::newRow("group without a name is skipped whole")
        << "<Resources><ResourceGroup><Resource id=\"1\" type=\"image\" name=\"x\" "
           "subtype=\"png\">"
            + png
            + "</Resource></ResourceGroup><Resource id=\"2\" type=\"image\" "
              "name=\"y\" subtype=\"png\">"
            + png + "</Resource></Resources>"
        << QStringList {u"2"_s} << QStringList {u"Custom"_s}
        << QStringList {u"ERROR: Unable to determine resource group name"_s};
    // The refusal covers the one element: id 3 behind it is still read.
    QTest::newRow("id that is not a number is refused")
        << "<Resources><Resource id=\"x1\" type=\"image\" name=\"x\" subtype=\"png\">" + png
            + "</Resource><Resource id=\"3\" type=\"image\" name=\"y\" subtype=\"png\">" + png
            + "</Resource></Resources>"
        << QStringList {u"3"_s} << QStringList {u"Custom"_s}
        << QStringList {u"ERROR: Error reading resource id"_s};
    // An id that is missing or empty is passed over without a trace line, while one that is there
    // but not a number, as in the row before, leaves an error.
    QTest::newRow("no id or an empty one makes nothing, silently")
        << "<Resources><Resource type=\"image\" name=\"x\" subtype=\"png\">" + png
            + "</Resource><Resource id=\"\" type=\"font\">AAAA</Resource>"
              "<Resource id=\"4\" type=\"font\" name=\"f\">AAAA</Resource></Resources>"
        << QStringList {u"4"_s} << QStringList {u"Custom"_s} << QStringList();
    QTest::newRow("bytes that are no image")
        << QByteArray("<Resources><Resource id=\"5\" type=\"image\" name=\"x\" subtype=\"png\">"
                      "aGVsbG8gd29ybGQ=</Resource></Resources>")
        << QStringList() << QStringList()
        << QStringList {u"ERROR: Error loading image data from xml"_s};
    // A text chunk that claims 1.7 GB in a file of a few hundred bytes: the
    // decoder would allocate the claim before finding the bytes missing.
    QByteArray overlong = PngBytes(3, 2);
    const QByteArray text = QByteArrayLiteral("tEXt");
    // Offset 33 is the end of the IHDR chunk, so the false chunk comes next in the file. Its
    // length field 0x68000025 claims 1744830501 bytes. The image behind it in the section, id 13,
    // must still be read.
    overlong.insert(33, QByteArray("\x68\x00\x00\x25", 4) + text + "date");
    QTest::newRow("PNG chunk longer than the image data")
        << "<Resources><Resource id=\"12\" type=\"image\" name=\"x\" subtype=\"png\">"
            + B64(overlong)
            + "</Resource><Resource id=\"13\" type=\"image\" name=\"y\" "
              "subtype=\"png\">"
            + png + "</Resource></Resources>"
        << QStringList {u"13"_s} << QStringList {u"Custom"_s}
        << QStringList {u"ERROR: PNG image 12 is damaged: a chunk is longer than the image data"_s};
    // The subtype is compared with regard to case. "SVG" is not "svg", so the document goes to the
    // bitmap decoder, which cannot load it.
    QTest::newRow("subtype SVG in capitals is a raster image")
        << "<Resources><Resource id=\"6\" type=\"image\" name=\"x\" subtype=\"SVG\">" + svg
            + "</Resource></Resources>"
        << QStringList() << QStringList()
        << QStringList {u"ERROR: Error loading image data from xml"_s};
    QTest::newRow("bitmap files other than PNG and JPEG are not decoded")
        << "<Resources><Resource id=\"7\" type=\"image\" name=\"x.bmp\" subtype=\"bmp\">"
            + B64(QByteArray("BM") + QByteArray(60, '\0')) + "</Resource></Resources>"
        << QStringList() << QStringList()
        << QStringList {u"ERROR: Error loading image data from xml"_s};
    QTest::newRow("JPEG")
        << "<Resources><Resource id=\"8\" type=\"image\" name=\"x.jpg\" subtype=\"jpg\">"
            + B64(JpegBytes(8, 8)) + "</Resource></Resources>"
        << QStringList {u"8"_s} << QStringList {u"Custom"_s} << QStringList();
    // The document itself is well formed. It is refused for its link to a file, and the trace line
    // names the id so that the image can be found in the configuration.
    QTest::newRow("SVG naming a file outside itself")
        << "<Resources><Resource id=\"9\" type=\"image\" name=\"x\" subtype=\"svg\">"
            + B64("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                  "xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 4 4\">"
                  "<image xlink:href=\"/etc/hostname\" width=\"4\" height=\"4\"/></svg>")
            + "</Resource></Resources>"
        << QStringList() << QStringList()
        << QStringList {u"ERROR: SVG image 9 refers to content outside itself"_s};
    // Here the outside reference sits in a url() within a style attribute, so a check of href
    // attributes alone would miss it.
    QTest::newRow("SVG with a style sheet from outside")
        << "<Resources><Resource id=\"10\" type=\"image\" name=\"x\" subtype=\"svg\">"
            + B64("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 4 4\">"
                  "<rect style=\"fill:url(http://127.0.0.1/p.svg#g)\" width=\"4\" "
                  "height=\"4\"/></svg>")
            + "</Resource></Resources>"
        << QStringList() << QStringList()
        << QStringList {u"ERROR: SVG image 10 refers to content outside itself"_s};
    // References that start with '#' point into the same document, both in an href and in a url(),
    // and must not be refused.
    QTest::newRow("SVG referring to its own parts")
        << "<Resources><Resource id=\"11\" type=\"image\" name=\"x\" subtype=\"svg\">"
            + B64("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                  "xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 4 4\"><defs>"
                  "<linearGradient id=\"g\"/><rect id=\"r\" width=\"4\" height=\"4\"/>"
                  "</defs><use xlink:href=\"#r\" fill=\"url(#g)\"/></svg>")
            + "</Resource></Resources>"
        << QStringList {u"11"_s} << QStringList {u"Custom"_s} << QStringList();
    // Puts the link into the document as it is given, so the rows below differ in nothing but the
    // link of one picture.
    auto svgWithImage = [](const QByteArray &href) {
        return B64("<svg xmlns=\"http://www.w3.org/2000/svg\" "
                   "xmlns:xlink=\"http://www.w3.org/1999/xlink\" viewBox=\"0 0 4 4\">"
                   "<image xlink:href=\""
                   + href + "\" width=\"4\" height=\"4\"/></svg>");
    };
    QTest::newRow("SVG holding a PNG picture inline")
        << "<Resources><Resource id=\"16\" type=\"image\" name=\"x\" subtype=\"svg\">"
            + svgWithImage("data:image/png;base64," + png) + "</Resource></Resources>"
        << QStringList {u"16"_s} << QStringList {u"Custom"_s} << QStringList();
    // The link is labelled image/png, but the bytes behind it start like a bitmap file. The
    // refusal shows that the bytes decide and not the label.
    QTest::newRow("SVG holding another picture format inline")
        << "<Resources><Resource id=\"17\" type=\"image\" name=\"x\" subtype=\"svg\">"
            + svgWithImage("data:image/png;base64," + B64(QByteArray("BM") + QByteArray(60, 'a')))
            + "</Resource></Resources>"
        << QStringList() << QStringList()
        << QStringList {u"ERROR: SVG image 17 refers to content outside itself"_s};
    // Inline data in per cent encoding instead of Base64 is refused too, with the same message as
    // a link to the outside.
    QTest::newRow("SVG holding inline data that is not Base64")
        << "<Resources><Resource id=\"18\" type=\"image\" name=\"x\" subtype=\"svg\">"
            + svgWithImage("data:image/svg+xml,%3Csvg/%3E") + "</Resource></Resources>"
        << QStringList() << QStringList()
        << QStringList {u"ERROR: SVG image 18 refers to content outside itself"_s};
    // An unknown type is skipped together with its child element, and a font inside "Note" is not
    // picked up, because resources count just directly in the section or in a group. Neither case
    // leaves a trace line.
    QTest::newRow("other kinds and other elements are skipped whole")
        << QByteArray("<Resources><Resource id=\"12\" type=\"sound\"><Inner/>AAAA</Resource>"
                      "<Note><Resource id=\"13\" type=\"font\">AAAA</Resource></Note>"
                      "<Resource id=\"14\" type=\"font\" name=\"f\">AAAA</Resource>"
                      "</Resources>")
        << QStringList {u"14"_s} << QStringList {u"Custom"_s} << QStringList();
    // The white space falls before, inside and after the Base64 text, as when an editor wraps or
    // indents the document. It must be dropped before decoding.
    QTest::newRow("Base64 broken by white space")
        << "<Resources><Resource id=\"15\" type=\"image\" name=\"x\" subtype=\"png\">\n  "
            + png.left(10) + "\n  " + png.mid(10, 7) + " \t" + png.mid(17) + "\n</Resource>"
            + "</Resources>"
        << QStringList {u"15"_s} << QStringList {u"Custom"_s} << QStringList();
}

void tst_ConfigResources::readSections()
{
    QFETCH(QByteArray, section);
    QFETCH(QStringList, ids);
    QFETCH(QStringList, groups);
    QFETCH(QStringList, messages);

    cTestConfig config;
    QStringList printed;
    QVERIFY(ReadResources(config, section, true, &printed));
    // The whole list is compared, so an unexpected extra line fails the row just as a missing one
    // does.
    QCOMPARE(printed, messages);
    QCOMPARE(ModelIds(config), ids);
    QStringList readGroups;
    for (int row = 0; row < config.GetResources()->size(); ++row)
        readGroups.append(static_cast<cResource *>(config.GetResources()->get(row))->GetGroup());
    // Both lists follow the model's rows, so the group at a position belongs to the id at the same
    // position.
    QCOMPARE(readGroups, groups);
}

void tst_ConfigResources::resourceIdCounter()
{
    // Ids 7 and 3: the next id is 8. An image that fails to decode still moves
    // the counter.
    cTestConfig config;
    QVERIFY(ReadResources(config,
                          "<Resources><Resource id=\"7\" type=\"font\" name=\"a\">AAAA</Resource>"
                          "<Resource id=\"3\" type=\"font\" name=\"b\">AAAA</Resource>"
                          "</Resources>",
                          true));
    // The counter follows the highest id seen, not the last one read: after 7 and then 3 the next
    // is 8. Handing out 4 would in time give a new resource the id 7 again.
    QCOMPARE(config.TakeNextResourceId(), 8);
    QCOMPARE(config.TakeNextResourceId(), 9);

    cTestConfig other;
    QVERIFY(ReadResources(other,
                          "<Resources><Resource id=\"20\" type=\"image\" subtype=\"png\">"
                          "AAAA</Resource></Resources>",
                          true));
    QCOMPARE(other.GetResources()->size(), 0);
    QCOMPARE(other.TakeNextResourceId(), 21);
}

// The held column lists the ids in ascending order, and pixels is the total the configuration
// counts as taken once the section has been read.
void tst_ConfigResources::imagePixelBudget_data()
{
    QTest::addColumn<qint64>("budget"); // 0: the default
    QTest::addColumn<QByteArray>("resources");
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<qint64>("pixels");

    const qint64 standard = cConfigBase::kDefaultImagePixelBudget;
    // The most pixels a single SVG drawing can count for, since each side is limited to
    // kMaxRenderSize.
    const qint64 largest = qint64(cImageProvider::kMaxRenderSize) * cImageProvider::kMaxRenderSize;
    // The header alone settles the matter: 100000 x 100000 is 10000000000 pixels, which no longer
    // fits in 32 bits, and the trace line must show the number in full.
    QTest::newRow("PNG header of 100000 x 100000")
        << qint64(0) << ImageResource("1", "png", PngHeader(100000, 100000)) << QStringList()
        << QStringList {Refused("1", 10000000000LL, standard, 0)} << qint64(0);
    // (2^31 - 1) squared is 2^62 - 2^32 + 1, or 0x3FFFFFFF00000001. It still fits in a qint64, so
    // the exact product is expected.
    QTest::newRow("PNG header of the largest size")
        << qint64(0) << ImageResource("1", "png", PngHeader(0x7FFFFFFF, 0x7FFFFFFF))
        << QStringList() << QStringList {Refused("1", 0x3FFFFFFF00000001LL, standard, 0)}
        << qint64(0);
    // 65535 is the largest side a JPEG header can give. The product 4294836225 is above the range
    // of a signed 32-bit int.
    QTest::newRow("JPEG header of 65535 x 65535")
        << qint64(0) << ImageResource("1", "jpeg", JpegHeader(65535, 65535)) << QStringList()
        << QStringList {Refused("1", 65535LL * 65535, standard, 0)} << qint64(0);
    // Removing 25 bytes from offset 8 takes out the whole IHDR chunk and leaves the signature
    // followed by IEND.
    QTest::newRow("PNG without its header")
        << qint64(0) << ImageResource("1", "png", PngHeader(5, 5).remove(8, 25)) << QStringList()
        << QStringList {u"ERROR: Image 1 has no readable size in its header"_s} << qint64(0);
    // A JPEG may leave the height in its frame header at 0 and give it after the first scan. Its
    // pixels cannot be counted beforehand, so the image is refused.
    QTest::newRow("JPEG whose height comes after the scan")
        << qint64(0) << ImageResource("1", "jpeg", JpegHeader(5, 0)) << QStringList()
        << QStringList {u"ERROR: Image 1 has no readable size in its header"_s} << qint64(0);
    // The first 20 bytes are the start marker and the JFIF segment; the end marker follows at
    // once, so there is no frame to take a size from.
    QTest::newRow("JPEG without a frame")
        << qint64(0) << ImageResource("1", "jpeg", JpegHeader(5, 5).left(20) + "\xFF\xD9")
        << QStringList() << QStringList {u"ERROR: Image 1 has no readable size in its header"_s}
        << qint64(0);
    // Pictures that decode: the budget holds them up to its last pixel.
    const QByteArray png = ImageResource("1", "png", PngBytes(10, 5));
    // Both pictures hold 50 pixels, 10 x 5 and 5 x 10, so together they come to exactly 100.
    const QByteArray jpeg = ImageResource("2", "jpeg", JpegBytes(5, 10));
    // The limit is inclusive: with 50 taken, another 50 bring the total to the budget of 100 and
    // are accepted.
    QTest::newRow("PNG and JPEG filling the budget")
        << qint64(100) << png + jpeg << QStringList {u"1"_s, u"2"_s} << QStringList()
        << qint64(100);
    // The second picture would bring the total to 100 against a budget of 99. The first one stays,
    // and the message tells that 50 are taken.
    QTest::newRow("a JPEG one pixel past the budget")
        << qint64(99) << png + jpeg << QStringList {u"1"_s}
        << QStringList {Refused("2", 50, 99, 50)} << qint64(50);
    // A refused image takes nothing from the budget and does not end the reading: after 50 pixels
    // the third image adds 2 x 5 = 10 and reaches 60 exactly.
    QTest::newRow("later images still fit")
        << qint64(60) << png + jpeg + ImageResource("3", "png", PngBytes(2, 5))
        << QStringList {u"1"_s, u"3"_s} << QStringList {Refused("2", 50, 60, 50)} << qint64(60);
    // An SVG document counts at the size it is drawn at, at most the largest render.
    QTest::newRow("SVG of 30 x 20") << qint64(0) << ImageResource("1", "svg", SvgOfSize("30", "20"))
                                    << QStringList {u"1"_s} << QStringList() << qint64(600);
    // At 90 pixels to the inch 1 cm is 35.43 pixels and 2 cm are 70.87. Each side is rounded up by
    // itself before multiplying, which gives 36 x 71 = 2556.
    QTest::newRow("SVG in centimetres, rounded up")
        << qint64(0) << ImageResource("1", "svg", SvgOfSize("1cm", "2cm")) << QStringList {u"1"_s}
        << QStringList() << qint64(36 * 71);
    // Per cents have no size of their own to refer to, so the view box of 30 x 20 counts in full,
    // 600 pixels, and the 50% does not halve the height.
    QTest::newRow("SVG of per cents: its view box")
        << qint64(0) << ImageResource("1", "svg", SvgOfSize("100%", "50%")) << QStringList {u"1"_s}
        << QStringList() << qint64(600);
    // Each side is cut to the largest render size before counting, so the document counts as many
    // pixels as the budget allows and not 10000000000.
    QTest::newRow("SVG of 100000 x 100000 at the budget")
        << largest << ImageResource("1", "svg", SvgOfSize("100000", "100000"))
        << QStringList {u"1"_s} << QStringList() << largest;
    // With one pixel less in the budget the same document is refused, and the message names the
    // limited number of pixels rather than the size it declares.
    QTest::newRow("SVG of 100000 x 100000 past the budget")
        << largest - 1 << ImageResource("1", "svg", SvgOfSize("100000", "100000")) << QStringList()
        << QStringList {Refused("1", largest, largest - 1, 0)} << qint64(0);
    // The renderer decodes an inline picture whenever it draws the document.
    const QByteArray inlineBomb = "<image width=\"1\" height=\"1\" href=\"data:image/png;base64,"
        + PngHeader(100000, 100000).toBase64() + "\"/>";
    const QByteArray largestInline = "<image width=\"1\" height=\"1\" href=\"data:image/png;base64,"
        + PngHeader(0x7FFFFFFF, 0x7FFFFFFF).toBase64() + "\"/>";
    // Three times 2^62 - 2^32 + 1 would overflow a qint64 and could come out negative, which would
    // pass as small. The sum is capped instead, and the message shows the cap, 2^62.
    QTest::newRow("SVG carrying three PNG headers of the largest size")
        << qint64(0)
        << ImageResource("1", "svg",
                         SvgOfSize("30", "20", largestInline + largestInline + largestInline))
        << QStringList() << QStringList {Refused("1", qint64(1) << 62, standard, 0)} << qint64(0);
    // The inline picture counts on top of the drawing: 600 pixels for 30 x 20 plus 10000000000
    // from the PNG header.
    QTest::newRow("SVG carrying a PNG header of 100000 x 100000")
        << qint64(0) << ImageResource("1", "svg", SvgOfSize("30", "20", inlineBomb))
        << QStringList() << QStringList {Refused("1", 600 + 10000000000LL, standard, 0)}
        << qint64(0);
}

void tst_ConfigResources::imagePixelBudget()
{
    QFETCH(qint64, budget);
    QFETCH(QByteArray, resources);
    QFETCH(QStringList, held);
    QFETCH(QStringList, messages);
    QFETCH(qint64, pixels);

    cTestConfig config;
    // The imagePixelBudget_data() rows with budget 0 rely on a new configuration starting with the
    // default, which their expected messages name.
    QCOMPARE(config.GetImagePixelBudget(), cConfigBase::kDefaultImagePixelBudget);
    // Must come before the reading, because each image is held against the budget as it is read.
    if (budget > 0)
        config.SetImagePixelBudget(budget);
    QStringList lines;
    QVERIFY(ReadResources(config, "<Resources>" + resources + "</Resources>", true, &lines));
    QCOMPARE(lines, messages);
    // Sorted because the held column is written in id order, so the comparison does not depend on
    // the order of the model.
    QStringList ids = ModelIds(config);
    ids.sort();
    QCOMPARE(ids, held);
    // Images that were refused must not be in this number, or later ones would be turned away too
    // early.
    QCOMPARE(config.GetDecodedImagePixels(), pixels);
    // A refused image is missing: nothing answers for its id.
    for (const QString &id : {u"1"_s, u"2"_s, u"3"_s})
        QCOMPARE(config.FindImageResource(id) != nullptr, held.contains(id));
}

void tst_ConfigResources::imagePixelsGiveBack()
{
    cTestConfig config;
    config.SetImagePixelBudget(100);
    // The PNG counts 10 x 5 and the SVG 5 x 10, which together use up the budget of 100.
    QVERIFY(ReadResources(config,
                          "<Resources>" + ImageResource("1", "png", PngBytes(10, 5))
                              + ImageResource("2", "svg", SvgOfSize("5", "10")) + "</Resources>",
                          true));
    QCOMPARE(config.GetDecodedImagePixels(), qint64(100));
    // A later section of the same configuration shares the budget.
    QStringList lines;
    // With all 100 pixels taken even an image of a single pixel is refused. A count begun anew for
    // each section would let it in.
    QVERIFY(ReadResources(
        config, "<Resources>" + ImageResource("3", "png", PngBytes(1, 1)) + "</Resources>", true,
        &lines));
    QCOMPARE(lines, QStringList {Refused("3", 1, 100, 100)});
    // A resource that goes gives its pixels back.
    cImageResource *first = config.FindImageResource(u"1"_s);
    // Taken out of the model before it is deleted, so the model is not left holding a pointer to a
    // deleted object.
    config.GetResources()->remove(first);
    delete first;
    // The 50 pixels of the SVG remain.
    QCOMPARE(config.GetDecodedImagePixels(), qint64(50));
    // The same image that was refused above now fits, which brings the count to 50 + 1.
    QVERIFY(ReadResources(
        config, "<Resources>" + ImageResource("3", "png", PngBytes(1, 1)) + "</Resources>", true));
    QCOMPARE(config.GetDecodedImagePixels(), qint64(51));
    // So does everything when the resources are cleared.
    config.Clear(true);
    QCOMPARE(config.GetDecodedImagePixels(), qint64(0));
    // After the clearing an image of 10 x 10 is accepted, as many pixels as the budget set at the
    // start of the test.
    QVERIFY(ReadResources(
        config, "<Resources>" + ImageResource("4", "png", PngBytes(10, 10)) + "</Resources>",
        true));
    QCOMPARE(ModelIds(config), QStringList {u"4"_s});
}

// The nextId column is what TakeNextResourceId() gives after the section has been read, and
// nextMessages what it traces while doing so.
void tst_ConfigResources::resourceIdsNearTheTop_data()
{
    QTest::addColumn<QByteArray>("id");
    QTest::addColumn<QStringList>("held");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("nextId");
    QTest::addColumn<QStringList>("nextMessages");

    // The next free id is the highest one plus 1, and that would overflow for the largest int. The
    // id is refused before it touches the counter, so the next one is still 0.
    QTest::newRow("the largest int")
        << QByteArray("2147483647") << QStringList()
        << QStringList {u"ERROR: Resource id 2147483647 is too large"_s} << 0 << QStringList();
    // This id is held, but the one after it would be the largest int, which is refused as an id.
    // The call therefore gives -1 and leaves an error line.
    QTest::newRow("one below the largest int: no id follows")
        << QByteArray("2147483646") << QStringList {u"2147483646"_s} << QStringList() << -1
        << QStringList {u"ERROR: No resource id is left"_s};
    // 2147483648 cannot be converted to an int, so it is reported in the same way as an id that is
    // not a number.
    QTest::newRow("beyond the ints")
        << QByteArray("2147483648") << QStringList()
        << QStringList {u"ERROR: Error reading resource id"_s} << 0 << QStringList();
}

void tst_ConfigResources::resourceIdsNearTheTop()
{
    QFETCH(QByteArray, id);
    QFETCH(QStringList, held);
    QFETCH(QStringList, messages);
    QFETCH(int, nextId);
    QFETCH(QStringList, nextMessages);
    cTestConfig config;
    QStringList lines;
    QVERIFY(ReadResources(config,
                          "<Resources><Resource id=\"" + id
                              + "\" type=\"font\" name=\"f\">AAAA</Resource></Resources>",
                          true, &lines));
    QCOMPARE(lines, messages);
    QCOMPARE(ModelIds(config), held);
    int taken = 0;
    // The trace lines are captured around this one call, so the lines from reading the section do
    // not mix with those of taking an id.
    QCOMPARE(CaptureTraceMessages([&] { taken = config.TakeNextResourceId(); }), nextMessages);
    QCOMPARE(taken, nextId);
}

// The width and height columns are the size of the decoded bitmap. An SVG image has none, so it
// gives 0 x 0 and its "Source size" property is hidden.
void tst_ConfigResources::imageKinds_data()
{
    QTest::addColumn<QByteArray>("subtype");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QString>("typeText");
    QTest::addColumn<bool>("sourceSizeVisible");

    QTest::newRow("png") << QByteArray("png") << PngBytes(100, 50) << 100 << 50
                         << QStringLiteral("png image") << true;
    QTest::newRow("jpg") << QByteArray("jpg") << JpegBytes(30, 20) << 30 << 20
                         << QStringLiteral("jpg image") << true;
    QTest::newRow("svg") << QByteArray("svg") << QByteArray(kSvg) << 0 << 0
                         << QStringLiteral("svg image") << false;
}

void tst_ConfigResources::imageKinds()
{
    QFETCH(QByteArray, subtype);
    QFETCH(QByteArray, bytes);
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QString, typeText);
    QFETCH(bool, sourceSizeVisible);

    // The section is read as editable below, since a read-only configuration drops the bytes of
    // bitmaps and the comparison of GetData() would fail.
    cTestConfig config;
    QVERIFY(ReadResources(config,
                          "<Resources><Resource id=\"1\" type=\"image\" name=\"n\" subtype=\""
                              + subtype + "\">" + B64(bytes) + "</Resource></Resources>",
                          false));
    cImageResource *image = config.FindImageResource(QStringLiteral("1"));
    QVERIFY(image);
    QCOMPARE(image->property("originalWidth").toInt(), width);
    QCOMPARE(image->property("originalHeight").toInt(), height);
    QCOMPARE(image->GetTypeName(), QStringLiteral("image"));
    QCOMPARE(image->property("type").toString(), QStringLiteral("image"));
    QCOMPARE(PropertyText(*image, QStringLiteral("Type")), typeText);
    // The property keeps its text even while it is hidden: for the SVG it reads "0 x 0".
    QCOMPARE(PropertyText(*image, QStringLiteral("Source size")),
             QString::number(width) + QStringLiteral(" x ") + QString::number(height));
    QCOMPARE(PropertyNames(*image, true).contains(QStringLiteral("Source size")),
             sourceSizeVisible);
    QCOMPARE(PropertyText(*image, QStringLiteral("Recolourable")), QStringLiteral("No"));
    QCOMPARE(image->GetData(), bytes);
    // The id exists but belongs to an image, so the look-up for fonts must find nothing.
    QVERIFY(!config.FindFontResource(QStringLiteral("1")));
}

// The tags attribute is split at its commas into a set, and the text for QML is that set sorted
// and joined with line breaks.
void tst_ConfigResources::tagsAndColours()
{
    cTestConfig config;
    const QByteArray png = B64(PngBytes(2, 2));
    QVERIFY(ReadResources(config,
                          "<Resources>"
                          "<Resource id=\"1\" type=\"image\" subtype=\"png\" tags=\",a,,b\" "
                          "recolourableColour=\"#12AB34\">"
                              + png
                              + "</Resource>"
                                "<Resource id=\"2\" type=\"image\" subtype=\"png\" tags=\"b,a,b\" "
                                "recolourableColour=\"no colour\">"
                              + png
                              + "</Resource>"
                                "<Resource id=\"3\" type=\"image\" subtype=\"png\" "
                                "recolourableColour=\"tomato\">"
                              + png + "</Resource></Resources>",
                          true));
    cImageResource *first = config.FindImageResource(QStringLiteral("1"));
    cImageResource *second = config.FindImageResource(QStringLiteral("2"));
    cImageResource *third = config.FindImageResource(QStringLiteral("3"));
    QVERIFY(first && second && third);
    // ",a,,b" splits into an empty tag, a, another empty one and b. The two empty tags fall
    // together into one, which is kept.
    QCOMPARE(first->GetTags(), (QSet<QString> {QString(), u"a"_s, u"b"_s}));
    // The empty tag sorts first, so the text starts with a line break.
    QCOMPARE(first->GetTagsText(), QStringLiteral("\na\nb"));
    QCOMPARE(second->GetTags(), (QSet<QString> {u"a"_s, u"b"_s}));
    // "b,a,b" names b twice and out of order; the set drops the repetition and the text comes out
    // sorted.
    QCOMPARE(second->GetTagsText(), QStringLiteral("a\nb"));

    QVERIFY(first->IsRecolourable());
    QCOMPARE(first->GetColour(), QColor(0x12, 0xAB, 0x34));
    QCOMPARE(PropertyText(*first, QStringLiteral("Recolourable")), QStringLiteral("Yes"));
    // A text that is no colour still makes the image recolourable, with an
    // invalid colour, which is what QML is then told.
    QVERIFY(second->IsRecolourable());
    // IsRecolourable() being true therefore does not promise a usable colour, and callers have to
    // check isValid() themselves.
    QVERIFY(!second->GetColour().isValid());
    QVERIFY(config.isImageRecolourable(QStringLiteral("2")));
    QVERIFY(!config.getRecolourableColour(QStringLiteral("2")).isValid());
    // The colour may be a name as well as a hex number: "tomato" is 255, 99, 71.
    QCOMPARE(third->GetColour(), QColor(255, 99, 71));
}

// A read-only configuration keeps the decoded picture of a bitmap but not its encoded bytes, which
// are needed again just for writing the resource back.
void tst_ConfigResources::readOnlyDropsRasterBytes()
{
    const QByteArray png = PngBytes(10, 10);
    const QByteArray section = "<Resources><Resource id=\"1\" type=\"image\" subtype=\"png\">"
        + B64(png) + "</Resource><Resource id=\"2\" type=\"image\" subtype=\"svg\">" + B64(kSvg)
        + "</Resource></Resources>";
    cTestConfig readOnly;
    QVERIFY(ReadResources(readOnly, section, true));
    QVERIFY(readOnly.FindImageResource(u"1"_s)->GetData().isEmpty());
    QCOMPARE(readOnly.FindImageResource(u"1"_s)->GetImage().size(), QSize(10, 10));
    // The size is taken from the bytes still held, so it reads 0 B for a bitmap in a read-only
    // configuration and not the size the image has in the document.
    QCOMPARE(PropertyText(*readOnly.FindImageResource(u"1"_s), u"Size in config"_s), u"0 B"_s);
    // An SVG document is all there is of an SVG image: it stays.
    QCOMPARE(readOnly.FindImageResource(u"2"_s)->GetData(), QByteArray(kSvg));

    cTestConfig editable;
    QVERIFY(ReadResources(editable, section, false));
    // An editable configuration must keep the original bytes, because WriteXml puts them back into
    // the document.
    QCOMPARE(editable.FindImageResource(u"1"_s)->GetData(), png);
}

void tst_ConfigResources::writeAndReadBack()
{
    // The bytes run through multiples of 7 modulo 256. As 7 is odd, the first 256 of them take
    // each byte value once, zero included, so a loss in the Base64 conversion would show.
    QByteArray font(300, '\0');
    for (int i = 0; i < font.size(); ++i)
        font[i] = char(i * 7);
    const QByteArray png = PngBytes(3, 5, QColor(10, 20, 30));
    cTestConfig config;
    // The name with "&amp;" checks that special characters are escaped again on writing, and the
    // tags and the colour check the optional attributes.
    QVERIFY(ReadResources(config,
                          "<Resources><ResourceGroup name=\"G\">"
                          "<Resource id=\"4\" type=\"image\" name=\"pic &amp; co.png\" "
                          "subtype=\"png\" tags=\"x,y\" recolourableColour=\"#80FF0000\">"
                              + B64(png)
                              + "</Resource><Resource id=\"5\" type=\"image\" name=\"v.svg\" "
                                "subtype=\"svg\">"
                              + B64(kSvg)
                              + "</Resource><Resource id=\"6\" type=\"font\" name=\"f.ttf\" "
                                "tags=\"t\">"
                              + B64(font) + "</Resource></ResourceGroup></Resources>",
                          false));
    QCOMPARE(config.GetResources()->size(), 3);

    QByteArray written;
    {
        QXmlStreamWriter writer(&written);
        // WriteXml writes a single resource element, so the test supplies the enclosing
        // "Resources" element that ReadResources needs.
        writer.writeStartElement(QStringLiteral("Resources"));
        for (int row = 0; row < config.GetResources()->size(); ++row)
            static_cast<cResource *>(config.GetResources()->get(row))->WriteXml(writer, true);
        writer.writeEndElement();
    }
    cTestConfig copy;
    // Read as editable again, so the bytes of the copy can be compared with those of the first
    // configuration.
    QVERIFY(ReadResources(copy, written, false));
    QCOMPARE(ModelIds(copy), ModelIds(config));
    for (const QString &id : {u"4"_s, u"5"_s}) {
        const cImageResource *before = config.FindImageResource(id);
        const cImageResource *after = copy.FindImageResource(id);
        QVERIFY(after);
        QCOMPARE(after->GetName(), before->GetName());
        QCOMPARE(after->GetSubtype(), before->GetSubtype());
        QCOMPARE(after->GetTags(), before->GetTags());
        QCOMPARE(after->IsRecolourable(), before->IsRecolourable());
        QCOMPARE(after->GetData(), before->GetData());
    }
    // The colour is written without its alpha.
    QCOMPARE(copy.FindImageResource(u"4"_s)->GetColour(), QColor(255, 0, 0));
    // The second image had no colour attribute. Writing one for it, even with an invalid colour,
    // would make the copy recolourable, as tagsAndColours() shows.
    QVERIFY(!copy.FindImageResource(u"5"_s)->IsRecolourable());
    QCOMPARE(copy.FindFontResource(u"6"_s)->GetData(), font);
    QCOMPARE(copy.FindFontResource(u"6"_s)->GetName(), QStringLiteral("f.ttf"));
    QCOMPARE(copy.FindFontResource(u"6"_s)->GetTags(), QSet<QString> {u"t"_s});

    // Without ids the elements carry none.
    QByteArray anonymous;
    QXmlStreamWriter writer(&anonymous);
    // With false as its second argument WriteXml leaves out the id attribute but still writes the
    // rest of the element.
    config.FindFontResource(u"6"_s)->WriteXml(writer, false);
    QVERIFY(!anonymous.contains("id="));
}

// The size is that of the Base64 text, four characters for each three bytes begun: one byte gives
// 4 and 769 bytes give 257 x 4 = 1028.
void tst_ConfigResources::sizeInConfig_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << qint64(0) << "0 B";
    QTest::newRow("one byte") << qint64(1) << "4 B";
    // The change of unit comes after 1024, not at it: 768 bytes give exactly 1024 characters and
    // are still shown in B, while 1028 are shown as 1.0 KB.
    QTest::newRow("1024 in Base64") << qint64(768) << "1024 B";
    QTest::newRow("1028 in Base64") << qint64(769) << "1.0 KB";
    // 786432 bytes give 1048576 characters, which is 1024.0 KB. One byte more adds four
    // characters, passes the limit and is shown as 1.0 MB.
    QTest::newRow("1 MiB in Base64") << qint64(786432) << "1024.0 KB";
    QTest::newRow("past 1 MiB") << qint64(786433) << "1.0 MB";
    // 30000000 bytes give 40000000 characters, and divided by 1048576 that is 38.147, so the units
    // are powers of 1024 despite their names.
    QTest::newRow("30 MB") << qint64(30000000) << "38.1 MB";
}

void tst_ConfigResources::sizeInConfig()
{
    QFETCH(qint64, bytes);
    QFETCH(QString, text);
    QCOMPARE(cImageResource::SizeInConfigText(bytes), text);
}

void tst_ConfigResources::settingsLists()
{
    cTestConfig config;
    QVERIFY(ReadResources(config,
                          "<Resources><Resource id=\"1\" type=\"image\" subtype=\"png\" "
                          "name=\"p\">"
                              + B64(PngBytes(100, 50))
                              + "</Resource><Resource id=\"2\" type=\"font\" name=\"f\">AAAA"
                                "</Resource></Resources>",
                          true));
    const cImageResource *image = config.FindImageResource(u"1"_s);
    const cFontResource *font = config.FindFontResource(u"2"_s);
    // This is the order in which the properties stand in the resource's list. It is compared as a
    // whole, so a new or moved property has to be entered here too.
    QCOMPARE(PropertyNames(*image, false),
             (QStringList {u"Name"_s, u"Type"_s, u"Tags"_s, u"Source size"_s, u"Size in config"_s,
                           u"Recolourable"_s, u"Layouts"_s}));
    QCOMPARE(PropertyNames(*font, false),
             (QStringList {u"Name"_s, u"Type"_s, u"Tags"_s, u"Layouts"_s}));
    // "Tags" is in the font's list above but hidden here, so QML code must look at the visible
    // flag and not just at the list.
    QCOMPARE(PropertyNames(*font, true), (QStringList {u"Name"_s, u"Type"_s, u"Layouts"_s}));
    QCOMPARE(PropertyText(*font, u"Type"_s), QStringLiteral("Font"));
    QCOMPARE(font->GetTypeName(), QStringLiteral("font"));

    // This image stands alone: it is given the configuration but is not inserted into its
    // resources, so the rows used further down are not affected.
    cDefaultImageResource defaultImage(nullptr, QStringLiteral("d"), QStringLiteral("Default"),
                                       &config);
    QCOMPARE(defaultImage.GetTypeName(), QStringLiteral("image"));
    QCOMPARE(PropertyText(defaultImage, u"Type"_s), QStringLiteral("Default image"));
    QCOMPARE(defaultImage.GetTags(), QSet<QString> {u"default"_s});
    QByteArray written;
    QXmlStreamWriter writer(&written);
    // A default image writes nothing at all, even with ids asked for, so it does not end up in a
    // saved document.
    defaultImage.WriteXml(writer, true);
    QVERIFY(written.isEmpty());

    // Row 0 is the font, because "f" sorts before "p".
    cResource *resource = static_cast<cResource *>(config.GetResources()->get(0));
    resource->SetLayouts(QStringList {u"Main"_s, u"Second"_s});
    // Each layout name is followed by a line break, the last one too, unlike the text of the tags,
    // where line breaks stand between the entries.
    QCOMPARE(PropertyText(*resource, u"Layouts"_s), QStringLiteral("Main\nSecond\n"));
    QSignalSpy selected(resource, &cResource::selectedChanged);
    resource->SetSelected(true);
    resource->SetSelected(true);
    // Setting the value it already has sends no second signal.
    QCOMPARE(selected.count(), 1);
}

void tst_ConfigResources::editingNameAndTags()
{
    cTestConfig config;
    QVERIFY(ReadResources(config,
                          "<Resources><Resource id=\"1\" type=\"font\" name=\"f\" tags=\"a\">"
                          "AAAA</Resource></Resources>",
                          true));
    cFontResource *font = config.FindFontResource(u"1"_s);
    QSignalSpy renamed(&config, &cConfigBase::ResourceNameChanged);
    // The name is changed through its property, as an editor in QML would do it. The change must
    // reach both GetName() and the signal of the configuration.
    font->GetNameProperty()->setStringValue(QStringLiteral("g"));
    QCOMPARE(renamed.count(), 1);
    QCOMPARE(font->GetName(), QStringLiteral("g"));

    // Commas separate tags in the file, so they are taken out of edited tags.
    cProperty *tags = nullptr;
    // The name has an accessor for its property, while the tags property is looked up by its name
    // in the list here.
    for (int row = 0; row < font->GetProperties()->size(); ++row) {
        auto *property = static_cast<cProperty *>(font->GetProperties()->get(row));
        if (property->name() == QLatin1String("Tags"))
            tags = property;
    }
    QVERIFY(tags);
    tags->setStringValue(QStringLiteral("x,y\n\nz\nz"));
    // The property keeps the text as it was typed apart from the comma, with its empty line and
    // the second "z", so "x,y" has become the single tag "xy".
    QCOMPARE(tags->stringValue(), QStringLiteral("xy\n\nz\nz"));
    // The set made from that text leaves out empty lines and repetitions. This differs from tags
    // read from a document, where an empty tag is kept.
    QCOMPARE(font->GetTags(), (QSet<QString> {u"xy"_s, u"z"_s}));
    // GetTagsText() is made from the set and not from the typed text, so the two texts may differ
    // for the same resource.
    QCOMPARE(font->GetTagsText(), QStringLiteral("xy\nz"));
}

void tst_ConfigResources::orderAndLookUp()
{
    cTestConfig config;
    QSignalSpy inserted(&config, &cConfigBase::ResourceInserted);
    // Makes a font that is not yet in the model; InsertResource puts it there and returns the row
    // it got.
    auto font = [&config](const char *id, const char *name) {
        return new cFontResource(&config, QString::fromLatin1(id), QString::fromLatin1(name),
                                 QByteArray("x"), QStringLiteral("Custom"), QStringList(), &config);
    };
    QCOMPARE(config.InsertResource(font("1", "beta")), 0);
    // Names are sorted without regard to case: "Alpha" goes before "beta" and takes row 0.
    QCOMPARE(config.InsertResource(font("2", "Alpha")), 0);
    // "alpha" equals "Alpha" in this order, and an equal name goes behind those already there,
    // hence row 1.
    QCOMPARE(config.InsertResource(font("3", "alpha")), 1);
    QCOMPARE(ModelIds(config), (QStringList {u"2"_s, u"3"_s, u"1"_s}));
    QCOMPARE(inserted.count(), 3);
    // The third signal carries the id of the resource just inserted as its first argument.
    QCOMPARE(inserted.at(2).at(0).toString(), QStringLiteral("3"));
    // A font is named by a colon and its id, and the list follows the order of the model.
    QCOMPARE(config.GetFontResourceNames(), (QStringList {u":2"_s, u":3"_s, u":1"_s}));

    // Two resources of one id: the first in model order is found, whichever
    // was inserted first.
    QCOMPARE(config.InsertResource(font("7", "zulu")), 3);
    // "kilo" sorts before "zulu" and pushes it from row 3 to row 4, so the font inserted later is
    // now the first one with id 7.
    QCOMPARE(config.InsertResource(font("7", "kilo")), 3);
    QCOMPARE(config.FindFontResource(u"7"_s)->GetName(), QStringLiteral("kilo"));
    // Look-ups are exact, and a class filter applies.
    QVERIFY(!config.FindFontResource(QStringLiteral("07")));
    // Id 1 exists, but as a font, so the look-up for images passes it over.
    QVERIFY(!config.FindImageResource(QStringLiteral("1")));
}

// Clear(false) resets what belongs to the document but keeps the resources and their id counter.
// Clear(true) deletes the resources as well and starts the counter again at 0.
void tst_ConfigResources::clearing()
{
    cTestConfig config;
    QVERIFY(ReadResources(config,
                          "<Resources><Resource id=\"4\" type=\"font\" name=\"f\">AAAA</Resource>"
                          "</Resources>",
                          true));
    // 2.0.0 is newer than the application's 1.5.3, so this raises the flag that Clear() has to
    // lower.
    QVERIFY(config.SetConfigVersion(QStringLiteral("2.0.0")));
    QVERIFY(config.GetConfigVersionIsNewer());
    // Created after the version was set, so it counts just the change made by the clearing.
    QSignalSpy newer(&config, &cConfigBase::configVersionIsNewerChanged);

    config.Clear(false);
    QVERIFY(config.FindFontResource(u"4"_s));
    // The font with id 4 is still there, so the counter must go on at 5; starting again at 0 could
    // in time lead to a second resource 4.
    QCOMPARE(config.TakeNextResourceId(), 5);
    QVERIFY(!config.GetConfigVersionIsNewer());
    QCOMPARE(newer.count(), 1);

    // A QPointer turns null when its object is destroyed, so the check below shows that the
    // resource is really deleted and not just taken out of the model.
    QPointer<cFontResource> font = config.FindFontResource(u"4"_s);
    config.Clear(true);
    QVERIFY(font.isNull());
    QVERIFY(!config.FindFontResource(u"4"_s));
    QCOMPARE(config.GetResources()->size(), 0);
    QCOMPARE(config.TakeNextResourceId(), 0);
    // Unit ids have a counter of their own, which the resource id taken just before has not moved.
    QCOMPARE(config.TakeNextUnitId(), 0);
    QCOMPARE(config.TakeNextUnitId(), 1);
}

// The texts are compared with the application's own version, 1.5.3. The before column is the
// flag's value ahead of the call, and newer its value afterwards.
void tst_ConfigResources::versions_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("before");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("newer");

    // The same version is not newer, so a flag that was set is cleared.
    QTest::newRow("same") << "1.5.3" << true << true << false;
    QTest::newRow("patch newer") << "1.5.4" << false << true << true;
    QTest::newRow("minor newer") << "1.6.0" << false << true << true;
    QTest::newRow("major newer") << "2.0.0" << false << true << true;
    // The parts are compared as numbers: 10 is more than 5, although "10" sorts before "5" as a
    // text.
    QTest::newRow("minor newer as a number") << "V1.10.0X" << false << true << true;
    QTest::newRow("patch older") << "1.5.2" << true << true << false;
    QTest::newRow("letters around") << "V0.9.9" << true << true << false;
    // A text without three parts is refused and leaves the flag as it was, which takes this row
    // and the next one to show.
    QTest::newRow("two parts keep the flag set") << "1.5" << true << false << true;
    QTest::newRow("two parts keep the flag clear") << "1.5" << false << false << false;
    // The three numbers may stand anywhere in the text, here between two letters.
    QTest::newRow("found inside a text") << "a1.6.0b" << false << true << true;
    // The first part does not fit in an int and becomes 0. The text then counts as 0.0.0, which is
    // valid and older than 1.5.3.
    QTest::newRow("too large for an int counts as 0") << "99999999999.0.0" << true << true << false;
    QTest::newRow("empty") << "" << true << false << true;
}

void tst_ConfigResources::versions()
{
    QFETCH(QString, text);
    QFETCH(bool, before);
    QFETCH(bool, valid);
    QFETCH(bool, newer);

    cTestConfig config;
    config.SetConfigVersionIsNewer(before);
    // Created after the flag has been given its starting value, so that change is not counted.
    QSignalSpy changed(&config, &cConfigBase::configVersionIsNewerChanged);
    QCOMPARE(config.SetConfigVersion(text), valid);
    QCOMPARE(config.GetConfigVersionIsNewer(), newer);
    // The signal is sent when the flag changes and not on each call, so rows where before equals
    // newer expect none.
    QCOMPARE(changed.count(), before == newer ? 0 : 1);
}

// The function takes a text and needs no configuration. A text in which no three-part version is
// found gives false.
void tst_ConfigResources::versionAtLeast130_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("atLeast");
    QTest::newRow("1.3.0") << "1.3.0" << true;
    QTest::newRow("1.4.0") << "1.4.0" << true;
    QTest::newRow("1.10.0") << "1.10.0" << true;
    QTest::newRow("2.0.0") << "2.0.0" << true;
    QTest::newRow("1.2.9") << "1.2.9" << false;
    // The minor part decides before the patch is looked at, so 1.2.10 stays below 1.3.0.
    QTest::newRow("1.2.10") << "1.2.10" << false;
    QTest::newRow("V1.0.0") << "V1.0.0" << false;
    QTest::newRow("V1.3.1X") << "V1.3.1X" << true;
    // Read as a number 1.4 would be above 1.3, but with two parts it is not a version and gives
    // false.
    QTest::newRow("no version form") << "1.4" << false;
    QTest::newRow("empty") << "" << false;
}

void tst_ConfigResources::versionAtLeast130()
{
    QFETCH(QString, text);
    QFETCH(bool, atLeast);
    QCOMPARE(cConfigBase::IsVersionAtLeast130(text), atLeast);
}

// The rows of versions_data() and the test clearing() are built around this number. When the
// application's version changes, those rows have to be looked at along with this test.
void tst_ConfigResources::appVersion()
{
    QCOMPARE(cConfigBase::GetAppVersionText(), QStringLiteral("1.5.3"));
    const sAppVersionBytes bytes = cConfigBase::GetAppVersionBytes();
    QCOMPARE(int(bytes.mMajor), 1);
    QCOMPARE(int(bytes.mMinor), 5);
    QCOMPARE(int(bytes.mPatch), 3);
}

// Ids that start with "_basic" or "default" are answered by their form alone, with no resource in
// the configuration. The numeric ids are looked up among the three resources that recolourable()
// reads in.
void tst_ConfigResources::recolourable_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<bool>("recolourable");
    QTest::addColumn<QColor>("colour");

    const QColor plain(QStringLiteral("#6EFF36"));
    const QColor white(QStringLiteral("#FFFFFF"));
    QTest::newRow("_basic") << "_basic" << true << white;
    QTest::newRow("_basic prefix") << "_basicCircle" << true << white;
    // The two questions are answered separately: a plain button or LED that is off cannot be
    // recoloured, yet asking for its colour still gives the plain one.
    QTest::newRow("plain button off") << "default_btn_off_0" << false << plain;
    QTest::newRow("plain led off") << "default_led_off_0" << false << plain;
    QTest::newRow("plain button on") << "default_btn_on_0" << true << plain;
    // A themed LED can be recoloured even when it is off, unlike the plain one above, and its
    // colour goes by the theme number, here 2.
    QTest::newRow("themed led off")
        << "default_th_2_led_off_0" << true << QColor(QStringLiteral("#0D72B8"));
    QTest::newRow("theme 0") << "default_th_0_btn_on_1" << true
                             << QColor(QStringLiteral("#6EFF36"));
    QTest::newRow("theme 1") << "default_th_1_btn_on_1" << true
                             << QColor(QStringLiteral("#FE4F00"));
    QTest::newRow("theme 3") << "default_th_3_led_on_1" << true
                             << QColor(QStringLiteral("#FFD100"));
    QTest::newRow("theme 4") << "default_th_4_rotary_0" << true
                             << QColor(QStringLiteral("#0D69B9"));
    // Theme 5 has no colour of its own here and falls back to white.
    QTest::newRow("theme 5") << "default_th_5_btn_on_0" << true << white;
    // The id starts with "default_th" like a themed one but has no number after it. It gets white,
    // not the plain colour of ids such as "default_btn_on_0".
    QTest::newRow("theme without a number") << "default_thing" << true << white;
    QTest::newRow("configuration image with a colour") << "9" << true << QColor(1, 2, 3);
    // An image that exists but has no colour gives an invalid colour, while an id with no image
    // behind it gives white. Callers can tell the two cases apart by isValid().
    QTest::newRow("configuration image without") << "10" << false << QColor();
    // The id belongs to a font, so for both questions it is treated as if there were no such
    // image.
    QTest::newRow("font of that id") << "11" << false << white;
    QTest::newRow("no such image") << "12" << false << white;
}

void tst_ConfigResources::recolourable()
{
    QFETCH(QString, id);
    QFETCH(bool, recolourable);
    QFETCH(QColor, colour);

    cTestConfig config;
    const QByteArray png = B64(PngBytes(2, 2));
    QVERIFY(ReadResources(
        config,
        "<Resources><Resource id=\"9\" type=\"image\" subtype=\"png\" "
        "recolourableColour=\"#010203\">"
            + png + "</Resource><Resource id=\"10\" type=\"image\" subtype=\"png\">" + png
            + "</Resource><Resource id=\"11\" type=\"font\">AAAA</Resource>"
              "</Resources>",
        true));
    QCOMPARE(config.isImageRecolourable(id), recolourable);
    QCOMPARE(config.getRecolourableColour(id), colour);
}

// Items of a resource pack stand outside a configuration and number themselves from one counter
// that the three classes share.
void tst_ConfigResources::resourcePackItems()
{
    cResourcePackFont font(nullptr, QStringLiteral("f"), QByteArray("x"), QString(), {});
    // The pixels of this QImage are not set and not looked at; the test asks for its size alone.
    cResourcePackImage image(nullptr, QStringLiteral("i"), QByteArray("y"),
                             QImage(7, 3, QImage::Format_ARGB32), QStringLiteral("extra"),
                             QString(), {}, true, Qt::red);
    cResourcePackItem item(nullptr, QStringLiteral("n"), QByteArray(), QStringLiteral("image"),
                           QString(), {});
    // Distances are compared instead of fixed numbers, so the test holds wherever the counter
    // stands when it starts. It does depend on the order in which the three items are made.
    QCOMPARE(image.GetResourceId(), font.GetResourceId() + 1);
    QCOMPARE(item.GetResourceId(), font.GetResourceId() + 2);
    QCOMPARE(font.GetType(), QStringLiteral("font"));
    // The font's constructor is given no extra text here, and the getter answers with the word
    // "NULL" rather than an empty string, so a check for emptiness would not recognise it.
    QCOMPARE(font.GetExtraText(), QStringLiteral("NULL"));
    QVERIFY(!font.GetRecolourableColour().isValid());
    QCOMPARE(image.property("originalWidth").toInt(), 7);
    QCOMPARE(image.property("originalHeight").toInt(), 3);
    QCOMPARE(image.property("colours").toStringList(), QStringList());
    QCOMPARE(image.GetExtraText(), QStringLiteral("extra"));
    QCOMPARE(image.GetRecolourableColour(), QColor(Qt::red));
}

// Creates a QCoreApplication and no GUI application. QImage and QColor work without one; a test
// that used QPixmap or a window would need QTEST_MAIN instead.
QTEST_GUILESS_MAIN(tst_ConfigResources)
#include "tst_configresources.moc"
