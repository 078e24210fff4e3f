/*
 * Implements a push button whose selected function decides which settings are shown, which
 * parameter path is asked for, which drivers are made and what a press does. CreateProperties
 * builds the settings with their defaults, then the behaviour flags and drivers. Once the console
 * answers the path from BuildParameterPath, CreateAssignments ties the answer's entries to the
 * drivers by position. Presses write to those drivers, and value and altValue read them back for
 * display. The function key is the shared thread: nearly every method branches on it, so a new
 * function needs its row in FunctionTable and a matching case in each method that treats it
 * specially.
 */
#include "ZKNetButtonWidgetTessel.h"

#include "ColourProperty.h"
#include "ConfigBase.h"
#include "CustomIPProperty.h"
#include "ImageProperty.h"
#include "IntProperty.h"
#include "PlaybackNetObjects.h"
#include "StringProperty.h"
#include "TesselControlSupport.h"
#include "WidgetTypeKeys.h"
#include "ZKNetBooleanSwitchDriver.h"
#include "ZKNetDeviceControlSwitchDriver.h"
#include "ZKNetUBYTEDriver.h"

#include <QtCore/QTimer>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

#include <iterator>
#include <limits>
#include <utility>

namespace {

using tRow = QPair<QString, QString>;

// The display text is decoded as UTF-8 and may hold any character, while the key is decoded as
// Latin-1 and is meant to stay plain ASCII, since it also becomes a path segment and is compared
// with literals.
tRow Row(const char *text, const char *key)
{
    return tRow(QString::fromUtf8(text), QString::fromLatin1(key));
}

// Used by Level Up and Level Down, both for the combo in SelectChannelTypeTable and for the
// patterns in GetParameterPathPatterns, so a row added here extends both at once.
const tComboOptionTable &FourChannelTypes()
{
    static const tComboOptionTable table {Row("Control Group", "controlgrp"), Row("Input", "ip"),
                                          Row("Zone", "zone"), Row("Room", "room")};
    return table;
}

// Used for Mute. The rows come from the shared Tessel support code, so a change there also changes
// this button's combo and its path patterns.
const tComboOptionTable &ThreeChannelTypes()
{
    return TesselControls::ChannelTypes();
}

// Source types for the crosspoint functions: XPoint Mute and the two XPoint Level steps.
const tComboOptionTable &TwoChannelTypes()
{
    static const tComboOptionTable table {Row("Input", "ip"), Row("Zone", "zone")};
    return table;
}

// For the input switches. With a single possible type, their path carries just the channel number
// and no type segment.
const tComboOptionTable &InputChannelTypes()
{
    static const tComboOptionTable table {Row("Input", "ip")};
    return table;
}

const tComboOptionTable &ZoneChannelTypes()
{
    static const tComboOptionTable table {Row("Zone", "zone")};
    return table;
}

// The keys the configuration stores for the combos of the family's settings.
const QStringList kPlaybackChannelKeys {QStringLiteral("left"), QStringLiteral("right"),
                                        QStringLiteral("stereo")};
// The order must match the display texts given to the Playback Control combo in CreateProperties.
// The combo's bare index is also handed to the playback object, so reordering would change more
// than the saved file.
const QStringList kPlaybackControlKeys {QStringLiteral("combo"), QStringLiteral("play"),
                                        QStringLiteral("pause"), QStringLiteral("stop")};
const QStringList kRepeatModeKeys {QStringLiteral("playtrack"), QStringLiteral("playall"),
                                   QStringLiteral("repeattrack"), QStringLiteral("repeatall")};
// A reference to the shared list, not a copy. Its order has to match the GPIO Type texts in
// CreateProperties: "Local Unit", then "GPIO Controller".
const QStringList &kGPIOTypeKeys = TesselControls::GPIOTypeKeys();
// Parallel to the Control Type texts. A key other than "set_true" and "set_false" is handled as a
// toggle in pressed.
const QStringList kControlTypeKeys {QStringLiteral("toggle"), QStringLiteral("set_true"),
                                    QStringLiteral("set_false")};

// The input switches: one console switch, and a second one written too when
// the console names one.
bool IsInputSwitch(const QString &key)
{
    return key == u"brixip_polarity" || key == u"brixip_micpre_pad" || key == u"brixip_micpre_48v";
}

using TesselControls::DecimalOf;
using TesselControls::KeyOf;

// Returns its argument unchanged. Its use is the parameter type, which turns a braced list of
// texts into a QStringList at the call to the combo's constructor.
QStringList DisplayTextsOf(const QStringList &texts)
{
    return texts;
}

} // namespace

// The position of a row is the index of the Function combo, and the key is what the other methods
// compare with. The key also opens the parameter path, so renaming one breaks the matching
// branches here as well as what the console is asked for.
const tComboOptionTable &cZKNetButtonWidgetTessel::FunctionTable()
{
    static const tComboOptionTable table {
        Row("Mute", "mute"),
        Row("XPoint Mute", "xpmute"),
        Row("Preset Recall", "scenerecall"),
        Row("Level Up", "levelup"),
        Row("Level Down", "leveldown"),
        Row("XPoint Level Up", "sendlevelup"),
        Row("XPoint Level Down", "sendleveldown"),
        Row("AMM Channel Active", "ammchactive"),
        Row("AMM In-Out", "amminout"),
        Row("Custom MIDI", "custmidi"),
        Row("Custom IP", "custip"),
        Row("Custom IP Toggle", "custiptoggle"),
        Row("Paging", "paging"),
        Row("Playback", "playback"),
        Row("Room Combiner", "roomdivider"),
        Row("Input Polarity", "brixip_polarity"),
        Row("Input Pad", "brixip_micpre_pad"),
        Row("Input Phantom Power", "brixip_micpre_48v"),
        Row("GPO Toggle", "gpo_toggle"),
        Row("Device Control", "device_control"),
        Row("Zone Selector", "sourcesel"),
        Row("Exit Screensaver", "exit_screensaver"),
    };
    return table;
}

