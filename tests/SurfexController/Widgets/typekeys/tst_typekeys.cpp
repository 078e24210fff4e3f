/*
 * Pins the map from widget type keys to QML files against a hand-written copy of it. The rows feed
 * one check per key: the accessor's text, the QML file, and the naming rules that tie key and
 * class name together. Further checks walk WidgetTypeKeys::All() for count, order, duplicates and
 * panel LED keys, and try keys that must fall through to the unknown-widget file. No state is
 * shared between the tests, so their order does not matter.
 */
#include "UnknownWidget.h"
#include "WidgetTypeKeys.h"

#include <QtTest/QtTest>

using tKeyAccessor = const QString &(*)();
// Test data columns and QFETCH go through Qt's meta-type system, so the function pointer type is
// declared to it for the accessor column.
Q_DECLARE_METATYPE(tKeyAccessor)

// The key-to-file map in its order: key, the class that claims it, its QML file.
class tst_TypeKeys : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void table_data();
    void table();
    void order();
    void unclaimedKeys_data();
    void unclaimedKeys();
    void panelLEDKeys();
};

// A new key needs its row here and a new count in order(), which walks All() and does not look at
// these rows.
void tst_TypeKeys::table_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("qmlFile");
    QTest::addColumn<tKeyAccessor>("accessor");

    QTest::newRow("image") << "image"
                           << "cImageWidget"
                           << "../Widgets/GeneralImage.qml" << &WidgetTypeKeys::Image;
    QTest::newRow("tab_container")
        << "tab_container"
        << "cTabContainer"
        << "../Widgets/TabContainer.qml" << &WidgetTypeKeys::TabContainer;
    QTest::newRow("rect") << "rect"
                          << "cRectangleWidget"
                          << "../Widgets/RectangleWidget.qml" << &WidgetTypeKeys::Rectangle;
    QTest::newRow("text") << "text"
                          << "cTextWidget"
                          << "../Widgets/TextWidget.qml" << &WidgetTypeKeys::Text;
    QTest::newRow("datetime") << "datetime"
                              << "cDateTimeWidget"
                              << "../Widgets/DateTimeWidget.qml" << &WidgetTypeKeys::DateTime;
    QTest::newRow("zknet_button") << "zknet_button"
                                  << "cZKNetButtonWidgetKorvo"
                                  << "../Widgets/ZKNetButton.qml"
                                  << &WidgetTypeKeys::ZKNetButtonKorvo;
    QTest::newRow("zknet_meter") << "zknet_meter"
                                 << "cZKNetMeterWidgetKorvo"
                                 << "../Widgets/ZKNetMeter.qml" << &WidgetTypeKeys::ZKNetMeterKorvo;
    QTest::newRow("zknet_fader") << "zknet_fader"
                                 << "cZKNetFaderWidgetKorvo"
                                 << "../Widgets/ZKNetFader.qml" << &WidgetTypeKeys::ZKNetFaderKorvo;
    QTest::newRow("zknet_grmeter")
        << "zknet_grmeter"
        << "cZKNetGRMeterWidgetKorvo"
        << "../Widgets/ZKNetGRMeter.qml" << &WidgetTypeKeys::ZKNetGRMeterKorvo;
    QTest::newRow("zknet_chrom_meter")
        << "zknet_chrom_meter"
        << "cZKNetChromaticMeterWidgetKorvo"
        << "../Widgets/ZKNetChromaticMeter.qml" << &WidgetTypeKeys::ZKNetChromaticMeterKorvo;
    QTest::newRow("zknet_source_sel")
        << "zknet_source_sel"
        << "cZKNetSourceSelectorWidgetKorvo"
        << "../Widgets/ZKNetSourceSelector.qml" << &WidgetTypeKeys::ZKNetSourceSelectorKorvo;
    QTest::newRow("zknet_led") << "zknet_led"
                               << "cZKNetLEDWidgetKorvo"
                               << "../Widgets/ZKNetLEDIndicator.qml"
                               << &WidgetTypeKeys::ZKNetLEDKorvo;
    QTest::newRow("zknet_panel_led")
        << "zknet_panel_led"
        << "cZKNetPanelLEDWidgetKorvo"
        << "../Widgets/ZKNetPanelLEDControl.qml" << &WidgetTypeKeys::ZKNetPanelLEDKorvo;
    // Stands among the keys without tsl_, straight after its twin, matching index 13 in All().
    QTest::newRow("tsl_zknet_panel_led")
        << "tsl_zknet_panel_led"
        << "cZKNetPanelLEDWidgetTessel"
        << "../Widgets/ZKNetPanelLEDControl.qml" << &WidgetTypeKeys::ZKNetPanelLEDTessel;
    QTest::newRow("zknet_rotary") << "zknet_rotary"
                                  << "cZKNetRotaryWidgetKorvo"
                                  << "../Widgets/ZKNetRotary.qml"
                                  << &WidgetTypeKeys::ZKNetRotaryKorvo;
    QTest::newRow("zknet_text") << "zknet_text"
                                << "cZKNetTextWidgetKorvo"
                                << "../Widgets/ZKNetTextWidget.qml"
                                << &WidgetTypeKeys::ZKNetTextKorvo;
    QTest::newRow("tsl_zknet_fader")
        << "tsl_zknet_fader"
        << "cZKNetFaderWidgetTessel"
        << "../Widgets/ZKNetFader.qml" << &WidgetTypeKeys::ZKNetFaderTessel;
    QTest::newRow("tsl_zknet_rotary")
        << "tsl_zknet_rotary"
        << "cZKNetRotaryWidgetTessel"
        << "../Widgets/ZKNetRotary.qml" << &WidgetTypeKeys::ZKNetRotaryTessel;
    QTest::newRow("tsl_zknet_button")
        << "tsl_zknet_button"
        << "cZKNetButtonWidgetTessel"
        << "../Widgets/ZKNetButton.qml" << &WidgetTypeKeys::ZKNetButtonTessel;
    QTest::newRow("tsl_zknet_led")
        << "tsl_zknet_led"
        << "cZKNetLEDWidgetTessel"
        << "../Widgets/ZKNetLEDIndicator.qml" << &WidgetTypeKeys::ZKNetLEDTessel;
    QTest::newRow("tsl_zknet_grmeter")
        << "tsl_zknet_grmeter"
        << "cZKNetGRMeterWidgetTessel"
        << "../Widgets/ZKNetGRMeter.qml" << &WidgetTypeKeys::ZKNetGRMeterTessel;
    QTest::newRow("tsl_zknet_meter")
        << "tsl_zknet_meter"
        << "cZKNetMeterWidgetTessel"
        << "../Widgets/ZKNetMeter.qml" << &WidgetTypeKeys::ZKNetMeterTessel;
    QTest::newRow("tsl_zknet_chrom_meter")
        << "tsl_zknet_chrom_meter"
        << "cZKNetChromaticMeterWidgetTessel"
        << "../Widgets/ZKNetChromaticMeter.qml" << &WidgetTypeKeys::ZKNetChromaticMeterTessel;
    QTest::newRow("tsl_zknet_text")
        << "tsl_zknet_text"
        << "cZKNetTextWidgetTessel"
        << "../Widgets/ZKNetTextWidget.qml" << &WidgetTypeKeys::ZKNetTextTessel;
    QTest::newRow("tsl_zknet_source_sel")
        << "tsl_zknet_source_sel"
        << "cZKNetSourceSelectorWidgetTessel"
        << "../Widgets/ZKNetSourceSelector.qml" << &WidgetTypeKeys::ZKNetSourceSelectorTessel;
    // The one tsl_ key whose class name does not end in Tessel, which is why table() names
    // cZKNetRoomsWidget as an exception.
    QTest::newRow("tsl_zknet_rooms")
        << "tsl_zknet_rooms"
        << "cZKNetRoomsWidget"
        << "../Widgets/ZKNetRooms.qml" << &WidgetTypeKeys::ZKNetRoomsTessel;
    QTest::newRow("tsl_zknet_peq")
        << "tsl_zknet_peq"
        << "cZKNetPEQWidgetTessel"
        << "../Widgets/ZKNetPEQTessel.qml" << &WidgetTypeKeys::ZKNetPEQTessel;
}

