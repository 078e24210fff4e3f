/*
 * Turns presses and clicks from the QML item into console values, MIDI bytes or IP messages,
 * according to the key of the chosen function. From that key UpdateFunctionBehaviour() derives the
 * latching flag, CreateDrivers() makes drivers, BuildParameterPath() extends the parameter path
 * and CreateAssignments() links the drivers to entries. pressed() and clicked() then write to
 * those drivers, so a change of function makes all of these results stale together. The settings
 * of every function are kept side by side; UpdatePropertyVisibility() picks the ones to show.
 */
#include "ZKNetButtonWidget.h"

#include "ColourProperty.h"
#include "ControlWidgetTimers.h"
#include "CustomIPNetObject.h"
#include "CustomIPProperty.h"
#include "ImageProperty.h"
#include "IntProperty.h"
#include "SizeFractionProperty.h"
#include "StringProperty.h"
#include "ZKNetBooleanSwitchDriver.h"
#include "ZKNetParameterDriver.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetUWORDDriver.h"
#include "ZKNetVectorUBYTEDriver.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

#include <algorithm>

namespace {

// These must equal the second column of the derived classes' function tables, because
// GetFunctionKey() is compared with them as text. A mismatch raises no error: the function just
// falls through every key test below.
const QString kLevelUp = QStringLiteral("levelup");
const QString kLevelDown = QStringLiteral("leveldown");
const QString kSendLevelUp = QStringLiteral("sendlevelup");
const QString kSendLevelDown = QStringLiteral("sendleveldown");
const QString kCrosspointMute = QStringLiteral("xpmute");
const QString kCustomMidi = QStringLiteral("custmidi");
const QString kCustomIP = QStringLiteral("custip");
const QString kCustomIPToggle = QStringLiteral("custiptoggle");
const QString kTapTempo = QStringLiteral("taptempo");
const QString kSceneRecall = QStringLiteral("scenerecall");
const QString kExitScreensaver = QStringLiteral("exit_screensaver");

// These four keys share the word driver, the single linked entry and the stepping in
// GetSteppedLevel().
bool IsLevelFunction(const QString &key)
{
    return key == kLevelUp || key == kLevelDown || key == kSendLevelUp || key == kSendLevelDown;
}

// With a key from this list, the state that a click toggles stays. Other keys get the 100 ms reset
// in clicked(), so a new on/off function left out here would drop back to off by itself.
bool IsLatchingFunction(const QString &key)
{
    static const QStringList latching {
        QStringLiteral("mute"),      QStringLiteral("pafl"),
        QStringLiteral("mutegrp"),   QStringLiteral("ammchactive"),
        QStringLiteral("amminout"),  QStringLiteral("talkbackassign"),
        QStringLiteral("sendonoff"), kCrosspointMute};
    return latching.contains(key);
}

// Empty text, stray characters and numbers too large for an int all give 0. An unreadable minGain
// is therefore passed on as 0 dB and does not stay at its default of -40.
int IntAttribute(QStringView value)
{
    bool ok = false;
    const int number = value.toInt(&ok);
    return ok ? number : 0;
}

// Apart from the label, the midi flag is all that differs between the settings made here, so MIDI
// and IP messages share one property class.
cCustomIPProperty *MakeMessageSetting(const QString &name, bool midi, QObject *parent)
{
    return new cCustomIPProperty(name, QString(), 0, true, midi, parent, true);
}

} // namespace

