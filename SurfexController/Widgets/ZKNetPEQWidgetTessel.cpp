/*
 * Holds the state of an eight-band equaliser display for Tessel units: its editor settings, its
 * XML form and the drivers that carry live values. The chosen source and numbers give a path;
 * going online requests the names under it, and the answer is paired by position with the drivers
 * in LinkOrderDrivers order and linked. Driver changes then come back as signals, one for a single
 * band and one for a full repaint, and the drawing side reads the values through the getters.
 * Changing the source or a number while online repeats the request. The drivers exist offline too,
 * with starting values that give a curve to show.
 */
#include "ZKNetPEQWidgetTessel.h"

#include "ColourProperty.h"
#include "FloatProperty.h"
#include "IntProperty.h"
#include "SizeFractionProperty.h"
#include "WidgetTypeKeys.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetSystemBuilder.h"
#include "ZKNetTrace.h"
#include "ZKNetUBYTEDriver.h"
#include "ZKNetUWORDDriver.h"
#include "ZKNetValueConversions.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

namespace {

// These keys are compared in code and stored in XML, and the two zone PEQ keys also go straight
// into the request path. Changing one breaks saved files and must be matched in
// GetParameterPathPatterns.
const QString kIp = QStringLiteral("ip");
const QString kZonePeq = QStringLiteral("zone_peq");
const QString kZoneGeqPeq = QStringLiteral("zone_geqpeq");
const QString kZoneWay = QStringLiteral("zone_way");
const QString kYes = QStringLiteral("yes");
const QString kCombAlso = QStringLiteral("combAlso");
const QString kCombOnly = QStringLiteral("combOnly");

// Default band colours, bands 1 to 8.
const QColor kBandColours[cZKNetPEQWidgetTessel::kBands]
    = {QColor(0, 255, 0),   QColor(255, 255, 0), QColor(255, 0, 0),    QColor(0, 255, 255),
       QColor(56, 56, 219), QColor(255, 0, 255), QColor(255, 128, 64), QColor(255, 255, 255)};
// Initial gain words, bands 1 to 8: -6, +6, -9, +12, -9, +12, -6, +6 dB.
const UWORD kInitialGains[cZKNetPEQWidgetTessel::kBands]
    = {0x7A00, 0x8600, 0x7700, 0x8C00, 0x7700, 0x8C00, 0x7A00, 0x8600};

// Text that is not a decimal integer, or does not fit an int, gives 0.
int IntOrZero(QStringView text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// Six significant digits hide the noise of widening a float to double: 0.015f is about
// 0.01499999966 as a double but is written as "0.015". The decimal point does not depend on the
// locale.
QString FloatText(float value)
{
    return QString::number(double(value), 'g', 6);
}

// Works on a copy, so one entry of the band colour table can serve both the opaque line and the
// translucent fill.
QColor WithAlpha(QColor colour, int alpha)
{
    colour.setAlpha(alpha);
    return colour;
}

} // namespace

cZKNetPEQWidgetTessel::cZKNetPEQWidgetTessel(int widgetId, QObject *parent,
                                             const cConfigBase &config)
    : cZKNetWidget(widgetId, parent, config)
{ }

cZKNetPEQWidgetTessel::~cZKNetPEQWidgetTessel()
{
    DeleteBandDrivers();
}

cWidget *cZKNetPEQWidgetTessel::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetPEQWidgetTessel(id, parent, config))->CreateProperties();
}

QString cZKNetPEQWidgetTessel::GetType() const
{
    return WidgetTypeKeys::ZKNetPEQTessel();
}

// The row order is the combo index, and the first row is the default. The table is static because
// ReadXml keeps its address and callers receive a reference.
const tComboOptionTable &cZKNetPEQWidgetTessel::PEQSourceTable()
{
    static const tComboOptionTable table {{QStringLiteral("Input"), kIp},
                                          {QStringLiteral("Zone PEQ"), kZonePeq},
                                          {QStringLiteral("Zone GEQ/PEQ"), kZoneGeqPeq},
                                          {QStringLiteral("Zone XOver"), kZoneWay}};
    return table;
}

const tComboOptionTable &cZKNetPEQWidgetTessel::YesNoTable()
{
    static const tComboOptionTable table {{QStringLiteral("Yes"), kYes},
                                          {QStringLiteral("No"), QStringLiteral("no")}};
    return table;
}