cZKNetButtonWidgetTessel::cZKNetButtonWidgetTessel(int widgetId, QObject *parent,
                                                   const cConfigBase &config)
    : cZKNetButtonWidget(widgetId, parent, config)
    , mPagingTimer(new QTimer(this))
    , mPlaybackTimer(new QTimer(this))
{
    // Both timers serve as stopwatches: the release handlers ask whether time is left instead of
    // waiting for a timeout. They must be single-shot, because a repeating timer would stay active
    // and make every release look like a short press.
    mPagingTimer->setSingleShot(true);
    mPlaybackTimer->setSingleShot(true);
}

cWidget *cZKNetButtonWidgetTessel::Create(int widgetId, QObject *parent, const cConfigBase &config)
{
    // Two steps, because CreateProperties relies on virtual calls such as GetFunctionTable, which
    // reach the final class's overrides only after construction has finished.
    return (new cZKNetButtonWidgetTessel(widgetId, parent, config))->CreateProperties();
}

QString cZKNetButtonWidgetTessel::GetType() const
{
    return WidgetTypeKeys::ZKNetButtonTessel();
}

const tComboOptionTable &cZKNetButtonWidgetTessel::GetFunctionTable() const
{
    return FunctionTable();
}

const tComboOptionTable &cZKNetButtonWidgetTessel::GetChannelTypeTable() const
{
    // Returns the table last chosen by SelectChannelTypeTable, so it is valid for the current
    // function only after that method has run.
    return mChannelTypeTable;
}

const tComboOptionTable &cZKNetButtonWidgetTessel::GetDestChannelTypeTable() const
{
    return ZoneChannelTypes();
}

// Starts from cZKNetWidget's version and passes over the one of cZKNetButtonWidget, since the
// function combo and the channel settings are made here from this family's tables. The order
// matters: later steps read settings made by earlier ones.
cWidget *cZKNetButtonWidgetTessel::CreateProperties()
{
    cZKNetWidget::CreateProperties();
    using tSelf = cZKNetButtonWidgetTessel;
    const tComboOptionTable &functions = GetFunctionTable();
    // Cleared and refilled in row order, so that index n of the combo and entry n of this list
    // name the same function.
    mFunctionKeys.clear();
    for (const auto &row : functions)
        mFunctionKeys.append(row.second);
    mFunction = new cComboProperty(QStringLiteral("Function"), 0, functions, this);
    mPAFLNumber = new cIntProperty(QStringLiteral("PAFL Number"), 1, this, 1, 1000);
    // SelectChannelTypeTable reads the function key, so the Function combo must exist by now. That
    // combo starts at index 0, which is "mute", and the first texts are therefore those of
    // ThreeChannelTypes.
    mChannelType
        = new cComboProperty(QStringLiteral("Channel Type"), 0, SelectChannelTypeTable(), this);
    mDestChannelType
        = new cComboProperty(QStringLiteral("Dest Channel Type"), 0, ZoneChannelTypes(), this);
    mSceneNumber = new cIntProperty(QStringLiteral("Preset Number"), 1, this, 1, 500);
    mDestChannels
        = new cStringProperty(QStringLiteral("Dest Channels"), QStringLiteral("1"), this, true);
    // Called by hand because the text's change signal is not connected until
    // ConnectPropertySignals. The default "1" gives the single destination 0.
    ParsePagingDestinations();

    mRoomA = new cIntProperty(QStringLiteral("Room A"), 1, this, 1, 16);
    mRoomB = new cIntProperty(QStringLiteral("Room B"), 1, this, 1, 16);
    for (cProperty *p : {static_cast<cProperty *>(mRoomA), static_cast<cProperty *>(mRoomB)})
        connect(p, &cProperty::valueChanged, this, &tSelf::RoomABPropertyChanged);

    // The image properties take a non-const QObject pointer, while GetConfiguration hands out a
    // const reference.
    QObject *configuration = const_cast<cConfigBase *>(&GetConfiguration());
    mPausedColour = new cColourProperty(QStringLiteral("Paused Colour"),
                                        QColor(QStringLiteral("#0000FF")), this, true);
    mPausedImage = new cImageProperty(QStringLiteral("Paused Image"), configuration, this);
    mPausedImage->setStringValue(QStringLiteral("default_btn_on_0"));
    mErrorImage = new cImageProperty(QStringLiteral("Error Image"), configuration, this);
    mErrorColour = new cColourProperty(QStringLiteral("Error Colour"),
                                       QColor(QStringLiteral("#0000FF")), this, true);
    mErrorImage->setStringValue(QStringLiteral("default_btn_on_0"));
    // Both colours report through the one alternate colour signal, because altColour returns
    // either of them depending on the function.
    for (cProperty *p :
         {static_cast<cProperty *>(mPausedColour), static_cast<cProperty *>(mErrorColour)})
        connect(p, &cProperty::valueChanged, this, &tSelf::altColourChanged);

    // The upper limit is the largest 16-bit unsigned value, in keeping with the cast to UWORD in
    // CreateDrivers.
    mTrackNumber = new cIntProperty(QStringLiteral("Track Number"), 1, this, 1, 65535);
    mPlaybackChannel
        = new cComboProperty(QStringLiteral("Playback Channel"), 0,
                             DisplayTextsOf({QStringLiteral("Mono 1"), QStringLiteral("Mono 2"),
                                             QStringLiteral("Stereo")}),
                             this);
    mPlaybackControl = new cComboProperty(
        QStringLiteral("Playback Control"), 0,
        DisplayTextsOf({QStringLiteral("Play/Pause/Stop"), QStringLiteral("Play"),
                        QStringLiteral("Pause Channel"), QStringLiteral("Stop Channel")}),
        this);
    mRepeatMode = new cComboProperty(
        QStringLiteral("Repeat Mode"), 0,
        DisplayTextsOf({QStringLiteral("Play Track"), QStringLiteral("Play All"),
                        QStringLiteral("Repeat Track"), QStringLiteral("Repeat All")}),
        this);
    // These four share a slot that passes the new settings to the live playback object, unlike the
    // GPIO, device and selector settings below, whose slots go online again.
    for (cProperty *p : std::initializer_list<cProperty *> {mTrackNumber, mPlaybackChannel,
                                                            mPlaybackControl, mRepeatMode})
        connect(p, &cProperty::valueChanged, this, &tSelf::PlaybackSetupChanged);

    mGPIOType = new cComboProperty(
        QStringLiteral("GPIO Type"), 0,
        DisplayTextsOf({QStringLiteral("Local Unit"), QStringLiteral("GPIO Controller")}), this);
    mGPIONumber = new cIntProperty(QStringLiteral("GPIO Number"), 1, this, 1, 8);
    mGPIOController = new cIntProperty(QStringLiteral("GPIO Controller"), 1, this, 1, 8);
    for (cProperty *p :
         std::initializer_list<cProperty *> {mGPIOType, mGPIONumber, mGPIOController})
        connect(p, &cProperty::valueChanged, this, &tSelf::GPIOSetupChanged);

    // "Control Type" is read when the button is pressed.
    mControlType
        = new cComboProperty(QStringLiteral("Control Type"), 0,
                             DisplayTextsOf({QStringLiteral("Toggle"), QStringLiteral("Set True"),
                                             QStringLiteral("Set False")}),
                             this);
    mDevice = new cIntProperty(QStringLiteral("Device"), 1, this, 1, 64);
    mControl = new cIntProperty(QStringLiteral("Control"), 1, this, 1, 128);
    for (cProperty *p : {static_cast<cProperty *>(mDevice), static_cast<cProperty *>(mControl)})
        connect(p, &cProperty::valueChanged, this, &tSelf::DeviceSetupChanged);

    // altColour, altValue and imageAltIdentifier all depend on the function key, so a change of
    // function has to announce all three even when no colour, image or driver value has changed.
    for (auto signal :
         {&tSelf::imageAltIdentifierChanged, &tSelf::altValueChanged, &tSelf::altColourChanged})
        connect(mFunction, &cProperty::valueChanged, this, signal);
    for (cImageProperty *image : {mPausedImage, mErrorImage}) {
        connect(image, &cImageProperty::ImageChanged, this, &tSelf::imageAltIdentifierChanged);
        connect(image, &cProperty::valueChanged, this, &tSelf::imageAltIdentifierChanged);
    }

    // Source has to stay the last setting made: UpdatePropertyVisibility takes a non-null mSource
    // as the sign that all the others exist.
    mZone = new cIntProperty(QStringLiteral("Zone"), 1, this, 1, 64);
    mSource = new cIntProperty(QStringLiteral("Source"), 1, this, 1, 64);
    for (cProperty *p : {static_cast<cProperty *>(mZone), static_cast<cProperty *>(mSource)})
        connect(p, &cProperty::valueChanged, this, &tSelf::SelectorSetupChanged);

    // These calls need every setting above. ConnectPropertySignals connects Dest Channels, and
    // CreateDrivers may read the playback settings as starting values. Visibility comes last, when
    // everything it shows or hides is in place.
    AddEditorProperties();
    ConnectPropertySignals();
    UpdateFunctionBehaviour();
    CreateDrivers();
    UpdatePropertyVisibility();
    return this;
}