// The function and channel type combos are missing here because their tables come from virtual
// functions of the derived class, which a base constructor cannot reach. The derived class makes
// them once construction is over.
cZKNetButtonWidget::cZKNetButtonWidget(int widgetId, QObject *parent, const cConfigBase &config)
    : cZKNetControlWidgetBase(widgetId, parent, config)
    , mMinGain(new cIntProperty(QStringLiteral("Min Gain"), -40, this, -128, 10))
    , mMaxGain(new cIntProperty(QStringLiteral("Max Gain"), 10, this, -128, 10))
    , mMinToMinusInf(
          new cComboProperty(QStringLiteral("Min = -inf"), 0, ControlWidgetTables::OnOff(), this))
    , mMidiPress(MakeMessageSetting(QStringLiteral("Press"), true, this))
    , mMidiRelease(MakeMessageSetting(QStringLiteral("Release"), true, this))
    , mIPPress(MakeMessageSetting(QStringLiteral("Press"), false, this))
    , mIPRelease(MakeMessageSetting(QStringLiteral("Release"), false, this))
    , mToggleOn(MakeMessageSetting(QStringLiteral("Toggle On"), false, this))
    , mToggleOff(MakeMessageSetting(QStringLiteral("Toggle Off"), false, this))
    , mHoldTime(new cIntProperty(QStringLiteral("Press/Hold Time (ms)"), 0, this, 0, 10000))
{
    GetOnImageProperty()->setStringValue(QStringLiteral("default_btn_on_0"));
    GetOffImageProperty()->setStringValue(QStringLiteral("default_btn_off_0"));
}

cZKNetButtonWidget::~cZKNetButtonWidget()
{
    // The net object is no Qt object, so no parent deletes it and it has to go by hand. The lock
    // is held around the deletion, as it is in CreateDrivers().
    cRegistryLockIfAny lock;
    delete mCustomIPNetObject;
    mCustomIPNetObject = nullptr;
}

// This getter and the three after it give fixed defaults. An override whose answer can change must
// emit the matching notify signal, or QML bindings keep the old value.
QString cZKNetButtonWidget::altColour() const
{
    return QStringLiteral("#D7D6D5");
}

QString cZKNetButtonWidget::imageAltIdentifier() const
{
    return QStringLiteral("_basic");
}

bool cZKNetButtonWidget::altValue() const
{
    return false;
}

bool cZKNetButtonWidget::ignoreHoldTime() const
{
    return false;
}

int cZKNetButtonWidget::holdTime() const
{
    return mHoldTime->GetIntValue();
}

// A level word counts steps of 1/256 dB upwards from -128 dB: 0 dB gives 128 * 256 = 32768, -40 dB
// gives 88 * 256 = 22528 (0x5800) and 10 dB gives 138 * 256 = 35328.
UWORD cZKNetButtonWidget::GainToLevel(int decibels)
{
    // The ends are held at the words for 127 and -127 dB. Without this, 128 would give 65536,
    // which does not fit in 16 bits, and -128 would give 0, the word GetSteppedLevel() uses for
    // minus infinity.
    if (decibels >= 128)
        return 0xFF00;
    if (decibels < -127)
        return 0x0100;
    return UWORD((decibels + 128) * 256);
}

UWORD cZKNetButtonWidget::GetSteppedLevel(bool up) const
{
    // The sums are done in int, so a step beyond either end of the word range cannot wrap. Without
    // a driver the step starts from 0.
    const int current = mUWORDDriver ? int(mUWORDDriver->GetValue()) : 0;
    const int minimum = GainToLevel(mMinGain->GetIntValue());
    const int maximum = GainToLevel(mMaxGain->GetIntValue());
    int result = current;
    if (up) {
        // With the default limits of 22528 and 35328, a level of 30000 goes to 30384, 35200 would
        // overshoot and stops at 35328, and 0 is lifted to 22528. A level already at or above the
        // maximum is not raised.
        if (current < maximum)
            result = current + kLevelStep <= maximum ? std::max(minimum, current + kLevelStep)
                                                     : maximum;
        // The floor is applied last and wins over a lower minimum: with "Min Gain" at -60 dB, a
        // step up from 0 still lands on 22528.
        return UWORD(std::max(result, int(kStepUpFloor)));
    }
    // With the same limits, 40000 goes straight to the maximum of 35328, since 39616 would still
    // lie above it. From 22912 a full step lands exactly on 22528, as 22912 - 383 is just above
    // the minimum; from 22800 it would undershoot, so the minimum is taken.
    if (current > kLevelStep) {
        if (current - kLevelStep > maximum)
            result = maximum;
        else if (current - (kLevelStep - 1) > minimum)
            result = current - kLevelStep;
        else
            result = minimum;
    }
    // Landing exactly on the minimum counts as reaching it. From 22912 the result is therefore 0
    // with the combo on index 0, and 22528 otherwise.
    if (result > minimum)
        return UWORD(result);
    // At or below the minimum: minus infinity when "Min = -inf" is "On".
    return mMinToMinusInf->GetComboIndex() == 0 ? UWORD(0) : UWORD(result);
}

