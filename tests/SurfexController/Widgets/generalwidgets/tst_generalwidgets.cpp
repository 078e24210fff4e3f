// The tables below read better with plain string literals.
#undef QT_NO_CAST_FROM_ASCII
// The plain widgets' settings: what their XML attributes give the properties
// their items read, what they write back, and which settings an editor shows.
#include "ConfigTestKit.h"
#include "DateTimeWidget.h"
#include "FontProperty.h"
#include "ImageWidget.h"
#include "RectangleWidget.h"
#include "TextWidget.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>
#include <QtTest/QSignalSpy>
#include <QtTest/QTest>

#include <memory>

namespace {

using tAttributes = QMap<QString, QString>;

// Reads a widget from a "Widget" element with the given attributes (besides
// the shared ones).
void Read(cWidget &widget, const QString &attributes)
{
    // The attribute text is pasted in raw, so a caller must escape quotes, ampersands and line
    // breaks itself, and must not repeat id, x, y, width or height: a duplicated attribute makes
    // the element ill-formed and the reader stops with an error.
    QXmlStreamReader reader(QStringLiteral("<Widget id=\"7\" x=\"0.1\" y=\"0.1\" width=\"0.2\" "
                                           "height=\"0.2\" ")
                            + attributes + QStringLiteral("/>"));
    // Must run before ReadXml(), which is given a reader standing on the widget's start element. A
    // failure here returns from this helper only. The calling test goes on with a widget that was
    // not read and fails at its own comparisons.
    QVERIFY(reader.readNextStartElement());
    widget.ReadXml(reader);
}

// The attributes a widget writes, by name, and their order.
tAttributes Written(cWidget &widget, QStringList *order = nullptr)
{
    // The widget's output is parsed again rather than compared as text, so values come back with
    // their entities resolved: a text written as "a &amp; b" is returned as "a & b". Whoever
    // builds new XML from the result has to escape it again.
    QString text;
    QXmlStreamWriter writer(&text);
    widget.WriteXml(writer);
    QXmlStreamReader reader(text);
    reader.readNextStartElement();
    tAttributes attributes;
    for (const QXmlStreamAttribute &attribute : reader.attributes()) {
        attributes.insert(attribute.name().toString(), attribute.value().toString());
        // The returned map sorts by name and so loses the sequence in which the attributes were
        // written. That sequence goes to the optional list, which is appended to and not cleared,
        // so callers pass a fresh one.
        if (order)
            order->append(attribute.name().toString());
    }
    return attributes;
}

// The names of the settings an editor shows, of every category.
QStringList VisibleSettings(const cWidget &widget)
{
    // Collects the display names, such as "Border Scale", and not the XML attribute names.
    // Visibility is asked at the moment of the call, so the list is a snapshot and has to be taken
    // again after a setting changes.
    QStringList names;
    for (const cProperty *property : widget.GetAllProperties()) {
        if (property->visible())
            names << property->name();
    }
    return names;
}

// Checks the given QML-facing properties of an object.
void CompareProperties(const QObject &object, const QVariantMap &expected)
{
    // Walks the expected map only. Properties that a row leaves out are not checked, which lets a
    // data row name just the few values it is about.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        const QVariant actual = object.property(it.key().toLatin1());
        // QObject::property() gives an invalid variant for a name the object lacks. Checking that
        // first makes a misspelt or renamed property fail under its own name instead of as a
        // puzzling value mismatch.
        QVERIFY2(actual.isValid(), qPrintable(it.key()));
        // The type of the expected value picks the comparison, so a fractional property must be
        // listed as 0.0 or 1.0, not 0 or 1. The tolerance is for properties held as float: 0.1
        // stored as a float differs from the double 0.1 by about 1.5e-9, which an exact comparison
        // would reject.
        if (it.value().typeId() == QMetaType::Double)
            QVERIFY2(qAbs(actual.toDouble() - it.value().toDouble()) < 1e-6,
                     qPrintable(it.key() + QStringLiteral(" = ") + actual.toString()));
        else
            QVERIFY2(actual == it.value(),
                     qPrintable(it.key() + QStringLiteral(" = ") + actual.toString()
                                + QStringLiteral(", not ") + it.value().toString()));
    }
}

// Serves two purposes. Its size, ten, is the number of leading attributes the order checks skip
// with mid(), so the shared attributes must be written first and their count must match this list.
// Its names are also the ones left out when written attributes are fed back through Read(), which
// supplies its own id and geometry.
const QStringList kSharedAttributes {
    QStringLiteral("id"),          QStringLiteral("type"),  QStringLiteral("x"),
    QStringLiteral("y"),           QStringLiteral("width"), QStringLiteral("height"),
    QStringLiteral("z"),           QStringLiteral("group"), QStringLiteral("contentSizeMode"),
    QStringLiteral("positionLock")};

} // namespace