// Stores the table for the current function and returns its display texts. A function not listed
// here keeps the table of the one before: going from "levelup" to "paging" leaves the four types
// in place, which does no more than fill a combo that paging does not show.
QStringList cZKNetButtonWidgetTessel::SelectChannelTypeTable()
{
    const QString key = GetFunctionKey();
    if (key == u"levelup" || key == u"leveldown")
        mChannelTypeTable = FourChannelTypes();
    else if (key == u"sendlevelup" || key == u"sendleveldown" || key == u"xpmute")
        mChannelTypeTable = TwoChannelTypes();
    else if (key == u"mute")
        mChannelTypeTable = ThreeChannelTypes();
    else if (key == u"brixip_micpre_pad" || key == u"brixip_micpre_48v"
             || key == u"brixip_polarity")
        mChannelTypeTable = InputChannelTypes();
    return cComboProperty::DisplayTexts(mChannelTypeTable);
}

// The channel types are switched before the base class reacts, so that anything it reads through
// GetChannelTypeTable already belongs to the new function. Hold time is announced as well, because
// ignoreHoldTime depends on the key.
void cZKNetButtonWidgetTessel::PropertyFunctionChanged()
{
    const QStringList texts = SelectChannelTypeTable();
    if (mChannelType)
        mChannelType->UpdateComboValues(texts, 0);
    cZKNetButtonWidget::PropertyFunctionChanged();
    Q_EMIT ignoreHoldTimeChanged();
}

// Turns the comma-separated, one-based text into zero-based numbers, in the order typed. "1,3,,x"
// becomes 0 and 2: the empty part is skipped and the part that is not a number is dropped.
// Repeated numbers are kept. The path and the zone drivers use this list, not the text, so it must
// be rebuilt after each change of the text.
void cZKNetButtonWidgetTessel::ParsePagingDestinations()
{
    mPagingDestinations.clear();
    const QStringList parts
        = mDestChannels->stringValue().split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (const QString &part : parts) {
        bool ok = false;
        const int number = part.toInt(&ok, 10);
        // Widened before the subtraction, so that taking one away cannot overflow even for the
        // smallest int.
        if (ok)
            mPagingDestinations.append(qint64(number) - 1);
    }
}

// For settings that are part of what the console is asked for. While offline there is nothing to
// do, since BuildParameterPath reads the current settings whenever it runs.
void cZKNetButtonWidgetTessel::RelinkIfOnline()
{
    if (IsOnline())
        SetOnline();
}

// The text is parsed even while offline, so the list is current at the next connection. It must
// come before SetOnline, which would otherwise work with the old destinations.
void cZKNetButtonWidgetTessel::PropertyPagingDestinationsChanged()
{
    ParsePagingDestinations();
    if (IsOnline()) {
        SetOnline();
        ValueChanged();
    }
}

void cZKNetButtonWidgetTessel::RoomABPropertyChanged()
{
    RelinkIfOnline();
}