// "Show" draws the combined curve as well as the bands, "Show Only" draws it in their place;
// IsCombinedShown and IsCombinedOnly tell them apart.
const tComboOptionTable &cZKNetPEQWidgetTessel::CombinedModeTable()
{
    static const tComboOptionTable table {{QStringLiteral("Show"), kCombAlso},
                                          {QStringLiteral("Show Only"), kCombOnly},
                                          {QStringLiteral("Hide"), QStringLiteral("combHide")}};
    return table;
}

// Settings come first, then their connections, then the drivers. The later steps use the setting
// pointers without checking them, and connecting after construction keeps the initial values from
// setting off updates.
cWidget *cZKNetPEQWidgetTessel::CreateProperties()
{
    cZKNetWidget::CreateProperties();
    mPEQType = new cComboProperty(QStringLiteral("PEQ Type"), 0, PEQSourceTable(), this);
    // The numbers are counted from 1 for the user; BuildPathPrefix turns them into indices from 0.
    mInputNumber = new cIntProperty(QStringLiteral("Input Number"), 1, this, 1, 64);
    mZoneNumber = new cIntProperty(QStringLiteral("Zone Number"), 1, this, 1, 64);
    mXOverNumber = new cIntProperty(QStringLiteral("XOver Number"), 1, this, 1, 4);
    mFullyBypassedColour = new cColourProperty(QStringLiteral("Fully Bypassed Colour"),
                                               QColor(128, 128, 128, 255), this, true);
    mFullyBypassedFill = new cColourProperty(QStringLiteral("Fully Bypassed Fill"),
                                             QColor(128, 128, 128, 100), this, true);
    // Line and fill share the band's colour and differ in alpha: 255 is opaque, 100 lets the
    // curves behind show through.
    for (int band = 0; band < kBands; ++band) {
        mBandLine[band] = new cColourProperty(QStringLiteral("Band %1 Line").arg(band + 1),
                                              WithAlpha(kBandColours[band], 255), this, true);
        mBandFill[band] = new cColourProperty(QStringLiteral("Band %1 Fill").arg(band + 1),
                                              WithAlpha(kBandColours[band], 100), this, true);
    }
    mLineWidth = new cFloatProperty(QStringLiteral("Line Width"), 1.0f, this, 1.0f, 10.0f);
    mBackgroundColour = new cColourProperty(QStringLiteral("Background Colour"),
                                            QColor(0, 0, 0, 255), this, true);
    mBorderColour
        = new cColourProperty(QStringLiteral("Border Colour"), QColor(0, 255, 0, 255), this, true);
    mBorderSize = new cFloatProperty(QStringLiteral("Border Size"), 2.0f, this, 0.0f, 20.0f);
    mRadius = new cSizeFractionProperty(QStringLiteral("Radius"), 0.05f, this, 0.0f, 1.0f);
    mHandleSize
        = new cSizeFractionProperty(QStringLiteral("Handle Size"), 0.015f, this, 0.0f, 0.1f);
    mHandleRounding
        = new cFloatProperty(QStringLiteral("Handle Rounding %"), 100.0f, this, 0.0f, 100.0f);
    mShowHandles = new cComboProperty(QStringLiteral("Show Handles"), 0, YesNoTable(), this);
    mShowScale = new cComboProperty(QStringLiteral("Show Scale"), 0, YesNoTable(), this);
    mShowLabels = new cComboProperty(QStringLiteral("Show Labels"), 0, YesNoTable(), this);
    mLabelColour = new cColourProperty(QStringLiteral("Label Colour"), QColor(255, 255, 255, 255),
                                       this, true);
    mScaleColour = new cColourProperty(QStringLiteral("Scale Colour"), QColor(255, 255, 255, 255),
                                       this, true);
    mLabelSize = new cSizeFractionProperty(QStringLiteral("Label Size"), 0.04f, this, 0.0f, 0.1f);
    mCombinedMode
        = new cComboProperty(QStringLiteral("Combined Mode"), 0, CombinedModeTable(), this);
    mCombinedLine = new cColourProperty(QStringLiteral("Combined Line"), QColor(255, 255, 0, 255),
                                        this, true);
    // Alpha 0 makes the combined fill invisible until the user picks another colour.
    mCombinedFill
        = new cColourProperty(QStringLiteral("Combined Fill"), QColor(255, 255, 0, 0), this, true);
    mMargin = new cSizeFractionProperty(QStringLiteral("Margin"), 0.05f, this, 0.0f, 0.5f);
    ConnectPropertySignals();
    AddEditorProperties();
    SetPropertyVisibility();
    // Drivers are made even though the widget is not online yet, so the band getters have values
    // to return in the editor.
    CreateBandDrivers();
    return this;
}

