/*
 * Turns the word held by a level driver into a knob position and a knob movement back into a word,
 * for two console families that share one base class. SetOnline builds the parameter path,
 * requests the names and creates the drivers; DriverValueChanged and setValue then carry values in
 * the two directions. The selected control type decides the path, the value scale and which
 * properties are shown, so changing it while online runs SetOnline again. A combo row has a
 * meaning only together with the table whose texts the combo holds, so tables and combos have to
 * change in step.
 */
#include "ZKNetRotaryWidget.h"

#include "ColourProperty.h"
#include "ImageProperty.h"
#include "IntProperty.h"
#include "LevelWidgetTables.h"
#include "StringProperty.h"
#include "WidgetTypeKeys.h"
#include "ZKNetParameterDriver.h"
#include "ZKNetUWORDDriver.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

namespace tables = LevelWidgetTables;

// The console's pan and balance scale: 0 (left) to 74 (right).
constexpr double kPanSteps = 74.0;

// Pan can act on the balance output as well, so it gets the full table; for other control types
// the "outputBal" row is left out and the rows after it move up by one. Selections therefore have
// to be carried across by key, not by row number.
tComboOptionTable LevelTypesFor(bool pan)
{
    if (pan)
        return tables::RotaryLevelTypes();
    tComboOptionTable rows;
    for (const auto &row : tables::RotaryLevelTypes()) {
        if (row.second != u"outputBal")
            rows.append(row);
    }
    return rows;
}

} // namespace

// Makes just the two image properties. The control and channel type combos differ between the
// console families and are created in each subclass's CreateProperties.
cZKNetRotaryWidget::cZKNetRotaryWidget(int widgetId, QObject *parent,
                                       const cConfigBase &configuration)
    : cZKNetLevelControlWidgetBase(widgetId, parent, configuration)
{
    mBackgroundImage
        = new cImageProperty(QStringLiteral("Background Image"), ConfigurationObject(), this);
    mControlImage = new cImageProperty(QStringLiteral("Knob Image"), ConfigurationObject(), this);
    SetLevelTypes(tables::RotaryLevelTypes());
    // The default names are set before ConnectPropertySignals has run, so they trigger none of the
    // handlers connected there.
    mControlImage->setStringValue(QStringLiteral("default_rotary_pointer_0"));
    mBackgroundImage->setStringValue(QStringLiteral("default_gen_rotary_0"));
}

// The key comes from the row in the current control type table, so an override of
// GetControlTypeTable must return the table that filled the combo. The result is empty as long as
// the combo does not exist.
QString cZKNetRotaryWidget::GetControlTypeKey() const
{
    return mControlType ? tables::KeyAt(GetControlTypeTable(), mControlType->GetComboIndex())
                        : QString();
}

// Decides between the gain scale and the 0 to 74 pan scale in DriverValueChanged and setValue.
bool cZKNetRotaryWidget::IsLevelControlType() const
{
    return GetControlTypeKey() == u"level";
}

// Connects the image properties that the constructor made. The type combos are connected in the
// subclasses, which also create them.
void cZKNetRotaryWidget::ConnectPropertySignals()
{
    cZKNetLevelControlWidgetBase::ConnectPropertySignals();
    using tSelf = cZKNetRotaryWidget;
    connect(mControlImage, &cProperty::valueChanged, this,
            &tSelf::PropertyControlImageSelectionChanged);
    connect(mControlImage, &cImageProperty::ImageChanged, this, &tSelf::controlImageChanged);
    connect(mBackgroundImage, &cProperty::valueChanged, this,
            &tSelf::imageBackgroundIdentifierChanged);
    connect(mBackgroundImage, &cImageProperty::ImageChanged, this, &tSelf::backgroundImageChanged);
}

// Pan has no gain range or taper, so those four properties are hidden. For other types just the
// taper is shown again here; the gain limits keep the state the base class call gave them.
void cZKNetRotaryWidget::UpdatePropertyVisibility()
{
    cZKNetLevelControlWidgetBase::UpdatePropertyVisibility();
    if (GetControlTypeKey() == u"pan") {
        for (cProperty *p :
             std::initializer_list<cProperty *> {GetMinGainProperty(), GetMaxGainProperty(),
                                                 GetMinToInfProperty(), GetAudioTaperProperty()})
            p->setVisible(false);
    } else {
        GetAudioTaperProperty()->setVisible(true);
    }
}

// The property pointers are handed over as they are at this moment, so the combos must have been
// created before this is called.
void cZKNetRotaryWidget::AddEditorProperties()
{
    for (cProperty *p : std::initializer_list<cProperty *> {
             GetOverlayColourProperty(), GetKnobColourProperty(), mControlImage, mBackgroundImage})
        AddPropertyToCategory(ePropertyCategory::Appearance, p);
    for (cProperty *p : std::initializer_list<cProperty *> {GetTextProperty(), GetFontProperty(),
                                                            GetTextColourProperty()})
        AddPropertyToCategory(ePropertyCategory::Text, p);
    for (cProperty *p : std::initializer_list<cProperty *> {
             mControlType, GetLevelTypeProperty(), mChannelType, GetChannelNumberProperty(),
             mDestChannelType, GetDestChannelNumberProperty(), GetAudioTaperProperty(),
             GetMinGainProperty(), GetMaxGainProperty(), GetMinToInfProperty()})
        AddPropertyToCategory(ePropertyCategory::Function, p);
}

