/*
 * Binds an on/off control to one console function and shows its state. The selected function key
 * and its settings become a slash-separated path; SetOnline asks the console for that path and
 * creates fresh drivers, and the answer comes to LinkNamesAndParameters, which stores the named
 * objects and lets CreateAssignments link them to the drivers. Driver changes return through
 * ValueChanged, and value() turns them into the displayed state. A changed path setting repeats
 * this cycle while online and otherwise waits for the next SetOnline. A concrete class must create
 * its optional settings before ConnectPropertySignals runs, which skips those still null.
 */
#include "ZKNetControlWidgetBase.h"

#include "ColourProperty.h"
#include "ConfigBase.h"
#include "ControlWidgetTimers.h"
#include "ImageProperty.h"
#include "IntProperty.h"
#include "SizeFractionProperty.h"
#include "StringProperty.h"
#include "ZKNetBooleanSwitchDriver.h"
#include "ZKNetParameterDriver.h"
#include "ZKNetTrace.h"
#include "ZKNetUWORDDriver.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

namespace {

// These keys are both the first segment of the console path and the "function" value in the saved
// XML, so altering one changes what the console is asked and which stored widgets still match.
const QString kMute = QStringLiteral("mute");
const QString kPafl = QStringLiteral("pafl");
const QString kPaflClear = QStringLiteral("paflclear");
const QString kTalkbackAssign = QStringLiteral("talkbackassign");
const QString kMuteGroup = QStringLiteral("mutegrp");
const QString kAMMChannelActive = QStringLiteral("ammchactive");
const QString kAMMInOut = QStringLiteral("amminout");
const QString kTapTempo = QStringLiteral("taptempo");
const QString kSendOnOff = QStringLiteral("sendonoff");
const QString kSceneRecall = QStringLiteral("scenerecall");
// The base counts this as a switch function but adds no segments for it, so BuildParameterPath
// leaves the bare key as the path and UpdatePropertyVisibility shows none of the function
// settings.
const QString kCrosspointMute = QStringLiteral("xpmute");
const QString kExitScreensaver = QStringLiteral("exit_screensaver");

// The functions whose boolean driver follows one console parameter.
bool IsSwitchFunction(const QString &key)
{
    // GetNumberOfEntriesNeeded and CreateAssignments both rely on this list, so a key added here
    // needs one console object and is linked to the boolean driver. Its path segments still need
    // their own branch in BuildParameterPath.
    return key == kMute || key == kPafl || key == kTalkbackAssign || key == kMuteGroup
        || key == kAMMChannelActive || key == kAMMInOut || key == kSendOnOff
        || key == kCrosspointMute;
}

// A decimal integer attribute: 0 when it is not a 32-bit integer.
int IntAttribute(QStringView value)
{
    // Text such as "abc", an empty value or "2147483648" fails the conversion and gives 0, which
    // callers cannot tell from a real "0".
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? number : 0;
}

// Milliseconds the tap-tempo indicator stays lit before ValueChanged's timer switches it off
// again.
constexpr int kTempoFlashMs = 20;

} // namespace

// A row's position is the combo index and its second text is the key. Callers get a reference to a
// function-local static, so it stays valid after the call and may be kept.
const tComboOptionTable &ControlWidgetTables::OnOff()
{
    static const tComboOptionTable table {{QStringLiteral("On"), QStringLiteral("on")},
                                          {QStringLiteral("Off"), QStringLiteral("off")}};
    return table;
}

// Row 0, "lefths", is the constructor's default choice. The key is the last segment of a tap-tempo
// path.
const tComboOptionTable &ControlWidgetTables::LeftRightSource()
{
    static const tComboOptionTable table {{QStringLiteral("Left"), QStringLiteral("lefths")},
                                          {QStringLiteral("Right"), QStringLiteral("righths")}};
    return table;
}

// Row 0, "global", is the default. The key stands between the FX unit and the left/right key in a
// tap-tempo path.
const tComboOptionTable &ControlWidgetTables::GlobalLocalSource()
{
    static const tComboOptionTable table {{QStringLiteral("Global"), QStringLiteral("global")},
                                          {QStringLiteral("Local"), QStringLiteral("local")}};
    return table;
}