// The new control may show or hide Track Number and may change ignoreHoldTime, hence the two calls
// before the settings go out. The channel is sent as its index plus 2, so Mono 1, Mono 2 and
// Stereo travel as 2, 3 and 4. CreateDrivers uses the same offset and the two must stay equal.
void cZKNetButtonWidgetTessel::PlaybackSetupChanged()
{
    UpdatePropertyVisibility();
    Q_EMIT ignoreHoldTimeChanged();
    // The path does not change: the player takes the new settings as they come.
    Q_EMIT PlaybackSettingsChanged(mTrackNumber->GetIntValue(),
                                   mPlaybackChannel->GetComboIndex() + 2,
                                   mPlaybackControl->GetComboIndex(), mRepeatMode->GetComboIndex());
}

// The GPIO type decides both whether GPIO Controller is shown and whether the path has one number
// or two, so visibility and link are both renewed.
void cZKNetButtonWidgetTessel::GPIOSetupChanged()
{
    UpdatePropertyVisibility();
    RelinkIfOnline();
}

void cZKNetButtonWidgetTessel::DeviceSetupChanged()
{
    RelinkIfOnline();
}

void cZKNetButtonWidgetTessel::SelectorSetupChanged()
{
    RelinkIfOnline();
}

void cZKNetButtonWidgetTessel::ConnectPropertySignals()
{
    cZKNetButtonWidget::ConnectPropertySignals();
    connect(mDestChannels, &cProperty::valueChanged, this,
            &cZKNetButtonWidgetTessel::PropertyPagingDestinationsChanged);
}

// The settings that UpdatePropertyVisibility hides before it shows those of the current function.
// One left out of this list is not hidden by that step and depends on the base class for its
// visibility. The pointers are used unchecked, so call this only after CreateProperties has made
// them all.
QList<cProperty *> cZKNetButtonWidgetTessel::OwnProperties() const
{
    return {mDestChannels, mRoomA,       mRoomB,       mPausedColour,    mPausedImage,
            mErrorImage,   mErrorColour, mTrackNumber, mPlaybackChannel, mPlaybackControl,
            mRepeatMode,   mGPIOType,    mGPIONumber,  mGPIOController,  mControlType,
            mDevice,       mControl,     mZone,        mSource};
}

// Works by exception: the base class sets its own settings, then everything in OwnProperties is
// hidden, and the branch for the current function shows what it needs. The base call must stay
// first, or it could undo the choices made here.
void cZKNetButtonWidgetTessel::UpdatePropertyVisibility()
{
    cZKNetButtonWidget::UpdatePropertyVisibility();
    if (!mSource) // not all made yet
        return;
    for (cProperty *p : OwnProperties())
        p->setVisible(false);
    const QString key = GetFunctionKey();
    const auto show = [](std::initializer_list<cProperty *> settings) {
        for (cProperty *setting : settings)
            setting->setVisible(true);
    };
    if (key == u"xpmute") {
        show({mChannelType, GetChannelNumberProperty(), mDestChannelType,
              GetDestChannelNumberProperty()});
    } else if (key == u"paging") {
        show({GetChannelNumberProperty(), mDestChannels});
    } else if (key == u"custip") {
        show({GetIPPressProperty(), GetIPReleaseProperty()});
        GetHoldTimeProperty()->setVisible(false);
    } else if (key == u"custiptoggle") {
        show({GetToggleOnProperty(), GetToggleOffProperty()});
        GetHoldTimeProperty()->setVisible(false);
    } else if (key == u"roomdivider") {
        show({mRoomA, mRoomB});
    } else if (key == u"playback") {
        show({mPausedColour, mPausedImage});
        const QString control = KeyOf(kPlaybackControlKeys, mPlaybackControl);
        // A track is needed just where the button can start one: "combo" and "play". For "pause"
        // and "stop" the number is hidden.
        mTrackNumber->setVisible(control == u"combo" || control == u"play");
        show({mPlaybackChannel, mPlaybackControl, mRepeatMode});
    } else if (key == u"brixip_micpre_pad" || key == u"brixip_micpre_48v"
               || key == u"brixip_polarity") {
        show({GetChannelNumberProperty()});
    } else if (key == u"gpo_toggle") {
        show({mGPIOType, mGPIONumber});
        // Matches BuildParameterPath, which adds the controller number for this type alone.
        mGPIOController->setVisible(KeyOf(kGPIOTypeKeys, mGPIOType) == u"controller");
    } else if (key == u"device_control") {
        show({mControlType, mDevice, mControl, mErrorColour, mErrorImage});
    } else if (key == u"sourcesel") {
        show({mZone, mSource});
    }
    // Covers the playback case that the branches above leave open: with "combo" the hold time is
    // hidden, with the other controls it stays as the base class left it.
    if (ignoreHoldTime())
        GetHoldTimeProperty()->setVisible(false);
    // No row of the function table uses this number, so it stays hidden whatever the function.
    mPAFLNumber->setVisible(false);
}

// The base class builds the path first. If the result is more than the bare key, it has already
// added the details and nothing is appended. Otherwise the numbers of this family's functions
// follow, and their count and order must agree with GetParameterPathPatterns.
void cZKNetButtonWidgetTessel::BuildParameterPath(std::string &path)
{
    const QString key = GetFunctionKey();
    cZKNetButtonWidget::BuildParameterPath(path);
    if (path != key.toStdString())
        return;
    const auto append = [&path](const cIntProperty *setting) {
        path += '/';
        path += Number(setting);
    };
    if (key == u"paging") {
        append(GetChannelNumberProperty());
        // The destinations are already zero-based and go in as they are: Dest Channels "1,3" ends
        // the path in "/0/2". Their order also fixes which entry of the answer belongs to which
        // zone driver.
        for (qint64 destination : mPagingDestinations) {
            path += '/';
            path += std::to_string(destination);
        }
    } else if (key == u"roomdivider") {
        append(mRoomA);
        append(mRoomB);
    } else if (IsInputSwitch(key)) {
        append(GetChannelNumberProperty());
    } else if (key == u"gpo_toggle") {
        // The local unit gives one number, the GPIO number. A controller gives two, with the
        // controller first.
        if (KeyOf(kGPIOTypeKeys, mGPIOType) == u"controller")
            append(mGPIOController);
        append(mGPIONumber);
    } else if (key == u"device_control") {
        append(mDevice);
        append(mControl);
    } else if (key == u"sourcesel") {
        // Only the zone is asked for. The source is the value written to, and compared with, the
        // selector driver.
        append(mZone);
    }
}