// The key is looked up in the table from GetControlTypeTable at the time of the call, which lets a
// subclass offer a wider table while it reads. The attributes belong to the reader's current start
// element, so the base class call must leave the reader there.
void cZKNetRotaryWidget::ReadXml(QXmlStreamReader &reader)
{
    cZKNetLevelControlWidgetBase::ReadXml(reader);
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.name() == u"controlType")
            SelectComboEntryByKey(attribute.value().toString(), GetControlTypeTable(),
                                  mControlType);
    }
}

// Saves the key rather than the row number, so a saved widget does not depend on the order of the
// table.
void cZKNetRotaryWidget::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    cZKNetLevelControlWidgetBase::WriteXmlAttributes(writer);
    writer.writeAttribute(QStringLiteral("controlType"), GetControlTypeKey());
}

void cZKNetRotaryWidget::SetOnline()
{
    // Names cZKNetWidget directly, so an override in the class between is not run from here.
    cZKNetWidget::SetOnline();
    // The path starts empty because BuildParameterPath appends to it. It must be complete before
    // the names are requested, and the drivers are created last.
    std::string path;
    BuildParameterPath(path);
    RequestNamesAndParameters(path);
    CreateDrivers();
}

// Appends the path for the current selection. Channel numbers are one-based in the properties and
// zero-based in the path: control "pan", level "sendlevel", channel 3 and destination 1 give
// "pan/sendlevel/", the channel key, "/2/", the destination key and "/0". A plain "level" control
// adds no prefix, so its path begins with the level type. Widening to qint64 keeps the subtraction
// from overflowing at the lowest int.
void cZKNetRotaryWidget::BuildParameterPath(std::string &path) const
{
    const QString control = GetControlTypeKey();
    QString built;
    if (control == u"pan" || control == u"outputBal")
        built = control + u'/';
    const QString level = GetLevelTypeKey();
    built += level + u'/' + GetChannelTypeKey() + u'/'
        + QString::number(qint64(GetChannelNumberProperty()->GetIntValue()) - 1);
    // A send is addressed by both its source and its destination; the other level types end after
    // the channel number.
    if (level == u"sendlevel")
        built += u'/' + GetDestChannelTypeKey() + u'/'
            + QString::number(qint64(GetDestChannelNumberProperty()->GetIntValue()) - 1);
    path += built.toStdString();
}

// Reads the driver's word and turns it into a position. With the audio taper on, the table index
// is divided by 255, so index 0 is position 0 and index 255 is position 1. On the pan scale, word
// 37 gives 37 / 74 = 0.5, and words above 74 are held at 1. Without a driver the position stays as
// it is.
void cZKNetRotaryWidget::DriverValueChanged()
{
    if (!mLevelDriver)
        return;
    const UWORD word = mLevelDriver->GetValue();
    double position;
    if (IsLevelControlType())
        position = IsAudioTaperOn() ? tables::RotaryTaper().FindIndex(word) / 255.0
                                    : LinearPosition(word);
    else
        position = std::min(word / kPanSteps, 1.0);
    SetPosition(position);
}

// Stores the position and signals the view when it differs. The comparison is exact, so a repeated
// word, which gives the same position again, causes no signal.
void cZKNetRotaryWidget::SetPosition(double position)
{
    if (position == mPosition)
        return;
    mPosition = position;
    Q_EMIT valueChanged();
}

// Sends a position to the driver without changing mPosition, which is left to DriverValueChanged
// and SetPosition. NaN is replaced before the limits are applied because std::clamp would pass it
// through, and converting NaN to an integer is undefined.
void cZKNetRotaryWidget::setValue(double position)
{
    if (!mLevelDriver)
        return;
    // The view writes only 0..1; anything else is held to the ends.
    const double p = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
    // The pan word is cut to a whole step, not rounded: 0.5 gives 37, and 0.99 gives 73.26 and so
    // 73. Step 74 is reached at the end of the travel.
    const UWORD word = IsLevelControlType() ? WordForPosition(p) : UWORD(p * kPanSteps);
    mLevelDriver->SetValue(word);
}

void cZKNetRotaryWidget::PropertyControlTypeChanged()
{
    UpdatePropertyVisibility();
    // The level key has to be read before SetLevelTypes replaces the list, since the old row
    // number may point to another entry in the new one.
    const QString previous = GetLevelTypeKey();
    const bool pan = GetControlTypeKey() == u"pan";
    SetLevelTypes(LevelTypesFor(pan));
    // Selects the earlier level type again in the new list. This is skipped when that type was
    // "outputBal" and the new control is not pan, because the row is then gone.
    if (pan || previous != u"outputBal")
        SelectComboIndexByKey(previous, mLevelTypeKeys, GetLevelTypeProperty());
    // The control type is part of the path, so an online widget needs its names requested and its
    // drivers created again.
    if (IsOnline())
        SetOnline();
}

