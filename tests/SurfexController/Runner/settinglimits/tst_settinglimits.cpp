// Settings that size what a widget draws, or where it takes touches, stay in
// their range whatever a configuration says: every such setting of every
// widget kind, read through the layout's widget factory with a value above,
// below and inside its range and with values that are not numbers. Numbers
// that name a console object keep what was read.
#include "FloatProperty.h"
#include "IntProperty.h"
#include "RunnerConfig.h"
#include "RunnerWidgetFactory.h"
#include "TestKernel.h"
#include "TraceCapture.h"
#include "Widget.h"

#include <QtCore/QXmlStreamReader>
#include <QtTest/QTest>

#include <memory>

namespace {

// A setting as a configuration names it, the property it sets and the
// property's range.
struct sLimited
{
    // Read puts this name into the element, and the expected warning repeats it, so it must match
    // the configuration's spelling.
    const char *mAttribute;
    // Compared whole with the property's name. The same attribute can lead to different
    // properties: borderSize sets "Border Size" on a rect but "Border Scale" on a text, where
    // fixedBorderSize sets "Border Size".
    const char *mProperty;
    // Both ends belong to the range: a value equal to either is kept without a warning. The low
    // end is also what text that is not a number must give.
    float mLow;
    float mHigh;
};

// The kinds of widget and their settings that size what they draw.
struct sKind
{
    // Each key is tested with each setting of its entry, so keys share an entry only if their
    // widgets have all of its settings.
    QList<const char *> mKeys;
    QList<sLimited> mSettings;
};

// Built on the first call and shared afterwards. A setting added here gets nine rows for each key
// of its entry; the three text keys with five settings give 135.
const QList<sKind> &Kinds()
{
    static const QList<sKind> kinds {
        {{"rect"}, {{"radius", "Radius", 0, 1}, {"borderSize", "Border Size", 0, 200}}},
        {{"datetime"}, {{"radius", "Radius", 0, 1}}},
        {{"text", "zknet_text", "tsl_zknet_text"},
         {{"radius", "Radius", 0, 1},
          {"margin", "Margin", 0, 1},
          {"fontSize", "Font Size", 0, 200},
          {"borderSize", "Border Scale", 0.05f, 8},
          {"fixedBorderSize", "Border Size", 1, 200}}},
        {{"zknet_button", "tsl_zknet_button", "zknet_led", "tsl_zknet_led", "zknet_panel_led",
          "tsl_zknet_panel_led"},
         {{"radius", "Radius", 0, 1}}},
        {{"zknet_source_sel", "tsl_zknet_source_sel"},
         {{"radius", "Radius", 0, 1}, {"fontSize", "Font Size", 0, 200}}},
        {{"zknet_meter", "tsl_zknet_meter", "zknet_chrom_meter", "tsl_zknet_chrom_meter",
          "zknet_grmeter", "tsl_zknet_grmeter"},
         {{"meterRadius", "Radius", 0, 1}}},
        {{"tsl_zknet_rooms"}, {{"linkSize", "Combiner Size", 0, 0.2f}}},
        {{"tsl_zknet_peq"},
         {{"lineWidth", "Line Width", 1, 10},
          {"labelSize", "Label Size", 0, 0.1f},
          {"borderWidth", "Border Size", 0, 20},
          {"radius", "Radius", 0, 1},
          {"handleSize", "Handle Size", 0, 0.1f},
          {"handleRnd", "Handle Rounding %", 0, 100},
          {"margin", "Margin", 0, 0.5f}}},
    };
    return kinds;
}

// Writes both the attribute values and the numbers in the expected warnings, so its format has to
// agree with the factory's. Six significant digits turn 0.05f into "0.05" and hide the float's
// rounding error.
QString Number(float value)
{
    return QString::number(double(value), 'g', 6);
}

// A setting of the widget by its name (a property is a child of its widget).
template<typename T>
T *FindProperty(cWidget &widget, const QString &name)
{
    // The search goes through children at any depth, and the first one with the name wins. A name
    // that only a property of another type has gives null.
    const QList<T *> found = widget.findChildren<T *>();
    for (T *property : found) {
        if (property->name() == name)
            return property;
    }
    return nullptr;
}

} // namespace

