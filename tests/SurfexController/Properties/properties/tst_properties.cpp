/*
 * Checks property classes through Qt Test: the change signals they send and in what order, the
 * text they show for a value, and what they do with repeated, unconvertible or out-of-range input.
 * Many tests are table driven: a slot ending in _data fills rows, and the slot of the same name
 * runs once per row and fetches the columns by name. Rows that need different classes carry a
 * factory, so one body can test them all through a cProperty pointer. A signal log or spy is
 * attached after construction and so records just what later calls cause. The font name lookup is
 * static and shared by all fonts, so its test sets it and clears it again.
 */
#include "CodeComboProperty.h"
#include "ColourProperty.h"
#include "ComboProperty.h"
#include "FloatProperty.h"
#include "FontProperty.h"
#include "ImageProperty.h"
#include "IntProperty.h"
#include "NumberOfTabsProperty.h"
#include "PropertyGroup.h"
#include "SizeFractionProperty.h"
#include "StringProperty.h"
#include "TextBlockProperty.h"
#include "TraceCapture.h"

#include <QtTest/QtTest>

#include <functional>
#include <limits>
#include <memory>

using tPropertyMaker = std::function<cProperty *(QObject *parent)>;
// Lets a QVariant hold the factory, which addColumn and QFETCH need. The macro has to stand at
// global scope, before the first use of the type as a column.
Q_DECLARE_METATYPE(tPropertyMaker)