void cZKNetPEQWidgetTessel::ConnectPropertySignals()
{
    using W = cZKNetPEQWidgetTessel;
    // Qt calls directly connected slots in the order of connection: the visible settings are
    // updated first, then a repaint is requested, and last the unit is asked for the new path.
    connect(mPEQType, &cProperty::valueChanged, this, &W::SetPropertyVisibility);
    connect(mPEQType, &cProperty::valueChanged, this, &W::RenderUpdateSignal);
    connect(mPEQType, &cProperty::valueChanged, this, &W::ParamPropertyChanged);
    for (cProperty *p :
         {static_cast<cProperty *>(mInputNumber), static_cast<cProperty *>(mZoneNumber),
          static_cast<cProperty *>(mXOverNumber)}) {
        // A different input, zone or crossover means different data, so these raise the full
        // update signal and also start a new request when online.
        connect(p, &cProperty::valueChanged, this, &W::FullUpdateSignal);
        connect(p, &cProperty::valueChanged, this, &W::ParamPropertyChanged);
    }
    // The settings in this list raise the repaint signal and nothing else.
    std::vector<cProperty *> render {mFullyBypassedColour, mFullyBypassedFill, mLineWidth,
                                     mShowHandles,         mShowScale,         mCombinedMode,
                                     mCombinedFill,        mCombinedLine};
    for (int band = 0; band < kBands; ++band) {
        render.push_back(mBandLine[band]);
        render.push_back(mBandFill[band]);
    }
    for (cProperty *p : render)
        connect(p, &cProperty::valueChanged, this, &W::RenderUpdateSignal);
    // These settings also have a change signal of their own. Each is paired with it here, so that
    // both connections are made in one loop.
    const std::pair<cProperty *, void (W::*)()> notified[] = {
        {mBackgroundColour, &W::backgroundColourChanged}, {mBorderColour, &W::outlineColourChanged},
        {mBorderSize, &W::outlineWidthChanged},           {mRadius, &W::cornerRadiusChanged},
        {mScaleColour, &W::scaleColourChanged},           {mShowLabels, &W::showLabelsChanged},
        {mLabelColour, &W::labelColourChanged},
    };
    for (const auto &[p, signal] : notified) {
        connect(p, &cProperty::valueChanged, this, &W::RenderUpdateSignal);
        connect(p, &cProperty::valueChanged, this, signal);
    }
    // These four raise their own change signal without asking for a repaint of the curves.
    connect(mHandleSize, &cProperty::valueChanged, this, &W::handleSizeChanged);
    connect(mHandleRounding, &cProperty::valueChanged, this, &W::handleRoundingChanged);
    connect(mLabelSize, &cProperty::valueChanged, this, &W::labelSizeChanged);
    connect(mMargin, &cProperty::valueChanged, this, &W::marginChanged);
}

void cZKNetPEQWidgetTessel::AddEditorProperties()
{
    std::vector<cProperty *> appearance {
        mMargin,       mLineWidth,           mBackgroundColour, mBorderColour, mBorderSize,
        mRadius,       mHandleSize,          mHandleRounding,   mShowHandles,  mCombinedLine,
        mCombinedFill, mShowScale,           mScaleColour,      mShowLabels,   mLabelColour,
        mLabelSize,    mFullyBypassedColour, mFullyBypassedFill};
    // The band colours follow the general settings, line and fill side by side for each band.
    for (int band = 0; band < kBands; ++band) {
        appearance.push_back(mBandLine[band]);
        appearance.push_back(mBandFill[band]);
    }
    for (cProperty *p : appearance)
        AddPropertyToCategory(ePropertyCategory::Appearance, p);
    for (cProperty *p :
         {static_cast<cProperty *>(mPEQType), static_cast<cProperty *>(mInputNumber),
          static_cast<cProperty *>(mZoneNumber), static_cast<cProperty *>(mXOverNumber),
          static_cast<cProperty *>(mCombinedMode)})
        AddPropertyToCategory(ePropertyCategory::Function, p);
}

// Turns the selected row into its key. A missing combo box or an index outside the table, such as
// -1 for no selection, gives an empty string, which matches none of the keys compared in this
// class.
QString cZKNetPEQWidgetTessel::Key(const tComboOptionTable &table,
                                   const cComboProperty *combo) const
{
    if (!combo)
        return QString();
    const int index = combo->GetComboIndex();
    return index >= 0 && index < table.size() ? table.at(index).second : QString();
}