// Puts four widget types through the same path: attribute text goes in through Read(), the
// properties are checked by name with CompareProperties(), and Written() shows what goes back to
// XML. The visibility tests add which settings an editor would list. Widgets are locals of each
// test, so no state passes from one test or data row to the next.
class tst_GeneralWidgets : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test finds init() and cleanup() by name and runs them around each test function, and
    // around each data row of a table-driven one. A row therefore starts with a new application,
    // configuration and owner.
    void init();
    void cleanup();

    void textReads_data();
    void textReads();
    void textWritesBack();
    void textScaleModeSwitch();
    void dateTimeReads_data();
    void dateTimeReads();
    void dateTimeWritesBack();
    void dateTimeVisibility();
    void rectangleReads_data();
    void rectangleReads();
    void rectangleWritesBack();
    void imageReads_data();
    void imageReads();
    void imageVisibilityAndSignals();

private:
    std::unique_ptr<cConfigShowingApplication> mApplication;
    // A borrowed pointer: nothing in this class deletes it, and cleanup() does not clear it. It
    // may be used only between init() and the following cleanup().
    cPlainTestConfig *mConfig = nullptr;
    // Handed to the widgets as their second constructor argument. The widgets live on the stack
    // and are gone before cleanup() resets this object.
    std::unique_ptr<QObject> mOwner;
};

void tst_GeneralWidgets::init()
{
    // The order matters: the configuration takes the application as its constructor argument, and
    // only then can the application be pointed at the configuration. The widgets of a test come
    // last and use both.
    mApplication = std::make_unique<cConfigShowingApplication>();
    mConfig = new cPlainTestConfig(mApplication.get());
    mApplication->mConfig = mConfig;
    mOwner = std::make_unique<QObject>();
}

void tst_GeneralWidgets::cleanup()
{
    // Taken down in the reverse of the order in init(), so that the application still exists while
    // the owner and anything attached to it are destroyed.
    mOwner.reset();
    mApplication.reset();
}

// Plain text

void tst_GeneralWidgets::textReads_data()
{
    // The column names and types form a contract with the QFETCH lines of textReads(). A row that
    // streams its values in another order or type stops the test with an assertion instead of a
    // comparison failure.
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QVariantMap>("expected");
    QTest::addColumn<QStringList>("visible");

    // The two lists split the four mode-dependent settings between them: scaling to fit offers
    // only the border scale, a fixed size offers the other three. textReads() checks the four
    // names both ways, so a setting shown in the wrong mode fails too.
    const QStringList fitSettings {QStringLiteral("Border Scale")};
    const QStringList fixedSettings {QStringLiteral("Border Size"), QStringLiteral("Font Size"),
                                     QStringLiteral("Wrap Mode")};
    // An empty attribute string leaves only the shared attributes, so this row pins the state of a
    // newly made widget. The alignments are Qt's flag values, 1 for left and 128 for vertical
    // centre. Colours with eight digits carry the alpha first, so "#00ffffff" is fully
    // transparent.
    QTest::newRow("defaults") << QString()
                              << QVariantMap {{"text", "Text..."},
                                              {"textColour", "#000000"},
                                              {"textAlignment", 1},
                                              {"textVerticalAlignment", 128},
                                              {"scaleToFit", true},
                                              {"wrapMode", 0},
                                              {"fontSize", 20.0},
                                              {"borderSize", 1.0},
                                              {"cornerRadius", 0.0},
                                              {"margin", 0.0},
                                              {"backgroundColour", "#00ffffff"},
                                              {"borderColour", "#00ffffff"}}
                              << fitSettings;
    // Two attributes feed the one borderSize property, and the fit mode picks between them. Both
    // are given with different values here, so the expected 3 can only come from fixedBorderSize
    // and not from borderSize, which is 2.
    QTest::newRow("fixed size reports the border size")
        << QStringLiteral("fitMode=\"fixed\" fixedBorderSize=\"3\" borderSize=\"2\" "
                          "fontSize=\"14.5\" wrapMode=\"wordWrap\"")
        << QVariantMap {{"scaleToFit", false},
                        {"borderSize", 3.0},
                        {"fontSize", 14.5},
                        {"wrapMode", 4}}
        << fixedSettings;
    // The same pair of border values in the other mode gives 2. The wrap mode is still reported as
    // 4 although its setting is hidden: hiding a setting from an editor does not reset what the
    // item reads.
    QTest::newRow("scale to fit reports the border scale")
        << QStringLiteral("fitMode=\"scaleToFit\" fixedBorderSize=\"3\" borderSize=\"2\" "
                          "wrapMode=\"wordWrap\"")
        << QVariantMap {{"scaleToFit", true}, {"borderSize", 2.0}, {"wrapMode", 4}} << fitSettings;
    // Keys are translated to Qt's alignment flags, 2 for right and 64 for bottom. The next row
    // covers 4 for the horizontal centre and 32 for the top.
    QTest::newRow("alignment keys")
        << QStringLiteral("textAlignment=\"right\" textVerticalAlignment=\"bottom\"")
        << QVariantMap {{"textAlignment", 2}, {"textVerticalAlignment", 64}} << fitSettings;
    QTest::newRow("centre keys")
        << QStringLiteral("textAlignment=\"center\" textVerticalAlignment=\"top\"")
        << QVariantMap {{"textAlignment", 4}, {"textVerticalAlignment", 32}} << fitSettings;
    // Matching is case-sensitive, and a value that matches no key selects the first row of its
    // table, which need not be the default. The vertical alignment shows the difference: "Center"
    // ends at 32, the top, while a widget without the attribute has 128.
    QTest::newRow("display texts are no keys: the first row")
        << QStringLiteral("textAlignment=\"Right\" textVerticalAlignment=\"Center\" "
                          "fitMode=\"Fixed\"")
        << QVariantMap {{"textAlignment", 1}, {"textVerticalAlignment", 32}, {"scaleToFit", true}}
        << fitSettings;
    // Two separate rules meet here. Text that is no number reads as 0, as the font size shows. A
    // number out of range is moved to the nearer limit, so a margin of -3 becomes 0 and a fixed
    // border of 500 becomes 200.
    QTest::newRow("numbers outside their range take its limits")
        << QStringLiteral("fitMode=\"fixed\" fontSize=\"abc\" radius=\"0.5\" margin=\"-3\" "
                          "fixedBorderSize=\"500\"")
        << QVariantMap {{"fontSize", 0.0},
                        {"cornerRadius", 0.5},
                        {"margin", 0.0},
                        {"borderSize", 200.0}}
        << fixedSettings;
    // Hex digits come back in lower case, and eight-digit colours keep their alpha. Text that is
    // no colour leaves the border at its transparent default. The line break is a character
    // reference because XML turns a literal one inside an attribute into a space.
    QTest::newRow("colours, and one that is no colour")
        << QStringLiteral("textColour=\"#FF0000\" backgroundColour=\"#80102030\" "
                          "borderColour=\"not a colour\" text=\"Two&#10;lines\"")
        << QVariantMap {{"textColour", "#ff0000"},
                        {"backgroundColour", "#80102030"},
                        {"borderColour", "#00ffffff"},
                        {"text", "Two\nlines"}}
        << fitSettings;
}