void cZKNetButtonWidget::SendCustomIPMessage(const cCustomIPProperty *message)
{
    // A message without an address or without bytes is dropped silently. So is every message while
    // another function is chosen, because CreateDrivers() makes the net object for the two custom
    // IP keys only.
    if (!mCustomIPNetObject || !message || message->addressValue().isEmpty()
        || message->GetMessageBytes().empty())
        return;
    mCustomIPNetObject->SendMessage(message->addressValue(), UWORD(message->portValue()),
                                    message->isTCPValue(), message->GetMessageBytes());
}

void cZKNetButtonWidget::StartMomentaryReset()
{
    ControlWidgetTimers::StartSingleShot(this, kMomentaryPulseMs,
                                         [this] { SwitchButtonValueToFalse(); });
}

// The driver is looked up when the timer fires, not when it is started. If the drivers are rebuilt
// within the 100 ms, the pointer held at that moment counts, and null is skipped.
void cZKNetButtonWidget::SwitchButtonValueToFalse()
{
    if (mBooleanDriver)
        mBooleanDriver->SetValue(false);
}

// Handles only the functions that act on the way down; for the others a press does nothing and
// clicked() does the work.
void cZKNetButtonWidget::pressed()
{
    const QString key = GetFunctionKey();
    if (key == kExitScreensaver) {
        Q_EMIT exitScreensaver();
    } else if (key == kTapTempo) {
        // Only the low 16 bits of both times are subtracted, and the cast wraps a negative
        // difference: a last tap at 65280 and this one at 256 give -65024, which becomes 512 ms.
        // Gaps below 65536 ms come out exact.
        const qint64 now = ControlWidgetTimers::CurrentMSecsSinceEpoch();
        // The first tap measures from 0.
        const UWORD interval = UWORD((now & 0xFFFF) - (mLastTapTime & 0xFFFF));
        mLastTapTime = now;
        if (mUWORDDriver)
            mUWORDDriver->ForceValue(interval);
    } else if (key == kCustomMidi) {
        // The true value only marks the press, and the pulse started next takes it back. The
        // release bytes are sent from clicked().
        if (mBooleanDriver)
            mBooleanDriver->SetValue(true);
        StartMomentaryReset();
        if (mVectorUBYTEDriver)
            mVectorUBYTEDriver->ForceValue(mMidiPress->GetMessageBytes());
    } else if (key == kCustomIP) {
        if (mBooleanDriver)
            mBooleanDriver->SetValue(true);
        StartMomentaryReset();
        SendCustomIPMessage(mIPPress);
    } else if (key == kCustomIPToggle) {
        if (!mBooleanDriver)
            return;
        // The value before the press selects the message: false turns to true and sends "Toggle
        // On", true turns to false and sends "Toggle Off". Without a driver there is no state to
        // choose by, so nothing is sent.
        if (mBooleanDriver->GetValue()) {
            mBooleanDriver->SetValue(false);
            SendCustomIPMessage(mToggleOff);
        } else {
            mBooleanDriver->SetValue(true);
            SendCustomIPMessage(mToggleOn);
        }
    }
}

void cZKNetButtonWidget::released() { }