// Runs once per row. The accessor, the map and the row must agree on the key, so a typing error in
// one of them fails here. Comparing the addresses of two accessor results shows that a reference
// to a lasting string comes back, not a new string per call.
void tst_TypeKeys::table()
{
    QFETCH(QString, key);
    QFETCH(QString, className);
    QFETCH(QString, qmlFile);
    QFETCH(tKeyAccessor, accessor);

    QCOMPARE(accessor(), key);
    // One text for every user.
    QCOMPARE(&accessor(), &accessor());
    QCOMPARE(WidgetTypeKeys::QmlFileForKey(key), qmlFile);
    // The prefixes of key and class must agree in both directions: tsl_zknet_rooms goes with
    // cZKNetRoomsWidget, image with cImageWidget. A cZKNet class under a plain key would fail, and
    // so would the reverse.
    const bool consoleLinked = className.startsWith(QStringLiteral("cZKNet"));
    QCOMPARE(consoleLinked,
             key.startsWith(QStringLiteral("zknet_"))
                 || key.startsWith(QStringLiteral("tsl_zknet_")));
    if (key.startsWith(QStringLiteral("tsl_zknet_"))) {
        QVERIFY(className.endsWith(QStringLiteral("Tessel"))
                || className == QStringLiteral("cZKNetRoomsWidget"));
        // A Tessel variant shares the QML file of its Korvo twin, where there is one.
        const QString twin = key.mid(4);
        // Dropping four characters removes tsl_, so tsl_zknet_fader gives zknet_fader and both
        // must load ZKNetFader.qml. zknet_rooms is claimed by nobody and yields the unknown-widget
        // file, so the comparison is left out for it.
        if (WidgetTypeKeys::QmlFileForKey(twin) != WidgetTypeKeys::UnknownWidgetQmlFile())
            QCOMPARE(WidgetTypeKeys::QmlFileForKey(twin), qmlFile);
    }
}