void cZKNetPEQWidgetTessel::SetPropertyVisibility()
{
    // Nothing can be shown or hidden before CreateProperties has made the settings.
    if (!mPEQType)
        return;
    const QString key = Key(PEQSourceTable(), mPEQType);
    mPEQType->setVisible(true);
    mInputNumber->setVisible(key == kIp);
    mZoneNumber->setVisible(key != kIp);
    // The crossover number is left for "zone_way", where it is shown together with the zone
    // number, since that path needs both.
    mXOverNumber->setVisible(key != kIp && key != kZonePeq && key != kZoneGeqPeq);
}

// Going online again is how a new path takes effect: SetOnline sends the request and rebuilds the
// drivers. Offline, the new setting waits for the next SetOnline.
void cZKNetPEQWidgetTessel::ParamPropertyChanged()
{
    if (IsOnline())
        SetOnline();
}

// Zone 3 with crossover 2 gives "brixpeq/zone_way/2/1", and input 1 gives "brixpeq/ip/0". An
// unknown source gives an empty string.
std::string cZKNetPEQWidgetTessel::BuildPathPrefix() const
{
    const QString key = Key(PEQSourceTable(), mPEQType);
    // Widening before the subtraction keeps even the smallest int from overflowing.
    const auto zero
        = [](const cIntProperty *p) { return std::to_string(qint64(p->GetIntValue()) - 1); };
    if (key == kIp)
        return "brixpeq/ip/" + zero(mInputNumber);
    if (key == kZonePeq || key == kZoneGeqPeq)
        return "brixpeq/" + key.toStdString() + "/" + zero(mZoneNumber);
    if (key == kZoneWay)
        return "brixpeq/zone_way/" + zero(mZoneNumber) + "/" + zero(mXOverNumber);
    return std::string();
}

// One regular expression for each form BuildPathPrefix can return. A new source needs a row in
// PEQSourceTable, a branch there and a pattern here.
std::list<std::string> cZKNetPEQWidgetTessel::GetParameterPathPatterns() const
{
    return {"brixpeq/ip/\\d+", "brixpeq/zone_peq/\\d+", "brixpeq/zone_geqpeq/\\d+",
            "brixpeq/zone_way/\\d+/\\d+"};
}

// The answer to the request arrives in LinkNamesAndParameters. Because the drivers are made anew,
// the bands go back to their starting values until linked values come in.
void cZKNetPEQWidgetTessel::SetOnline()
{
    cZKNetWidget::SetOnline();
    RequestNamesAndParameters(BuildPathPrefix());
    CreateBandDrivers();
}

// The drivers and the stored names are not touched here, so the last curve can stay on display.
void cZKNetPEQWidgetTessel::SetOffline()
{
    cZKNetWidget::SetOffline();
}

// CreateBandDrivers calls this the first time before any driver exists, so the driver pointers
// must start out null rather than unset.
void cZKNetPEQWidgetTessel::DeleteBandDrivers()
{
    DeleteDriver(mPEQBypass);
    for (sBand &band : mBands) {
        DeleteDriver(band.mType);
        DeleteDriver(band.mBypass);
        DeleteDriver(band.mFrequency);
        DeleteDriver(band.mWidth);
        DeleteDriver(band.mGain);
    }
}