namespace {

// Records the change signals of a property in the order they arrive, with
// the text value seen at each, so a test sees what a handler would see.
struct sSignalLog
{
    // The lambdas keep a pointer to this log, and the connections last as long as the property.
    // The log must therefore not be copied or moved, and the property must send no signal after
    // the log is gone.
    explicit sSignalLog(cProperty *property)
    {
        // The text is read while the signal is being delivered. As the new value is not stored
        // yet, the entry holds the old text, for example "about:3" when 3 becomes 7.
        QObject::connect(property, &cProperty::ValueAboutToChange, property, [this, property] {
            mEntries.append(QStringLiteral("about:") + property->stringValue());
        });
        QObject::connect(property, &cProperty::valueChanged, property, [this, property] {
            mEntries.append(QStringLiteral("changed:") + property->stringValue());
        });
        // The base class pointer does not offer the extra combo signals, so the casts look for
        // them at run time. A property of another class logs the two common signals alone.
        if (auto *combo = qobject_cast<cComboProperty *>(property)) {
            QObject::connect(combo, &cComboProperty::comboValuesChanged, combo,
                             [this] { mEntries.append(QStringLiteral("values")); });
        }
        if (auto *code = qobject_cast<cCodeComboProperty *>(property)) {
            QObject::connect(code, &cCodeComboProperty::comboValuesChanged, code,
                             [this] { mEntries.append(QStringLiteral("values")); });
            // The index is asked from the property, not taken from the signal, so the entry proves
            // that the new index is already readable when the handler runs.
            QObject::connect(code, &cCodeComboProperty::comboIndexChanged, code, [this, code] {
                mEntries.append(QStringLiteral("index:") + QString::number(code->comboIndex()));
            });
        }
    }
    // Tests clear this between steps, so each comparison covers one step alone.
    QStringList mEntries;
};

// Stands in for the configuration that holds resources: the signals and the
// slot a font or image property connects to, by their names.
class cResourceHolder : public QObject
{
    Q_OBJECT
public:
    // One counter for every property connected to this holder; a font and an image both add to it.
    int mIdChangedCalls = 0;
public Q_SLOTS:
    // Since the connection is made by name, renaming this slot or changing its parameters would
    // still compile but break the connection at run time. The same holds for the signals below.
    void ResourceIdChanged() { ++mIdChangedCalls; }
Q_SIGNALS:
    void ResourceInserted(QString ResourceId);
    void ResourceRemoved(QString ResourceId);
    void ResourceChanged(QString ResourceId);
};

// Lets an expected log be written as plain literals; the bytes are read as UTF-8.
QStringList Texts(std::initializer_list<const char *> texts)
{
    QStringList list;
    for (const char *text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

// The codes 10, 20 and 30 differ from the positions 0, 1 and 2, so code that mixes up a code and
// an index fails the tests.
const tCodeComboEntries kCodeEntries = {{QVariant(10), QStringLiteral("Ten")},
                                        {QVariant(20), QStringLiteral("Twenty")},
                                        {QVariant(30), QStringLiteral("Thirty")}};

} // namespace

// Qt Test finds the tests through the private slots, so a new test must be declared there. A _data
// slot is not a test itself; it is paired with its test by name.
class tst_Properties : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void changeProtocol_data();
    void changeProtocol();
    void textWriteIgnored_data();
    void textWriteIgnored();
    void visibleAndEditable();
    void groupContents();
    void failedConversions_data();
    void failedConversions();
    void floatText_data();
    void floatText();
    void floatNaNAlwaysChanges();
    void comboText_data();
    void comboText();
    void comboValues_data();
    void comboValues();
    void comboOptionTable();
    void codeCombo();
    void codeComboEntries();
    void colourTexts_data();
    void colourTexts();
    void colourVariants();
    void fontValues_data();
    void fontValues();
    void fontResourceName();
    void resourceSignals();
    void numberOfTabsRequestedCount();
};

// Each row starts from a known value and names a different new one. The factory, rather than a
// finished property, gives every run a fresh object under its own owner.
void tst_Properties::changeProtocol_data()
{
    QTest::addColumn<tPropertyMaker>("make");
    QTest::addColumn<QVariant>("newValue");
    QTest::addColumn<QString>("oldText");
    QTest::addColumn<QString>("newText");
    QTest::addColumn<int>("type");

    QTest::newRow("int") << tPropertyMaker([](QObject *p) {
        return new cIntProperty(QStringLiteral("N"), 3, p, 0, 10);
    }) << QVariant(7) << "3"
                         << "7" << int(ePropertyType::Int);
    QTest::newRow("float") << tPropertyMaker([](QObject *p) {
        return new cFloatProperty(QStringLiteral("F"), 1.5f, p, 0.f, 2.f);
    }) << QVariant(0.25f) << "1.5"
                           << "0.25" << int(ePropertyType::Float);
    // The value is a fraction but the text is a percentage: 0.5 reads "50" and 0.25 reads "25".
    QTest::newRow("size fraction") << tPropertyMaker([](QObject *p) {
        return new cSizeFractionProperty(QStringLiteral("X"), 0.5f, p, -2.f, 2.f);
    }) << QVariant(0.25f) << "50"
                                   << "25" << int(ePropertyType::SizeFraction);
    // The two texts differ in case alone, which must still count as a change.
    QTest::newRow("string") << tPropertyMaker([](QObject *p) {
        return new cStringProperty(QStringLiteral("S"), QStringLiteral("a"), p, true);
    }) << QVariant(QStringLiteral("A"))
                            << "a"
                            << "A" << int(ePropertyType::String);
    QTest::newRow("text block") << tPropertyMaker([](QObject *p) {
        return new cTextBlockProperty(QStringLiteral("T"), QStringLiteral("one"), p, false);
    }) << QVariant(QStringLiteral("one\ntwo"))
                                << "one"
                                << "one\ntwo" << int(ePropertyType::TextBlock);
    // The value of a combo is an index into its texts, so 1 selects "Lock".
    QTest::newRow("combo") << tPropertyMaker([](QObject *p) {
        return new cComboProperty(QStringLiteral("C"), 0,
                                  QStringList {QStringLiteral("Fill"), QStringLiteral("Lock")}, p);
    }) << QVariant(1) << "Fill"
                           << "Lock" << int(ePropertyType::Combo);
    // The value here is a code, not an index: 30 selects the third entry, "Thirty".
    QTest::newRow("code combo") << tPropertyMaker([](QObject *p) {
        return new cCodeComboProperty(QStringLiteral("U"), 10, kCodeEntries, p);
    }) << QVariant(30) << "Ten"
                                << "Thirty" << int(ePropertyType::CodeCombo);
    QTest::newRow("colour") << tPropertyMaker([](QObject *p) {
        return new cColourProperty(QStringLiteral("Colour"), QColor(Qt::red), p, true);
    }) << QVariant(QColor(0, 0, 255))
                            << "#ff0000"
                            << "#0000ff" << int(ePropertyType::Colour);
    // A leading colon marks a resource id and other text is a built-in font. The null holder shows
    // that the change signals do not depend on one.
    QTest::newRow("font") << tPropertyMaker([](QObject *p) {
        return new cFontProperty(QStringLiteral("Font"), QStringLiteral("lato"), nullptr, p, true);
    }) << QVariant(QStringLiteral(":7"))
                          << "lato"
                          << ":7" << int(ePropertyType::Font);
    // The constructor takes no start value; an image begins as "_default".
    QTest::newRow("image") << tPropertyMaker(
        [](QObject *p) { return new cImageProperty(QStringLiteral("Image"), nullptr, p); })
                           << QVariant(QStringLiteral("img1")) << "_default"
                           << "img1" << int(ePropertyType::Image);
}

// Runs the same three steps for every class: write the stored value, write a new one, then write
// the new one again. Only the middle step may send signals.
void tst_Properties::changeProtocol()
{
    QFETCH(tPropertyMaker, make);
    QFETCH(QVariant, newValue);
    QFETCH(QString, oldText);
    QFETCH(QString, newText);
    QFETCH(int, type);

    QObject owner;
    cProperty *property = make(&owner);
    QCOMPARE(property->parent(), &owner);
    QCOMPARE(int(property->type()), type);
    QVERIFY(!property->isGroup());
    QVERIFY(!property->IsReadOnlyFlagSet());
    QVERIFY(property->visible());
    QCOMPARE(property->stringValue(), oldText);

    sSignalLog log(property);
    // Writing back what value() returns also shows that a value survives the trip through QVariant
    // without looking changed.
    property->setValue(property->value()); // the stored value again
    QCOMPARE(log.mEntries, QStringList());

    property->setValue(newValue);
    QCOMPARE(property->stringValue(), newText);
    // Taking entries with value() gives an empty string instead of an assert if a signal is
    // absent. Only the first two entries are checked, because the code combo row adds a third one,
    // "index:2".
    QCOMPARE(log.mEntries.value(0), QStringLiteral("about:") + oldText);
    QCOMPARE(log.mEntries.value(1), QStringLiteral("changed:") + newText);

    log.mEntries.clear();
    property->setValue(newValue);
    QCOMPARE(log.mEntries, QStringList());
    // The QML-facing property reads the same value.
    QCOMPARE(property->property("stringValue").toString(), newText);
}

// Each text would be a good new value, such as "7" in the range 0 to 10 or the existing entry
// "Twenty". An unchanged property thus means that the write was ignored, not that the text was
// unfit.
void tst_Properties::textWriteIgnored_data()
{
    QTest::addColumn<tPropertyMaker>("make");
    QTest::addColumn<QString>("text");

    QTest::newRow("int") << tPropertyMaker([](QObject *p) {
        return new cIntProperty(QStringLiteral("N"), 3, p, 0, 10);
    }) << "7";
    QTest::newRow("number of tabs") << tPropertyMaker([](QObject *p) {
        return new cNumberOfTabsProperty(QStringLiteral("Tabs"), 3, p);
    }) << "5";
    QTest::newRow("float") << tPropertyMaker([](QObject *p) {
        return new cFloatProperty(QStringLiteral("F"), 1.f, p, 0.f, 2.f);
    }) << "0.5";
    QTest::newRow("size fraction") << tPropertyMaker([](QObject *p) {
        return new cSizeFractionProperty(QStringLiteral("X"), 0.5f, p, -2.f, 2.f);
    }) << "25";
    QTest::newRow("combo") << tPropertyMaker([](QObject *p) {
        return new cComboProperty(QStringLiteral("C"), 0,
                                  QStringList {QStringLiteral("a"), QStringLiteral("b")}, p);
    }) << "b";
    QTest::newRow("code combo") << tPropertyMaker([](QObject *p) {
        return new cCodeComboProperty(QStringLiteral("U"), 10, kCodeEntries, p);
    }) << "Twenty";
}

void tst_Properties::textWriteIgnored()
{
    QFETCH(tPropertyMaker, make);
    QFETCH(QString, text);

    QObject owner;
    cProperty *property = make(&owner);
    // Taken before the write, so the body needs no expected value per row.
    const QVariant before = property->value();
    sSignalLog log(property);
    // A true result means the property has a setter and the call reached it. The write is accepted
    // and has no effect, which the next two checks show.
    QVERIFY(property->setProperty("stringValue", text));
    QCOMPARE(property->value(), before);
    QCOMPARE(log.mEntries, QStringList());
}

void tst_Properties::visibleAndEditable()
{
    // The owner is declared before the property on the stack, so the property is destroyed first
    // and leaves its parent's child list. In the other order the owner would try to delete a stack
    // object.
    QObject owner;
    cStringProperty property(QStringLiteral("S"), QString(), &owner, false);
    QVERIFY(!property.editable());
    QSignalSpy visible(&property, &cProperty::visibleChanged);
    QSignalSpy editable(&property, &cProperty::editableChanged);

    // A property starts visible, so this write changes nothing and must stay silent.
    property.setVisible(true);
    QCOMPARE(visible.count(), 0);
    property.setVisible(false);
    property.setVisible(false);
    // Two equal writes in a row give one signal, sent by the first.
    QCOMPARE(visible.count(), 1);
    // The signal carries the new state as its argument.
    QCOMPARE(visible.at(0).at(0).toBool(), false);
    QCOMPARE(property.property("visible").toBool(), false);

    // The constructor already made it not editable, so the first write is silent and the second
    // one is the change.
    property.setEditable(false);
    QCOMPARE(editable.count(), 0);
    property.setEditable(true);
    QCOMPARE(editable.count(), 1);
    QVERIFY(property.editable());
}

// Follows one group through adding, removing, prepending and clearing. The members are created as
// children of the owner, so they stay valid when they leave the group.
void tst_Properties::groupContents()
{
    QObject owner;
    auto *a = new cIntProperty(QStringLiteral("A"), 0, &owner, 0, 1);
    auto *b = new cIntProperty(QStringLiteral("B"), 0, &owner, 0, 1);
    auto *c = new cIntProperty(QStringLiteral("C"), 0, &owner, 0, 1);
    auto *d = new cIntProperty(QStringLiteral("D"), 0, &owner, 0, 1);
    auto *outside = new cIntProperty(QStringLiteral("E"), 0, &owner, 0, 1);

    cPropertyGroup group(QStringLiteral("Visual"), &owner, true);
    QVERIFY(group.isGroup());
    QVERIFY(group.expanded());
    auto *nested = new cPropertyGroup(QStringLiteral("Inner"), &owner, false);
    nested->AddProperties({b, c});
    group.AddProperty(a);
    group.AddProperty(nested);
    // A null member is ignored and leaves no gap between the nested group and d.
    group.AddProperty(nullptr);
    group.AddProperty(d);
    // One list is flat and the other is not: GetAllProperties puts b and c in the place of the
    // nested group, while GetContents keeps the group itself as one entry.
    QCOMPARE(group.GetAllProperties(), (QList<cProperty *> {a, b, c, d}));
    QCOMPARE(group.GetContents(), (QList<cPropertyBase *> {a, nested, d}));
    // The group refers to its members; their parent stays the owner.
    QCOMPARE(a->parent(), &owner);

    // Watching the model shows more than the list would: removing a stranger or null must not even
    // announce a removed row, which a view would act on.
    QSignalSpy removed(group.contents(), &QAbstractItemModel::rowsRemoved);
    group.RemoveProperty(outside);
    group.RemoveProperty(nullptr);
    QCOMPARE(removed.count(), 0);
    QCOMPARE(group.GetContents().size(), 3);

    // The property goes in front of a, and the null after it is ignored.
    group.PrependProperty(outside);
    group.PrependProperty(nullptr);
    QCOMPARE(group.GetAllProperties(), (QList<cProperty *> {outside, a, b, c, d}));
    // Taking out the nested group also takes b and c out of the flat list, but the group object
    // itself is not deleted.
    group.RemoveProperty(nested);
    QCOMPARE(group.GetAllProperties(), (QList<cProperty *> {outside, a, d}));
    QCOMPARE(nested->parent(), &owner);

    // Adding an empty list must not announce an insertion, as there is no valid row range to
    // report for it.
    QSignalSpy inserted(group.contents(), &QAbstractItemModel::rowsInserted);
    group.AddProperties({});
    QCOMPARE(inserted.count(), 0);

    // The group began expanded, so the first write is a change and the second one repeats it: one
    // signal for two calls.
    QSignalSpy expanded(&group, &cPropertyGroup::expandedChanged);
    QVERIFY(group.setProperty("expanded", false));
    group.setExpanded(false);
    QCOMPARE(expanded.count(), 1);

    // Clearing drops the references and deletes nothing, so d can still be asked for its parent.
    group.ClearContents();
    QVERIFY(group.GetContents().isEmpty());
    QCOMPARE(d->parent(), &owner);
}

// Covers values that arrive in another type. A failed conversion is not refused: the property
// takes 0, sends its signals and writes an error. An empty report column means that no message is
// expected.
void tst_Properties::failedConversions_data()
{
    QTest::addColumn<tPropertyMaker>("make");
    QTest::addColumn<QVariant>("input");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<int>("expectedSignals");
    QTest::addColumn<QString>("report");

    // The start values 5, 1.5 and index 1 all differ from 0, so falling back to 0 shows up as a
    // change with two signals.
    const tPropertyMaker makeInt
        = [](QObject *p) { return new cIntProperty(QStringLiteral("N"), 5, p, 0, 10); };
    const tPropertyMaker makeFloat
        = [](QObject *p) { return new cFloatProperty(QStringLiteral("F"), 1.5f, p, 0.f, 2.f); };
    const tPropertyMaker makeCombo = [](QObject *p) {
        return new cComboProperty(QStringLiteral("C"), 1,
                                  QStringList {QStringLiteral("a"), QStringLiteral("b")}, p);
    };
    const QString intError = QStringLiteral("ERROR: Error setting property int");
    const QString floatError = QStringLiteral("ERROR: Error setting property float");
    const QString comboError = QStringLiteral("ERROR: Error setting property combo int");

    QTest::newRow("int text abc") << makeInt << QVariant(QStringLiteral("abc")) << "0" << 2
                                  << intError;
    QTest::newRow("int text 12") << makeInt << QVariant(QStringLiteral("12")) << "12" << 2
                                 << QString();
    // A QVariant without a value counts as a failed conversion too.
    QTest::newRow("int empty variant") << makeInt << QVariant() << "0" << 2 << intError;
    QTest::newRow("float text x") << makeFloat << QVariant(QStringLiteral("x")) << "0" << 2
                                  << floatError;
    QTest::newRow("float text 0.75")
        << makeFloat << QVariant(QStringLiteral("0.75")) << "0.75" << 2 << QString();
    QTest::newRow("combo text abc")
        << makeCombo << QVariant(QStringLiteral("abc")) << "a" << 2 << comboError;
    // Ends in the same state as the row before it, index 0 and text "a", but by a conversion that
    // worked. The missing error message is what tells the two apart.
    QTest::newRow("combo 0 from text")
        << makeCombo << QVariant(QStringLiteral("0")) << "a" << 2 << QString();
}

void tst_Properties::failedConversions()
{
    QFETCH(tPropertyMaker, make);
    QFETCH(QVariant, input);
    QFETCH(QString, expectedText);
    QFETCH(int, expectedSignals);
    QFETCH(QString, report);

    QObject owner;
    cProperty *property = make(&owner);
    sSignalLog log(property);
    // Only the write runs inside the capture, so messages from building the property cannot get
    // into the list.
    const QStringList messages = CaptureTraceMessages([&] { property->setValue(input); });
    QCOMPARE(property->stringValue(), expectedText);
    QCOMPARE(log.mEntries.size(), expectedSignals);
    // Comparing whole lists also fails on an extra or repeated message.
    QCOMPARE(messages, report.isEmpty() ? QStringList() : QStringList {report});
}

// Feeds one number to both float classes. The plain text has up to four decimals and the
// percentage up to two, with trailing zeros dropped: 0.123456 gives "0.1235" and "12.35".
void tst_Properties::floatText_data()
{
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("floatText");
    QTest::addColumn<QString>("fractionText");

    QTest::newRow("1.5") << 1.5f << "1.5"
                         << "150";
    QTest::newRow("2.0") << 2.0f << "2"
                         << "200";
    // Rounding comes before the zeros are dropped: 0.000999 becomes 0.0010 and then "0.001", and
    // as a percentage 0.0999 becomes 0.10 and then "0.1".
    QTest::newRow("0.000999") << 0.000999f << "0.001"
                              << "0.1";
    QTest::newRow("-1.0") << -1.0f << "-1"
                          << "-100";
    QTest::newRow("0.5") << 0.5f << "0.5"
                         << "50";
    QTest::newRow("0.123456") << 0.123456f << "0.1235"
                              << "12.35";
    QTest::newRow("zero") << 0.0f << "0"
                          << "0";
    // Zeros in front of the decimal point must stay: "10" and "1000", not "1".
    QTest::newRow("ten") << 10.0f << "10"
                         << "1000";
    // Too small for the last decimal, so it reads "0", with no exponent form such as "1e-05".
    QTest::newRow("0.00001") << 0.00001f << "0"
                             << "0";
}

// Some rows lie outside the ranges given here, such as 10 and, for the plain float, -1. Their
// texts show that the constructor keeps the value as it is.
void tst_Properties::floatText()
{
    QFETCH(float, value);
    QFETCH(QString, floatText);
    QFETCH(QString, fractionText);

    QObject owner;
    cFloatProperty plain(QStringLiteral("Z"), value, &owner, 0.f, 2.f);
    cSizeFractionProperty fraction(QStringLiteral("X"), value, &owner, -2.f, 2.f);
    QCOMPARE(plain.stringValue(), floatText);
    QCOMPARE(fraction.stringValue(), fractionText);
}

// NaN is not equal to itself, so a comparison with the stored value finds a change each time, and
// both writes of NaN send signals.
void tst_Properties::floatNaNAlwaysChanges()
{
    QObject owner;
    cFloatProperty property(QStringLiteral("F"), 1.f, &owner, 0.f, 2.f);
    QSignalSpy about(&property, &cProperty::ValueAboutToChange);
    QSignalSpy changed(&property, &cProperty::valueChanged);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    property.SetFloatValue(nan);
    property.SetFloatValue(nan);
    QCOMPARE(about.count(), 2);
    QCOMPARE(changed.count(), 2);
    property.SetFloatValue(1.f);
    property.SetFloatValue(1.f);
    // Going from NaN to 1 is the third change; the second write of 1 is equal to the stored value
    // and adds none.
    QCOMPARE(changed.count(), 3);
}

// With two texts, index 2 is the first one past the end. An index without a text must read as an
// empty string.
void tst_Properties::comboText_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");