void cZKNetButtonWidget::clicked()
{
    const QString key = GetFunctionKey();
    // Tap tempo is complete after pressed(). Going on would toggle the boolean driver and start a
    // pulse for the same tap.
    if (mClickIgnored || key == kTapTempo)
        return;
    // For a latching key this toggle is all that a click does in this method. For the others it
    // opens the pulse that the reset at the end closes.
    if (mBooleanDriver)
        mBooleanDriver->SetValue(!mBooleanDriver->GetValue());
    if (key == kSceneRecall) {
        // Scenes are numbered from 1 in the setting but from 0 in the value sent, so scene 1 sends
        // 0.
        if (mUWORDDriver && mSceneNumber)
            mUWORDDriver->ForceValue(UWORD(mSceneNumber->GetIntValue() - 1));
    } else if (key == kLevelUp || key == kSendLevelUp) {
        if (mUWORDDriver)
            mUWORDDriver->SetValue(GetSteppedLevel(true));
    } else if (key == kLevelDown || key == kSendLevelDown) {
        if (mUWORDDriver)
            mUWORDDriver->SetValue(GetSteppedLevel(false));
    } else if (key == kCustomMidi) {
        if (mVectorUBYTEDriver)
            mVectorUBYTEDriver->ForceValue(mMidiRelease->GetMessageBytes());
    } else if (key == kCustomIP) {
        SendCustomIPMessage(mIPRelease);
    }
    if (!mLatching)
        StartMomentaryReset();
}

void cZKNetButtonWidget::UpdateFunctionBehaviour()
{
    cZKNetControlWidgetBase::UpdateFunctionBehaviour();
    // Cleared on every call, so a derived class that wants its clicks ignored must set the flag
    // after calling this method.
    mClickIgnored = false;
    mLatching = IsLatchingFunction(GetFunctionKey());
}

void cZKNetButtonWidget::UpdatePropertyVisibility()
{
    cZKNetControlWidgetBase::UpdatePropertyVisibility();
    // Everything function-specific is hidden first and then shown by key, so no setting stays
    // behind from the previous function. This follows the base call so that the choices made here
    // stand. The custom IP messages are not shown again by this method.
    for (cProperty *setting : std::initializer_list<cProperty *> {
             mMinGain, mMaxGain, mMinToMinusInf, mMidiPress, mMidiRelease, mIPPress, mIPRelease,
             mToggleOn, mToggleOff})
        setting->setVisible(false);
    mHoldTime->setVisible(true);
    const QString key = GetFunctionKey();
    const auto show = [](std::initializer_list<cProperty *> settings) {
        for (cProperty *setting : settings) {
            // The channel type combos are made by the derived class and may be null.
            if (setting)
                setting->setVisible(true);
        }
    };
    if (key == kTapTempo) {
        mHoldTime->setVisible(false);
    } else if (key == kCustomMidi) {
        show({mMidiPress, mMidiRelease});
        mHoldTime->setVisible(false);
    } else if (key == kSendLevelUp || key == kSendLevelDown) {
        show({mChannelType, GetChannelNumberProperty(), mDestChannelType,
              GetDestChannelNumberProperty(), mMinGain, mMaxGain, mMinToMinusInf});
    } else if (key == kLevelUp || key == kLevelDown) {
        show({mChannelType, GetChannelNumberProperty(), mMinGain, mMaxGain, mMinToMinusInf});
    }
}

void cZKNetButtonWidget::CreateDrivers()
{
    cZKNetControlWidgetBase::CreateDrivers();
    // The old vector driver and net object go whatever the new key is, so neither outlives a
    // change of function. The inner block releases the lock before the new drivers are made.
    DeleteDriver(mVectorUBYTEDriver);
    {
        cRegistryLockIfAny lock;
        delete mCustomIPNetObject;
        mCustomIPNetObject = nullptr;
    }
    const QString key = GetFunctionKey();
    if (IsLevelFunction(key)) {
        mUWORDDriver = MakeDriver<cZKNetUWORDDriver>("_uword_driver");
    } else if (key == kCustomMidi) {
        mVectorUBYTEDriver = MakeDriver<cZKNetVectorUBYTEDriver>("_vevtor_driver");
    } else if (key == kCustomIP || key == kCustomIPToggle) {
        const std::string name = DriverName("_customip");
        cRegistryLockIfAny lock;
        mCustomIPNetObject = new cCustomIPNetObject(name.c_str());
    }
}