void tst_GeneralWidgets::textReads()
{
    QFETCH(QString, attributes);
    QFETCH(QVariantMap, expected);
    QFETCH(QStringList, visible);
    cTextWidget widget(7, mOwner.get(), *mConfig);
    Read(widget, attributes);
    CompareProperties(widget, expected);
    const QStringList shown = VisibleSettings(widget);
    // Compares membership for just these four names. The widget shows other settings as well, so
    // comparing the whole lists would fail.
    for (const QString &name : {QStringLiteral("Border Scale"), QStringLiteral("Border Size"),
                                QStringLiteral("Font Size"), QStringLiteral("Wrap Mode")})
        QCOMPARE(shown.contains(name), visible.contains(name));
}

void tst_GeneralWidgets::textWritesBack()
{
    // A demo element written before the later attributes existed.
    cTextWidget widget(7, mOwner.get(), *mConfig);
    // The element lacks eight of the fourteen attributes written below. Reading it must leave
    // those at their defaults, and writing must then spell them out, so an old element gains the
    // missing attributes when it is saved.
    Read(widget,
         QStringLiteral("text=\"Mute\" textColour=\"#000000\" textAlignment=\"center\" "
                        "textFont=\"lato\" backgroundColour=\"#00ffffff\" radius=\"0\""));
    QStringList order;
    const tAttributes written = Written(widget, &order);
    // The comparison covers names and sequence together. A new attribute, a dropped one or two
    // swapped ones fail here even if their values are right.
    QCOMPARE(order.mid(kSharedAttributes.size()),
             (QStringList {"text", "textColour", "textAlignment", "textVerticalAlignment",
                           "textFont", "backgroundColour", "borderColour", "radius", "fitMode",
                           "wrapMode", "fontSize", "borderSize", "fixedBorderSize", "margin"}));
    const tAttributes expected {{"text", "Mute"},
                                {"textColour", "#000000"},
                                {"textAlignment", "center"},
                                {"textVerticalAlignment", "center"},
                                {"textFont", "lato"},
                                {"backgroundColour", "#00ffffff"},
                                {"borderColour", "#00ffffff"},
                                {"radius", "0"},
                                {"fitMode", "scaleToFit"},
                                {"wrapMode", "noWrap"},
                                {"fontSize", "20"},
                                {"borderSize", "1"},
                                {"fixedBorderSize", "1"},
                                {"margin", "0"}};
    // A missing attribute gives an empty string from value(). None of the expected values is
    // empty, so an absent attribute cannot pass as a match.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(written.value(it.key()), it.value());

    // Every value survives a second round.
    cTextWidget changed(8, mOwner.get(), *mConfig);
    // The values are picked to be easily damaged on the way: an ampersand that needs escaping, a
    // text key unlike the default in each combo setting given, and fractions such as 0.05 that
    // have no exact binary form.
    Read(changed,
         QStringLiteral("text=\"a &amp; b\" fitMode=\"fixed\" wrapMode=\"wordWrap\" "
                        "textVerticalAlignment=\"bottom\" fontSize=\"12.25\" "
                        "borderSize=\"0.05\" fixedBorderSize=\"4\" margin=\"0.125\" "
                        "textFont=\"breeserif\" borderColour=\"#ff00ff\""));
    const tAttributes first = Written(changed);
    // Guards the number formatting. If 0.05 were held as a float and printed with the digits of a
    // double, it would come out as about 0.0500000007 and the saved file would drift from what the
    // user typed.
    QCOMPARE(first.value("borderSize"), QStringLiteral("0.05"));
    QCOMPARE(first.value("fontSize"), QStringLiteral("12.25"));
    QString attributes;
    for (auto it = first.cbegin(); it != first.cend(); ++it) {
        // Read() already adds id, x, y, width and height, and repeating them would make the
        // element ill-formed. Escaping is needed because Written() returned the parsed text "a &
        // b", whose bare ampersand is not valid in XML.
        if (!kSharedAttributes.contains(it.key()))
            attributes += it.key() + QStringLiteral("=\"") + it.value().toHtmlEscaped()
                + QStringLiteral("\" ");
    }
    cTextWidget again(9, mOwner.get(), *mConfig);
    Read(again, attributes);
    tAttributes second = Written(again);
    tAttributes firstWithoutId = first;
    // The two widgets were constructed with different ids, 8 and 9, so the id says nothing about
    // the round trip and is left out. The rest is compared as whole maps, which also catches
    // attributes that appear or vanish on the second pass.
    firstWithoutId.remove("id");
    second.remove("id");
    QCOMPARE(second, firstWithoutId);
}