void cZKNetPEQWidgetTessel::CreateBandDrivers()
{
    using W = cZKNetPEQWidgetTessel;
    // The type and widget id keep driver names apart between widgets. Driver names double as link
    // destinations in LinkBandDrivers.
    const std::string base = GetType().toStdString() + std::to_string(widgetId());
    // The lock covers both the removal of the old drivers and the making of the new ones. Code
    // added in between must not return early, or the router stays locked.
    LockRegistryRouter();
    // The old drivers go first because the new ones take the same names.
    DeleteBandDrivers();
    mPEQBypass = new cZKNetUBYTEDriver(this, (base + "_bypass_driver").c_str());
    // Bypassing the whole equaliser affects every curve, so it asks for a repaint instead of a
    // band update.
    connect(mPEQBypass, &cZKNetUBYTEDriver::ValueChanged, this, &W::RenderUpdateSignal);
    const UWORD first = FrequencyToUWORD(40);
    // Seven equal steps of the frequency code spread eight bands from 40 Hz to about 15000 Hz.
    // Division drops the remainder, so band 8 can end up to six codes below the top. Working in
    // int avoids wrapping in the narrower word type.
    const int step = (int(FrequencyToUWORD(15000)) - int(first)) / 7;
    for (int n = 1; n <= kBands; ++n) {
        sBand &band = mBands[n - 1];
        // Band 3 of a widget gets names ending in "_3_type_driver", "_3_freq_driver" and so on,
        // with the band counted from 1.
        const std::string name = base + "_" + std::to_string(n);
        band.mType = new cZKNetUBYTEDriver(this, (name + "_type_driver").c_str());
        band.mBypass = new cZKNetUBYTEDriver(this, (name + "_bypass_driver").c_str());
        band.mFrequency = new cZKNetUWORDDriver(this, (name + "_freq_driver").c_str());
        band.mWidth = new cZKNetUWORDDriver(this, (name + "_width_driver").c_str());
        band.mGain = new cZKNetUWORDDriver(this, (name + "_gain_driver").c_str());
        // The starting values are set before the signals are connected, so building the drivers
        // sends no band updates.
        band.mType->SetValue(0);
        band.mBypass->SetValue(0);
        band.mFrequency->SetValue(UWORD(first + (n - 1) * step));
        band.mWidth->SetValue(512);
        band.mGain->SetValue(kInitialGains[n - 1]);
        // The lambda needs its own copy of the index, counted from 0 as in the getters, because n
        // moves on with the loop.
        const int index = n - 1;
        const auto changed = [this, index]() { Q_EMIT BandUpdateSignal(index); };
        // The five drivers of a band share one handler, so listeners learn which band changed but
        // not which value. Passing this as context ends the connection together with the widget.
        connect(band.mType, &cZKNetUBYTEDriver::ValueChanged, this, changed);
        connect(band.mBypass, &cZKNetUBYTEDriver::ValueChanged, this, changed);
        connect(band.mFrequency, &cZKNetUWORDDriver::ValueChanged, this, changed);
        connect(band.mWidth, &cZKNetUWORDDriver::ValueChanged, this, changed);
        connect(band.mGain, &cZKNetUWORDDriver::ValueChanged, this, changed);
    }
    UnlockRegistryRouter();
}

// This order is the contract with the unit's answer: the overall bypass, then type, bypass,
// frequency, width and gain for each band. With bands counted from 0, band b starts at position 1
// + 5 * b, so the gain of the third band is at 1 + 10 + 4 = 15. Eight bands make 41 positions.
std::vector<cZKNetParameterDriver *> cZKNetPEQWidgetTessel::LinkOrderDrivers() const
{
    std::vector<cZKNetParameterDriver *> drivers {mPEQBypass};
    for (const sBand &band : mBands) {
        drivers.push_back(band.mType);
        drivers.push_back(band.mBypass);
        drivers.push_back(band.mFrequency);
        drivers.push_back(band.mWidth);
        drivers.push_back(band.mGain);
    }
    return drivers;
}

void cZKNetPEQWidgetTessel::LinkNamesAndParameters(
    SurfexController::eRequestNameParamStatusCode status,
    const tNamesAndParameters &namesAndParameters)
{
    // Status 0 is taken as success. Otherwise the names of an earlier answer are dropped and the
    // widget is disabled until a later answer succeeds.
    if (status != SurfexController::eRequestNameParamStatusCode(0)) {
        mLinkedNames.clear();
        setDisabled(true);
        return;
    }
    // A copy is kept because LinkBandDrivers works from the member and not from the argument.
    mLinkedNames = namesAndParameters;
    LinkBandDrivers();
}

void cZKNetPEQWidgetTessel::LinkBandDrivers()
{
    // Undoes the disabling left by an earlier failed request.
    setDisabled(false);
    const std::vector<cZKNetParameterDriver *> drivers = LinkOrderDrivers();
    // Counts positions in step with the answer. The seventh entry has k = 6 and so goes to the
    // type of the second band (1 + 5).
    size_t k = 0;
    for (const auto &[object, parameter] : mLinkedNames) {
        // Entries beyond the last driver are ignored; a shorter answer leaves the remaining
        // drivers unlinked.
        if (k >= drivers.size())
            break;
        // The position advances before the checks below, so an entry that is skipped does not
        // shift the later ones onto the wrong drivers.
        const cZKNetParameterDriver *driver = drivers[k++];
        if (!driver)
            continue;
        sParameterLinkingCommand command;
        // Clears the command first, so that fields not set below do not hold stray values.
        command.Clear();
        if (!command.SetSourcePath(object.c_str())
            || !command.SetDestinationPath(driver->GetName())) {
            // A path that cannot be set costs this one link; the loop goes on with the others.
            FailedToMakeLink();
            continue;
        }
        // The source is the scaled form of the parameter named in the answer, the destination the
        // value method of the local driver.
        command.mSourceParam = ZK_NET_DATA_SCALE(parameter);
        command.mDestParam = kDriverValueMethod;
        command.mSync = 0xFF;
        command.mRemove = 0;
        command.mDataGram = 0;
        command.mFailureCallback = cZKNetWidget::LinkFailureReporter(this);
        // k has already moved on, so k - 1 is the driver of this entry. It is fetched again from
        // the list because the local pointer is const.
        SubmitLink(command, true, drivers[k - 1]);
    }
}