// Can run again after a change, so this class's earlier drivers are removed before those of the
// current function are made. At most one of the branches below applies, and the other driver
// members must not be relied on by other functions.
void cZKNetButtonWidgetTessel::CreateDrivers()
{
    cZKNetButtonWidget::CreateDrivers();
    DeleteDriver(mPlaybackObject);
    DeleteDriver(mDeviceDriver);
    DeleteDriver(mSelectorDriver);
    if (!mPagingZoneDrivers.isEmpty()) {
        // The lock covers the deletion of the zone drivers. Clearing the list afterwards removes
        // the dangling pointers and lets the positions start again from 0.
        cRegistryLockIfAny lock;
        qDeleteAll(mPagingZoneDrivers);
        mPagingZoneDrivers.clear();
    }
    const QString key = GetFunctionKey();
    if (key == u"playback") {
        const std::string name = DriverName("_playback_driver");
        {
            // The inner block ends the lock before the signals are connected. The constructor
            // takes the current settings, and later changes arrive through
            // PlaybackSettingsChanged.
            cRegistryLockIfAny lock;
            mPlaybackObject = new cSurfexControllerPlaybackNetObject(
                this, name.c_str(), UWORD(mTrackNumber->GetIntValue()),
                mPlaybackChannel->GetComboIndex() + 2, mPlaybackControl->GetComboIndex(),
                mRepeatMode->GetComboIndex());
        }
        // One state change feeds both signals, since value and altValue are each derived from the
        // playback object's state.
        connect(this, &cZKNetButtonWidgetTessel::PlaybackSettingsChanged, mPlaybackObject,
                &cSurfexControllerPlaybackNetObject::PlaybackSettingsChanged);
        connect(mPlaybackObject, &cPlaybackNetObjectBase::PlaybackStateChanged, this,
                &cZKNetButtonWidgetTessel::valueChanged);
        connect(mPlaybackObject, &cPlaybackNetObjectBase::PlaybackStateChanged, this,
                &cZKNetButtonWidgetTessel::altValueChanged);
    } else if (key == u"paging") {
        cRegistryLockIfAny lock;
        for (qint64 destination : mPagingDestinations) {
            // The name carries the zero-based number, so Dest Channels "3" gives a name with
            // "_paging_zone_2".
            const std::string name
                = DriverName(("_paging_zone_" + std::to_string(destination)).c_str());
            auto *zone = new cZKNetBooleanSwitchDriver(this, name.c_str());
            // The position is captured instead of the pointer. PagingZoneValueChanged looks the
            // driver up again and checks the range, so the position has to be taken before the
            // append.
            const int index = int(mPagingZoneDrivers.size());
            mPagingZoneDrivers.append(zone);
            connect(zone, &cZKNetBooleanSwitchDriver::ValueChanged, this,
                    [this, index] { PagingZoneValueChanged(index); });
        }
    } else if (key == u"device_control") {
        mDeviceDriver = MakeDriver<cZKNetDeviceControlSwitchDriver>("_device_control_driver");
        connect(mDeviceDriver, &cZKNetDeviceControlSwitchDriver::ValueChanged, this,
                &cZKNetButtonWidgetTessel::valueChanged);
        connect(mDeviceDriver, &cZKNetDeviceControlSwitchDriver::HealthyChanged, this,
                &cZKNetButtonWidgetTessel::altValueChanged);
        // Announced by hand, because the new driver may differ from what the button showed before
        // and has not yet sent a signal of its own.
        Q_EMIT valueChanged();
        Q_EMIT altValueChanged();
    } else if (key == u"sourcesel") {
        mSelectorDriver = MakeDriver<cZKNetUBYTEDriver>("_selector_driver");
        connect(mSelectorDriver, &cZKNetUBYTEDriver::ValueChanged, this,
                &cZKNetButtonWidgetTessel::valueChanged);
    }
}

// With the function's own driver present, the state comes from that driver. Without it, and for
// all other functions, the base class decides.
bool cZKNetButtonWidgetTessel::value() const
{
    const QString key = GetFunctionKey();
    if (key == u"device_control" && mDeviceDriver)
        return mDeviceDriver->GetValue();
    // The setting counts from 1 and the driver from 0: with Source 3 the button is on when the
    // driver holds 2. Both sides are widened, so the comparison does not mix signed and unsigned
    // types.
    if (key == u"sourcesel" && mSelectorDriver)
        return qint64(mSource->GetIntValue()) - 1 == qint64(mSelectorDriver->GetValue());
    if (key == u"playback" && mPlaybackObject)
        return mPlaybackObject->IsStateBelowTwo();
    return cZKNetButtonWidget::value();
}

// The second look of the button: an unhealthy device for device control, the playback object's
// state one for playback. Unlike value it does not fall back to the base class, and a missing
// driver simply means false.
bool cZKNetButtonWidgetTessel::altValue() const
{
    const QString key = GetFunctionKey();
    if (key == u"device_control")
        return mDeviceDriver && !mDeviceDriver->IsHealthy();
    if (key == u"playback")
        return mPlaybackObject && mPlaybackObject->IsStateOne();
    return false;
}

// The playback "combo" control tells a short press from a long one by its own timer in pressed and
// released, so the general hold time does not apply to it.
bool cZKNetButtonWidgetTessel::ignoreHoldTime() const
{
    const QString key = GetFunctionKey();
    if (key == u"custip" || key == u"custiptoggle")
        return true;
    return key == u"playback" && KeyOf(kPlaybackControlKeys, mPlaybackControl) == u"combo";
}

// Zones hold the opposite of the paging switch: paging on means each zone is false, paging off
// means each is true. A zone equal to the switch is therefore out of step and is flipped, and the
// others are not written again. Call this after the switch has its new value.
void cZKNetButtonWidgetTessel::SyncPagingZones()
{
    if (!mBooleanDriver)
        return;
    const bool paging = mBooleanDriver->GetValue();
    // Copied: setting a zone runs PagingZoneValueChanged at once.
    const QList<cZKNetBooleanSwitchDriver *> zones = mPagingZoneDrivers;
    for (cZKNetBooleanSwitchDriver *zone : zones) {
        if (zone->GetValue() == paging)
            zone->SetValue(!paging);
    }
}