void tst_GeneralWidgets::textScaleModeSwitch()
{
    cTextWidget widget(7, mOwner.get(), *mConfig);
    // The spies have to exist before Read(), since signals sent earlier would not be counted. This
    // also keeps anything announced during construction out of the totals.
    QSignalSpy scale(&widget, &cTextWidget::scaleToFitChanged);
    QSignalSpy border(&widget, &cTextWidget::borderSizeChanged);
    Read(widget, QStringLiteral("fitMode=\"fixed\""));
    QCOMPARE(scale.size(), 1);
    // The border size is 1 in both modes by default, so its number does not change. It is
    // announced all the same, because the property now takes its value from another setting.
    // Exactly one signal is expected, not one per attribute read.
    QCOMPARE(border.size(), 1);
    QCOMPARE(widget.borderSize(), 1.0f);
    QVERIFY(!VisibleSettings(widget).contains(QStringLiteral("Border Scale")));
    QSignalSpy font(&widget, &cTextWidget::textFontChanged);
    Read(widget, QStringLiteral("textFont=\"breeserif\""));
    QCOMPARE(font.size(), 1);
    QCOMPARE(widget.textFont()->stringValue(), QStringLiteral("breeserif"));
}

// Date and time

void tst_GeneralWidgets::dateTimeReads_data()
{
    // There is no column for visible settings here as there is for the plain text. Which settings
    // show depends on a sequence of changes, and dateTimeVisibility() walks through that.
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QVariantMap>("expected");

    QTest::newRow("defaults") << QString()
                              << QVariantMap {
                                     {"faceFormat", "digital"},       {"timeFormat", "hh:mm:ss"},
                                     {"dateFormat", "dd.MM"},         {"showBorder", true},
                                     {"cornerRadius", 0.0},           {"colour", "#000000"},
                                     {"backgroundColour", "#ffffff"}, {"borderColour", "#000000"}};
    // The two patterns differ on purpose, so the result shows which one was used. With the date
    // face, timeFormat reports the analogue pattern "hh:mm", although no hands are asked for.
    QTest::newRow("only the digital face takes the digital pattern")
        << QStringLiteral("faceFormat=\"date\" digitalTimeFormat=\"h:mm:a\" "
                          "analogueTimeFormat=\"hh:mm\"")
        << QVariantMap {{"faceFormat", "date"}, {"timeFormat", "hh:mm"}};
    QTest::newRow("digital twelve hours")
        << QStringLiteral("faceFormat=\"digital\" digitalTimeFormat=\"h:mm:ss:a\" "
                          "analogueTimeFormat=\"hh:mm\"")
        << QVariantMap {{"timeFormat", "h:mm:ss:a"}};
    QTest::newRow("analogue") << QStringLiteral("faceFormat=\"analogue\"")
                              << QVariantMap {{"faceFormat", "analogue"},
                                              {"timeFormat", "hh:mm:ss"}};
    // "Analogue" matches no key and falls back to the first row, the digital face. The time
    // pattern then follows the face really selected, hence "hh:mm" from the digital attribute.
    QTest::newRow("a face key in capitals matches none")
        << QStringLiteral("faceFormat=\"Analogue\" digitalTimeFormat=\"hh:mm\"")
        << QVariantMap {{"faceFormat", "digital"}, {"timeFormat", "hh:mm"}};
    // For the key "custom" the property reports the separate free text. For the listed formats the
    // key itself is the pattern, and "hidden" is passed on as that plain word, so a reader of
    // dateFormat has to handle it before formatting a date.
    QTest::newRow("custom date") << QStringLiteral("dateFormat=\"custom\" "
                                                   "customDateFormat=\"yyyy-MM-dd\"")
                                 << QVariantMap {{"dateFormat", "yyyy-MM-dd"}};
    QTest::newRow("hidden date") << QStringLiteral("dateFormat=\"hidden\"")
                                 << QVariantMap {{"dateFormat", "hidden"}};
    QTest::newRow("long date") << QStringLiteral("dateFormat=\"dddd, MMMM d, yyyy\"")
                               << QVariantMap {{"dateFormat", "dddd, MMMM d, yyyy"}};
    // "false" is not a key of the border setting, whose off value is "no", so it selects the first
    // row and the border stays on. In the same way "HH:mm" is not taken as "hh:mm" but falls back
    // to "hh:mm:ss".
    QTest::newRow("unknown keys select the first rows")
        << QStringLiteral("dateFormat=\"dd/MM\" showBorder=\"false\" "
                          "digitalTimeFormat=\"HH:mm\"")
        << QVariantMap {{"dateFormat", "dd.MM"}, {"showBorder", true}, {"timeFormat", "hh:mm:ss"}};
    // The radius is a number with limits, so 1.5 becomes 1. The border colour is unreadable as a
    // colour and stays at its default of opaque black.
    QTest::newRow("colours, border, radius beyond its range's top")
        << QStringLiteral("showBorder=\"no\" colour=\"#123456\" backgroundColour=\"#80ff0000\" "
                          "borderColour=\"nonsense\" radius=\"1.5\"")
        << QVariantMap {{"showBorder", false},
                        {"colour", "#123456"},
                        {"backgroundColour", "#80ff0000"},
                        {"borderColour", "#000000"},
                        {"cornerRadius", 1.0}};
    QTest::newRow("a radius that is no number")
        << QStringLiteral("radius=\"wide\"") << QVariantMap {{"cornerRadius", 0.0}};
}