class tst_SettingLimits : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // QtTest calls init before and cleanup after each data row, so no row sees a widget or
    // configuration left by another.
    void init();
    void cleanup();
    void sizeSettingsStayInRange_data();
    void sizeSettingsStayInRange();
    void consoleNumbersKeepTheirValue_data();
    void consoleNumbersKeepTheirValue();

private:
    // Reads one widget element through the factory; the trace lines it gave.
    cWidget *Read(const QString &key, const QString &attributes, QStringList *trace);

    // Declared first, so it is built before the other members and destroyed after them.
    cTestKernel mKernel;
    std::unique_ptr<QObject> mApplication;
    cRunnerConfig *mConfig = nullptr;
    std::unique_ptr<QObject> mParent;
};

void tst_SettingLimits::init()
{
    mApplication = std::make_unique<QObject>();
    mConfig = new cRunnerConfig(mApplication.get());
    mParent = std::make_unique<QObject>();
}

void tst_SettingLimits::cleanup()
{
    // The widgets' parent goes first, while the configuration they were read with still exists.
    // The raw pointer is cleared last so that it does not dangle between rows.
    mParent.reset();
    mApplication.reset();
    mConfig = nullptr;
}

// The attributes are pasted in unescaped, so callers pass well-formed name="value" pairs. The
// fixed id 7 is the one the expected warnings name.
cWidget *tst_SettingLimits::Read(const QString &key, const QString &attributes, QStringList *trace)
{
    QXmlStreamReader reader(
        QStringLiteral("<Widget id=\"7\" type=\"%1\" x=\"0.1\" y=\"0.1\" width=\"0.3\" "
                       "height=\"0.3\" %2/>")
            .arg(key, attributes));
    // A new reader stands before the document; this moves it onto the Widget element that the
    // factory is to read.
    reader.readNextStartElement();
    QSet<int> used;
    cRunnerWidgetFactory factory;
    // Assigned inside the lambda, because the capture call itself returns the trace lines.
    cWidget *widget = nullptr;
    *trace = CaptureTraceMessages(
        [&] { widget = factory.CreateFromXml(reader, used, *mConfig, mParent.get()); });
    return widget;
}

void tst_SettingLimits::sizeSettingsStayInRange_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("attribute");
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("text");
    QTest::addColumn<float>("expected");
    // The warning's words after the value, empty when none is due.
    QTest::addColumn<QString>("warning");
    for (const sKind &kind : Kinds()) {
        for (const char *key : kind.mKeys) {
            for (const sLimited &s : kind.mSettings) {
                // The expected value is also the one the warning says was used: radius "1e9" gives
                // "is outside its range (0 to 1), 1 used". A null reason leaves the warning empty,
                // which means that no trace is allowed.
                const auto row
                    = [&](const char *what, const QString &text, float expected, const char *why) {
                          QTest::addRow("%s %s %s", key, s.mAttribute, what)
                              << QString::fromLatin1(key) << QString::fromLatin1(s.mAttribute)
                              << QString::fromLatin1(s.mProperty) << text << expected
                              << (why ? QStringLiteral("%1 (%2 to %3), %4 used")
                                            .arg(QLatin1String(why), Number(s.mLow),
                                                 Number(s.mHigh), Number(expected))
                                      : QString());
                      };
                // The middle of 0.05 to 8 is 4.025. It goes through text and back, and QCOMPARE on
                // floats tolerates the small rounding difference.
                const float middle = (s.mLow + s.mHigh) / 2;
                row("inside", Number(middle), middle, nullptr);
                row("at the top", Number(s.mHigh), s.mHigh, nullptr);
                row("at the bottom", Number(s.mLow), s.mLow, nullptr);
                row("far above", QStringLiteral("1e9"), s.mHigh, "is outside its range");
                // Too large for a double, whose limit is about 1.8e308, yet it must count as a
                // number above the range and not as unreadable text.
                row("beyond a double", QStringLiteral("1e999"), s.mHigh, "is outside its range");
                row("infinite", QStringLiteral("inf"), s.mHigh, "is outside its range");
                row("far below", QStringLiteral("-1e9"), s.mLow, "is outside its range");
                // NaN compares false with both ends, so a plain range comparison would let it
                // through.
                row("not a number", QStringLiteral("nan"), s.mLow, "is not a number");
                row("a word", QStringLiteral("large"), s.mLow, "is not a number");
            }
        }
    }
}