// Settings hold a row index while paths and XML hold the key: index 1 here gives "ip" and index 4
// gives "aux". Reordering rows therefore leaves saved files readable, but changing a key does not.
const tComboOptionTable &ControlWidgetTables::KorvoChannelTypes()
{
    static const tComboOptionTable table {
        {QStringLiteral("DCA"), QStringLiteral("dca")},
        {QStringLiteral("Input"), QStringLiteral("ip")},
        {QStringLiteral("Mono Group"), QStringLiteral("grp")},
        {QStringLiteral("Stereo Group"), QStringLiteral("stgrp")},
        {QStringLiteral("Mono Aux"), QStringLiteral("aux")},
        {QStringLiteral("Stereo Aux"), QStringLiteral("staux")},
        {QStringLiteral("Main"), QStringLiteral("main")},
        {QStringLiteral("Mono Matrix"), QStringLiteral("mtx")},
        {QStringLiteral("Stereo Matrix"), QStringLiteral("stmtx")},
        {QStringLiteral("Mono FX Send"), QStringLiteral("fx")},
        {QStringLiteral("Stereo FX Send"), QStringLiteral("stfx")},
        {QStringLiteral("YFX Send (Korvo)"), QStringLiteral("stzkfx")},
        {QStringLiteral("FX Return"), QStringLiteral("fxret")},
        {QStringLiteral("YFX Rtn (Korvo)"), QStringLiteral("zkfxret")},
    };
    return table;
}

// The bounds check covers a combo without a selection, whose index may be negative, as well as an
// index past the end: row 2 of the two-row OnOff table gives an empty text.
QString ControlWidgetTables::KeyAt(const tComboOptionTable &table, int row)
{
    return row >= 0 && row < table.size() ? table.at(row).second : QString();
}

// Creates the settings that do not depend on the concrete class. The function, channel-type, PAFL
// and scene settings stay null here, which is why the methods below test them before use while
// using the ones created here directly. The number settings default to 1 because Number()
// subtracts one to get the path index. The const_cast is needed because the font and image
// properties take a non-const configuration.
cZKNetControlWidgetBase::cZKNetControlWidgetBase(int widgetId, QObject *parent,
                                                 const cConfigBase &config)
    : cZKNetWidget(widgetId, parent, config)
    , mText(new cStringProperty(QStringLiteral("Text"), QString(), this, true))
    , mChannelNumber(new cIntProperty(QStringLiteral("Channel Number"), 1, this, 1, 1000))
    , mDestChannelNumber(new cIntProperty(QStringLiteral("Dest Channel Number"), 1, this, 1, 1000))
    , mMuteGroup(new cIntProperty(QStringLiteral("Mute Group"), 1, this, 1, 1000))
    , mAMMNumber(new cIntProperty(QStringLiteral("AMM Number"), 1, this, 1, 1000))
    , mFxUnit(new cIntProperty(QStringLiteral("FX Unit"), 1, this, 1, 1000))
    , mOnColour(new cColourProperty(QStringLiteral("On Colour"), QColor(QStringLiteral("#FF0000")),
                                    this, true))
    , mOffColour(new cColourProperty(QStringLiteral("Off Colour"),
                                     QColor(QStringLiteral("#D7D6D5")), this, true))
    , mLeftRightSource(new cComboProperty(QStringLiteral("Source"), 0,
                                          ControlWidgetTables::LeftRightSource(), this))
    , mGlobalLocalSource(new cComboProperty(QStringLiteral("Source"), 0,
                                            ControlWidgetTables::GlobalLocalSource(), this))
    , mRadius(new cSizeFractionProperty(QStringLiteral("Radius"), 0.1f, this, 0.0f, 1.0f))
    , mFont(new cFontProperty(QStringLiteral("Font"), QStringLiteral("lato"),
                              const_cast<cConfigBase *>(&config), this, true))
    , mTextColour(new cColourProperty(QStringLiteral("Text Colour"),
                                      QColor(QStringLiteral("#000000")), this, true))
    , mOffImage(
          new cImageProperty(QStringLiteral("Off Image"), const_cast<cConfigBase *>(&config), this))
    , mOnImage(
          new cImageProperty(QStringLiteral("On Image"), const_cast<cConfigBase *>(&config), this))
{
    // The font property can report a new resource without its selection changing. This covers that
    // case; ConnectPropertySignals covers a changed selection with the same signal.
    connect(mFont, &cFontProperty::FontResourceChanged, this,
            &cZKNetControlWidgetBase::textFontChanged);
}

cZKNetControlWidgetBase::~cZKNetControlWidgetBase() = default;

// Maps the combo index to a key by position, so mFunctionKeys must keep the same order as the rows
// of mFunction. QStringList::value returns an empty string for an index out of range, so a missing
// selection gives an empty key, and with it an empty path.
QString cZKNetControlWidgetBase::GetFunctionKey() const
{
    if (!mFunction)
        return QString();
    return mFunctionKeys.value(mFunction->GetComboIndex());
}

QString cZKNetControlWidgetBase::text() const
{
    return mText->stringValue();
}

QString cZKNetControlWidgetBase::textColour() const
{
    return mTextColour->stringValue();
}

QString cZKNetControlWidgetBase::onColour() const
{
    return mOnColour->stringValue();
}

