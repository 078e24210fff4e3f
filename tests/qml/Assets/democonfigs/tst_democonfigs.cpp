// The built-in demo configurations: root and version, the layouts with their
// widget counts per type key (nested widgets included), every widget kept by
// the widget factory's rules (id, type, unique id in its layout, a size, on the
// page), known type keys only, and the pictures read as image resources.

#include "ConfigBase.h"
#include "ConfigTestKit.h"
#include "EmbeddedAssets.h"
#include "TraceCapture.h"

#include <QtCore/QFile>
#include <QtCore/QMap>
#include <QtCore/QSet>
#include <QtCore/QXmlStreamReader>
#include <QtTest/QTest>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

using cTestConfig = cPlainTestConfig;

using tCounts = QMap<QString, int>;

// What one layout holds. mTotal equals the sum of mCounts, because ReadWidget raises both by one
// per widget.
struct sLayout
{
    QString mName;
    int mOrientation = 0;
    tCounts mCounts;
    int mTotal = 0;
};

// Result of one read. Faults are gathered in mProblems instead of stopping the read, so a failing
// test shows them together. mImages counts image resources that hold a picture, not widgets of
// type image.
struct sDocument
{
    QString mRoot;
    QString mVersion;
    QList<sLayout> mLayouts;
    int mImages = 0;
    QStringList mProblems;
};

// The type keys the widget factory knows.
const QSet<QString> kKnownKeys {u"image"_s,
                                u"tab_container"_s,
                                u"text"_s,
                                u"rect"_s,
                                u"datetime"_s,
                                u"zknet_button"_s,
                                u"tsl_zknet_button"_s,
                                u"zknet_meter"_s,
                                u"tsl_zknet_meter"_s,
                                u"zknet_fader"_s,
                                u"tsl_zknet_fader"_s,
                                u"zknet_grmeter"_s,
                                u"tsl_zknet_grmeter"_s,
                                u"zknet_chrom_meter"_s,
                                u"tsl_zknet_chrom_meter"_s,
                                u"zknet_source_sel"_s,
                                u"tsl_zknet_source_sel"_s,
                                u"zknet_led"_s,
                                u"zknet_panel_led"_s,
                                u"tsl_zknet_panel_led"_s,
                                u"tsl_zknet_led"_s,
                                u"zknet_rotary"_s,
                                u"tsl_zknet_rotary"_s,
                                u"zknet_text"_s,
                                u"tsl_zknet_text"_s,
                                u"tsl_zknet_rooms"_s,
                                u"tsl_zknet_peq"_s};

// Reads one "Widget" element and the widgets nested in its "Tab" elements,
// checking each against the factory's rules.
void ReadWidget(QXmlStreamReader &reader, sLayout &layout, QSet<int> &usedIds,
                QStringList &problems)
{
    const QXmlStreamAttributes attributes = reader.attributes();
    bool idOk = false;
    // toInt gives 0 when the text is missing or not a number, so two widgets without an id are
    // also reported as a repeated id.
    const int id = attributes.value(u"id"_s).toInt(&idOk);
    const QString type = attributes.value(u"type"_s).toString();
    const QString where = layout.mName + u" widget "_s + attributes.value(u"id"_s).toString();
    if (!attributes.hasAttribute(u"id"_s) || !idOk)
        problems.append(where + u": no integer id"_s);
    if (type.isEmpty())
        problems.append(where + u": no type"_s);
    // The set is shared with nested widgets but new for each layout, so the same id may occur in
    // two layouts.
    if (usedIds.contains(id))
        problems.append(where + u": id used twice"_s);
    usedIds.insert(id);
    if (!kKnownKeys.contains(type))
        problems.append(where + u": unknown type "_s + type);
    auto fraction = [&](const char *name) {
        bool ok = false;
        const double value = attributes.value(QLatin1String(name)).toDouble(&ok);
        // NaN stands for a missing or unreadable number. The ordered comparisons below are false
        // for it, so their negated form reports it without a separate check.
        return ok ? value : std::nan("");
    };
    const double x = fraction("x"), y = fraction("y"), w = fraction("width"),
                 h = fraction("height");
    if (!(w >= 0) || !(h >= 0))
        problems.append(where + u": no size"_s);
    // Values are fractions of the page, and partly visible is enough: x = -0.1 with width 0.2 ends
    // at 0.1 and passes, while x = 1, or x = -0.2 with width 0.2, fails.
    if (!(x + w > 0 && x < 1 && y + h > 0 && y < 1))
        problems.append(where + u": off the page"_s);
    // Widgets with problems are counted too. A container with two tabs of three plain widgets adds
    // 7: itself and the six inside.
    layout.mCounts[type] += 1;
    layout.mTotal += 1;
    // readNextStartElement returns false at the end of the current element, so each pass must
    // consume its child whole. Otherwise the loops would slip to another depth.
    while (reader.readNextStartElement()) {
        if (reader.name() != QLatin1String("Tab")) {
            reader.skipCurrentElement();
            continue;
        }
        while (reader.readNextStartElement()) {
            if (reader.name() == QLatin1String("Widget"))
                ReadWidget(reader, layout, usedIds, problems);
            else
                reader.skipCurrentElement();
        }
    }
}