// Korvo

cZKNetRotaryWidgetKorvo::cZKNetRotaryWidgetKorvo(int widgetId, QObject *parent,
                                                 const cConfigBase &config)
    : cZKNetRotaryWidget(widgetId, parent, config)
{ }

// Construction has two stages because virtual calls made in a base constructor do not reach the
// overrides of this class, and CreateProperties depends on the Korvo tables.
cWidget *cZKNetRotaryWidgetKorvo::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetRotaryWidgetKorvo(id, parent, config))->CreateProperties();
}

QString cZKNetRotaryWidgetKorvo::GetType() const
{
    return WidgetTypeKeys::ZKNetRotaryKorvo();
}

// The order matters: the combos are made first, then connected, then listed for the editor, and
// the visibility is set last from the selected control type.
cWidget *cZKNetRotaryWidgetKorvo::CreateProperties()
{
    cZKNetLevelControlWidgetBase::CreateProperties();
    CreateChannelTypeProperties();
    mControlType = new cComboProperty(QStringLiteral("Control Type"), 0,
                                      cComboProperty::DisplayTexts(GetControlTypeTable()), this);
    ConnectPropertySignals();
    AddEditorProperties();
    UpdatePropertyVisibility();
    return this;
}

tComboOptionTable cZKNetRotaryWidgetKorvo::GetChannelTypeTable() const
{
    return tables::KorvoRotaryChannelTypes();
}

tComboOptionTable cZKNetRotaryWidgetKorvo::GetControlTypeTable() const
{
    return tables::KorvoRotaryControlTypes();
}

void cZKNetRotaryWidgetKorvo::ConnectPropertySignals()
{
    // The base class call connects the shared properties; the three combos below exist because
    // CreateProperties makes them before calling this.
    cZKNetRotaryWidget::ConnectPropertySignals();
    connect(mControlType, &cProperty::valueChanged, this,
            &cZKNetRotaryWidgetKorvo::PropertyControlTypeChanged);
    connect(mChannelType, &cProperty::valueChanged, this,
            &cZKNetRotaryWidgetKorvo::PropertyChannelTypeChanged);
    connect(mDestChannelType, &cProperty::valueChanged, this,
            &cZKNetRotaryWidgetKorvo::PropertyDestChannelTypeChanged);
}

// Lists a pattern for each combination of control, level and channel type, with "\\d+" standing
// for a channel number. Send levels are also combined with each destination, which comes from the
// same channel list: three channel types would give nine send patterns per control type. A control
// key other than "pan" gives an empty prefix.
std::list<std::string> cZKNetRotaryWidgetKorvo::GetParameterPathPatterns() const
{
    std::list<std::string> patterns;
    const tComboOptionTable channels = GetChannelTypeTable();
    for (const auto &control : GetControlTypeTable()) {
        const std::string prefix = control.second == u"pan" ? "pan/" : "";
        for (const auto &level : tables::RotaryLevelTypes()) {
            const std::string levelKey = level.second.toStdString();
            for (const auto &channel : channels) {
                const std::string channelKey = channel.second.toStdString();
                if (levelKey != "sendlevel") {
                    patterns.push_back(prefix + levelKey + "/" + channelKey + "/\\d+");
                    continue;
                }
                for (const auto &destination : channels)
                    patterns.push_back(prefix + "sendlevel/" + channelKey + "/\\d+/"
                                       + destination.second.toStdString() + "/\\d+");
            }
        }
    }
    return patterns;
}

// Tessel