    QTest::newRow("first") << 0 << "Fill";
    QTest::newRow("last") << 1 << "Lock Aspect";
    QTest::newRow("past the end") << 2 << "";
    QTest::newRow("negative") << -1 << "";
}

void tst_Properties::comboText()
{
    QFETCH(int, index);
    QFETCH(QString, text);

    QObject owner;
    cComboProperty combo(QStringLiteral("Content Size Mode"), 0,
                         QStringList {QStringLiteral("Fill"), QStringLiteral("Lock Aspect")},
                         &owner);
    combo.SetComboIndex(index, true); // no range check
    // The index is stored as given, even -1 or 2; it is not moved into the valid range.
    QCOMPARE(combo.GetComboIndex(), index);
    QCOMPARE(combo.stringValue(), text);
}

// Every row starts from a, b, c with index 1, so the text before the call is "b". The log column
// fixes the order in which handlers hear of the new list and the new index.
void tst_Properties::comboValues_data()
{
    QTest::addColumn<bool>("update"); // UpdateComboValues rather than SetComboValues
    QTest::addColumn<QStringList>("values");
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("silent");
    QTest::addColumn<QStringList>("expectedLog");
    QTest::addColumn<int>("expectedIndex");

    const QStringList same {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")};
    const QStringList other {QStringLiteral("x"), QStringLiteral("y"), QStringLiteral("z")};

    QTest::newRow("set: same values, new index")
        << false << same << 2 << false << Texts({"about:b", "changed:c"}) << 2;
    // An update with an unchanged list leaves early and drops the new index: it stays 1, while the
    // row above moves to 2.
    QTest::newRow("update: same values, new index")
        << true << same << 2 << false << QStringList {} << 1;
    QTest::newRow("set: same values, same index")
        << false << same << 1 << false << QStringList {} << 1;
    // The list is replaced before the index moves. The first announcement still reads "b"; the
    // second reads "y", the text of the old index 1 in the new list; then index 0 gives "x".
    QTest::newRow("set: new values, new index")
        << false << other << 0 << false << Texts({"about:b", "values", "about:y", "changed:x"})
        << 0;
    // Silent leaves out both announcements, but the new list and the final change are still
    // reported.
    QTest::newRow("set: new values, new index, silent")
        << false << other << 0 << true << Texts({"values", "changed:x"}) << 0;
    // The index stays 1 but its text goes from "b" to "y", so the change is reported after a
    // single announcement.
    QTest::newRow("set: new values, same index")
        << false << other << 1 << false << Texts({"about:b", "values", "changed:y"}) << 1;
    QTest::newRow("update: new values, same index")
        << true << other << 1 << false << Texts({"about:b", "values", "changed:y"}) << 1;
    QTest::newRow("update: new values, new index")
        << true << other << 2 << false << Texts({"about:b", "values", "about:y", "changed:z"}) << 2;
    // Lists are compared with case, so "A" for "a" makes a new list. The change is reported even
    // though the current text is "b" before and after.
    QTest::newRow("set: values differing in case only")
        << false << QStringList {QStringLiteral("A"), QStringLiteral("b"), QStringLiteral("c")} << 1
        << false << Texts({"about:b", "values", "changed:b"}) << 1;
}

void tst_Properties::comboValues()
{
    QFETCH(bool, update);
    QFETCH(QStringList, values);
    QFETCH(int, index);
    QFETCH(bool, silent);
    QFETCH(QStringList, expectedLog);
    QFETCH(int, expectedIndex);

    QObject owner;
    cComboProperty combo(
        QStringLiteral("C"), 1,
        QStringList {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}, &owner);
    sSignalLog log(&combo);
    // UpdateComboValues has no silent argument, so the update rows leave that column false.
    if (update)
        combo.UpdateComboValues(values, index);
    else
        combo.SetComboValues(values, index, silent);
    QCOMPARE(log.mEntries, expectedLog);
    QCOMPARE(combo.GetComboIndex(), expectedIndex);
}

void tst_Properties::comboOptionTable()
{
    QObject owner;
    // Each pair begins with the text to show. The second text of a pair does not appear in
    // comboValues().
    const tComboOptionTable options = {{QStringLiteral("Fill"), QStringLiteral("fill")},
                                       {QStringLiteral("Lock Aspect"), QStringLiteral("lock")}};
    cComboProperty combo(QStringLiteral("Mode"), 1, options, &owner);
    QCOMPARE(combo.comboValues(), (Texts({"Fill", "Lock Aspect"})));
    QCOMPARE(combo.property("comboValues").toStringList(), combo.comboValues());
    QCOMPARE(combo.stringValue(), QStringLiteral("Lock Aspect"));
}

// Starts with a code that no entry has. The code is kept all the same, with index -1 and an empty
// text.
void tst_Properties::codeCombo()
{
    QObject owner;
    cCodeComboProperty combo(QStringLiteral("Unit"), 99, kCodeEntries, &owner);
    QCOMPARE(combo.value(), QVariant(99));
    QCOMPARE(combo.comboIndex(), -1);
    QCOMPARE(combo.stringValue(), QString());
    QCOMPARE(combo.comboValues(), (Texts({"Ten", "Twenty", "Thirty"})));

    sSignalLog log(&combo);
    // The valid indexes are 0 to 2, so -1 and 3 are both ignored. The writes still return true
    // because the setter exists and was called.
    QVERIFY(combo.setProperty("comboIndex", -1));
    QVERIFY(combo.setProperty("comboIndex", 3));
    QCOMPARE(log.mEntries, QStringList());
    QCOMPARE(combo.value(), QVariant(99));

    QVERIFY(combo.setProperty("comboIndex", 1));
    // The first entry has no text since 99 matches no entry. Index 1 then stores the code 20, and
    // the index signal comes after the value signal.
    QCOMPARE(log.mEntries, (Texts({"about:", "changed:Twenty", "index:1"})));
    QCOMPARE(combo.value(), QVariant(20));
    log.mEntries.clear();
    combo.setComboIndex(1);
    QCOMPARE(log.mEntries, QStringList());
}

// Replaces the entries under a fixed code of 20. As the value itself does not change, no value
// signal may appear, only those for the list and the index.
void tst_Properties::codeComboEntries()
{
    QObject owner;
    cCodeComboProperty combo(QStringLiteral("Unit"), 20, kCodeEntries, &owner);
    QCOMPARE(combo.comboIndex(), 1);
    sSignalLog log(&combo);

    // A table equal to the current one is not a change and sends nothing.
    combo.SetEntries(kCodeEntries);
    QCOMPARE(log.mEntries, QStringList());

    // The value stays; its entry moves to the front.
    combo.SetEntries(
        {{QVariant(20), QStringLiteral("Twenty")}, {QVariant(10), QStringLiteral("Ten")}});
    // The index follows the code: 20 moves from position 1 to position 0.
    QCOMPARE(log.mEntries, (Texts({"values", "index:0"})));
    QCOMPARE(combo.value(), QVariant(20));

    // Same codes, one text differs in case: new entries.
    log.mEntries.clear();
    combo.SetEntries(
        {{QVariant(20), QStringLiteral("twenty")}, {QVariant(10), QStringLiteral("Ten")}});
    // The index signal is sent for a new table even though the index was 0 before as well.
    QCOMPARE(log.mEntries, (Texts({"values", "index:0"})));

    // No entry carries the value any more.
    log.mEntries.clear();
    combo.SetEntries({{QVariant(30), QStringLiteral("Thirty")}});
    // With its entry gone the code 20 is kept, and the index and the text fall back to -1 and
    // empty.
    QCOMPARE(log.mEntries, (Texts({"values", "index:-1"})));
    QCOMPARE(combo.stringValue(), QString());
    QCOMPARE(combo.value(), QVariant(20));
}

// Every row starts from opaque red. The stored column is the text afterwards, which uses lower
// case and six digits for an opaque colour.
void tst_Properties::colourTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("changes");
    QTest::addColumn<QString>("stored");

    QTest::newRow("#rrggbb") << "#00ff00" << true << "#00ff00";
    // Each short digit is doubled, so #0f0 is stored as #00ff00.
    QTest::newRow("#rgb") << "#0f0" << true << "#00ff00";
    QTest::newRow("named") << "blue" << true << "#0000ff";
    // The first pair is alpha. 80 is partly transparent and stays in the text, while ff in the
    // next row means opaque and is dropped.
    QTest::newRow("#aarrggbb") << "#80112233" << true << "#80112233";
    QTest::newRow("opaque #aarrggbb") << "#ff112233" << true << "#112233";
    // Colours are compared, not texts: upper case digits for the same red are no change.
    QTest::newRow("same colour") << "#FF0000" << false << "#ff0000";
    // Text that is no colour leaves the old one in place without a signal, unlike the number
    // properties, which fall back to 0.
    QTest::newRow("not a colour") << "#zzzzzz" << false << "#ff0000";
    QTest::newRow("empty") << "" << false << "#ff0000";
    QTest::newRow("unknown name") << "reddish" << false << "#ff0000";
}