void cZKNetButtonWidget::BuildParameterPath(std::string &path)
{
    cZKNetControlWidgetBase::BuildParameterPath(path);
    const QString key = GetFunctionKey();
    const auto append = [&path](const std::string &segment) {
        path += '/';
        path += segment;
    };
    // The segments must follow the order in the derived class's path patterns: type and number of
    // the channel, then type and number of the destination. A level step adds two segments, a send
    // step four.
    if (key == kLevelUp || key == kLevelDown) {
        append(ChannelTypeKey(mChannelType).toStdString());
        append(Number(GetChannelNumberProperty()));
    } else if (key == kSendLevelUp || key == kSendLevelDown || key == kCrosspointMute) {
        append(ChannelTypeKey(mChannelType).toStdString());
        append(Number(GetChannelNumberProperty()));
        append(DestChannelTypeKey(mDestChannelType).toStdString());
        append(Number(GetDestChannelNumberProperty()));
    }
}

int cZKNetButtonWidget::GetNumberOfEntriesNeeded() const
{
    // One entry is enough here, because CreateAssignments() links these functions to the first
    // entry alone.
    const QString key = GetFunctionKey();
    if (IsLevelFunction(key) || key == kCustomMidi || key == kCustomIP || key == kCustomIPToggle)
        return 1;
    return cZKNetControlWidgetBase::GetNumberOfEntriesNeeded();
}

void cZKNetButtonWidget::CreateAssignments(bool bidirectional)
{
    // Whatever the caller passes, the base is asked for two-way links.
    Q_UNUSED(bidirectional)
    cZKNetControlWidgetBase::CreateAssignments(true);
    // FirstLinkedEntry() below needs at least one entry to return.
    if (mLinkedNames.empty())
        return;
    const QString key = GetFunctionKey();
    const auto &first = FirstLinkedEntry();
    // The level is linked from the entry into the driver, which gives GetSteppedLevel() the value
    // it steps from. The MIDI driver is linked the other way, as it only has bytes to send. The
    // custom IP link is made by name, hence the test for one.
    if (IsLevelFunction(key)) {
        LinkEntryToDriver(first, mUWORDDriver, true, true);
    } else if (key == kCustomMidi) {
        LinkDriverToEntry(mVectorUBYTEDriver, first, false, false);
    } else if ((key == kCustomIP || key == kCustomIPToggle) && mCustomIPNetObject
               && mCustomIPNetObject->GetName()) {
        // The custom IP object is no Qt object: the widget stands for its end.
        // Withdrawn by name, the link goes from whichever object holds the
        // name, and a new one has no links yet when the old ones go.
        SubmitLink(mCustomIPNetObject->GetName(), kDriverValueMethod, first.first,
                   ZK_NET_DATA_SCALE(first.second), false, false, true, this);
    }
}

void cZKNetButtonWidget::ConnectPropertySignals()
{
    cZKNetControlWidgetBase::ConnectPropertySignals();
    connect(mHoldTime, &cProperty::valueChanged, this, &cZKNetButtonWidget::holdTimeChanged);
    // The function combo must exist by now. If it were made later, this connection would be
    // skipped and a change of function would go unnoticed.
    if (mFunction) {
        connect(mFunction, &cProperty::valueChanged, this,
                &cZKNetControlWidgetBase::PropertyFunctionChanged);
    }
}