namespace {

// The PEQ words: gain from -15 dB (0x7100) to +15 dB (0x8F00), Q from 128 to
// 3072, frequency from 20 Hz (10699) to 20 kHz (56622) in the console's
// frequency code, and width from 0 to 896.
constexpr double kPEQGainLow = 28928.0;
// Each span is the high word minus the low word, for example 0x8F00 - 0x7100 = 36608 - 28928 =
// 7680. A position is scaled by the span and then moved up by the low word.
constexpr double kPEQGainSpan = 7680.0;
constexpr double kPEQQLow = 128.0;
constexpr double kPEQQSpan = 2944.0;
constexpr double kPEQFrequencyLow = 10699.0;
constexpr double kPEQFrequencySpan = 45923.0;
constexpr double kPEQWidthSpan = 896.0;

// Input gain runs from 5 to 60 dB, trim from -24 to +24 dB.
constexpr double kGainLowDb = 5.0;
constexpr double kGainSpanDb = 55.0;
constexpr double kTrimLowDb = -24.0;
constexpr double kTrimSpanDb = 48.0;

// Drops the fraction and holds the result between low and high before converting it. Both limits
// must fit a UWORD, since converting a double outside that range is undefined. NaN has to be
// replaced by the caller.
UWORD WordInRange(double word, double low, double high)
{
    return UWORD(std::clamp(std::trunc(word), low, high));
}

// Converts decibels to a word with 256 steps per dB and 0 dB at 32768, holding the value to the
// given limits first. For example 5 dB gives 34048, 60 dB gives 48128 and -24 dB gives 26624.
// Fractions of a step are cut off.
UWORD WordOfDb(double dB, double lowDb, double highDb)
{
    if (dB > highDb)
        return UWORD(highDb * 256.0 + 32768.0);
    if (dB < lowDb)
        return UWORD(lowDb * 256.0 + 32768.0);
    return UWORD(dB * 256.0 + 32768.0);
}

// The inverse of WordOfDb, without limits: 36608 gives 3840 / 256 = 15 dB.
double DbOfWord(UWORD word)
{
    return (double(word) - 32768.0) / 256.0;
}

// The channel types offered for a control type; an empty table for the keys
// that keep the current list.
tComboOptionTable ChannelTypesFor(const QString &control)
{
    if (control == u"brixlevel")
        return tables::TesselRotaryLevelChannelTypes();
    if (control == u"brixxplevel")
        return tables::TesselRotaryXPointChannelTypes();
    if (control == u"brixoutputBal")
        return tables::TesselRotaryBalanceChannelTypes();
    if (control == u"brixip_micpre_gain" || control == u"brixip_trim")
        return tables::TesselRotaryInputChannelTypes();
    // Reached for "brixpeq", among others, which is addressed by its own PEQ properties. Callers
    // test for the empty table and then leave the channel list alone.
    return {};
}

// Falls back to row 0 when the key is not in the table, so a selection that is no longer offered
// becomes the first entry.
int RowOfKey(const tComboOptionTable &table, const QString &key)
{
    const int row = int(tables::Keys(table).indexOf(key));
    return row < 0 ? 0 : row;
}

// Gives a combo new texts and selects a row, also when the texts stay.
void SetRows(cComboProperty *combo, const tComboOptionTable &table, int row)
{
    combo->UpdateComboValues(cComboProperty::DisplayTexts(table), row);
    if (combo->GetComboIndex() != row)
        combo->SetComboIndex(row, false);
}

} // namespace

cZKNetRotaryWidgetTessel::cZKNetRotaryWidgetTessel(int widgetId, QObject *parent,
                                                   const cConfigBase &config)
    : cZKNetRotaryWidget(widgetId, parent, config)
{ }

cWidget *cZKNetRotaryWidgetTessel::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetRotaryWidgetTessel(id, parent, config))->CreateProperties();
}

QString cZKNetRotaryWidgetTessel::GetType() const
{
    return WidgetTypeKeys::ZKNetRotaryTessel();
}

// The control and channel tables are kept as members because their contents change later, and each
// is set before its combo is filled from it. The channel list begins with all types;
// PropertyControlTypeChanged and ReadXml narrow it.
cWidget *cZKNetRotaryWidgetTessel::CreateProperties()
{
    cZKNetLevelControlWidgetBase::CreateProperties();
    mChannelTypeTable = tables::TesselRotaryAllChannelTypes();
    mChannelType = new cComboProperty(QStringLiteral("Channel Type"), 0,
                                      cComboProperty::DisplayTexts(mChannelTypeTable), this);
    mDestChannelType = new cComboProperty(
        QStringLiteral("Dest Channel Type"), 0,
        cComboProperty::DisplayTexts(tables::TesselRotaryDestinationChannelTypes()), this);
    mControlTypeTable = tables::TesselRotaryControlTypes();
    mControlType = new cComboProperty(QStringLiteral("Control Type"), 0,
                                      cComboProperty::DisplayTexts(mControlTypeTable), this);
    mPEQLocation
        = new cComboProperty(QStringLiteral("PEQ Type"), 0,
                             cComboProperty::DisplayTexts(tables::TesselRotaryPEQTypes()), this);
    mPEQInput = new cIntProperty(QStringLiteral("PEQ Input Number"), 1, this, 1, 64);
    mPEQZone = new cIntProperty(QStringLiteral("PEQ Zone Number"), 1, this, 1, 64);
    mPEQWay = new cIntProperty(QStringLiteral("PEQ XOver Number"), 1, this, 1, 4);
    mPEQBand = new cIntProperty(QStringLiteral("PEQ Band Number"), 1, this, 1, 8);
    // This must stay the last property created, because UpdatePropertyVisibility takes its
    // presence as the sign that the others exist too.
    mPEQControl
        = new cComboProperty(QStringLiteral("PEQ Control"), 0,
                             cComboProperty::DisplayTexts(tables::TesselRotaryPEQControls()), this);
    ConnectPropertySignals();
    AddEditorProperties();
    UpdatePropertyVisibility();
    return this;
}

tComboOptionTable cZKNetRotaryWidgetTessel::GetChannelTypeTable() const
{
    return mChannelTypeTable;
}

