/*
 * Hands out the strings that name the widget types and maps each one to the QML file of its item.
 * Each key lives in a function-local static, and callers get a reference to that one string. All()
 * takes its keys from these same functions, so a key is spelled in one place only. QmlFileForKey()
 * walks that list and falls back to the unknown-widget file, while IsPanelLEDKey() compares with
 * two keys directly. There is no set-up step: a first call, in any order, builds what it needs.
 */
#include "WidgetTypeKeys.h"

namespace WidgetTypeKeys {

// The static is built on the first call, by one thread only, and the reference stays valid for the
// rest of the run; the other key functions work the same way. Changing the text would leave
// elements already saved with it on the unknown-widget file.
const QString &Image()
{
    static const QString key = QStringLiteral("image");
    return key;
}

const QString &TabContainer()
{
    static const QString key = QStringLiteral("tab_container");
    return key;
}

// The key is the short form rect. Comparison is exact, so an element typed rectangle would not
// match it.
const QString &Rectangle()
{
    static const QString key = QStringLiteral("rect");
    return key;
}

const QString &Text()
{
    static const QString key = QStringLiteral("text");
    return key;
}

const QString &DateTime()
{
    static const QString key = QStringLiteral("datetime");
    return key;
}

// Korvo keys carry no family mark: a key that starts with plain zknet_ belongs to that family.
const QString &ZKNetButtonKorvo()
{
    static const QString key = QStringLiteral("zknet_button");
    return key;
}

const QString &ZKNetMeterKorvo()
{
    static const QString key = QStringLiteral("zknet_meter");
    return key;
}

const QString &ZKNetFaderKorvo()
{
    static const QString key = QStringLiteral("zknet_fader");
    return key;
}

const QString &ZKNetGRMeterKorvo()
{
    static const QString key = QStringLiteral("zknet_grmeter");
    return key;
}

const QString &ZKNetChromaticMeterKorvo()
{
    static const QString key = QStringLiteral("zknet_chrom_meter");
    return key;
}

const QString &ZKNetSourceSelectorKorvo()
{
    static const QString key = QStringLiteral("zknet_source_sel");
    return key;
}

const QString &ZKNetLEDKorvo()
{
    static const QString key = QStringLiteral("zknet_led");
    return key;
}

const QString &ZKNetPanelLEDKorvo()
{
    static const QString key = QStringLiteral("zknet_panel_led");
    return key;
}

// A Tessel key is the Korvo key with tsl_ in front, here zknet_panel_led and tsl_zknet_panel_led.
const QString &ZKNetPanelLEDTessel()
{
    static const QString key = QStringLiteral("tsl_zknet_panel_led");
    return key;
}

const QString &ZKNetRotaryKorvo()
{
    static const QString key = QStringLiteral("zknet_rotary");
    return key;
}

const QString &ZKNetTextKorvo()
{
    static const QString key = QStringLiteral("zknet_text");
    return key;
}

const QString &ZKNetFaderTessel()
{
    static const QString key = QStringLiteral("tsl_zknet_fader");
    return key;
}

const QString &ZKNetRotaryTessel()
{
    static const QString key = QStringLiteral("tsl_zknet_rotary");
    return key;
}

const QString &ZKNetButtonTessel()
{
    static const QString key = QStringLiteral("tsl_zknet_button");
    return key;
}

const QString &ZKNetLEDTessel()
{
    static const QString key = QStringLiteral("tsl_zknet_led");
    return key;
}

const QString &ZKNetGRMeterTessel()
{
    static const QString key = QStringLiteral("tsl_zknet_grmeter");
    return key;
}

const QString &ZKNetMeterTessel()
{
    static const QString key = QStringLiteral("tsl_zknet_meter");
    return key;
}

const QString &ZKNetChromaticMeterTessel()
{
    static const QString key = QStringLiteral("tsl_zknet_chrom_meter");
    return key;
}

const QString &ZKNetTextTessel()
{
    static const QString key = QStringLiteral("tsl_zknet_text");
    return key;
}

const QString &ZKNetSourceSelectorTessel()
{
    static const QString key = QStringLiteral("tsl_zknet_source_sel");
    return key;
}

// Rooms and PEQ have no Korvo counterpart; these two keys exist only with the tsl_ prefix.
const QString &ZKNetRoomsTessel()
{
    static const QString key = QStringLiteral("tsl_zknet_rooms");
    return key;
}

const QString &ZKNetPEQTessel()
{
    static const QString key = QStringLiteral("tsl_zknet_peq");
    return key;
}

// Korvo and Tessel counterparts share a file: zknet_fader and tsl_zknet_fader both give
// ZKNetFader.qml, so a file name does not lead back to one key. A new key function needs a row
// here, or its widgets get the unknown-widget file.
const QList<sEntry> &All()
{
    // Building the list calls every key function, so the keys are complete before the list is and
    // outlive it at program end.
    static const QList<sEntry> entries = {
        {Image(), QStringLiteral("../Widgets/GeneralImage.qml")},
        {TabContainer(), QStringLiteral("../Widgets/TabContainer.qml")},
        {Rectangle(), QStringLiteral("../Widgets/RectangleWidget.qml")},
        {Text(), QStringLiteral("../Widgets/TextWidget.qml")},
        {DateTime(), QStringLiteral("../Widgets/DateTimeWidget.qml")},
        {ZKNetButtonKorvo(), QStringLiteral("../Widgets/ZKNetButton.qml")},
        {ZKNetMeterKorvo(), QStringLiteral("../Widgets/ZKNetMeter.qml")},
        {ZKNetFaderKorvo(), QStringLiteral("../Widgets/ZKNetFader.qml")},
        {ZKNetGRMeterKorvo(), QStringLiteral("../Widgets/ZKNetGRMeter.qml")},
        {ZKNetChromaticMeterKorvo(), QStringLiteral("../Widgets/ZKNetChromaticMeter.qml")},
        {ZKNetSourceSelectorKorvo(), QStringLiteral("../Widgets/ZKNetSourceSelector.qml")},
        {ZKNetLEDKorvo(), QStringLiteral("../Widgets/ZKNetLEDIndicator.qml")},
        {ZKNetPanelLEDKorvo(), QStringLiteral("../Widgets/ZKNetPanelLEDControl.qml")},
        {ZKNetPanelLEDTessel(), QStringLiteral("../Widgets/ZKNetPanelLEDControl.qml")},
        {ZKNetRotaryKorvo(), QStringLiteral("../Widgets/ZKNetRotary.qml")},
        {ZKNetTextKorvo(), QStringLiteral("../Widgets/ZKNetTextWidget.qml")},
        {ZKNetFaderTessel(), QStringLiteral("../Widgets/ZKNetFader.qml")},
        {ZKNetRotaryTessel(), QStringLiteral("../Widgets/ZKNetRotary.qml")},
        {ZKNetButtonTessel(), QStringLiteral("../Widgets/ZKNetButton.qml")},
        {ZKNetLEDTessel(), QStringLiteral("../Widgets/ZKNetLEDIndicator.qml")},
        {ZKNetGRMeterTessel(), QStringLiteral("../Widgets/ZKNetGRMeter.qml")},
        {ZKNetMeterTessel(), QStringLiteral("../Widgets/ZKNetMeter.qml")},
        {ZKNetChromaticMeterTessel(), QStringLiteral("../Widgets/ZKNetChromaticMeter.qml")},
        {ZKNetTextTessel(), QStringLiteral("../Widgets/ZKNetTextWidget.qml")},
        {ZKNetSourceSelectorTessel(), QStringLiteral("../Widgets/ZKNetSourceSelector.qml")},
        {ZKNetRoomsTessel(), QStringLiteral("../Widgets/ZKNetRooms.qml")},
        {ZKNetPEQTessel(), QStringLiteral("../Widgets/ZKNetPEQTessel.qml")},
    };
    return entries;
}

const QString &UnknownWidgetQmlFile()
{
    static const QString file = QStringLiteral("../Widgets/UnknownWidget.qml");
    return file;
}

// A linear search in which the first matching row wins. For example tsl_zknet_led gives
// ZKNetLEDIndicator.qml, while Image with a capital, or an empty key, matches no row and falls
// through.
QString QmlFileForKey(const QString &key)
{
    for (const sEntry &entry : All()) {
        if (entry.mKey == key)
            return entry.mQmlFile;
    }
    return UnknownWidgetQmlFile();
}

// The plain LED keys zknet_led and tsl_zknet_led give false. A panel LED key for a further family
// has to be added here as well as in All().
bool IsPanelLEDKey(const QString &key)
{
    return key == ZKNetPanelLEDKorvo() || key == ZKNetPanelLEDTessel();
}

} // namespace WidgetTypeKeys