void tst_Properties::colourTexts()
{
    QFETCH(QString, text);
    QFETCH(bool, changes);
    QFETCH(QString, stored);

    QObject owner;
    cColourProperty colour(QStringLiteral("Colour"), QColor(255, 0, 0), &owner, true);
    QSignalSpy changed(&colour, &cProperty::valueChanged);
    colour.setStringValue(text);
    QCOMPARE(changed.count(), changes ? 1 : 0);
    QCOMPARE(colour.stringValue(), stored);
}

void tst_Properties::colourVariants()
{
    QObject owner;
    cColourProperty colour(QStringLiteral("Colour"), QColor(255, 0, 0), &owner, true);
    QSignalSpy changed(&colour, &cProperty::valueChanged);
    // An invalid colour, a text that names none and a plain number are each ignored, so the count
    // below stays 0.
    colour.setValue(QVariant(QColor()));
    colour.setValue(QVariant(QStringLiteral("nonsense")));
    colour.setValue(QVariant(42));
    QCOMPARE(changed.count(), 0);
    colour.setValue(QVariant(QStringLiteral("#123456")));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(colour.GetColour(), QColor(0x12, 0x34, 0x56));
    // The typed setter refuses an invalid colour just as setValue() does.
    colour.SetColour(QColor());
    QCOMPARE(colour.GetColour(), QColor(0x12, 0x34, 0x56));
}