QString cZKNetControlWidgetBase::offColour() const
{
    return mOffColour->stringValue();
}

QString cZKNetControlWidgetBase::imageOffIdentifier() const
{
    return mOffImage->stringValue();
}

QString cZKNetControlWidgetBase::imageOnIdentifier() const
{
    return mOnImage->stringValue();
}

float cZKNetControlWidgetBase::cornerRadius() const
{
    return mRadius->GetFloatValue();
}

// Destinations share the source table unless a subclass overrides this. The destination type is
// read from and written to XML through this method.
const tComboOptionTable &cZKNetControlWidgetBase::GetDestChannelTypeTable() const
{
    return GetChannelTypeTable();
}

// A class without a channel-type setting leaves the pointer null and gets an empty key, which ends
// up as an empty path segment or XML value.
QString cZKNetControlWidgetBase::ChannelTypeKey(const cComboProperty *combo) const
{
    return combo ? ControlWidgetTables::KeyAt(GetChannelTypeTable(), combo->GetComboIndex())
                 : QString();
}

QString cZKNetControlWidgetBase::DestChannelTypeKey(const cComboProperty *combo) const
{
    return combo ? ControlWidgetTables::KeyAt(GetDestChannelTypeTable(), combo->GetComboIndex())
                 : QString();
}

// Setting 1 gives "0" and setting 12 gives "11"; a null setting counts as 0 and gives "-1". The
// subtraction is done in 64 bits so that even the smallest int cannot overflow.
std::string cZKNetControlWidgetBase::Number(const cIntProperty *setting)
{
    // Counted from 1 in the settings, from 0 in the path.
    return std::to_string(qint64(setting ? setting->GetIntValue() : 0) - 1);
}

// Joins type key, object id and suffix. The suffix is what tells two drivers of the same widget
// apart, so a second driver must not use the empty one.
std::string cZKNetControlWidgetBase::DriverName(const char *suffix) const
{
    return (GetType() + NetObjectId() + QString::fromLatin1(suffix)).toLocal8Bit().toStdString();
}

// Has two sources. Scene recall compares the console's word value with the chosen scene; the other
// functions read the boolean driver, where a missing driver counts as false.
bool cZKNetControlWidgetBase::value() const
{
    if (GetFunctionKey() != kSceneRecall) {
        const bool driverValue = mBooleanDriver && mBooleanDriver->GetValue();
        // Comparing with != flips the result when mInverted is set: a driver value of false then
        // shows as on, and true as off.
        return driverValue != mInverted;
    }
    // Without a connection, a driver or a scene setting there is nothing to compare, so the
    // control shows off.
    if (!IsOnline() || !mUWORDDriver || !mSceneNumber)
        return false;
    // Scenes count from 1 in the setting and from 0 on the console: with scene 5 chosen, this is
    // true when the driver holds 4. Widening to 64 bits keeps the subtraction and the comparison
    // free of overflow and sign trouble.
    return qint64(mUWORDDriver->GetValue()) == qint64(mSceneNumber->GetIntValue()) - 1;
}

void cZKNetControlWidgetBase::UpdateFunctionBehaviour()
{
    // Only the AMM in/out function shows the opposite of its driver value. value() reads this
    // flag, so it has to follow the selected function.
    mInverted = GetFunctionKey() == kAMMInOut;
}

// Reached from driver signals, from the link result and from a function change. For tap tempo an
// on state is turned into a short flash: it starts a timer that sets the driver back to false. A
// call made while the value is false starts no timer, so the switch-off does not trigger another
// one.
void cZKNetControlWidgetBase::ValueChanged()
{
    Q_EMIT valueChanged();
    if (GetFunctionKey() == kTapTempo && value()) {
        ControlWidgetTimers::StartSingleShot(this, kTempoFlashMs,
                                             [this] { SwitchTempoIndicatorToFalse(); });
    }
}

void cZKNetControlWidgetBase::SwitchTempoIndicatorToFalse()
{
    // The timer fires later, and CreateDrivers may have replaced the driver in between. Reading
    // the member now, instead of a pointer captured when the timer started, acts on the current
    // driver.
    if (mBooleanDriver)
        mBooleanDriver->SetValue(false);
}