// Guards the sequence of All() at its ends and at the two neighbouring panel LED keys. Inserting a
// key before index 12 shifts both of those and fails the test.
void tst_TypeKeys::order()
{
    QStringList keys;
    for (const auto &entry : WidgetTypeKeys::All())
        keys.append(entry.mKey);
    QCOMPARE(keys.size(), 27);
    QCOMPARE(keys.first(), QStringLiteral("image"));
    QCOMPARE(keys.at(12), QStringLiteral("zknet_panel_led"));
    QCOMPARE(keys.at(13), QStringLiteral("tsl_zknet_panel_led"));
    QCOMPARE(keys.last(), QStringLiteral("tsl_zknet_peq"));
    // A set drops repeats, so a size of 27 here proves that no key occurs twice.
    QCOMPARE(QSet<QString>(keys.cbegin(), keys.cend()).size(), 27);
}

void tst_TypeKeys::unclaimedKeys_data()
{
    QTest::addColumn<QString>("key");

    // Keys are matched exactly, without case folding or trimming: ZKNET_BUTTON misses
    // zknet_button, and rect with a trailing space misses rect.
    QTest::newRow("case differs") << "ZKNET_BUTTON";
    QTest::newRow("one letter upper") << "Image";
    QTest::newRow("trailing space") << "rect ";
    QTest::newRow("empty") << "";
    QTest::newRow("korvo twin of rooms") << "zknet_rooms";
}

// An unclaimed key gets the unknown-widget file, yet the placeholder goes on reporting the
// original text, so the type is not lost when the widget is written again.
void tst_TypeKeys::unclaimedKeys()
{
    QFETCH(QString, key);

    // The path is spelled out instead of taken from UnknownWidgetQmlFile(), so a change to that
    // text is caught too.
    QCOMPARE(WidgetTypeKeys::QmlFileForKey(key), QStringLiteral("../Widgets/UnknownWidget.qml"));
    cUnknownWidget placeholder(5, nullptr, key);
    QCOMPARE(placeholder.GetType(), key);
    QCOMPARE(placeholder.property("type").toString(), key);
    QVERIFY(!WidgetTypeKeys::IsPanelLEDKey(key));
}

// Filters the whole map, so a key wrongly counted as a panel LED fails the test just like one that
// is missed. The list follows the order of All(), so the comparison depends on that order as well.
void tst_TypeKeys::panelLEDKeys()
{
    QStringList panel;
    for (const auto &entry : WidgetTypeKeys::All()) {
        if (WidgetTypeKeys::IsPanelLEDKey(entry.mKey))
            panel.append(entry.mKey);
    }
    QCOMPARE(
        panel,
        (QStringList {QStringLiteral("zknet_panel_led"), QStringLiteral("tsl_zknet_panel_led")}));
    QVERIFY(!WidgetTypeKeys::IsPanelLEDKey(QStringLiteral("ZKNET_PANEL_LED")));
}

// Supplies main() with a QCoreApplication, so the test runs without a display. The moc output is
// included below because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(tst_TypeKeys)
#include "tst_typekeys.moc"