void tst_SettingLimits::sizeSettingsStayInRange()
{
    QFETCH(QString, key);
    QFETCH(QString, attribute);
    QFETCH(QString, property);
    QFETCH(QString, text);
    QFETCH(float, expected);
    QFETCH(QString, warning);
    QStringList trace;
    cWidget *widget = Read(key, QStringLiteral("%1=\"%2\"").arg(attribute, text), &trace);
    QVERIFY(widget);
    // Looked up only after the null check, since QVERIFY leaves the test function when it fails.
    auto *setting = FindProperty<cFloatProperty>(*widget, property);
    QVERIFY2(setting, qPrintable(property));
    QCOMPARE(setting->GetFloatValue(), expected);
    // The whole trace is compared, so a second message fails the row as surely as a missing one.
    // For a rect the line reads: ERROR: Widget 7 (type "rect"): radius="1e9" is outside its range
    // (0 to 1), 1 used.
    const QStringList expectedTrace = warning.isEmpty()
        ? QStringList()
        : QStringList {QStringLiteral("ERROR: Widget 7 (type \"%1\"): %2=\"%3\" %4")
                           .arg(key, attribute, text, warning)};
    QCOMPARE(trace, expectedTrace);
}

// A number that names a console object outside its editor range: the console
// refuses the path, and another object is never linked in its place.
void tst_SettingLimits::consoleNumbersKeepTheirValue_data()
{
    QTest::addColumn<QString>("key");
    // Holds complete attribute text, not a single name, because the zone source row sets three
    // attributes together.
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("property");
    QTest::addColumn<int>("expected");
    QTest::newRow("fader channel") << "zknet_fader"
                                   << "channelNumber=\"5000\""
                                   << "Channel Number" << 5000;
    // Zero has to come through as a number that was read, not be replaced by a default.
    QTest::newRow("button channel") << "zknet_button"
                                    << "channelNumber=\"0\""
                                    << "Channel Number" << 0;
    QTest::newRow("meter channel") << "tsl_zknet_meter"
                                   << "channelNumber=\"-3\""
                                   << "Channel Number" << -3;
    QTest::newRow("EQ input") << "tsl_zknet_peq"
                              << "input=\"100\""
                              << "Input Number" << 100;
    QTest::newRow("EQ way") << "tsl_zknet_peq"
                            << "way=\"9\""
                            << "XOver Number" << 9;
    // Only Source is compared, but a message about any of the three attributes would fail the row
    // too.
    QTest::newRow("zone source") << "tsl_zknet_button"
                                 << "function=\"sourcesel\" zoneSelector=\"70\" zoneSource=\"99\""
                                 << "Source" << 99;
    QTest::newRow("source selector zone") << "tsl_zknet_source_sel"
                                          << "zone=\"80\""
                                          << "Zone" << 80;
}

void tst_SettingLimits::consoleNumbersKeepTheirValue()
{
    QFETCH(QString, key);
    QFETCH(QString, attributes);
    QFETCH(QString, property);
    QFETCH(int, expected);
    QStringList trace;
    cWidget *widget = Read(key, attributes, &trace);
    QVERIFY(widget);
    auto *setting = FindProperty<cIntProperty>(*widget, property);
    QVERIFY2(setting, qPrintable(property));
    QCOMPARE(setting->GetIntValue(), expected);
    // Keeping the number is not enough: reading it must also give no warning.
    QCOMPARE(trace, QStringList());
}

QTEST_GUILESS_MAIN(tst_SettingLimits)

#include "tst_settinglimits.moc"