void tst_GeneralWidgets::dateTimeReads()
{
    QFETCH(QString, attributes);
    QFETCH(QVariantMap, expected);
    cDateTimeWidget widget(7, mOwner.get(), *mConfig);
    Read(widget, attributes);
    CompareProperties(widget, expected);
}

void tst_GeneralWidgets::dateTimeWritesBack()
{
    cDateTimeWidget plain(7, mOwner.get(), *mConfig);
    Read(plain, QString());
    QStringList order;
    const tAttributes defaults = Written(plain, &order);
    QCOMPARE(order.mid(kSharedAttributes.size()),
             (QStringList {"faceFormat", "digitalTimeFormat", "analogueTimeFormat", "dateFormat",
                           "customDateFormat", "showBorder", "textFont", "colour",
                           "backgroundColour", "borderColour", "radius"}));
    // The custom pattern is written even while another date format is selected, so a pattern the
    // user typed earlier is not lost when the format is switched.
    QCOMPARE(defaults.value("customDateFormat"), QStringLiteral("dd/MM/yy"));
    QCOMPARE(defaults.value("radius"), QStringLiteral("0"));
    QCOMPARE(defaults.value("textFont"), QStringLiteral("lato"));

    // Covers the eleven attributes of the order check above, each with a value other than its
    // default. An attribute that was ignored on reading would come back as the default and fail.
    const tAttributes given {{"faceFormat", "analogue"},
                             {"digitalTimeFormat", "h:mm:a"},
                             {"analogueTimeFormat", "hh:mm"},
                             {"dateFormat", "yyyy, MMMM d, dddd"},
                             {"customDateFormat", "d/M"},
                             {"showBorder", "no"},
                             {"textFont", "exo2"},
                             {"colour", "#ff0000"},
                             {"backgroundColour", "#00ffffff"},
                             {"borderColour", "#0000ff"},
                             {"radius", "0.5"}};
    QString attributes;
    // The map yields its entries sorted by name, so customDateFormat is read before the dateFormat
    // that governs it: the result must not depend on the attribute order. No escaping is needed,
    // as these values hold no quotes, ampersands or angle brackets.
    for (auto it = given.cbegin(); it != given.cend(); ++it)
        attributes += it.key() + QStringLiteral("=\"") + it.value() + QStringLiteral("\" ");
    cDateTimeWidget widget(8, mOwner.get(), *mConfig);
    Read(widget, attributes);
    const tAttributes written = Written(widget);
    for (auto it = given.cbegin(); it != given.cend(); ++it)
        QCOMPARE(written.value(it.key()), it.value());
}