// Has to match the texts that ReadXml puts into the destination combo, or a saved key would be
// turned into the wrong row.
tComboOptionTable cZKNetRotaryWidgetTessel::GetDestChannelTypeTable() const
{
    // While reading, both channel combos hold every channel type.
    return mReading ? tables::TesselRotaryAllChannelTypes()
                    : tables::TesselRotaryDestinationChannelTypes();
}

tComboOptionTable cZKNetRotaryWidgetTessel::GetControlTypeTable() const
{
    return mControlTypeTable;
}

QString cZKNetRotaryWidgetTessel::GetPEQLocationKey() const
{
    return mPEQLocation
        ? tables::KeyAt(tables::TesselRotaryPEQTypes(), mPEQLocation->GetComboIndex())
        : QString();
}

QString cZKNetRotaryWidgetTessel::GetPEQControlKey() const
{
    return mPEQControl
        ? tables::KeyAt(tables::TesselRotaryPEQControls(), mPEQControl->GetComboIndex())
        : QString();
}

// These two types use the gain limits and the taper. The balance, input gain, trim and PEQ types
// have fixed scales of their own in DriverValueChanged and setValue.
bool cZKNetRotaryWidgetTessel::IsLevelControlType() const
{
    const QString control = GetControlTypeKey();
    return control == u"brixlevel" || control == u"brixxplevel";
}

void cZKNetRotaryWidgetTessel::ConnectPropertySignals()
{
    cZKNetRotaryWidget::ConnectPropertySignals();
    using tSelf = cZKNetRotaryWidgetTessel;
    connect(mControlType, &cProperty::valueChanged, this, &tSelf::PropertyControlTypeChanged);
    connect(mChannelType, &cProperty::valueChanged, this, &tSelf::PropertyChannelTypeChanged);
    connect(mDestChannelType, &cProperty::valueChanged, this,
            &tSelf::PropertyDestChannelTypeChanged);
    // The PEQ type is connected twice, here to show the matching number fields and in the loop
    // below to build the path again.
    connect(mPEQLocation, &cProperty::valueChanged, this, &tSelf::UpdatePropertyVisibility);
    for (cProperty *p : std::initializer_list<cProperty *> {mPEQLocation, mPEQInput, mPEQZone,
                                                            mPEQWay, mPEQBand, mPEQControl})
        connect(p, &cProperty::valueChanged, this, &tSelf::ParamPropertyChanged);
}

// The PEQ properties are parts of the parameter path, so a change while online needs a new path
// and new drivers.
void cZKNetRotaryWidgetTessel::ParamPropertyChanged()
{
    if (IsOnline())
        SetOnline();
}

void cZKNetRotaryWidgetTessel::PropertyControlTypeChanged()
{
    cZKNetRotaryWidget::PropertyControlTypeChanged();
    // ReadXml has put every channel type into the combo and still needs them to find the saved
    // key, so the list must not be narrowed yet. It does that itself at the end.
    if (mReading)
        return;
    const tComboOptionTable offered = ChannelTypesFor(GetControlTypeKey());
    if (!offered.isEmpty()) {
        // The table is replaced before the combo, so that a handler run by the combo's change
        // looks up its row in the new table. The selection starts again at the first row; an empty
        // table keeps both list and selection.
        mChannelTypeTable = offered;
        mChannelType->UpdateComboValues(cComboProperty::DisplayTexts(mChannelTypeTable), 0);
    }
    UpdatePropertyVisibility();
}

// Starts from the base class result and then corrects it for the selected control type. Later
// steps override earlier ones, so the order counts: the taper shown in the general branch is
// hidden again for input gain, trim and PEQ.
void cZKNetRotaryWidgetTessel::UpdatePropertyVisibility()
{
    if (!mPEQControl) // not all made yet
        return;
    GetAudioTaperProperty()->setVisible(true);
    cZKNetRotaryWidget::UpdatePropertyVisibility();
    // BuildParameterPath takes the kind of level from the control type here, so a separate choice
    // of level type would have no effect on the path.
    GetLevelTypeProperty()->setVisible(false);
    const QString control = GetControlTypeKey();
    if (control == u"brixoutputBal") {
        for (cProperty *p : std::initializer_list<cProperty *> {
                 GetMinGainProperty(), GetMaxGainProperty(), GetMinToInfProperty(),
                 GetAudioTaperProperty(), mDestChannelType, GetDestChannelNumberProperty()})
            p->setVisible(false);
    } else {
        GetAudioTaperProperty()->setVisible(true);
    }
    if (control == u"brixlevel" || control == u"brixxplevel") {
        // A crosspoint runs from a channel to a destination and needs both; a plain level has no
        // destination.
        const bool crosspoint = control == u"brixxplevel";
        mDestChannelType->setVisible(crosspoint);
        GetDestChannelNumberProperty()->setVisible(crosspoint);
    }
    // Input gain and trim run over fixed dB ranges, so the adjustable gain limits and the taper do
    // not apply to them.
    if (control == u"brixip_trim" || control == u"brixip_micpre_gain") {
        for (cProperty *p :
             std::initializer_list<cProperty *> {GetAudioTaperProperty(), GetMinGainProperty(),
                                                 GetMaxGainProperty(), GetMinToInfProperty()})
            p->setVisible(false);
    }
    const bool peq = control == u"brixpeq";
    // All PEQ fields are hidden first, and just the ones needed are shown below, so none is left
    // over from an earlier selection.
    for (cProperty *p : std::initializer_list<cProperty *> {mPEQLocation, mPEQInput, mPEQZone,
                                                            mPEQWay, mPEQBand, mPEQControl})
        p->setVisible(false);
    mChannelType->setVisible(!peq);
    GetChannelNumberProperty()->setVisible(!peq);
    if (!peq)
        return;
    GetAudioTaperProperty()->setVisible(false);
    for (cProperty *p : std::initializer_list<cProperty *> {mPEQLocation, mPEQControl, mPEQBand})
        p->setVisible(true);
    // The number fields follow the parts of the PEQ path: "ip" needs an input, the zone locations
    // need a zone, and "zone_way" needs a crossover number besides its zone.
    const QString location = GetPEQLocationKey();
    mPEQInput->setVisible(location == u"ip");
    mPEQZone->setVisible(location == u"zone_peq" || location == u"zone_geqpeq"
                         || location == u"zone_way");
    mPEQWay->setVisible(location == u"zone_way");
}

