/*
 * Turns the chosen console function into the state of a lamp. A family's creation makes the
 * settings first, then FinishProperties files them, connects them and creates the drivers. After
 * that the function key decides the path, the number of entries needed and the links. For the two
 * fader keys a UWORD driver takes the fader level, and FaderPositionMoved translates it into the
 * base's boolean driver, so the lamp shows a switch state although its source is a level.
 */
#include "ZKNetLEDIndicatorWidget.h"

#include "ColourProperty.h"
#include "ControlWidgetTimers.h"
#include "ImageProperty.h"
#include "IntProperty.h"
#include "SizeFractionProperty.h"
#include "StringProperty.h"
#include "ZKNetBooleanSwitchDriver.h"
#include "ZKNetUWORDDriver.h"
#include "ZKNetValueConversions.h"

namespace {

const QString kFaderStart = QStringLiteral("faderstart");
const QString kFaderOnOff = QStringLiteral("faderonoff");

// Path, visibility, drivers, entry count and links all ask this one test, so a further fader key
// has to be added here and in BuildParameterPath, which compares the text itself.
bool IsFaderFunction(const QString &key)
{
    return key == kFaderStart || key == kFaderOnOff;
}

} // namespace

cZKNetLEDIndicatorWidget::cZKNetLEDIndicatorWidget(int widgetId, QObject *parent,
                                                   const cConfigBase &config)
    : cZKNetControlWidgetBase(widgetId, parent, config)
{
    GetOnImageProperty()->setStringValue(QStringLiteral("default_led_on_0"));
    GetOffImageProperty()->setStringValue(QStringLiteral("default_led_off_0"));
}

QString cZKNetLEDIndicatorWidget::altColour() const
{
    return QStringLiteral("#D7D6D5");
}

QString cZKNetLEDIndicatorWidget::imageAltIdentifier() const
{
    return QStringLiteral("_basic");
}

// The plain LED has no alternative state; a family that has one overrides this together with the
// colour and the image.
bool cZKNetLEDIndicatorWidget::altValue() const
{
    return false;
}

void cZKNetLEDIndicatorWidget::CreateFamilyProperties(int sceneMaximum)
{
    // Called with its class name on purpose: the virtual CreateProperties of a family calls this
    // method, so an unqualified call would recurse.
    cZKNetWidget::CreateProperties();
    CreateConsoleProperties(QStringLiteral("Scene Number"), sceneMaximum);
    FinishProperties();
}

void cZKNetLEDIndicatorWidget::CreateConsoleProperties(const QString &sceneName, int sceneMaximum)
{
    const tComboOptionTable &functions = GetFunctionTable();
    // The keys follow the order of the table, so key n belongs to row n of the combo. Clearing
    // first keeps a second call from doubling the list.
    mFunctionKeys.clear();
    for (const auto &row : functions)
        mFunctionKeys.append(row.second);
    mFunction = new cComboProperty(QStringLiteral("Function"), 0, functions, this);
    mPAFLNumber = new cIntProperty(QStringLiteral("PAFL Number"), 1, this, 1, 1000);
    const tComboOptionTable &channels = GetChannelTypeTable();
    mChannelType = new cComboProperty(QStringLiteral("Channel Type"), 0, channels, this);
    mDestChannelType = new cComboProperty(QStringLiteral("Dest Channel Type"), 0, channels, this);
    mSceneNumber = new cIntProperty(sceneName, 1, this, 1, sceneMaximum);
}

void cZKNetLEDIndicatorWidget::FinishProperties()
{
    // The function's signal is not connected yet, so the pulse flag, which starts as true, is set
    // by hand. The settings must exist before this point, because the following steps file,
    // connect and show them.
    mPulseOnFaderStart = GetFunctionKey() == kFaderStart;
    UpdateFunctionBehaviour();
    AddEditorProperties();
    ConnectPropertySignals();
    UpdatePropertyVisibility();
    CreateDrivers();
}

void cZKNetLEDIndicatorWidget::AddEditorProperties()
{
    for (cProperty *setting : std::initializer_list<cProperty *> {
             GetOffImageProperty(), GetOnImageProperty(), GetOffColourProperty(),
             GetOnColourProperty(), GetRadiusProperty()})
        AddPropertyToCategory(ePropertyCategory::Appearance, setting);
    for (cProperty *setting : std::initializer_list<cProperty *> {
             GetTextProperty(), GetFontProperty(), GetTextColourProperty()})
        AddPropertyToCategory(ePropertyCategory::Text, setting);
    for (cProperty *setting : std::initializer_list<cProperty *> {
             mFunction, mSceneNumber, mChannelType, GetChannelNumberProperty(), mDestChannelType,
             GetDestChannelNumberProperty(), mPAFLNumber, GetMuteGroupProperty(),
             GetAMMNumberProperty(), GetFxUnitProperty(), GetLeftRightSourceProperty(),
             GetGlobalLocalSourceProperty()}) {
        // A setting that was not made is null and is left out of the editor.
        if (setting)
            AddPropertyToCategory(ePropertyCategory::Function, setting);
    }
}