// Hides the function settings first and then shows those the current key uses, so nothing from the
// previous function stays visible. The order matters: several functions share settings such as the
// channel number.
void cZKNetControlWidgetBase::UpdatePropertyVisibility()
{
    for (cProperty *setting : std::initializer_list<cProperty *> {
             mChannelType, mChannelNumber, mDestChannelType, mDestChannelNumber, mPAFLNumber,
             mMuteGroup, mAMMNumber, mFxUnit, mLeftRightSource, mGlobalLocalSource}) {
        if (setting)
            setting->setVisible(false);
    }
    cConfigBase &config = const_cast<cConfigBase &>(GetConfiguration());
    // A colour setting is offered only when the configuration says its own image can be
    // recoloured, so the on and off colours are decided separately.
    mOffColour->setVisible(config.isImageRecolourable(mOffImage->stringValue()));
    mOnColour->setVisible(config.isImageRecolourable(mOnImage->stringValue()));
    if (mSceneNumber)
        mSceneNumber->setVisible(false);
    const QString basic = QStringLiteral("_basic");
    // The corner radius applies to the "_basic" image, so one use of it, on or off, is enough to
    // show the setting.
    mRadius->setVisible(mOffImage->stringValue() == basic || mOnImage->stringValue() == basic);

    // Skips null settings, because a concrete class need not create the channel-type, PAFL or
    // scene settings named below.
    const auto show = [](std::initializer_list<cProperty *> settings) {
        for (cProperty *setting : settings) {
            if (setting)
                setting->setVisible(true);
        }
    };
    // The settings shown should match the segments BuildParameterPath reads for the same key; a
    // segment added there needs its setting shown here. A key without a branch shows none of them.
    const QString key = GetFunctionKey();
    if (key == kMute)
        show({mChannelType, mChannelNumber});
    else if (key == kPafl)
        show({mChannelType, mChannelNumber, mPAFLNumber});
    else if (key == kPaflClear)
        show({mPAFLNumber});
    else if (key == kTalkbackAssign)
        show({mDestChannelType, mDestChannelNumber});
    else if (key == kSendOnOff)
        show({mChannelType, mChannelNumber, mDestChannelType, mDestChannelNumber});
    else if (key == kMuteGroup)
        show({mMuteGroup});
    else if (key == kAMMChannelActive)
        show({mChannelNumber});
    else if (key == kAMMInOut)
        show({mAMMNumber});
    else if (key == kTapTempo)
        show({mFxUnit, mGlobalLocalSource, mLeftRightSource});
    else if (key == kSceneRecall)
        show({mSceneNumber});
}

// Replaces the drivers with new ones for the current function. The old ones go first because the
// new ones get the same names. Links made to the old drivers do not carry over, so
// CreateAssignments has to run again afterwards, which happens when the console answers.
void cZKNetControlWidgetBase::CreateDrivers()
{
    DeleteDriver(mBooleanDriver);
    DeleteDriver(mUWORDDriver);
    mBooleanDriver = MakeDriver<cZKNetBooleanSwitchDriver>("");
    connect(mBooleanDriver, &cZKNetBooleanSwitchDriver::ValueChanged, this,
            &cZKNetControlWidgetBase::ValueChanged);
    const QString key = GetFunctionKey();
    // Tap tempo uses the word driver only to write, and its indicator comes from the boolean
    // driver, so the word driver's signal is not connected here.
    if (key == kTapTempo) {
        mUWORDDriver = MakeDriver<cZKNetUWORDDriver>("_uword_driver");
    } else if (key == kSceneRecall) {
        // For scene recall the word driver is what value() reads, so its changes must reach
        // ValueChanged or the display would not follow the console.
        mUWORDDriver = MakeDriver<cZKNetUWORDDriver>("_uword_driver");
        connect(mUWORDDriver, &cZKNetUWORDDriver::ValueChanged, this,
                &cZKNetControlWidgetBase::ValueChanged);
    }
}