// A colon at the start makes the rest a resource id with a fontres URL; other non-empty text is a
// built-in name with a qrc URL. No name lookup is involved, so the font name of a resource stays
// empty.
void tst_Properties::fontValues_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("builtIn");
    QTest::addColumn<QString>("resourceId");
    QTest::addColumn<QString>("fontName");
    QTest::addColumn<QString>("fontURL");

    QTest::newRow("built-in") << "lato"
                              << "lato"
                              << ""
                              << "lato"
                              << "qrc:/lato";
    QTest::newRow("resource 12") << ":12"
                                 << ""
                                 << "12"
                                 << ""
                                 << "fontres:/12";
    // An empty value does not count as a built-in font: it gets the fontres form with an empty id,
    // the same as a colon alone.
    QTest::newRow("empty") << ""
                           << ""
                           << ""
                           << ""
                           << "fontres:/";
    QTest::newRow("colon alone") << ":"
                                 << ""
                                 << ""
                                 << ""
                                 << "fontres:/";
    // Only a colon in first place counts, so "a:b" is a built-in name as a whole.
    QTest::newRow("colon inside") << "a:b"
                                  << "a:b"
                                  << ""
                                  << "a:b"
                                  << "qrc:/a:b";
}

void tst_Properties::fontValues()
{
    QFETCH(QString, value);
    QFETCH(QString, builtIn);
    QFETCH(QString, resourceId);
    QFETCH(QString, fontName);
    QFETCH(QString, fontURL);

    QObject owner;
    // Constructed with the value, and set to it from another value.
    cFontProperty constructed(QStringLiteral("Font"), value, nullptr, &owner, true);
    // No row uses "other", so the write below is a real change in every row, and parts derived
    // from the old value must not remain.
    cFontProperty changed(QStringLiteral("Font"), QStringLiteral("other"), nullptr, &owner, true);
    changed.setStringValue(value);
    for (cFontProperty *font : {&constructed, &changed}) {
        QCOMPARE(font->stringValue(), value);
        QCOMPARE(font->GetBuiltInName(), builtIn);
        QCOMPARE(font->GetResourceId(), resourceId);
        QCOMPARE(font->fontName(), fontName);
        QCOMPARE(font->fontURL(), fontURL);
        QCOMPARE(font->property("fontURL").toString(), fontURL);
    }
}