void cZKNetRotaryWidgetTessel::AddEditorProperties()
{
    cZKNetRotaryWidget::AddEditorProperties();
    for (cProperty *p : std::initializer_list<cProperty *> {mPEQLocation, mPEQInput, mPEQZone,
                                                            mPEQWay, mPEQBand, mPEQControl})
        AddPropertyToCategory(ePropertyCategory::Function, p);
}

// The PEQ numbers are saved one-based, as the properties hold them; the shift to zero-based
// happens in BuildParameterPath.
void cZKNetRotaryWidgetTessel::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    cZKNetRotaryWidget::WriteXmlAttributes(writer);
    writer.writeAttribute(QStringLiteral("peqLocation"), GetPEQLocationKey());
    writer.writeAttribute(QStringLiteral("peqInput"), QString::number(mPEQInput->GetIntValue()));
    writer.writeAttribute(QStringLiteral("peqZone"), QString::number(mPEQZone->GetIntValue()));
    writer.writeAttribute(QStringLiteral("peqWay"), QString::number(mPEQWay->GetIntValue()));
    writer.writeAttribute(QStringLiteral("peqBand"), QString::number(mPEQBand->GetIntValue()));
    writer.writeAttribute(QStringLiteral("peqControl"), GetPEQControlKey());
}

// Loads a widget in three steps: widen the combos so that every accepted key can be found, read
// the attributes and convert general control keys to this console's keys, then narrow the lists
// and select the same keys again. The selections travel as keys because row numbers change with
// the lists.
void cZKNetRotaryWidgetTessel::ReadXml(QXmlStreamReader &reader)
{
    mReading = true;
    mChannelTypeTable = tables::TesselRotaryAllChannelTypes();
    SetRows(mChannelType, mChannelTypeTable, 0);
    SetRows(mDestChannelType, mChannelTypeTable, 0);
    mControlTypeTable = tables::TesselRotaryControlTypesWhileReading();
    SetRows(mControlType, mControlTypeTable, 0);

    // Must follow the widening above, as the base classes look up the saved keys in the tables
    // offered at this moment.
    cZKNetRotaryWidget::ReadXml(reader);
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView name = attribute.name();
        const QString value = attribute.value().toString();
        const auto select = [&value](const tComboOptionTable &table, cComboProperty *combo) {
            // A key that is not in the table leaves the combo on its present row, unlike RowOfKey,
            // which falls back to the first.
            const int row = int(tables::Keys(table).indexOf(value));
            if (row >= 0)
                combo->SetComboIndex(row, false);
        };
        if (name == u"peqLocation")
            select(tables::TesselRotaryPEQTypes(), mPEQLocation);
        else if (name == u"peqControl")
            select(tables::TesselRotaryPEQControls(), mPEQControl);
        else if (name == u"peqInput")
            mPEQInput->SetIntValue(value.toInt());
        else if (name == u"peqZone")
            mPEQZone->SetIntValue(value.toInt());
        else if (name == u"peqWay")
            mPEQWay->SetIntValue(value.toInt());
        else if (name == u"peqBand")
            mPEQBand->SetIntValue(value.toInt());
    }

    // Converts the general keys: "level" becomes "brixxplevel" when the level type is "sendlevel"
    // and "brixlevel" otherwise, and "outputBal" becomes "brixoutputBal". Other keys pass through
    // unchanged.
    QString control = GetControlTypeKey();
    if (control == u"level")
        control = GetLevelTypeKey() == u"sendlevel" ? QStringLiteral("brixxplevel")
                                                    : QStringLiteral("brixlevel");
    else if (control == u"outputBal")
        control = QStringLiteral("brixoutputBal");
    // mReading is still set, so a handler run by this selection leaves the wide channel list in
    // place.
    mControlType->SetComboIndex(RowOfKey(mControlTypeTable, control), false);

    mReading = false;
    // Both keys are taken while the combos still hold the wide lists. The destination is looked up
    // in the full table directly, because GetDestChannelTypeTable returns the short one once
    // mReading is cleared.
    const QString channel = tables::KeyAt(mChannelTypeTable, mChannelType->GetComboIndex());
    const QString destination
        = tables::KeyAt(tables::TesselRotaryAllChannelTypes(), mDestChannelType->GetComboIndex());

    mControlTypeTable = tables::TesselRotaryControlTypes();
    // Selecting the control type can run PropertyControlTypeChanged, which now resets the channel
    // combo to its first row. The saved channel key is therefore applied after this.
    SetRows(mControlType, mControlTypeTable, RowOfKey(mControlTypeTable, control));
    const tComboOptionTable offered = ChannelTypesFor(control);
    if (!offered.isEmpty())
        mChannelTypeTable = offered;
    // A saved channel type that the control type does not offer becomes the first row. When
    // nothing was offered, the full list stays and the key is found there.
    SetRows(mChannelType, mChannelTypeTable, RowOfKey(mChannelTypeTable, channel));
    const tComboOptionTable &zones = tables::TesselRotaryDestinationChannelTypes();
    SetRows(mDestChannelType, zones, RowOfKey(zones, destination));
    UpdatePropertyVisibility();
}