void tst_GeneralWidgets::dateTimeVisibility()
{
    cDateTimeWidget widget(7, mOwner.get(), *mConfig);
    // Taken before anything is read, so it shows the settings of the constructor's state: the
    // digital face with a border and a listed date format.
    QStringList shown = VisibleSettings(widget);
    QVERIFY(shown.contains(QStringLiteral("Digital Time")));
    QVERIFY(!shown.contains(QStringLiteral("Analogue Time")));
    QVERIFY(shown.contains(QStringLiteral("Radius")));
    QVERIFY(shown.contains(QStringLiteral("Border Colour")));
    QVERIFY(!shown.contains(QStringLiteral("Custom Date Format")));

    QSignalSpy face(&widget, &cDateTimeWidget::faceFormatChanged);
    QSignalSpy time(&widget, &cDateTimeWidget::timeFormatChanged);
    QSignalSpy date(&widget, &cDateTimeWidget::selectedDateFormatChanged);
    Read(widget, QStringLiteral("faceFormat=\"analogue\" showBorder=\"no\" dateFormat=\"custom\""));
    QCOMPARE(face.size(), 1);
    // Both time patterns are "hh:mm:ss" by default, so the text stays the same when the face turns
    // analogue. The signal is still expected once, because the source of the value has changed.
    QCOMPARE(time.size(), 1);
    QCOMPARE(date.size(), 1);
    shown = VisibleSettings(widget);
    QVERIFY(!shown.contains(QStringLiteral("Digital Time")));
    QVERIFY(shown.contains(QStringLiteral("Analogue Time")));
    QVERIFY(!shown.contains(QStringLiteral("Radius")));
    QVERIFY(!shown.contains(QStringLiteral("Border Colour")));
    QVERIFY(shown.contains(QStringLiteral("Custom Date Format")));
    // Only the custom text changes: the date pattern is announced again.
    Read(widget, QStringLiteral("customDateFormat=\"yyyy\""));
    // The spy keeps its earlier count, so 2 means one more signal. Attributes that an element
    // leaves out keep their present values: dateFormat is still "custom" from the previous Read(),
    // which is why the new text is reported at once.
    QCOMPARE(date.size(), 2);
    QCOMPARE(widget.dateFormat(), QStringLiteral("yyyy"));
    Read(widget, QStringLiteral("faceFormat=\"date\""));
    // The border was switched off above and is not mentioned again, yet the radius setting returns
    // with the date face. It therefore depends on the face and not on the border. Neither time
    // pattern is offered for this face.
    shown = VisibleSettings(widget);
    QVERIFY(!shown.contains(QStringLiteral("Digital Time")));
    QVERIFY(!shown.contains(QStringLiteral("Analogue Time")));
    QVERIFY(shown.contains(QStringLiteral("Radius")));
}

// Rectangle

void tst_GeneralWidgets::rectangleReads_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QVariantMap>("expected");
    // One flag is enough because the colour setting and the three gradient settings exclude each
    // other. rectangleReads() derives the gradient's visibility by negating it.
    QTest::addColumn<bool>("colourShown");

    QTest::newRow("defaults") << QString()
                              << QVariantMap {{"colour", "#000000"},         {"useGradient", false},
                                              {"gradientTopToBottom", true}, {"cornerRadius", 0.0},
                                              {"borderColour", "#00ffffff"}, {"borderSize", 1.0}}
                              << true;
    QTest::newRow("left to right gradient")
        << QStringLiteral("colourMode=\"gradient\" gradientMode=\"l-r\" "
                          "gradientStartColour=\"#FFFFFF\" gradientEndColour=\"#000000\"")
        << QVariantMap {{"useGradient", true},
                        {"gradientTopToBottom", false},
                        {"gradientColourStart", "#ffffff"},
                        {"gradientColourEnd", "#000000"}}
        << false;
    // Here an unknown key does not select the first row. Only the exact text "solid" means a plain
    // colour, so "Solid" turns the gradient on. The next row shows the same for the style: "T-B"
    // is not "t-b" and counts as left to right.
    QTest::newRow("any mode but exactly solid is a gradient")
        << QStringLiteral("colourMode=\"Solid\" gradientMode=\"t-b\"")
        << QVariantMap {{"useGradient", true}, {"gradientTopToBottom", true}} << false;
    QTest::newRow("any style but exactly t-b is left to right")
        << QStringLiteral("colourMode=\"solid\" gradientMode=\"T-B\"")
        << QVariantMap {{"useGradient", false}, {"gradientTopToBottom", false}} << true;
    QTest::newRow("numbers") << QStringLiteral("radius=\"0.1\" borderSize=\"abc\"")
                             << QVariantMap {{"cornerRadius", 0.1}, {"borderSize", 0.0}} << true;
}