// Reads a whole configuration in one pass: Widget elements go to ReadWidget, Resources to the
// configuration class, and other elements are skipped. A file that cannot be opened yields a
// single problem.
sDocument ReadDocument(const QString &path)
{
    sDocument document;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        document.mProblems.append(u"cannot open "_s + path);
        return document;
    }
    QXmlStreamReader reader(&file);
    // Without a root element mRoot stays empty, and the root comparison in the tests fails.
    if (!reader.readNextStartElement())
        return document;
    document.mRoot = reader.name().toString();
    document.mVersion = reader.attributes().value(u"version"_s).toString();
    cTestConfig config;
    while (reader.readNextStartElement()) {
        if (reader.name() == QLatin1String("Layouts")) {
            while (reader.readNextStartElement()) {
                if (reader.name() != QLatin1String("Layout")) {
                    reader.skipCurrentElement();
                    continue;
                }
                sLayout layout;
                layout.mName = reader.attributes().value(u"name"_s).toString();
                layout.mOrientation = reader.attributes().value(u"orientation"_s).toInt();
                QSet<int> usedIds;
                while (reader.readNextStartElement()) {
                    if (reader.name() == QLatin1String("Widget"))
                        ReadWidget(reader, layout, usedIds, document.mProblems);
                    else
                        reader.skipCurrentElement();
                }
                document.mLayouts.append(layout);
            }
        } else if (reader.name() == QLatin1String("Resources")) {
            // Trace lines written while the resources load become problems, so a warning there
            // fails the test.
            const QStringList lines
                = CaptureTraceMessages([&] { config.ReadResourcesXml(reader, true); });
            document.mProblems.append(lines);
        } else {
            reader.skipCurrentElement();
        }
    }
    // Malformed XML makes the loops end just as a normal end does, so the error has to be asked
    // for here.
    if (reader.hasError())
        document.mProblems.append(reader.errorString());
    for (int row = 0; row < config.GetResources()->size(); ++row) {
        auto *image = qobject_cast<cImageResource *>(config.GetResources()->get(row));
        // The cast gives null for other resource types, and an image without a picture is null as
        // well, so neither is counted.
        if (image && !image->GetImage().isNull())
            ++document.mImages;
    }
    return document;
}

// The tablet layouts differ just in the number of images. The other types add up to 56, so 6
// images give a total of 62 and 7 give 63.
tCounts TabletCounts(int images)
{
    return tCounts {{u"tab_container"_s, 1}, {u"text"_s, 20},      {u"zknet_button"_s, 16},
                    {u"zknet_meter"_s, 7},   {u"image"_s, images}, {u"zknet_source_sel"_s, 5},
                    {u"zknet_fader"_s, 4},   {u"rect"_s, 3}};
}

} // namespace

Q_DECLARE_METATYPE(tCounts)

class tst_DemoConfigs : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs this once before the test functions, whose ":/" paths refer to embedded
    // resources.
    void initTestCase() { RegisterEmbeddedAssets(); }
    void demoFiles_data();
    void demoFiles();
    void siblingBrandFiles_data();
    void siblingBrandFiles();
};