// Starts from the function key and adds segments in a fixed order. With the Korvo table, input 5
// sent to mono aux 2 gives "sendonoff/ip/4/aux/1", and the default tap-tempo settings give
// "taptempo/0/global/lefths". An empty function key leaves the path empty.
void cZKNetControlWidgetBase::BuildParameterPath(std::string &path)
{
    const QString key = GetFunctionKey();
    path = key.toStdString();
    // This function has no console object behind it. The empty path tells SetOnline to enable the
    // widget without waiting for an answer.
    if (key == kExitScreensaver) {
        path.clear();
        return;
    }
    // The separator is added even before an empty segment, so a missing channel type gives
    // "mute//0" and the later segments keep their positions.
    const auto append = [&path](const std::string &segment) {
        path += '/';
        path += segment;
    };
    const auto appendKey = [&append](const QString &segment) { append(segment.toStdString()); };
    if (key == kMute) {
        appendKey(ChannelTypeKey(mChannelType));
        append(Number(mChannelNumber));
    } else if (key == kPafl) {
        appendKey(ChannelTypeKey(mChannelType));
        append(Number(mChannelNumber));
        append(Number(mPAFLNumber));
    } else if (key == kPaflClear) {
        append(Number(mPAFLNumber));
    } else if (key == kTalkbackAssign) {
        // The channel-type table, for both sides (the tables are the same).
        appendKey(ChannelTypeKey(mDestChannelType));
        append(Number(mDestChannelNumber));
    } else if (key == kMuteGroup) {
        append(Number(mMuteGroup));
    } else if (key == kAMMChannelActive) {
        append(Number(mChannelNumber));
    } else if (key == kAMMInOut) {
        append(Number(mAMMNumber));
    } else if (key == kTapTempo) {
        append(Number(mFxUnit));
        // These two combos are created by the constructor and so are never null here, unlike the
        // channel-type combos, which go through a null-checking helper.
        appendKey(ControlWidgetTables::KeyAt(ControlWidgetTables::GlobalLocalSource(),
                                             mGlobalLocalSource->GetComboIndex()));
        appendKey(ControlWidgetTables::KeyAt(ControlWidgetTables::LeftRightSource(),
                                             mLeftRightSource->GetComboIndex()));
    } else if (key == kSendOnOff) {
        appendKey(ChannelTypeKey(mChannelType));
        append(Number(mChannelNumber));
        appendKey(ChannelTypeKey(mDestChannelType));
        append(Number(mDestChannelNumber));
    } else if (key == kSceneRecall) {
        append(Number(mSceneNumber));
    }
}

// Also serves as the relink step: each call rebuilds the path from the current settings, asks
// again and replaces the drivers. The links themselves are made later, in LinkNamesAndParameters.
void cZKNetControlWidgetBase::SetOnline()
{
    cZKNetWidget::SetOnline();
    std::string path;
    BuildParameterPath(path);
    // Kept as a member because the answer arrives in another method, whose error messages name the
    // path that was asked.
    mRequestedPath = path;
    RequestNamesAndParameters(path);
    CreateDrivers();
    // A function that links nothing waits for no answer: once online it is
    // usable, even when it was held disabled while its unit was away.
    if (path.empty() && IsOnline())
        setDisabled(false);
}

void cZKNetControlWidgetBase::SetOffline()
{
    cZKNetWidget::SetOffline();
}

int cZKNetControlWidgetBase::GetNumberOfEntriesNeeded() const
{
    const QString key = GetFunctionKey();
    // "paflclear" and "taptempo" write through the first entry and show the
    // last: one entry serves as both.
    if (IsSwitchFunction(key) || key == kSceneRecall || key == kPaflClear || key == kTapTempo)
        return 1;
    // Zero covers "exit_screensaver", an empty key and keys the base does not know. An empty
    // answer then passes the size check and the widget is enabled without links.
    return 0;
}

// Handles the console's answer. Both failure cases drop the previous entries, disable the widget
// and call ValueChanged so the display is refreshed; on success the new entries are linked.
void cZKNetControlWidgetBase::LinkNamesAndParameters(
    SurfexController::eRequestNameParamStatusCode status,
    const std::list<std::pair<std::string, unsigned long>> &namesAndParameters)
{
    // Status 0 means success; any other value counts as a refusal, and the list is not looked at.
    if (int(status) != 0) {
        ZKNET_ERROR("%s%d: the console refused %s (status %d)", qPrintable(GetType()), widgetId(),
                    mRequestedPath.c_str(), int(status));
        mLinkedNames.clear();
        setDisabled(true);
        ValueChanged();
        return;
    }
    const int needed = GetNumberOfEntriesNeeded();
    // A "mute" control needs one entry, so an empty list for it ends here. Surplus entries are
    // accepted.
    if (int(namesAndParameters.size()) < needed) {
        // Linking part of it would leave a widget that looks linked and is not.
        ZKNET_ERROR("Failed to make link! %s%d: %s names %d console objects, %d needed",
                    qPrintable(GetType()), widgetId(), mRequestedPath.c_str(),
                    int(namesAndParameters.size()), needed);
        mLinkedNames.clear();
        setDisabled(true);
        ValueChanged();
        return;
    }
    // Must be stored before CreateAssignments, which reads the entries through FirstLinkedEntry
    // and LastLinkedEntry.
    mLinkedNames = namesAndParameters;
    CreateAssignments(true);
    ValueChanged();
}

// Returns an empty name with number 0 when nothing is linked, so the reference is valid either
// way. A reference to a real entry lasts only until mLinkedNames is cleared or replaced by the
// next answer.
const std::pair<std::string, unsigned long> &cZKNetControlWidgetBase::FirstLinkedEntry() const
{
    static const std::pair<std::string, unsigned long> none;
    return mLinkedNames.empty() ? none : mLinkedNames.front();
}

const std::pair<std::string, unsigned long> &cZKNetControlWidgetBase::LastLinkedEntry() const
{
    static const std::pair<std::string, unsigned long> none;
    return mLinkedNames.empty() ? none : mLinkedNames.back();
}