void tst_GeneralWidgets::rectangleReads()
{
    QFETCH(QString, attributes);
    QFETCH(QVariantMap, expected);
    QFETCH(bool, colourShown);
    cRectangleWidget widget(7, mOwner.get());
    Read(widget, attributes);
    CompareProperties(widget, expected);
    const QStringList shown = VisibleSettings(widget);
    // The list is searched for the whole name, so "Border Colour", which may also be shown, does
    // not count as "Colour".
    QCOMPARE(shown.contains(QStringLiteral("Colour")), colourShown);
    for (const QString &name : {QStringLiteral("Gradient Style"), QStringLiteral("Gradient Start"),
                                QStringLiteral("Gradient End")})
        QCOMPARE(shown.contains(name), !colourShown);
}

void tst_GeneralWidgets::rectangleWritesBack()
{
    cRectangleWidget widget(7, mOwner.get());
    QSignalSpy gradient(&widget, &cRectangleWidget::useGradientChanged);
    Read(widget,
         QStringLiteral("colourMode=\"Solid\" gradientMode=\"l-r\" radius=\"0.25\" "
                        "borderSize=\"2\" colour=\"#336699\" borderColour=\"#ff0000\" "
                        "gradientStartColour=\"#80ffffff\""));
    // The widget starts with a solid colour, and "Solid" in capitals is read as a gradient. That
    // is a real change and is announced once.
    QCOMPARE(gradient.size(), 1);
    QStringList order;
    const tAttributes written = Written(widget, &order);
    QCOMPARE(order.mid(kSharedAttributes.size()),
             (QStringList {"colour", "radius", "colourMode", "gradientMode", "gradientStartColour",
                           "gradientEndColour", "borderColour", "borderSize"}));
    // What is written is the mode in effect, so "Solid" comes back as "gradient" and the odd
    // spelling does not survive a save. The end colour was not given and is written with its
    // default.
    const tAttributes expected {{"colour", "#336699"},
                                {"radius", "0.25"},
                                {"colourMode", "gradient"},
                                {"gradientMode", "l-r"},
                                {"gradientStartColour", "#80ffffff"},
                                {"gradientEndColour", "#000000"},
                                {"borderColour", "#ff0000"},
                                {"borderSize", "2"}};
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(written.value(it.key()), it.value());
}

// Image

void tst_GeneralWidgets::imageReads_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QVariantMap>("expected");
    // Separate from the expected properties because the two sides use different units and words:
    // the XML holds a percentage and "yes" or "no", the property a fraction and a boolean.
    QTest::addColumn<tAttributes>("written");

    QTest::newRow("defaults") << QString()
                              << QVariantMap {{"imageIdentifier", "_default"},
                                              {"colour", "#d7d6d5"},
                                              {"opacity", 1.0},
                                              {"useImageAspectRatio", false}}
                              << tAttributes {{"resourceId", "_default"},
                                              {"colour", "#d7d6d5"},
                                              {"opacity", "100"},
                                              {"useImageAspectRatio", "no"}};
    // The opacity is divided by 100 on its way to the item, so 50 becomes 0.5, and the whole
    // percentage is what is written back.
    QTest::newRow("half opacity, ratio on")
        << QStringLiteral("resourceId=\"12\" opacity=\"50\" useImageAspectRatio=\"yes\" "
                          "colour=\"#00ff00\"")
        << QVariantMap {{"imageIdentifier", "12"},
                        {"opacity", 0.5},
                        {"useImageAspectRatio", true},
                        {"colour", "#00ff00"}}
        << tAttributes {{"resourceId", "12"},
                        {"opacity", "50"},
                        {"useImageAspectRatio", "yes"},
                        {"colour", "#00ff00"}};
    QTest::newRow("an opacity that is no integer is 0")
        << QStringLiteral("opacity=\"50.5\"") << QVariantMap {{"opacity", 0.0}}
        << tAttributes {{"opacity", "0"}};
    // 99999999999 exceeds 2147483647, the largest 32-bit int, so the conversion fails and gives 0,
    // just as it does for the fraction in the row above. Neither is rounded or cut to the nearest
    // usable value.
    QTest::newRow("an opacity too large for an integer is 0")
        << QStringLiteral("opacity=\"99999999999\"") << QVariantMap {{"opacity", 0.0}}
        << tAttributes {{"opacity", "0"}};
    QTest::newRow("the opacity is not limited")
        << QStringLiteral("opacity=\"150\"") << QVariantMap {{"opacity", 1.5}}
        << tAttributes {{"opacity", "150"}};
    QTest::newRow("a ratio value that is no key leaves the setting")
        << QStringLiteral("useImageAspectRatio=\"yes\" useImageAspectRatio2=\"x\"")
        << QVariantMap {{"useImageAspectRatio", true}}
        << tAttributes {{"useImageAspectRatio", "yes"}};
    QTest::newRow("Yes is no key") << QStringLiteral("useImageAspectRatio=\"Yes\"")
                                   << QVariantMap {{"useImageAspectRatio", false}}
                                   << tAttributes {{"useImageAspectRatio", "no"}};
}