// As in the getters that follow, the range check must come first, since it guards the array
// access. An invalid band or a missing driver gives 0.
int cZKNetPEQWidgetTessel::GetBandType(int band) const
{
    return ValidBand(band) && mBands[band].mType ? mBands[band].mType->GetValue() : 0;
}

// A band without a driver counts as not bypassed.
bool cZKNetPEQWidgetTessel::IsBandBypassed(int band) const
{
    return ValidBand(band) && mBands[band].mBypass && UBYTEToBool(mBands[band].mBypass->GetValue());
}

// Returns the raw code, not Hz; FrequencyToUWORD shows the scale it is on.
UWORD cZKNetPEQWidgetTessel::GetBandFrequency(int band) const
{
    return ValidBand(band) && mBands[band].mFrequency ? mBands[band].mFrequency->GetValue() : 0;
}

UWORD cZKNetPEQWidgetTessel::GetBandWidth(int band) const
{
    return ValidBand(band) && mBands[band].mWidth ? mBands[band].mWidth->GetValue() : 0;
}

// Returns the raw word, in which 0x8000 is 0 dB and 256 steps make 1 dB, so 0x8600 is +6 dB. The 0
// for an invalid band is therefore not a neutral gain.
UWORD cZKNetPEQWidgetTessel::GetBandGain(int band) const
{
    return ValidBand(band) && mBands[band].mGain ? mBands[band].mGain->GetValue() : 0;
}

// Takes a code from the same scale as GetBandFrequency. An invalid band or a missing driver is
// ignored without a signal.
void cZKNetPEQWidgetTessel::SetBandFrequency(int band, UWORD code)
{
    if (!ValidBand(band) || !mBands[band].mFrequency)
        return;
    mBands[band].mFrequency->SetValue(code);
    // Sent in addition to whatever the driver's own ValueChanged triggers, so listeners must cope
    // with hearing of one change twice.
    Q_EMIT BandUpdateSignal(band);
}

// Works like SetBandFrequency, with a gain word such as 0x7A00 for -6 dB.
void cZKNetPEQWidgetTessel::SetBandGain(int band, UWORD word)
{
    if (!ValidBand(band) || !mBands[band].mGain)
        return;
    mBands[band].mGain->SetValue(word);
    Q_EMIT BandUpdateSignal(band);
}

// An index out of range gives an invalid QColor, which callers can detect with isValid().
QColor cZKNetPEQWidgetTessel::GetBandLineColour(int band) const
{
    return ValidBand(band) ? mBandLine[band]->GetColour() : QColor();
}

QColor cZKNetPEQWidgetTessel::GetBandFillColour(int band) const
{
    return ValidBand(band) ? mBandFill[band]->GetColour() : QColor();
}

// Reports the overall bypass, separately from the bypass of each band. Without a driver the answer
// is false.
bool cZKNetPEQWidgetTessel::IsFullyBypassed() const
{
    return mPEQBypass && UBYTEToBool(mPEQBypass->GetValue());
}

QColor cZKNetPEQWidgetTessel::GetFullyBypassedColour() const
{
    return mFullyBypassedColour->GetColour();
}

QColor cZKNetPEQWidgetTessel::GetFullyBypassedFill() const
{
    return mFullyBypassedFill->GetColour();
}

QColor cZKNetPEQWidgetTessel::GetCombinedLineColour() const
{
    return mCombinedLine->GetColour();
}

QColor cZKNetPEQWidgetTessel::GetCombinedFillColour() const
{
    return mCombinedFill->GetColour();
}

float cZKNetPEQWidgetTessel::GetLineWidth() const
{
    return mLineWidth->GetFloatValue();
}

bool cZKNetPEQWidgetTessel::IsShowHandles() const
{
    return Key(YesNoTable(), mShowHandles) == kYes;
}

bool cZKNetPEQWidgetTessel::IsShowScale() const
{
    return Key(YesNoTable(), mShowScale) == kYes;
}

// True for both modes that draw the combined curve; IsCombinedOnly narrows it to the one that
// leaves out the bands. An empty key counts as hidden.
bool cZKNetPEQWidgetTessel::IsCombinedShown() const
{
    const QString key = Key(CombinedModeTable(), mCombinedMode);
    return key == kCombOnly || key == kCombAlso;
}

bool cZKNetPEQWidgetTessel::IsCombinedOnly() const
{
    return Key(CombinedModeTable(), mCombinedMode) == kCombOnly;
}

