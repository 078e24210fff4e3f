#pragma once

#include "ComboProperty.h"
#include "NonLinearLookup.h"

// The option tables of the fader, rotary and meter widgets: ordered (display
// text, key) pairs, built once on first use and read-only until exit. A combo
// setting shows the display texts; the configuration, the views and the
// console paths use the keys. Rows count from 0.
namespace LevelWidgetTables {

// Level controls (faders and rotaries).
const tComboOptionTable &LevelControlOnOff(); // "Min = -Inf", "Audio Taper", "Show Scale"
const tComboOptionTable &FaderOrientation();
const tComboOptionTable &KorvoFaderChannelTypes();
const tComboOptionTable &KorvoFaderLevelTypes();
const tComboOptionTable &TesselFaderChannelTypes();
const tComboOptionTable &TesselFaderLevelTypes();
const tComboOptionTable &RotaryLevelTypes();
const tComboOptionTable &KorvoRotaryChannelTypes();
const tComboOptionTable &KorvoRotaryControlTypes();

// The rotary of the second family.
const tComboOptionTable &TesselRotaryControlTypes();
const tComboOptionTable &TesselRotaryControlTypesWhileReading();
const tComboOptionTable &TesselRotaryAllChannelTypes();
const tComboOptionTable &TesselRotaryLevelChannelTypes();
const tComboOptionTable &TesselRotaryXPointChannelTypes();
const tComboOptionTable &TesselRotaryBalanceChannelTypes();
const tComboOptionTable &TesselRotaryDestinationChannelTypes();
const tComboOptionTable &TesselRotaryInputChannelTypes();
const tComboOptionTable &TesselRotaryPEQTypes();
const tComboOptionTable &TesselRotaryPEQControls();

// Meters.
const tComboOptionTable &MeterLeftRightTable();
const tComboOptionTable &MeterOnOffTable();
const tComboOptionTable &MeterOrientationTable();
const tComboOptionTable &KorvoMeterChannelTable();
const tComboOptionTable &TesselMeterChannelTable();
const tComboOptionTable &KorvoChromaticMeterChannelTypes();
const tComboOptionTable &TesselChromaticMeterChannelTypes();
const tComboOptionTable &GainReductionOnOff();
const tComboOptionTable &GainReductionOrientation();
const tComboOptionTable &KorvoDynamicsTypes();
const tComboOptionTable &KorvoGainReductionChannelTypes();
const tComboOptionTable &TesselDynamicsTypes();
const tComboOptionTable &TesselGainReductionChannelTypes();

// The level lookups over the built-in 256-entry taper (last index 255).
const cNonLinearLookup &FaderTaper();
const cNonLinearLookup &RotaryTaper();
const cNonLinearLookup &TesselRotaryTaper();

// The keys of a table, in row order.
QStringList Keys(const tComboOptionTable &table);
// The key of a row; empty for a row outside the table.
QString KeyAt(const tComboOptionTable &table, int row);

} // namespace LevelWidgetTables