// The name of a resource font comes from a lookup that is set for the whole class. The name must
// be right for a known id, an unknown id, no holder and no lookup.
void tst_Properties::fontResourceName()
{
    cResourceHolder configuration;
    // Answers for this one holder and the id "12" alone, so the test also shows that the holder
    // and the bare id, without its colon, are passed on.
    cFontProperty::SetFontResourceNameLookup([&](QObject *holder, const QString &id) {
        return holder == &configuration && id == QStringLiteral("12") ? QStringLiteral("Bree")
                                                                      : QString();
    });
    QObject owner;
    cFontProperty font(QStringLiteral("Font"), QStringLiteral(":12"), &configuration, &owner, true);
    QCOMPARE(font.fontName(), QStringLiteral("Bree"));
    font.setStringValue(QStringLiteral(":13"));
    QCOMPARE(font.fontName(), QString());
    // A built-in font is its own name, although the lookup would return an empty string for it.
    font.setStringValue(QStringLiteral("lato"));
    QCOMPARE(font.fontName(), QStringLiteral("lato"));
    cFontProperty detached(QStringLiteral("Font"), QStringLiteral(":12"), nullptr, &owner, true);
    QCOMPARE(detached.fontName(), QString());
    // The lambda refers to the local configuration, so it must not stay set after this function.
    // Clearing it also sets up the last check: without a lookup a resource font has an empty name.
    cFontProperty::SetFontResourceNameLookup(nullptr);
    font.setStringValue(QStringLiteral(":12"));
    QCOMPARE(font.fontName(), QString());
}