QColor cZKNetPEQWidgetTessel::backgroundColour() const
{
    return mBackgroundColour->GetColour();
}

QColor cZKNetPEQWidgetTessel::outlineColour() const
{
    return mBorderColour->GetColour();
}

float cZKNetPEQWidgetTessel::outlineWidth() const
{
    return mBorderSize->GetFloatValue();
}

float cZKNetPEQWidgetTessel::cornerRadius() const
{
    return mRadius->GetFloatValue();
}

// A fraction between 0 and 0.1, not a pixel count, so the drawing side has to scale it.
float cZKNetPEQWidgetTessel::handleSize() const
{
    return mHandleSize->GetFloatValue();
}

// A percentage: the default 100 is the upper limit, and 0 means no rounding.
float cZKNetPEQWidgetTessel::handleRounding() const
{
    return mHandleRounding->GetFloatValue();
}

float cZKNetPEQWidgetTessel::margin() const
{
    return mMargin->GetFloatValue();
}

bool cZKNetPEQWidgetTessel::showLabels() const
{
    return Key(YesNoTable(), mShowLabels) == kYes;
}

QColor cZKNetPEQWidgetTessel::scaleColour() const
{
    return mScaleColour->GetColour();
}

QColor cZKNetPEQWidgetTessel::labelColour() const
{
    return mLabelColour->GetColour();
}

float cZKNetPEQWidgetTessel::labelSize() const
{
    return mLabelSize->GetFloatValue();
}

// Looks each attribute up by name in tables that tie it to a setting, so their order in the file
// does not matter and a missing one leaves its setting unchanged. CreateProperties must have run,
// because the tables take the setting pointers as they are now.
void cZKNetPEQWidgetTessel::ReadXml(QXmlStreamReader &reader)
{
    cZKNetWidget::ReadXml(reader);
    // Selects a row only if the key is in the table, so an unknown value keeps the current choice.
    // "combHide" picks the third row of the combined modes, a misspelt key does nothing.
    const auto selectKnown
        = [this](const QString &value, const tComboOptionTable &table, cComboProperty *combo) {
              for (const auto &row : table) {
                  if (row.second == value) {
                      SelectComboEntryByKey(value, table, combo);
                      return;
                  }
              }
          };
    // Some attribute names differ from the editor titles, such as "labelScale" for Show Labels
    // here and "way" for XOver Number below. Saved files depend on these spellings.
    const std::pair<const char16_t *, std::pair<const tComboOptionTable *, cComboProperty *>>
        combos[] = {{u"peqLocation", {&PEQSourceTable(), mPEQType}},
                    {u"showHandles", {&YesNoTable(), mShowHandles}},
                    {u"showScale", {&YesNoTable(), mShowScale}},
                    {u"labelScale", {&YesNoTable(), mShowLabels}},
                    {u"combMode", {&CombinedModeTable(), mCombinedMode}}};
    const std::pair<const char16_t *, cIntProperty *> ints[]
        = {{u"input", mInputNumber}, {u"zone", mZoneNumber}, {u"way", mXOverNumber}};
    const std::pair<const char16_t *, cFloatProperty *> floats[] = {
        {u"lineWidth", mLineWidth}, {u"labelSize", mLabelSize},   {u"borderWidth", mBorderSize},
        {u"radius", mRadius},       {u"handleSize", mHandleSize}, {u"handleRnd", mHandleRounding},
        {u"margin", mMargin}};
    const std::pair<const char16_t *, cColourProperty *> colours[]
        = {{u"fullyBypassedCol", mFullyBypassedColour},
           {u"fullyBypassedFillCol", mFullyBypassedFill},
           {u"scaleCol", mScaleColour},
           {u"labelCol", mLabelColour},
           {u"bgCol", mBackgroundColour},
           {u"borderCol", mBorderColour},
           {u"combLineCol", mCombinedLine},
           {u"combFillCol", mCombinedFill}};
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView name = attribute.name();
        const QString value = attribute.value().toString();
        // Set by the first table that knows the name; the remaining tables and the band names are
        // then skipped.
        bool done = false;
        for (const auto &[key, combo] : combos) {
            if (name == QStringView(key)) {
                selectKnown(value, *combo.first, combo.second);
                done = true;
            }
        }
        for (const auto &[key, property] : ints) {
            if (!done && name == QStringView(key)) {
                // Text that is not a number arrives here as 0.
                property->SetIntValue(IntOrZero(value));
                done = true;
            }
        }
        for (const auto &[key, property] : floats) {
            if (!done && name == QStringView(key)) {
                // The attribute name is passed along with the text and the setting that receives
                // it.
                ReadLimitedFloat(property, key, value);
                done = true;
            }
        }
        for (const auto &[key, property] : colours) {
            if (!done && name == QStringView(key)) {
                property->setStringValue(value);
                done = true;
            }
        }
        if (done)
            continue;
        // Band names are built on the fly, so they are tried last, for names no table knew.
        // Numbering starts at 1: "lineCol1" sets the first entry of mBandLine. Names that match
        // nothing here are ignored.
        for (int band = 0; band < kBands; ++band) {
            if (name == QStringLiteral("lineCol%1").arg(band + 1))
                mBandLine[band]->setStringValue(value);
            else if (name == QStringLiteral("fillCol%1").arg(band + 1))
                mBandFill[band]->setStringValue(value);
        }
    }
    // Brings the visible numbers in line with the source just read, even when its value did not
    // change.
    SetPropertyVisibility();
}