void cZKNetControlWidgetBase::CreateAssignments(bool bidirectional)
{
    // Comes before the empty check so that functions needing no console object are enabled too.
    setDisabled(false);
    if (mLinkedNames.empty())
        return;
    const QString key = GetFunctionKey();
    const auto &first = FirstLinkedEntry();
    const auto &last = LastLinkedEntry();
    if (IsSwitchFunction(key)) {
        // One entry serves both directions; passing bidirectional as false leaves out the way from
        // the driver back to the console.
        LinkEntryToDriver(first, mBooleanDriver, true, bidirectional);
    } else if (key == kSceneRecall) {
        // Links the word driver, which value() compares with the scene number. The boolean driver
        // stays unlinked for this function.
        LinkEntryToDriver(first, mUWORDDriver, true, true);
    } else if (key == kPaflClear) {
        // Writing and showing may use different objects: the driver writes to the first entry and
        // follows the last. With a single entry, both are the same object.
        if (bidirectional)
            LinkDriverToEntry(mBooleanDriver, first, false, false);
        LinkEntryToDriver(last, mBooleanDriver, true, false);
    } else if (key == kTapTempo) {
        // Taps go out through the word driver, while the last entry lights the boolean driver that
        // ValueChanged switches off after the flash.
        if (bidirectional)
            LinkDriverToEntry(mUWORDDriver, first, false, false);
        LinkEntryToDriver(last, mBooleanDriver, false, false);
    }
}

// While offline there is nothing to relink, and the next SetOnline reads the changed settings
// anyway.
void cZKNetControlWidgetBase::RelinkWhenOnline()
{
    if (IsOnline())
        SetOnline();
}

// This and the similar slots down to PropertySceneNumberChanged relink because their setting can
// be a path segment. They do not check whether the current function uses it, so changing the mute
// group of a "mute" control asks for the same path again.
void cZKNetControlWidgetBase::PropertyChannelTypeChanged()
{
    RelinkWhenOnline();
}

void cZKNetControlWidgetBase::PropertyChannelNumberChanged()
{
    RelinkWhenOnline();
}

void cZKNetControlWidgetBase::PropertyDestChannelTypeChanged()
{
    RelinkWhenOnline();
}

void cZKNetControlWidgetBase::PropertyDestchannelNumberChanged()
{
    RelinkWhenOnline();
}

void cZKNetControlWidgetBase::PropertyPAFLNumberChanged()
{
    RelinkWhenOnline();
}

void cZKNetControlWidgetBase::PropertyMuteGroupNumberChanged()
{
    RelinkWhenOnline();
}

void cZKNetControlWidgetBase::PropertyAMMNumberChanged()
{
    RelinkWhenOnline();
}

void cZKNetControlWidgetBase::PropertyFxUnitChanged()
{
    RelinkWhenOnline();
}

void cZKNetControlWidgetBase::PropertyGlobalSourceChanged()
{
    RelinkWhenOnline();
}

void cZKNetControlWidgetBase::PropertyLeftSourceChanged()
{
    RelinkWhenOnline();
}

void cZKNetControlWidgetBase::PropertySceneNumberChanged()
{
    RelinkWhenOnline();
}

// The path and drivers depend on the connection and are rebuilt only while online. The visible
// settings depend on the chosen function, so they are refreshed offline as well.
void cZKNetControlWidgetBase::PropertyFunctionChanged()
{
    if (IsOnline()) {
        SetOnline();
        ValueChanged();
    }
    UpdatePropertyVisibility();
    UpdateFunctionBehaviour();
}

// The new image may differ in whether it can be recoloured or has a corner radius, so the visible
// settings are worked out again.
void cZKNetControlWidgetBase::PropertyOffImageSelectionChanged()
{
    Q_EMIT imageOffIdentifierChanged();
    UpdatePropertyVisibility();
}

void cZKNetControlWidgetBase::PropertyOnImageSelectionChanged()
{
    Q_EMIT imageOnIdentifierChanged();
    UpdatePropertyVisibility();
}