// Covers the forms that BuildParameterPath produces. A PEQ path has a location number, a band
// number and a control name; "zone_way" has the crossover number as an additional part between
// zone and band.
std::list<std::string> cZKNetRotaryWidgetTessel::GetParameterPathPatterns() const
{
    return {
        "mainlevel/ip/\\d+",
        "mainlevel/zone/\\d+",
        "mainlevel/controlgrp/\\d+",
        "sendlevel/ip/\\d+/zone/\\d+",
        "sendlevel/zone/\\d+/zone/\\d+",
        "outputBal/mainlevel/zone/\\d+",
        "brixlevel/room/\\d+",
        "brixip_micpre_gain/\\d+",
        "brixip_trim/\\d+",
        "brixpeq/(ip|zone_peq|zone_geqpeq)/\\d+/\\d+/(gain|freq|width|q)",
        "brixpeq/zone_way/\\d+/\\d+/\\d+/(gain|freq|width|q)",
    };
}

// Appends the path for the selected control type, with each number lowered by one. Zone 2,
// crossover 1, band 3 and "gain" at "zone_way" give "brixpeq/zone_way/1/0/2/gain", and balance for
// channel 5 gives "outputBal/mainlevel/zone/4". A control key that matches no branch adds nothing.
void cZKNetRotaryWidgetTessel::BuildParameterPath(std::string &path) const
{
    const auto number
        = [](const cIntProperty *p) { return QString::number(qint64(p->GetIntValue()) - 1); };
    const QString control = GetControlTypeKey();
    const QString channel = GetChannelTypeKey();
    const QString n = number(GetChannelNumberProperty());
    QString built;
    if (control == u"brixip_trim" || control == u"brixip_micpre_gain") {
        built = control + u'/' + n;
    } else if (control == u"brixoutputBal") {
        built = u"outputBal/mainlevel/zone/" + n;
    } else if (control == u"brixlevel") {
        // Room levels have a path root of their own, while the other channel types share
        // "mainlevel".
        built = channel == u"room" ? QString(u"brixlevel/room/" + n)
                                   : QString(u"mainlevel/" + channel + u'/' + n);
    } else if (control == u"brixxplevel") {
        built = u"sendlevel/" + channel + u'/' + n + u'/'
            + tables::KeyAt(tables::TesselRotaryDestinationChannelTypes(),
                            mDestChannelType->GetComboIndex())
            + u'/' + number(GetDestChannelNumberProperty());
    } else if (control == u"brixpeq") {
        const QString location = GetPEQLocationKey();
        if (location == u"ip")
            built = u"brixpeq/ip/" + number(mPEQInput);
        else if (location == u"zone_way")
            built = u"brixpeq/zone_way/" + number(mPEQZone) + u'/' + number(mPEQWay);
        else
            built = u"brixpeq/" + location + u'/' + number(mPEQZone);
        // The band and the control name end the path in the same way for every PEQ location.
        built += u'/' + number(mPEQBand) + u'/' + GetPEQControlKey();
    }
    path += built.toStdString();
}