// Checks both directions: a property tells its holder when its id changes, and it passes on the
// holder's signals for its own id. The holder is declared first so that it outlives the
// properties.
void tst_Properties::resourceSignals()
{
    cResourceHolder configuration;
    QObject owner;
    cFontProperty font(QStringLiteral("Font"), QStringLiteral(":12"), &configuration, &owner, true);
    cImageProperty image(QStringLiteral("Image"), &configuration, &owner);
    QCOMPARE(image.stringValue(), QStringLiteral("_default"));
    image.setStringValue(QStringLiteral("img"));
    // The count of 1 comes from the image write; building the two properties does not call the
    // slot.
    QCOMPARE(configuration.mIdChangedCalls, 1);

    QSignalSpy fontSignals(&font, &cFontProperty::FontResourceChanged);
    QSignalSpy imageSignals(&image, &cImageProperty::ImageChanged);
    // Of these six signals the first and last match the font, and the second and fifth match the
    // image. "IMG" differs in case and "1" is just the start of "12", so ids must be compared
    // whole and with case.
    Q_EMIT configuration.ResourceInserted(QStringLiteral("12"));
    Q_EMIT configuration.ResourceChanged(QStringLiteral("img"));
    Q_EMIT configuration.ResourceRemoved(QStringLiteral("IMG"));
    Q_EMIT configuration.ResourceRemoved(QStringLiteral("1"));
    Q_EMIT configuration.ResourceRemoved(QStringLiteral("img"));
    Q_EMIT configuration.ResourceChanged(QStringLiteral("12"));
    QCOMPARE(fontSignals.count(), 2);
    QCOMPARE(imageSignals.count(), 2);

    // Moving from a resource to a built-in font is an id change too and is reported to the holder.
    // After it the font no longer reacts to "12".
    font.setStringValue(QStringLiteral("lato"));
    QCOMPARE(configuration.mIdChangedCalls, 2);
    // A built-in font has no resource id: an empty id is not its own.
    Q_EMIT configuration.ResourceInserted(QStringLiteral("12"));
    QCOMPARE(fontSignals.count(), 2);
}