void tst_DemoConfigs::demoFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("orientations");
    QTest::addColumn<QList<tCounts>>("counts");
    QTest::addColumn<QList<int>>("totals");

    // Adds up to 46, the second total of the phone row: 1 + 14 + 13 + 6 + 5 + 3 + 2 + 2.
    const tCounts phonePortrait {
        {u"tab_container"_s, 1}, {u"text"_s, 14},       {u"zknet_button"_s, 13},    {u"image"_s, 6},
        {u"zknet_meter"_s, 5},   {u"zknet_fader"_s, 3}, {u"zknet_source_sel"_s, 2}, {u"rect"_s, 2}};
    // The lists in a row run in step: entry i of names, orientations, counts and totals describes
    // layout i.
    QTest::newRow("DemoMode.xml") << u":/DemoMode.xml"_s
                                  << QStringList {u"Demo Tablet"_s, u"Demo Tablet Portrait"_s}
                                  << QList<int> {2, 1}
                                  << QList<tCounts> {TabletCounts(6), TabletCounts(7)}
                                  << QList<int> {62, 63};
    QTest::newRow("PhoneDemoMode.xml")
        << u":/PhoneDemoMode.xml"_s << QStringList {u"Phone Tablet"_s, u"Demo Phone Portrait"_s}
        << QList<int> {2, 1} << QList<tCounts> {TabletCounts(6), phonePortrait}
        << QList<int> {62, 46};
}

void tst_DemoConfigs::demoFiles()
{
    QFETCH(QString, path);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, orientations);
    QFETCH(QList<tCounts>, counts);
    QFETCH(QList<int>, totals);

    const sDocument document = ReadDocument(path);
    // Compared first, since a failing QCOMPARE ends the function and this list says what went
    // wrong.
    QCOMPARE(document.mProblems, QStringList());
    QCOMPARE(document.mRoot, u"SurfexControllerConfig"_s);
    QCOMPARE(document.mVersion, u"1.0.0"_s);
    cTestConfig config;
    QVERIFY(config.SetConfigVersion(document.mVersion));
    QVERIFY(!config.GetConfigVersionIsNewer());
    // Guards the indexing below: a file with fewer layouts stops here.
    QCOMPARE(document.mLayouts.size(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        QCOMPARE(document.mLayouts.at(i).mName, names.at(i));
        QCOMPARE(document.mLayouts.at(i).mOrientation, orientations.at(i));
        QCOMPARE(document.mLayouts.at(i).mCounts, counts.at(i));
        QCOMPARE(document.mLayouts.at(i).mTotal, totals.at(i));
    }
    // A button face, two backgrounds and two divider lines.
    QCOMPARE(document.mImages, 5);
}

void tst_DemoConfigs::siblingBrandFiles_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("layouts");
    QTest::newRow("NorvaneDemoMode.xml") << u":/NorvaneDemoMode.xml"_s << 2;
    QTest::newRow("NorvanePhoneDemoMode.xml") << u":/NorvanePhoneDemoMode.xml"_s << 1;
}

// Checks these files more loosely than the demo files: root, version, number of layouts and
// images, and the balance of widget types, without exact counts per type.
void tst_DemoConfigs::siblingBrandFiles()
{
    QFETCH(QString, path);
    QFETCH(int, layouts);
    const sDocument document = ReadDocument(path);
    QCOMPARE(document.mProblems, QStringList());
    QCOMPARE(document.mRoot, u"NorvaneControllerConfig"_s);
    QCOMPARE(document.mVersion, u"1.0.0"_s);
    QCOMPARE(document.mLayouts.size(), layouts);
    QCOMPARE(document.mImages, 17);
    for (const sLayout &layout : document.mLayouts) {
        // Mostly the other family's console widgets.
        int tessel = 0;
        int korvo = 0;
        // Sums widgets, not kinds of widget. Types such as text or rect have neither prefix and
        // count for neither side.
        for (auto it = layout.mCounts.cbegin(); it != layout.mCounts.cend(); ++it) {
            if (it.key().startsWith(u"tsl_zknet_"_s))
                tessel += it.value();
            else if (it.key().startsWith(u"zknet_"_s))
                korvo += it.value();
        }
        // A strict comparison: a tie, or a layout without console widgets, fails.
        QVERIFY(tessel > korvo);
    }
}

QTEST_MAIN(tst_DemoConfigs)
#include "tst_democonfigs.moc"