// Uses the attribute names that ReadXml looks for, so a setting added here needs an entry there as
// well. The writer accepts attributes only directly after a start element, so no child element may
// be written before this has finished.
void cZKNetPEQWidgetTessel::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    cZKNetWidget::WriteXmlAttributes(writer);
    // Combo boxes are saved as keys rather than indices, which lets table rows be reordered
    // without changing the meaning of saved files.
    writer.writeAttribute(QStringLiteral("peqLocation"), Key(PEQSourceTable(), mPEQType));
    // Saved as the user sees them, counted from 1. All three numbers are written whatever the
    // source, so switching it later brings back the earlier ones.
    writer.writeAttribute(QStringLiteral("input"), QString::number(mInputNumber->GetIntValue()));
    writer.writeAttribute(QStringLiteral("zone"), QString::number(mZoneNumber->GetIntValue()));
    writer.writeAttribute(QStringLiteral("way"), QString::number(mXOverNumber->GetIntValue()));
    writer.writeAttribute(QStringLiteral("fullyBypassedCol"), mFullyBypassedColour->stringValue());
    writer.writeAttribute(QStringLiteral("fullyBypassedFillCol"),
                          mFullyBypassedFill->stringValue());
    // Gives "lineCol1", "fillCol1" up to "lineCol8", "fillCol8", the names ReadXml rebuilds in its
    // band loop.
    for (int band = 0; band < kBands; ++band) {
        writer.writeAttribute(QStringLiteral("lineCol%1").arg(band + 1),
                              mBandLine[band]->stringValue());
        writer.writeAttribute(QStringLiteral("fillCol%1").arg(band + 1),
                              mBandFill[band]->stringValue());
    }
    // Floats go through FloatText, so a line width of 1.0 is written as "1".
    writer.writeAttribute(QStringLiteral("lineWidth"), FloatText(mLineWidth->GetFloatValue()));
    writer.writeAttribute(QStringLiteral("showHandles"), Key(YesNoTable(), mShowHandles));
    writer.writeAttribute(QStringLiteral("showScale"), Key(YesNoTable(), mShowScale));
    writer.writeAttribute(QStringLiteral("scaleCol"), mScaleColour->stringValue());
    writer.writeAttribute(QStringLiteral("labelScale"), Key(YesNoTable(), mShowLabels));
    writer.writeAttribute(QStringLiteral("labelCol"), mLabelColour->stringValue());
    writer.writeAttribute(QStringLiteral("labelSize"), FloatText(mLabelSize->GetFloatValue()));
    writer.writeAttribute(QStringLiteral("bgCol"), mBackgroundColour->stringValue());
    writer.writeAttribute(QStringLiteral("borderCol"), mBorderColour->stringValue());
    writer.writeAttribute(QStringLiteral("borderWidth"), FloatText(mBorderSize->GetFloatValue()));
    writer.writeAttribute(QStringLiteral("radius"), FloatText(mRadius->GetFloatValue()));
    writer.writeAttribute(QStringLiteral("handleSize"), FloatText(mHandleSize->GetFloatValue()));
    writer.writeAttribute(QStringLiteral("handleRnd"), FloatText(mHandleRounding->GetFloatValue()));
    writer.writeAttribute(QStringLiteral("combMode"), Key(CombinedModeTable(), mCombinedMode));
    writer.writeAttribute(QStringLiteral("combLineCol"), mCombinedLine->stringValue());
    writer.writeAttribute(QStringLiteral("combFillCol"), mCombinedFill->stringValue());
    writer.writeAttribute(QStringLiteral("margin"), FloatText(mMargin->GetFloatValue()));
}