void cZKNetButtonWidget::ReadXml(QXmlStreamReader &reader)
{
    cZKNetControlWidgetBase::ReadXml(reader);
    // The reader must still stand on the widget's start tag, since the attributes are gone once it
    // moves on. Unknown names are passed over, and a missing attribute leaves its setting as it
    // was.
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView name = attribute.name();
        const QStringView value = attribute.value();
        if (name == u"minGain") {
            mMinGain->SetIntValue(IntAttribute(value));
        } else if (name == u"maxGain") {
            mMaxGain->SetIntValue(IntAttribute(value));
        } else if (name == u"holdTime") {
            mHoldTime->SetIntValue(IntAttribute(value));
        } else if (name == u"minToMinusInf") {
            SelectComboEntryByKey(value.toString(), ControlWidgetTables::OnOff(), mMinToMinusInf);
        } else if (name == u"midiPress") {
            mMidiPress->setValue(value.toString());
        } else if (name == u"midiRelease") {
            mMidiRelease->setValue(value.toString());
        } else if (name == u"customIPPress") {
            mIPPress->setValue(value.toString());
        } else if (name == u"customIPRelease") {
            mIPRelease->setValue(value.toString());
        } else if (name == u"customIPToggleOn") {
            mToggleOn->setValue(value.toString());
        } else if (name == u"customIPToggleOff") {
            mToggleOff->setValue(value.toString());
        } else if (name == u"midiPressString") {
            // This sets the same property as midiPress. If an element has both, the one further
            // along is applied last.
            mMidiPress->SetMessageFromEscapedText(value.toString());
        } else if (name == u"midiReleaseString") {
            mMidiRelease->SetMessageFromEscapedText(value.toString());
        }
    }
}

// All ten settings are written whichever function is chosen, so hidden values survive saving too.
// The midiPressString and midiReleaseString forms are only read; messages loaded from them are
// saved as midiPress and midiRelease.
void cZKNetButtonWidget::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    cZKNetControlWidgetBase::WriteXmlAttributes(writer);
    writer.writeAttribute(QStringLiteral("minGain"), mMinGain->stringValue());
    writer.writeAttribute(QStringLiteral("maxGain"), mMaxGain->stringValue());
    // Stored as the table's key and not as the index, because ReadXml() looks the text up in the
    // same table.
    writer.writeAttribute(
        QStringLiteral("minToMinusInf"),
        ControlWidgetTables::KeyAt(ControlWidgetTables::OnOff(), mMinToMinusInf->GetComboIndex()));
    writer.writeAttribute(QStringLiteral("midiPress"), mMidiPress->value().toString());
    writer.writeAttribute(QStringLiteral("midiRelease"), mMidiRelease->value().toString());
    writer.writeAttribute(QStringLiteral("customIPPress"), mIPPress->value().toString());
    writer.writeAttribute(QStringLiteral("customIPRelease"), mIPRelease->value().toString());
    writer.writeAttribute(QStringLiteral("customIPToggleOn"), mToggleOn->value().toString());
    writer.writeAttribute(QStringLiteral("customIPToggleOff"), mToggleOff->value().toString());
    writer.writeAttribute(QStringLiteral("holdTime"), mHoldTime->stringValue());
}

void cZKNetButtonWidget::AddEditorProperties()
{
    for (cProperty *setting : std::initializer_list<cProperty *> {
             GetOffImageProperty(), GetOnImageProperty(), GetOffColourProperty(),
             GetOnColourProperty(), GetRadiusProperty()})
        AddPropertyToCategory(ePropertyCategory::Appearance, setting);
    for (cProperty *setting : std::initializer_list<cProperty *> {
             GetTextProperty(), GetFontProperty(), GetTextColourProperty()})
        AddPropertyToCategory(ePropertyCategory::Text, setting);
    for (cProperty *setting : std::initializer_list<cProperty *> {mFunction,
                                                                  mChannelType,
                                                                  GetChannelNumberProperty(),
                                                                  mDestChannelType,
                                                                  GetDestChannelNumberProperty(),
                                                                  mHoldTime,
                                                                  mPAFLNumber,
                                                                  mSceneNumber,
                                                                  GetMuteGroupProperty(),
                                                                  GetAMMNumberProperty(),
                                                                  mMinGain,
                                                                  mMaxGain,
                                                                  mMinToMinusInf,
                                                                  mMidiPress,
                                                                  mMidiRelease,
                                                                  mIPPress,
                                                                  mIPRelease,
                                                                  mToggleOn,
                                                                  mToggleOff,
                                                                  GetFxUnitProperty(),
                                                                  GetLeftRightSourceProperty(),
                                                                  GetGlobalLocalSourceProperty()}) {
        // Several of these are made by the derived class. One that is still null is left out of
        // the editor without notice, so this must run after they are made.
        if (setting)
            AddPropertyToCategory(ePropertyCategory::Function, setting);
    }
}