// While paging is on, a zone that turns true is put back to false at once. That write can call
// this slot again, but the value is then false and the second call does nothing. With paging off,
// zones may change freely.
void cZKNetButtonWidgetTessel::PagingZoneValueChanged(int index)
{
    if (!mBooleanDriver || !mBooleanDriver->GetValue() || index < 0
        || index >= mPagingZoneDrivers.size())
        return;
    cZKNetBooleanSwitchDriver *zone = mPagingZoneDrivers.at(index);
    if (zone->GetValue())
        zone->SetValue(false);
}

// A press while paging is on ends it. A press while it is off starts it together with the timer
// that PagingReleased uses to judge the length of the press. The zones are synchronised last,
// because they follow the value just set.
void cZKNetButtonWidgetTessel::PagingPressed()
{
    if (!mBooleanDriver)
        return;
    if (mBooleanDriver->GetValue()) {
        mBooleanDriver->SetValue(false);
        mPagingTimer->stop();
    } else {
        mPagingTimer->start(kPagingLatchMs);
        mBooleanDriver->SetValue(true);
    }
    SyncPagingZones();
}

// Lets one button both latch and talk while held. Released within kPagingLatchMs, paging stays on
// until the next press; released later, it ends here. After a press that switched paging off, the
// first check returns, so the release cannot act on it again.
void cZKNetButtonWidgetTessel::PagingReleased()
{
    if (!mBooleanDriver || !mBooleanDriver->GetValue())
        return;
    if (mPagingTimer->isActive() && mPagingTimer->remainingTime() > 0) {
        mPagingTimer->stop(); // a short press: paging stays on
        return;
    }
    mBooleanDriver->SetValue(false);
    SyncPagingZones();
    mPagingTimer->stop();
}

// The base class handles the press first, then the functions with drivers of their own act. A
// missing driver makes the press do nothing more for device control and the selector.
void cZKNetButtonWidgetTessel::pressed()
{
    cZKNetButtonWidget::pressed();
    const QString key = GetFunctionKey();
    if (key == u"device_control" && mDeviceDriver) {
        const QString mode = KeyOf(kControlTypeKeys, mControlType);
        if (mode == u"set_true")
            mDeviceDriver->SetValue(true);
        else if (mode == u"set_false")
            mDeviceDriver->SetValue(false);
        else
            mDeviceDriver->SetValue(!mDeviceDriver->GetValue());
    } else if (key == u"sourcesel" && mSelectorDriver) {
        // One-based to zero-based: the setting's range of 1 to 64 becomes 0 to 63, which fits the
        // byte.
        mSelectorDriver->SetValue(UBYTE(qint64(mSource->GetIntValue()) - 1));
    } else if (key == u"paging") {
        PagingPressed();
    } else if (key == u"playback") {
        // Only "combo" starts the timer. The other controls leave it stopped, and released relies
        // on that.
        if (KeyOf(kPlaybackControlKeys, mPlaybackControl) == u"combo")
            mPlaybackTimer->start(kPlaybackLongPressMs);
    }
}

void cZKNetButtonWidgetTessel::released()
{
    cZKNetButtonWidget::released();
    const QString key = GetFunctionKey();
    if (key == u"paging") {
        PagingReleased();
    } else if (key == u"playback") {
        if (mPlaybackObject) {
            // Short means the timer is still running with time left. For "play", "pause" and
            // "stop" it was never started, so shortPress is false and Trigger gets true, just as
            // after a long press on "combo".
            const bool shortPress
                = mPlaybackTimer->isActive() && mPlaybackTimer->remainingTime() > 0;
            mPlaybackObject->Trigger(!shortPress);
        }
        // Stopped only after it has been read, and also when there is no playback object, so that
        // no old run is still active at a later release.
        mPlaybackTimer->stop();
    }
}

// The branches only switch flags on. Any resetting after a change of function is left to the base
// call, which therefore has to come first.
void cZKNetButtonWidgetTessel::UpdateFunctionBehaviour()
{
    cZKNetButtonWidget::UpdateFunctionBehaviour();
    const QString key = GetFunctionKey();
    if (key == u"roomdivider") {
        mLatching = true;
        mInverted = true;
    } else if (key == u"paging" || key == u"playback" || key == u"custiptoggle"
               || key == u"device_control" || key == u"sourcesel") {
        // mClickIgnored goes with functions that act on press or release, so that the click
        // following them does not act a second time.
        mLatching = true;
        mClickIgnored = true;
    } else if (key == u"gpo_toggle" || IsInputSwitch(key)) {
        mLatching = true;
    }
}

// The least number of entries the answer must have. An input switch asks for one although a second
// may come, and CreateAssignments checks the size before it uses that one.
int cZKNetButtonWidgetTessel::GetNumberOfEntriesNeeded() const
{
    const QString key = GetFunctionKey();
    if (key == u"roomdivider" || key == u"gpo_toggle" || key == u"device_control"
        || IsInputSwitch(key))
        return 1;
    // The selector's entry is the second and each zone has the entry at its
    // position: a shorter answer leaves them unlinked, the rest still works.
    if (key == u"sourcesel" || key == u"paging")
        return 0;
    // Select and play, transport state, the players' state.
    if (key == u"playback")
        return 3;
    return cZKNetButtonWidget::GetNumberOfEntriesNeeded();
}