// Call this once, after the concrete class has created its settings: one that is still null is
// skipped and its later changes would go unnoticed, while a second call would connect the slots
// twice.
void cZKNetControlWidgetBase::ConnectPropertySignals()
{
    connect(mText, &cProperty::valueChanged, this, &cZKNetControlWidgetBase::textChanged);
    if (mChannelType) {
        connect(mChannelType, &cProperty::valueChanged, this,
                &cZKNetControlWidgetBase::PropertyChannelTypeChanged);
    }
    connect(mChannelNumber, &cProperty::valueChanged, this,
            &cZKNetControlWidgetBase::PropertyChannelNumberChanged);
    if (mDestChannelType) {
        connect(mDestChannelType, &cProperty::valueChanged, this,
                &cZKNetControlWidgetBase::PropertyDestChannelTypeChanged);
    }
    connect(mDestChannelNumber, &cProperty::valueChanged, this,
            &cZKNetControlWidgetBase::PropertyDestchannelNumberChanged);
    if (mPAFLNumber) {
        connect(mPAFLNumber, &cProperty::valueChanged, this,
                &cZKNetControlWidgetBase::PropertyPAFLNumberChanged);
    }
    connect(mMuteGroup, &cProperty::valueChanged, this,
            &cZKNetControlWidgetBase::PropertyMuteGroupNumberChanged);
    connect(mAMMNumber, &cProperty::valueChanged, this,
            &cZKNetControlWidgetBase::PropertyAMMNumberChanged);
    connect(mFxUnit, &cProperty::valueChanged, this,
            &cZKNetControlWidgetBase::PropertyFxUnitChanged);
    connect(mGlobalLocalSource, &cProperty::valueChanged, this,
            &cZKNetControlWidgetBase::PropertyGlobalSourceChanged);
    connect(mLeftRightSource, &cProperty::valueChanged, this,
            &cZKNetControlWidgetBase::PropertyLeftSourceChanged);
    connect(mOnColour, &cProperty::valueChanged, this, &cZKNetControlWidgetBase::onColourChanged);
    connect(mOffColour, &cProperty::valueChanged, this, &cZKNetControlWidgetBase::offColourChanged);
    connect(mRadius, &cProperty::valueChanged, this, &cZKNetControlWidgetBase::cornerRadiusChanged);
    connect(mFont, &cProperty::valueChanged, this, &cZKNetControlWidgetBase::textFontChanged);
    connect(mTextColour, &cProperty::valueChanged, this,
            &cZKNetControlWidgetBase::textColourChanged);
    if (mSceneNumber) {
        connect(mSceneNumber, &cProperty::valueChanged, this,
                &cZKNetControlWidgetBase::PropertySceneNumberChanged);
    }
    connect(mOffImage, &cProperty::valueChanged, this,
            &cZKNetControlWidgetBase::PropertyOffImageSelectionChanged);
    // Separate from the selection signal above: this one reports the image itself, the other
    // reports which image is chosen.
    connect(mOffImage, &cImageProperty::ImageChanged, this,
            &cZKNetControlWidgetBase::offImageChanged);
    connect(mOnImage, &cProperty::valueChanged, this,
            &cZKNetControlWidgetBase::PropertyOnImageSelectionChanged);
    connect(mOnImage, &cImageProperty::ImageChanged, this,
            &cZKNetControlWidgetBase::onImageChanged);
}

// The base class reads its own attributes first. An attribute missing from the element leaves its
// setting unchanged, and a name not listed here is ignored. The names must match those in
// WriteXmlAttributes, or a saved value is lost on loading.
void cZKNetControlWidgetBase::ReadXml(QXmlStreamReader &reader)
{
    cZKNetWidget::ReadXml(reader);
    cConfigBase &config = const_cast<cConfigBase &>(GetConfiguration());
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView name = attribute.name();
        const QStringView value = attribute.value();
        if (name == u"text") {
            mText->setStringValue(value.toString());
        } else if (name == u"function") {
            // Looks the key up in this class's own function list, so the same key may sit at a
            // different index in another concrete class.
            SelectComboIndexByKey(value.toString(), mFunctionKeys, mFunction);
        } else if (name == u"channelType") {
            SelectComboEntryByKey(value.toString(), GetChannelTypeTable(), mChannelType);
        } else if (name == u"channelNumber") {
            mChannelNumber->SetIntValue(IntAttribute(value));
        } else if (name == u"destChannelType") {
            SelectComboEntryByKey(value.toString(), GetDestChannelTypeTable(), mDestChannelType);
        } else if (name == u"destChannelNumber") {
            mDestChannelNumber->SetIntValue(IntAttribute(value));
        } else if (name == u"paflChannelNumber") {
            if (mPAFLNumber)
                mPAFLNumber->SetIntValue(IntAttribute(value));
        } else if (name == u"muteGrpNumber") {
            mMuteGroup->SetIntValue(IntAttribute(value));
        } else if (name == u"ammNumber") {
            mAMMNumber->SetIntValue(IntAttribute(value));
        } else if (name == u"fxUnitNumber") {
            mFxUnit->SetIntValue(IntAttribute(value));
        } else if (name == u"leftRightSource") {
            SelectComboEntryByKey(value.toString(), ControlWidgetTables::LeftRightSource(),
                                  mLeftRightSource);
        } else if (name == u"globalLocalSource") {
            SelectComboEntryByKey(value.toString(), ControlWidgetTables::GlobalLocalSource(),
                                  mGlobalLocalSource);
        } else if (name == u"colour") {
            // The on colour is stored as plain "colour", while the off colour has the attribute
            // "offColour".
            mOnColour->setStringValue(value.toString());
        } else if (name == u"offImageResourceId") {
            // Stored image ids pass through the configuration's translation before use, so the
            // setting may hold a different id from the one in the file.
            mOffImage->setStringValue(config.TranslateResourceId(value.toString()));
        } else if (name == u"onImageResourceId") {
            mOnImage->setStringValue(config.TranslateResourceId(value.toString()));
        } else if (name == u"radius") {
            ReadLimitedFloat(mRadius, u"radius", value);
        } else if (name == u"offColour") {
            mOffColour->setStringValue(value.toString());
        } else if (name == u"textFont") {
            mFont->setStringValue(value.toString());
        } else if (name == u"textColour") {
            mTextColour->setStringValue(value.toString());
        } else if (name == u"sceneNumber") {
            if (mSceneNumber)
                mSceneNumber->SetIntValue(IntAttribute(value));
        }
    }
}