void cZKNetLEDIndicatorWidget::ConnectPropertySignals()
{
    cZKNetControlWidgetBase::ConnectPropertySignals();
    if (mFunction) {
        connect(mFunction, &cProperty::valueChanged, this,
                &cZKNetControlWidgetBase::PropertyFunctionChanged);
    }
}

void cZKNetLEDIndicatorWidget::PropertyFunctionChanged()
{
    // Treating the fader as off makes the first level above the bottom count as a start, even if
    // the fader was already up when the function was chosen. Both flags are set before the base
    // reacts to the change.
    mFaderWasOff = true;
    mPulseOnFaderStart = GetFunctionKey() == kFaderStart;
    cZKNetControlWidgetBase::PropertyFunctionChanged();
}

void cZKNetLEDIndicatorWidget::UpdatePropertyVisibility()
{
    cZKNetControlWidgetBase::UpdatePropertyVisibility();
    if (IsFaderFunction(GetFunctionKey())) {
        if (mChannelType)
            mChannelType->setVisible(true);
        GetChannelNumberProperty()->setVisible(true);
    }
}

void cZKNetLEDIndicatorWidget::BuildParameterPath(std::string &path)
{
    cZKNetControlWidgetBase::BuildParameterPath(path);
    // A path that is still the bare key got nothing from the base. It becomes the key, the channel
    // type key and the channel number, the form the families' patterns expect.
    if (path == "faderstart" || path == "faderonoff") {
        path += '/';
        path += ChannelTypeKey(mChannelType).toStdString();
        path += '/';
        path += Number(GetChannelNumberProperty());
    }
}

void cZKNetLEDIndicatorWidget::CreateDrivers()
{
    cZKNetControlWidgetBase::CreateDrivers();
    if (!IsFaderFunction(GetFunctionKey()))
        return;
    mUWORDDriver = MakeDriver<cZKNetUWORDDriver>("_uword_driver");
    connect(mUWORDDriver, &cZKNetUWORDDriver::ValueChanged, this,
            &cZKNetLEDIndicatorWidget::FaderPositionMoved);
}

int cZKNetLEDIndicatorWidget::GetNumberOfEntriesNeeded() const
{
    if (IsFaderFunction(GetFunctionKey()))
        return 1;
    return cZKNetControlWidgetBase::GetNumberOfEntriesNeeded();
}

void cZKNetLEDIndicatorWidget::CreateAssignments(bool bidirectional)
{
    Q_UNUSED(bidirectional)
    // An LED sends nothing to the console.
    cZKNetControlWidgetBase::CreateAssignments(false);
    // FirstLinkedEntry needs a stored entry, hence the test for an empty list. The level goes to
    // the UWORD driver, not straight to the lamp's boolean driver.
    if (IsFaderFunction(GetFunctionKey()) && !mLinkedNames.empty())
        LinkEntryToDriver(FirstLinkedEntry(), mUWORDDriver, true, false);
}

void cZKNetLEDIndicatorWidget::FaderPositionMoved()
{
    if (!mUWORDDriver || !mBooleanDriver)
        return;
    // Raw 0 and 1 are the bottom of the fader.
    const bool off = UWORDToInt(mUWORDDriver->GetValue()) == -32767;
    // In pulse mode only the step from bottom to above lights the lamp: levels off, up, higher
    // give one pulse at "up" and nothing at "higher". The next pulse needs a return to the bottom
    // first.
    if (mPulseOnFaderStart) {
        if (!off && mFaderWasOff) {
            mBooleanDriver->SetValue(true);
            ControlWidgetTimers::StartSingleShot(this, kFaderStartPulseMs,
                                                 [this] { PulseElapsed(); });
        }
    } else {
        mBooleanDriver->SetValue(!off);
    }
    // Stored last, because the test above compares the new level with the previous one.
    mFaderWasOff = off;
}

void cZKNetLEDIndicatorWidget::PulseElapsed()
{
    if (mBooleanDriver)
        mBooleanDriver->SetValue(false);
}