// Entries are taken by position, so their meaning depends on the function. The base class makes
// its links first, and the branches here add those for this family's drivers. An empty list has to
// end the method early: the selector and paging ask for no minimum, and FirstLinkedEntry needs an
// entry to read.
void cZKNetButtonWidgetTessel::CreateAssignments(bool bidirectional)
{
    cZKNetButtonWidget::CreateAssignments(bidirectional);
    // The entry count is checked before the entries are read.
    if (mLinkedNames.empty() || !mBooleanDriver)
        return;
    const QString key = GetFunctionKey();
    if (key == u"roomdivider" || key == u"gpo_toggle" || IsInputSwitch(key))
        LinkEntryToDriver(FirstLinkedEntry(), mBooleanDriver, true, true);
    if (key == u"device_control" && mDeviceDriver)
        LinkEntryToDriver(FirstLinkedEntry(), mDeviceDriver, true, true);
    // The zone's current source is the second entry; without one it stays unlinked.
    if (key == u"sourcesel" && mSelectorDriver && mLinkedNames.size() > 1)
        LinkEntryToDriver(*std::next(mLinkedNames.begin()), mSelectorDriver, true, true);
    // The second switch of an input follows the button only.
    if (IsInputSwitch(key) && mLinkedNames.size() > 1)
        LinkDriverToEntry(mBooleanDriver, *std::next(mLinkedNames.begin()), false, false);
    if (key == u"paging") {
        // Every zone is a parameter of the first entry's object; zones past
        // the answer's end stay unlinked.
        const std::string &object = FirstLinkedEntry().first;
        // Walks the answer and the zone drivers side by side. With destinations 0 and 2, the first
        // driver takes the parameter of the first entry and the second driver that of the second:
        // the place in the list counts, not the zone number.
        auto entry = mLinkedNames.begin();
        for (cZKNetBooleanSwitchDriver *zone : std::as_const(mPagingZoneDrivers)) {
            if (entry == mLinkedNames.end())
                break;
            if (zone->GetName())
                SubmitLink(object, ZK_NET_DATA_SCALE(entry->second), zone->GetName(),
                           kDriverValueMethod, true, true, true, zone);
            // Moves on even when a zone has no name and was not linked, otherwise all later zones
            // would get their neighbour's parameter.
            ++entry;
        }
    }
    if (key == u"playback" && mPlaybackObject) {
        // The failure callback captures this base pointer by value, because ReportLinkFailure
        // works on a cZKNetWidget. The widget must outlive any late failure report.
        cZKNetWidget *widget = this;
        std::vector<sParameterLinkingCommand> made;
        mPlaybackObject->CreateAssignments(
            mLinkedNames,
            [widget](sParameterLinkingCommand *) { cZKNetWidget::ReportLinkFailure(widget); },
            &made);
        // The playback object makes its links itself and hands back the commands. Each is recorded
        // here with the playback object as its driver, as these links do not pass through
        // LinkEntryToDriver.
        for (const sParameterLinkingCommand &command : made)
            RecordLink(command.mSourcePath, command.mSourceParam, command.mDestinationPath,
                       command.mDestParam, command.mDataGram != 0, false, mPlaybackObject);
    }
}

std::list<std::string> cZKNetButtonWidgetTessel::GetParameterPathPatterns() const
{
    // One or more patterns per function, in the function table's order.
    std::list<std::string> patterns;
    // Adds one pattern per channel type. For "xpmute" the tail holds the destination, so the two
    // source types give "xpmute/ip/\d+/zone/\d+" and "xpmute/zone/\d+/zone/\d+".
    const auto perChannelType = [&patterns](const std::string &key, const tComboOptionTable &types,
                                            const std::string &tail) {
        for (const auto &type : types)
            patterns.push_back(key + "/" + type.second.toStdString() + tail);
    };
    // Runs over the function table itself, so a new row gets at least its bare key as a pattern.
    // If its path has numbers, it also needs a branch here that agrees with BuildParameterPath.
    for (const auto &row : FunctionTable()) {
        const std::string key = row.second.toStdString();
        if (key == "mute") {
            perChannelType(key, ThreeChannelTypes(), "/\\d+");
        } else if (key == "xpmute" || key == "sendlevelup" || key == "sendleveldown") {
            // Into a zone, the one destination type.
            for (const auto &destination : ZoneChannelTypes())
                perChannelType(key, TwoChannelTypes(),
                               "/\\d+/" + destination.second.toStdString() + "/\\d+");
        } else if (key == "scenerecall" || key == "ammchactive" || key == "amminout"
                   || key == "sourcesel" || IsInputSwitch(row.second)) {
            patterns.push_back(key + "/\\d+");
        } else if (key == "levelup" || key == "leveldown") {
            perChannelType(key, FourChannelTypes(), "/\\d+");
        } else if (key == "paging") {
            // One number for the channel followed by any number of destinations, so an empty
            // destination list still matches.
            patterns.push_back(key + "(/\\d+)+");
        } else if (key == "roomdivider" || key == "device_control") {
            patterns.push_back(key + "/\\d+/\\d+");
        } else if (key == "gpo_toggle") {
            // This pattern accepts the local form with one number as well as the controller form
            // with two. The next one names the two-number form on its own.
            patterns.push_back(key + "(/\\d+)+");
            patterns.push_back(key + "/\\d+/\\d+");
        } else {
            // "custmidi", "custip", "custiptoggle", "playback", "exit_screensaver".
            patterns.push_back(key);
        }
    }
    return patterns;
}

// The error colour belongs to device control alone, and every other function gets the paused
// colour. Before CreateProperties has made the properties the pointer is null and the base class
// answers.
QString cZKNetButtonWidgetTessel::altColour() const
{
    const cColourProperty *colour
        = GetFunctionKey() == u"device_control" ? mErrorColour : mPausedColour;
    return colour ? colour->stringValue() : cZKNetButtonWidget::altColour();
}

// Chooses by the same test as altColour. The two should change together, or the image and the
// colour would come from different settings.
QString cZKNetButtonWidgetTessel::imageAltIdentifier() const
{
    const cImageProperty *image
        = GetFunctionKey() == u"device_control" ? mErrorImage : mPausedImage;
    return image ? image->stringValue() : cZKNetButtonWidget::imageAltIdentifier();
}

QStringList cZKNetButtonWidgetTessel::GetResourceIds() const
{
    // The third id depends on the function, through imageAltIdentifier, so the list can change
    // when the function does.
    return {imageOffIdentifier(), imageOnIdentifier(), imageAltIdentifier()};
}

void cZKNetButtonWidgetTessel::ReplaceResourceId(const QString &oldId, const QString &newId)
{
    cZKNetButtonWidget::ReplaceResourceId(oldId, newId);
    // Both images are checked, not just the one in use, so that the hidden one does not keep the
    // old id when the function is changed later.
    for (cImageProperty *image : {mPausedImage, mErrorImage}) {
        if (image && image->stringValue() == oldId)
            image->setStringValue(newId);
    }
}

