#pragma once

#include <QtCore/QList>
#include <QtCore/QString>

// The type keys of the widget classes: the "type" attribute of a "Widget"
// element, what cWidget::GetType returns, what the factory looks up and what
// selects the QML file of the widget's item. Every one of them is made once,
// on first use, and every user takes it from here, so they cannot disagree.
// Keys compare exactly, case included.

namespace WidgetTypeKeys {

// "image": cImageWidget
const QString &Image();
// "tab_container": cTabContainer
const QString &TabContainer();
// "rect": cRectangleWidget
const QString &Rectangle();
// "text": cTextWidget
const QString &Text();
// "datetime": cDateTimeWidget
const QString &DateTime();
// "zknet_button": cZKNetButtonWidgetKorvo
const QString &ZKNetButtonKorvo();
// "zknet_meter": cZKNetMeterWidgetKorvo
const QString &ZKNetMeterKorvo();
// "zknet_fader": cZKNetFaderWidgetKorvo
const QString &ZKNetFaderKorvo();
// "zknet_grmeter": cZKNetGRMeterWidgetKorvo
const QString &ZKNetGRMeterKorvo();
// "zknet_chrom_meter": cZKNetChromaticMeterWidgetKorvo
const QString &ZKNetChromaticMeterKorvo();
// "zknet_source_sel": cZKNetSourceSelectorWidgetKorvo
const QString &ZKNetSourceSelectorKorvo();
// "zknet_led": cZKNetLEDWidgetKorvo
const QString &ZKNetLEDKorvo();
// "zknet_panel_led": cZKNetPanelLEDWidgetKorvo
const QString &ZKNetPanelLEDKorvo();
// "tsl_zknet_panel_led": cZKNetPanelLEDWidgetTessel
const QString &ZKNetPanelLEDTessel();
// "zknet_rotary": cZKNetRotaryWidgetKorvo
const QString &ZKNetRotaryKorvo();
// "zknet_text": cZKNetTextWidgetKorvo
const QString &ZKNetTextKorvo();
// "tsl_zknet_fader": cZKNetFaderWidgetTessel
const QString &ZKNetFaderTessel();
// "tsl_zknet_rotary": cZKNetRotaryWidgetTessel
const QString &ZKNetRotaryTessel();
// "tsl_zknet_button": cZKNetButtonWidgetTessel
const QString &ZKNetButtonTessel();
// "tsl_zknet_led": cZKNetLEDWidgetTessel
const QString &ZKNetLEDTessel();
// "tsl_zknet_grmeter": cZKNetGRMeterWidgetTessel
const QString &ZKNetGRMeterTessel();
// "tsl_zknet_meter": cZKNetMeterWidgetTessel
const QString &ZKNetMeterTessel();
// "tsl_zknet_chrom_meter": cZKNetChromaticMeterWidgetTessel
const QString &ZKNetChromaticMeterTessel();
// "tsl_zknet_text": cZKNetTextWidgetTessel
const QString &ZKNetTextTessel();
// "tsl_zknet_source_sel": cZKNetSourceSelectorWidgetTessel
const QString &ZKNetSourceSelectorTessel();
// "tsl_zknet_rooms": cZKNetRoomsWidget
const QString &ZKNetRoomsTessel();
// "tsl_zknet_peq": cZKNetPEQWidgetTessel
const QString &ZKNetPEQTessel();

// One row of the key-to-file map.
struct sEntry
{
    QString mKey;
    QString mQmlFile;
};

// The 27 keys with their QML files, in the order of the application's map.
const QList<sEntry> &All();
// The QML file of an element whose key no class claims.
const QString &UnknownWidgetQmlFile();
// The QML file for a key: its row's file, or UnknownWidgetQmlFile().
QString QmlFileForKey(const QString &key);
// The wall-panel LED keys: the factory keeps those widgets wherever they lie.
bool IsPanelLEDKey(const QString &key);

} // namespace WidgetTypeKeys