// Writes the full set of attributes whatever the function, so settings that are currently hidden
// survive saving and loading. QXmlStreamWriter accepts attributes only straight after the start
// element, before any content is written.
void cZKNetControlWidgetBase::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    cZKNetWidget::WriteXmlAttributes(writer);
    // A setting the class does not have is written as "0"; ReadXml skips the PAFL and scene
    // numbers when their settings are null.
    const auto number = [](const cIntProperty *setting) {
        return QString::number(setting ? setting->GetIntValue() : 0);
    };
    writer.writeAttribute(QStringLiteral("text"), mText->stringValue());
    writer.writeAttribute(QStringLiteral("function"), GetFunctionKey());
    writer.writeAttribute(QStringLiteral("channelType"), ChannelTypeKey(mChannelType));
    writer.writeAttribute(QStringLiteral("channelNumber"), number(mChannelNumber));
    writer.writeAttribute(QStringLiteral("destChannelType"), DestChannelTypeKey(mDestChannelType));
    writer.writeAttribute(QStringLiteral("destChannelNumber"), number(mDestChannelNumber));
    writer.writeAttribute(QStringLiteral("paflChannelNumber"), number(mPAFLNumber));
    writer.writeAttribute(QStringLiteral("muteGrpNumber"), number(mMuteGroup));
    writer.writeAttribute(QStringLiteral("ammNumber"), number(mAMMNumber));
    writer.writeAttribute(QStringLiteral("fxUnitNumber"), number(mFxUnit));
    writer.writeAttribute(QStringLiteral("leftRightSource"),
                          ControlWidgetTables::KeyAt(ControlWidgetTables::LeftRightSource(),
                                                     mLeftRightSource->GetComboIndex()));
    writer.writeAttribute(QStringLiteral("globalLocalSource"),
                          ControlWidgetTables::KeyAt(ControlWidgetTables::GlobalLocalSource(),
                                                     mGlobalLocalSource->GetComboIndex()));
    writer.writeAttribute(QStringLiteral("colour"), mOnColour->stringValue());
    writer.writeAttribute(QStringLiteral("offImageResourceId"), mOffImage->stringValue());
    writer.writeAttribute(QStringLiteral("onImageResourceId"), mOnImage->stringValue());
    // Six significant digits hide the float's rounding error: 0.1f widened to double is about
    // 0.1000000015 and is written as "0.1".
    writer.writeAttribute(QStringLiteral("radius"),
                          QString::number(double(mRadius->GetFloatValue()), 'g', 6));
    writer.writeAttribute(QStringLiteral("offColour"), mOffColour->stringValue());
    writer.writeAttribute(QStringLiteral("textFont"), mFont->stringValue());
    writer.writeAttribute(QStringLiteral("textColour"), mTextColour->stringValue());
    writer.writeAttribute(QStringLiteral("sceneNumber"), number(mSceneNumber));
}

// Returns the off image and then the on image, unfiltered, so the list can hold the same id twice
// or an empty one.
QStringList cZKNetControlWidgetBase::GetResourceIds() const
{
    return {mOffImage->stringValue(), mOnImage->stringValue()};
}

// Tests each image separately, since both may use the same id and then both have to change.
void cZKNetControlWidgetBase::ReplaceResourceId(const QString &oldId, const QString &newId)
{
    if (mOffImage->stringValue() == oldId)
        mOffImage->setStringValue(newId);
    if (mOnImage->stringValue() == oldId)
        mOnImage->setStringValue(newId);
}