// The requested count lets a handler know the coming number of tabs while the value still holds
// the old one.
void tst_Properties::numberOfTabsRequestedCount()
{
    QObject owner;
    cNumberOfTabsProperty tabs(QStringLiteral("Number of Tabs"), 2, &owner);
    // The constructor is given no range, so the limits 1 and 20 come from the class.
    QCOMPARE(tabs.GetMinimum(), 1);
    QCOMPARE(tabs.GetMaximum(), 20);
    QCOMPARE(tabs.GetRequestedCount(), 2);
    QList<QPair<int, int>> seen;
    // Stores both numbers at the moment of the announcement. Going from 2 to 5 must give the pair
    // 5 and 2.
    connect(&tabs, &cProperty::ValueAboutToChange, &tabs, [&] {
        seen.append({tabs.GetRequestedCount(), tabs.GetIntValue()});
    });
    tabs.setValue(QVariant(5));
    QCOMPARE(seen, (QList<QPair<int, int>> {{5, 2}}));
    QCOMPARE(tabs.GetIntValue(), 5);
    // Out of range is not enforced.
    tabs.SetIntValue(25);
    // The value lies above the maximum of 20 and is stored as it is; code that needs the limit has
    // to check it itself.
    QCOMPARE(tabs.GetIntValue(), 25);
}

// Starts a core application without a GUI, so the tests need no display. The include after it
// brings in the generated code for the Q_OBJECT classes, which is needed here because they are
// defined in a source file.
QTEST_GUILESS_MAIN(tst_Properties)
#include "tst_properties.moc"