// Picks the scale from the control type and, for PEQ, from the PEQ control as well. Each branch is
// the counterpart of one in setValue, so a changed scale has to be changed in both.
void cZKNetRotaryWidgetTessel::DriverValueChanged()
{
    if (!mLevelDriver)
        return;
    const UWORD word = mLevelDriver->GetValue();
    const QString control = GetControlTypeKey();
    const auto limited = [](double p) { return std::clamp(p, 0.0, 1.0); };
    double position;
    if (control == u"brixpeq") {
        const QString peq = GetPEQControlKey();
        // Gain word 32768, which is 0 dB, gives (32768 - 28928) / 7680 = 0.5. PEQ words outside
        // their range are held at the ends of the travel.
        if (peq == u"gain")
            position = limited((word - kPEQGainLow) / kPEQGainSpan);
        else if (peq == u"q")
            position = limited((word - kPEQQLow) / kPEQQSpan);
        else if (peq == u"freq")
            position = limited((word - kPEQFrequencyLow) / kPEQFrequencySpan);
        else
            position = limited(word / kPEQWidthSpan);
    } else if (IsLevelControlType()) {
        position = IsAudioTaperOn() ? tables::TesselRotaryTaper().FindIndex(word) / 255.0
                                    : LinearPosition(word);
    } else if (control == u"brixip_micpre_gain") {
        // Not limited: a word outside 5..60 dB turns the knob past its stops.
        position = (DbOfWord(word) - kGainLowDb) / kGainSpanDb;
    } else if (control == u"brixip_trim") {
        // Not limited either: 0 dB gives 24 / 48 = 0.5, and +30 dB would give 54 / 48 = 1.125.
        position = (DbOfWord(word) - kTrimLowDb) / kTrimSpanDb;
    } else {
        // Balance uses the pan scale of the base class, where word 37 is the centre.
        position = std::min(word / kPanSteps, 1.0);
    }
    SetPosition(position);
}

// Turns a position into a word on the scale of the selected control type. The position itself is
// not limited at the start; each branch holds either the position or the resulting word to its
// range, so a position beyond the stops still gives a word within it.
void cZKNetRotaryWidgetTessel::setValue(double position)
{
    if (!mLevelDriver)
        return;
    const double p = std::isnan(position) ? 0.0 : position;
    const QString control = GetControlTypeKey();
    UWORD word;
    if (control == u"brixpeq") {
        const QString peq = GetPEQControlKey();
        // The middle of the travel gives 7680 * 0.5 + 28928 = 32768, or 0 dB. For frequency it
        // gives 33660.5, which is cut to 33660.
        if (peq == u"gain")
            word = WordInRange(kPEQGainSpan * p + kPEQGainLow, kPEQGainLow,
                               kPEQGainLow + kPEQGainSpan);
        else if (peq == u"q")
            word = WordInRange(kPEQQSpan * p + kPEQQLow, kPEQQLow, kPEQQLow + kPEQQSpan);
        else if (peq == u"freq")
            word = WordInRange(kPEQFrequencySpan * p + kPEQFrequencyLow, kPEQFrequencyLow,
                               kPEQFrequencyLow + kPEQFrequencySpan);
        else
            word = WordInRange(kPEQWidthSpan * p, 0.0, kPEQWidthSpan);
    } else if (IsLevelControlType()) {
        word = WordForPosition(std::clamp(p, 0.0, 1.0));
    } else if (control == u"brixip_micpre_gain") {
        // Half travel gives 55 * 0.5 + 5 = 32.5 dB and so the word 41088.
        word = WordOfDb(kGainSpanDb * p + kGainLowDb, kGainLowDb, kGainLowDb + kGainSpanDb);
    } else if (control == u"brixip_trim") {
        word = WordOfDb(kTrimSpanDb * p + kTrimLowDb, kTrimLowDb, kTrimLowDb + kTrimSpanDb);
    } else {
        word = UWORD(std::clamp(p, 0.0, 1.0) * kPanSteps);
    }
    mLevelDriver->SetValue(word);
}

// Adds a link from the driver's value to the parameter in the second linked entry, after the base
// class has made its own assignments. With fewer than two entries or no driver there is nothing to
// link.
void cZKNetRotaryWidgetTessel::CreateAssignments()
{
    cZKNetLevelControlWidgetBase::CreateAssignments();
    // The entry count is checked before the second entry is read.
    if (mLinkedNames.size() < 2 || !mLevelDriver)
        return;
    const auto &[objectName, parameter] = *std::next(mLinkedNames.begin());
    sParameterLinkingCommand command;
    command.Clear();
    // Both ends must be accepted before the command is filled in further. If the source path is
    // refused, the destination is not tried; either failure is reported and no link is submitted.
    if (!command.SetSourcePath(mLevelDriver->GetName())
        || !command.SetDestinationPath(objectName.c_str())) {
        FailedToMakeLink();
        return;
    }
    // The driver's value is the source, and the parameter of the linked object, in its scaled
    // form, is the destination.
    command.mSourceParam = kDriverValueMethod;
    command.mDestParam = ZK_NET_DATA_SCALE(parameter);
    command.mSync = 0;
    command.mRemove = 0;
    command.mDataGram = 0;
    command.mFailureCallback = cZKNetWidget::LinkFailureReporter(this);
    SubmitLink(command, false, mLevelDriver);
}