void tst_GeneralWidgets::imageReads()
{
    QFETCH(QString, attributes);
    QFETCH(QVariantMap, expected);
    QFETCH(tAttributes, written);
    cImageWidget widget(7, mOwner.get(), *mConfig);
    Read(widget, attributes);
    CompareProperties(widget, expected);
    QStringList order;
    const tAttributes out = Written(widget, &order);
    QCOMPARE(order.mid(kSharedAttributes.size()),
             (QStringList {"resourceId", "colour", "opacity", "useImageAspectRatio"}));
    for (auto it = written.cbegin(); it != written.cend(); ++it)
        QCOMPARE(out.value(it.key()), it.value());
}

void tst_GeneralWidgets::imageVisibilityAndSignals()
{
    cImageWidget widget(7, mOwner.get(), *mConfig);
    // Asks the widget anew on each call, so the checks below see the state after the latest Read()
    // and need no refreshed list.
    auto shown = [&widget](const char *name) {
        return VisibleSettings(widget).contains(QString::fromLatin1(name));
    };
    // "_default" is not recolourable, built-in "default_" pictures are.
    QVERIFY(!shown("Colour"));
    QVERIFY(shown("Content Size Mode"));
    QSignalSpy id(&widget, &cImageWidget::imageIdentifierChanged);
    QSignalSpy ratio(&widget, &cImageWidget::useImageAspectRatioChanged);
    Read(widget, QStringLiteral("resourceId=\"default_btn_on_0\" useImageAspectRatio=\"yes\""));
    QCOMPARE(id.size(), 1);
    QCOMPARE(ratio.size(), 1);
    QVERIFY(shown("Colour"));
    // Keeping the picture's own aspect ratio and choosing a content size mode are alternatives, so
    // switching the first on withdraws the second. It returns below when the ratio is set back to
    // "no".
    QVERIFY(!shown("Content Size Mode"));
    Read(widget, QStringLiteral("useImageAspectRatio=\"no\" resourceId=\"default_btn_off_0\""));
    // The name starts with "default_" like the one before, yet the colour setting disappears
    // again. The prefix alone does not make a picture recolourable.
    QVERIFY(!shown("Colour"));
    QVERIFY(shown("Content Size Mode"));

    // A resource of the id appears in the configuration: the picture changed.
    QSignalSpy picture(&widget, &cImageWidget::imageChanged);
    Read(widget, QStringLiteral("resourceId=\"31\""));
    QVERIFY(!shown("Colour"));
    QXmlStreamReader reader(QByteArray("<Resources><Resource id=\"31\" type=\"image\" "
                                       "subtype=\"png\" recolourableColour=\"#ff0000\">")
                            + PngBytes(4, 2).toBase64() + "</Resource></Resources>");
    // Moves the reader onto the Resources element, where ReadResourcesXml() expects to start. The
    // widget is not read again afterwards: it has to learn of the new resource from the
    // configuration it was constructed with.
    QVERIFY(reader.readNextStartElement());
    mConfig->ReadResourcesXml(reader, true);
    QVERIFY(!picture.isEmpty());
    QCOMPARE(widget.imageIdentifier(), QStringLiteral("31"));
    // ... and it is recolourable: its colour setting is offered.
    QVERIFY(shown("Colour"));
}

// The moc output is included below because the Q_OBJECT class is declared in this source and not
// in a header. Without it the class's meta-object would be missing at link time.
QTEST_MAIN(tst_GeneralWidgets)
#include "tst_generalwidgets.moc"