// Settings are filed under their categories whatever the current function is. Which of them can be
// seen is decided separately by UpdatePropertyVisibility.
void cZKNetButtonWidgetTessel::AddEditorProperties()
{
    cZKNetButtonWidget::AddEditorProperties();
    for (cProperty *p : std::initializer_list<cProperty *> {mPausedImage, mPausedColour,
                                                            mErrorImage, mErrorColour})
        AddPropertyToCategory(ePropertyCategory::Appearance, p);
    for (cProperty *p : std::initializer_list<cProperty *> {
             mDestChannels, mRoomA, mRoomB, mPlaybackControl, mTrackNumber, mPlaybackChannel,
             mRepeatMode, mGPIOType, mGPIOController, mGPIONumber, mDevice, mControl, mZone,
             mSource})
        AddPropertyToCategory(ePropertyCategory::Function, p);
}

// Writes the settings of all functions, not just the current one, so they survive saving even
// while hidden. Combos are stored as keys, which keeps a file independent of display texts and row
// order. The attribute names have to stay the same as in ReadXml.
void cZKNetButtonWidgetTessel::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    cZKNetButtonWidget::WriteXmlAttributes(writer);
    const auto number = [](const cIntProperty *p) { return QString::number(p->GetIntValue()); };
    // The text as typed is stored, not the parsed list, so parts that the parser drops are still
    // there after loading.
    writer.writeAttribute(QStringLiteral("pagingDestChannels"), mDestChannels->stringValue());
    writer.writeAttribute(QStringLiteral("roomA"), number(mRoomA));
    writer.writeAttribute(QStringLiteral("roomB"), number(mRoomB));
    // The plain "alt" names hold the paused look, while the error look has its own "deviceError"
    // names below.
    writer.writeAttribute(QStringLiteral("altColour"), mPausedColour->stringValue());
    writer.writeAttribute(QStringLiteral("altImageResourceId"), mPausedImage->stringValue());
    writer.writeAttribute(QStringLiteral("playbackTrack"), number(mTrackNumber));
    writer.writeAttribute(QStringLiteral("playbackChannel"),
                          KeyOf(kPlaybackChannelKeys, mPlaybackChannel));
    writer.writeAttribute(QStringLiteral("playbackControl"),
                          KeyOf(kPlaybackControlKeys, mPlaybackControl));
    writer.writeAttribute(QStringLiteral("playbackMode"), KeyOf(kRepeatModeKeys, mRepeatMode));
    writer.writeAttribute(QStringLiteral("gpioType"), KeyOf(kGPIOTypeKeys, mGPIOType));
    writer.writeAttribute(QStringLiteral("gpioController"), number(mGPIOController));
    writer.writeAttribute(QStringLiteral("gpioNumber"), number(mGPIONumber));
    writer.writeAttribute(QStringLiteral("deviceControlMode"),
                          KeyOf(kControlTypeKeys, mControlType));
    writer.writeAttribute(QStringLiteral("device"), number(mDevice));
    writer.writeAttribute(QStringLiteral("deviceControl"), number(mControl));
    writer.writeAttribute(QStringLiteral("deviceErrorColour"), mErrorColour->stringValue());
    writer.writeAttribute(QStringLiteral("deviceErrorImageResourceId"), mErrorImage->stringValue());
    writer.writeAttribute(QStringLiteral("zoneSelector"), number(mZone));
    writer.writeAttribute(QStringLiteral("zoneSource"), number(mSource));
}

// Goes through the attributes that are present, so a setting missing from the file keeps its value
// and an unknown name is ignored. A combo is changed only if the stored key is in its list: a
// "playbackMode" with an unlisted key leaves Repeat Mode as it was.
void cZKNetButtonWidgetTessel::ReadXml(QXmlStreamReader &reader)
{
    cZKNetButtonWidget::ReadXml(reader);
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView name = attribute.name();
        const QString value = attribute.value().toString();
        // mPagingDestinations is not touched here. It follows through the text's change signal,
        // which runs PropertyPagingDestinationsChanged.
        if (name == u"pagingDestChannels")
            mDestChannels->setStringValue(value);
        else if (name == u"altColour")
            mPausedColour->setStringValue(value);
        else if (name == u"altImageResourceId")
            mPausedImage->setStringValue(value);
        else if (name == u"deviceErrorColour")
            mErrorColour->setStringValue(value);
        else if (name == u"deviceErrorImageResourceId")
            mErrorImage->setStringValue(value);
        else if (name == u"roomA")
            mRoomA->SetIntValue(DecimalOf(value));
        else if (name == u"roomB")
            mRoomB->SetIntValue(DecimalOf(value));
        else if (name == u"playbackTrack")
            mTrackNumber->SetIntValue(DecimalOf(value));
        else if (name == u"gpioController")
            mGPIOController->SetIntValue(DecimalOf(value));
        else if (name == u"gpioNumber")
            mGPIONumber->SetIntValue(DecimalOf(value));
        else if (name == u"device")
            mDevice->SetIntValue(DecimalOf(value));
        else if (name == u"deviceControl")
            mControl->SetIntValue(DecimalOf(value));
        else if (name == u"zoneSelector")
            mZone->SetIntValue(DecimalOf(value));
        else if (name == u"zoneSource")
            mSource->SetIntValue(DecimalOf(value));
        else if (name == u"playbackChannel" && kPlaybackChannelKeys.contains(value))
            SelectComboIndexByKey(value, kPlaybackChannelKeys, mPlaybackChannel);
        else if (name == u"playbackControl" && kPlaybackControlKeys.contains(value))
            SelectComboIndexByKey(value, kPlaybackControlKeys, mPlaybackControl);
        else if (name == u"playbackMode" && kRepeatModeKeys.contains(value))
            SelectComboIndexByKey(value, kRepeatModeKeys, mRepeatMode);
        else if (name == u"gpioType" && kGPIOTypeKeys.contains(value))
            SelectComboIndexByKey(value, kGPIOTypeKeys, mGPIOType);
        else if (name == u"deviceControlMode" && kControlTypeKeys.contains(value))
            SelectComboIndexByKey(value, kControlTypeKeys, mControlType);
    }
}
