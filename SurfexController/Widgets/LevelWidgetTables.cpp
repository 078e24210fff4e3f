/*
 * Hands out ordered rows of display text and key for the widgets' combo settings, plus the taper
 * lookups. The public table accessors return a reference to a function-local static that is filled
 * on the first call and shared by later callers, so the start-up order of source files does not
 * matter. Lists needed in several places come from private helpers, and the public tables copy
 * them, so one setting can get a different list by changing its accessor alone. Keys and KeyAt
 * then reduce such a table to its keys or to the key of one row.
 */
#include "LevelWidgetTables.h"

namespace LevelWidgetTables {

namespace {

using tRow = QPair<QString, QString>;

// The text may hold any UTF-8, while the key is decoded one byte per character, so keys have to
// stay within Latin-1.
tRow Row(const char *text, const char *key)
{
    return tRow(QString::fromUtf8(text), QString::fromLatin1(key));
}

// The channel lists of the first console family; the tables below take
// their own copies of consecutive rows of it.
const tComboOptionTable &KorvoChannels()
{
    static const tComboOptionTable table {
        Row("DCA", "dca"),
        Row("Input", "ip"),
        Row("Mono Group", "grp"),
        Row("Stereo Group", "stgrp"),
        Row("Mono Aux", "aux"),
        Row("Stereo Aux", "staux"),
        Row("Main", "main"),
        Row("Mono Matrix", "mtx"),
        Row("Stereo Matrix", "stmtx"),
        Row("Mono FX Send", "fx"),
        Row("Stereo FX Send", "stfx"),
        Row("YFX Send (Korvo)", "stzkfx"),
        Row("FX Return", "fxret"),
        Row("YFX Rtn (Korvo)", "zkfxret"),
        Row("Monitor", "mon"),
    };
    return table;
}

// first counts from 0 in KorvoChannels, which runs from "dca" at 0 to "mon" at 14. Inserting or
// moving a row there shifts the tables cut out here, so their first and count must be checked
// along with it.
tComboOptionTable KorvoRows(int first, int count)
{
    return KorvoChannels().mid(first, count);
}

// "on" is row 0 and "off" is row 1, so a row number must not be taken for a boolean.
const tComboOptionTable &OnOff()
{
    static const tComboOptionTable table {Row("On", "on"), Row("Off", "off")};
    return table;
}

const tComboOptionTable &Orientation()
{
    static const tComboOptionTable table {Row("Vertical", "vertical"),
                                          Row("Horizontal", "horizontal")};
    return table;
}

// A change here reaches the crosspoint rotary, the meter and the chromatic meter, which copy this
// table.
const tComboOptionTable &InputZone()
{
    static const tComboOptionTable table {Row("Input", "ip"), Row("Zone", "zone")};
    return table;
}

} // namespace

const tComboOptionTable &LevelControlOnOff()
{
    static const tComboOptionTable table = OnOff();
    return table;
}

const tComboOptionTable &FaderOrientation()
{
    static const tComboOptionTable table = Orientation();
    return table;
}

// Takes rows 0 to 13, "dca" to "zkfxret"; "mon" at 14 stays out.
const tComboOptionTable &KorvoFaderChannelTypes()
{
    static const tComboOptionTable table = KorvoRows(0, 14);
    return table;
}

const tComboOptionTable &KorvoFaderLevelTypes()
{
    static const tComboOptionTable table {Row("Main Level", "mainlevel"),
                                          Row("Send Level", "sendlevel")};
    return table;
}

const tComboOptionTable &TesselFaderChannelTypes()
{
    static const tComboOptionTable table {Row("Control Group", "controlgrp"), Row("Input", "ip"),
                                          Row("Zone", "zone"), Row("Room", "room")};
    return table;
}

// The keys equal those of KorvoFaderLevelTypes and only the texts differ, so code that tests the
// key can treat both families alike.
const tComboOptionTable &TesselFaderLevelTypes()
{
    static const tComboOptionTable table {Row("Level", "mainlevel"),
                                          Row("XPoint Level", "sendlevel")};
    return table;
}

const tComboOptionTable &RotaryLevelTypes()
{
    static const tComboOptionTable table {Row("Main Level", "mainlevel"),
                                          Row("Send Level", "sendlevel"),
                                          Row("Output Balance", "outputBal")};
    return table;
}

const tComboOptionTable &KorvoRotaryChannelTypes()
{
    static const tComboOptionTable table = KorvoRows(0, 14);
    return table;
}

const tComboOptionTable &KorvoRotaryControlTypes()
{
    static const tComboOptionTable table {Row("Pan", "pan"), Row("Level", "level")};
    return table;
}

// These keys carry a prefix, so "level" from KorvoRotaryControlTypes does not match a row here.
const tComboOptionTable &TesselRotaryControlTypes()
{
    static const tComboOptionTable table {
        Row("Level", "brixlevel"),
        Row("XPoint Level", "brixxplevel"),
        Row("Output Balance", "brixoutputBal"),
        Row("Input Gain", "brixip_micpre_gain"),
        Row("Input Trim", "brixip_trim"),
        Row("PEQ", "brixpeq"),
    };
    return table;
}

// Puts two unprefixed keys ahead of the current ones, so that they are found as well. This moves
// the current rows down by two: "brixlevel" is row 0 in TesselRotaryControlTypes and row 2 here,
// so look up by key and do not carry row numbers between the two tables.
const tComboOptionTable &TesselRotaryControlTypesWhileReading()
{
    // The lambda lets the rows be appended before the result becomes const.
    static const tComboOptionTable table = [] {
        tComboOptionTable rows {Row("OldLevel", "level"), Row("Old Output Balance", "outputBal")};
        rows.append(TesselRotaryControlTypes());
        return rows;
    }();
    return table;
}

// Holds the same four keys as TesselFaderChannelTypes in another order: row 0 is "ip" here and
// "controlgrp" there.
const tComboOptionTable &TesselRotaryAllChannelTypes()
{
    static const tComboOptionTable table {Row("Input", "ip"), Row("Zone", "zone"),
                                          Row("Room", "room"), Row("Control Group", "controlgrp")};
    return table;
}

const tComboOptionTable &TesselRotaryLevelChannelTypes()
{
    static const tComboOptionTable table = TesselRotaryAllChannelTypes();
    return table;
}

const tComboOptionTable &TesselRotaryXPointChannelTypes()
{
    static const tComboOptionTable table = InputZone();
    return table;
}

const tComboOptionTable &TesselRotaryBalanceChannelTypes()
{
    static const tComboOptionTable table {Row("Zone", "zone")};
    return table;
}

const tComboOptionTable &TesselRotaryDestinationChannelTypes()
{
    static const tComboOptionTable table {Row("Zone", "zone")};
    return table;
}

const tComboOptionTable &TesselRotaryInputChannelTypes()
{
    static const tComboOptionTable table {Row("Input", "ip")};
    return table;
}

// The zone rows have keys of their own instead of "zone", so of these keys only "ip" also occurs
// in the other channel tables.
const tComboOptionTable &TesselRotaryPEQTypes()
{
    static const tComboOptionTable table {Row("Input", "ip"), Row("Zone PEQ", "zone_peq"),
                                          Row("Zone GEQ/PEQ", "zone_geqpeq"),
                                          Row("Zone XOver", "zone_way")};
    return table;
}

const tComboOptionTable &TesselRotaryPEQControls()
{
    static const tComboOptionTable table {Row("Frequency", "freq"), Row("Gain", "gain"),
                                          Row("Width", "width"), Row("Q", "q")};
    return table;
}

const tComboOptionTable &MeterLeftRightTable()
{
    static const tComboOptionTable table {Row("Left", "lefths"), Row("Right", "righths")};
    return table;
}

const tComboOptionTable &MeterOnOffTable()
{
    static const tComboOptionTable table = OnOff();
    return table;
}

const tComboOptionTable &MeterOrientationTable()
{
    static const tComboOptionTable table = Orientation();
    return table;
}

// Starts at row 1 of the channel list, so "dca" is missing and "mon" is included. "ip" is
// therefore row 0 here but row 1 in KorvoFaderChannelTypes.
const tComboOptionTable &KorvoMeterChannelTable()
{
    static const tComboOptionTable table = KorvoRows(1, 14);
    return table;
}

const tComboOptionTable &TesselMeterChannelTable()
{
    static const tComboOptionTable table = InputZone();
    return table;
}

const tComboOptionTable &KorvoChromaticMeterChannelTypes()
{
    static const tComboOptionTable table = KorvoRows(1, 14);
    return table;
}

const tComboOptionTable &TesselChromaticMeterChannelTypes()
{
    static const tComboOptionTable table = InputZone();
    return table;
}

const tComboOptionTable &GainReductionOnOff()
{
    static const tComboOptionTable table = OnOff();
    return table;
}

const tComboOptionTable &GainReductionOrientation()
{
    static const tComboOptionTable table = Orientation();
    return table;
}

const tComboOptionTable &KorvoDynamicsTypes()
{
    static const tComboOptionTable table {Row("Compressor", "comp"), Row("Gate", "gate")};
    return table;
}

// Rows 1 to 8 of the channel list: "ip" to "stmtx", without the effects channels and "mon".
const tComboOptionTable &KorvoGainReductionChannelTypes()
{
    static const tComboOptionTable table = KorvoRows(1, 8);
    return table;
}

// The first two rows match KorvoDynamicsTypes; "limiter" is added behind them, which keeps their
// row numbers equal.
const tComboOptionTable &TesselDynamicsTypes()
{
    static const tComboOptionTable table {Row("Compressor", "comp"), Row("Gate", "gate"),
                                          Row("Full Range Limiter", "limiter")};
    return table;
}

// Not a copy of InputZone because the text reads "Zones"; the key is still "zone".
const tComboOptionTable &TesselGainReductionChannelTypes()
{
    static const tComboOptionTable table {Row("Input", "ip"), Row("Zones", "zone")};
    return table;
}

// The three tapers are separate objects built with the same argument, so one can be given another
// curve without touching the others.
const cNonLinearLookup &FaderTaper()
{
    static const cNonLinearLookup lookup(255);
    return lookup;
}

const cNonLinearLookup &RotaryTaper()
{
    static const cNonLinearLookup lookup(255);
    return lookup;
}

const cNonLinearLookup &TesselRotaryTaper()
{
    static const cNonLinearLookup lookup(255);
    return lookup;
}

// Entry i of the result belongs to row i of the table, so an index found in the list can be passed
// on to KeyAt.
QStringList Keys(const tComboOptionTable &table)
{
    QStringList keys;
    keys.reserve(table.size());
    for (const auto &row : table)
        keys.append(row.second);
    return keys;
}

// The bounds are tested before at() is reached, so a row such as -1 gives an empty string. For the
// on/off table, row 1 gives "off" and row 2 gives the empty string. No table in this namespace has
// an empty key, so an empty result means that there was no such row.
QString KeyAt(const tComboOptionTable &table, int row)
{
    return row >= 0 && row < table.size() ? table.at(row).second : QString();
}

} // namespace LevelWidgetTables
