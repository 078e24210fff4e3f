/*
 * Adds three functions to the shared LED: crosspoint mute, GPO and device control, whose output
 * settings live in mOutputs. These settings are created between the console settings and
 * FinishProperties, since the latter files them in the editor. Device control has its own driver,
 * which gives the lamp both its value and a health state; an unhealthy device switches the lamp to
 * the error colour and image. The other functions keep the value of the base class. Most overrides
 * call their base first and then handle only the keys it left alone.
 */
#include "ZKNetLEDWidgetTessel.h"

#include "ColourProperty.h"
#include "ConfigBase.h"
#include "ImageProperty.h"
#include "IntProperty.h"
#include "WidgetTypeKeys.h"
#include "ZKNetBooleanSwitchDriver.h"
#include "ZKNetDeviceControlSwitchDriver.h"

#include <QtCore/QXmlStreamReader>

namespace {

const QString kCrosspointMute = QStringLiteral("xpmute");
const QString kGPIOToggle = QStringLiteral("gpo_toggle");
const QString kDeviceControl = QStringLiteral("device_control");

} // namespace

const tComboOptionTable &cZKNetLEDWidgetTessel::FunctionTable()
{
    // Built on the first call from the key constants above, so table and comparisons share the
    // same text. The constants must already be constructed, so this may not be called while
    // another file's static objects are being initialised.
    static const tComboOptionTable table {
        {QStringLiteral("Mute"), QStringLiteral("mute")},
        {QStringLiteral("Preset Recall"), QStringLiteral("scenerecall")},
        {QStringLiteral("AMM Channel Active"), QStringLiteral("ammchactive")},
        {QStringLiteral("AMM In-Out"), QStringLiteral("amminout")},
        {QStringLiteral("Fader Start"), QStringLiteral("faderstart")},
        {QStringLiteral("Fader On Off"), QStringLiteral("faderonoff")},
        {QStringLiteral("XPoint Mute"), kCrosspointMute},
        {QStringLiteral("GPO"), kGPIOToggle},
        {QStringLiteral("Device Control"), kDeviceControl},
    };
    return table;
}

cZKNetLEDWidgetTessel::cZKNetLEDWidgetTessel(int widgetId, QObject *parent,
                                             const cConfigBase &config)
    : cZKNetLEDIndicatorWidget(widgetId, parent, config)
{ }

cWidget *cZKNetLEDWidgetTessel::Create(int widgetId, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetLEDWidgetTessel(widgetId, parent, config))->CreateProperties();
}

QString cZKNetLEDWidgetTessel::GetType() const
{
    return WidgetTypeKeys::ZKNetLEDTessel();
}

const tComboOptionTable &cZKNetLEDWidgetTessel::GetFunctionTable() const
{
    return FunctionTable();
}

const tComboOptionTable &cZKNetLEDWidgetTessel::GetChannelTypeTable() const
{
    return TesselControls::ChannelTypes();
}

bool cZKNetLEDWidgetTessel::IsDeviceControl() const
{
    return GetFunctionKey() == kDeviceControl;
}

cWidget *cZKNetLEDWidgetTessel::CreateProperties()
{
    // The order matters: CreateOutputProperties connects to mFunction, which the console settings
    // make, and FinishProperties files the output settings. CreateFamilyProperties would leave no
    // room for the step in between.
    cZKNetWidget::CreateProperties();
    CreateConsoleProperties(QStringLiteral("Preset Number"), 500);
    CreateOutputProperties(true);
    FinishProperties();
    return this;
}

void cZKNetLEDWidgetTessel::CreateOutputProperties(bool alternativeLook)
{
    using tSelf = cZKNetLEDWidgetTessel;
    mOutputs.CreateGPIO(this);
    // Type, number and controller share one handler.
    for (cProperty *p : std::initializer_list<cProperty *> {
             mOutputs.mGPIOType, mOutputs.mGPIONumber, mOutputs.mGPIOController})
        connect(p, &cProperty::valueChanged, this, &tSelf::GPIOSetupChanged);
    mOutputs.CreateDevice(this);
    for (cProperty *p : std::initializer_list<cProperty *> {mOutputs.mDevice, mOutputs.mControl})
        connect(p, &cProperty::valueChanged, this, &tSelf::DeviceSetupChanged);
    // CreateErrorLook takes a configuration that is not const, while GetConfiguration returns a
    // const one. This step comes last, and other methods rely on that when they test mErrorImage
    // alone.
    mOutputs.CreateErrorLook(const_cast<cConfigBase *>(&GetConfiguration()), this,
                             QStringLiteral("default_led_on_0"));
    connect(mOutputs.mErrorImage, &cImageProperty::ImageChanged, this,
            &tSelf::imageAltIdentifierChanged);
    // Without the alternative look the settings still exist, but changes of the function or the
    // error colour no longer announce a new look.
    if (!alternativeLook)
        return;
    connect(mOutputs.mErrorColour, &cProperty::valueChanged, this, &tSelf::altColourChanged);
    // The three alternative getters depend on whether the function is device control, so a change
    // of function has to make the view read all of them again.
    for (auto signal :
         {&tSelf::imageAltIdentifierChanged, &tSelf::altValueChanged, &tSelf::altColourChanged})
        connect(mFunction, &cProperty::valueChanged, this, signal);
    connect(mOutputs.mErrorImage, &cProperty::valueChanged, this,
            &tSelf::imageAltIdentifierChanged);
}

void cZKNetLEDWidgetTessel::GPIOSetupChanged()
{
    // The type decides whether the controller setting is shown, so visibility is updated even
    // while offline. Only an online widget then goes online again with the new setup.
    UpdatePropertyVisibility();
    if (IsOnline())
        SetOnline();
}

void cZKNetLEDWidgetTessel::DeviceSetupChanged()
{
    // The choice of device or control hides and shows nothing, so unlike the GPIO handler this one
    // leaves visibility alone.
    if (IsOnline())
        SetOnline();
}

void cZKNetLEDWidgetTessel::AddEditorProperties()
{
    cZKNetLEDIndicatorWidget::AddEditorProperties();
    AddOutputEditorProperties();
}

void cZKNetLEDWidgetTessel::AddOutputEditorProperties()
{
    AddPropertyToCategory(ePropertyCategory::Appearance, mOutputs.mErrorImage);
    AddPropertyToCategory(ePropertyCategory::Appearance, mOutputs.mErrorColour);
    for (cProperty *p : std::initializer_list<cProperty *> {
             mOutputs.mGPIOType, mOutputs.mGPIOController, mOutputs.mGPIONumber, mOutputs.mDevice,
             mOutputs.mControl})
        AddPropertyToCategory(ePropertyCategory::Function, p);
}

void cZKNetLEDWidgetTessel::UpdatePropertyVisibility()
{
    cZKNetLEDIndicatorWidget::UpdatePropertyVisibility();
    // A visibility update may arrive before CreateOutputProperties has run, when the pointers used
    // below are still null.
    if (!mOutputs.mErrorImage) // not all made yet
        return;
    // A crosspoint needs both ends, so source and destination are shown, each with type and
    // number.
    if (GetFunctionKey() == kCrosspointMute) {
        for (cProperty *p :
             std::initializer_list<cProperty *> {mChannelType, GetChannelNumberProperty(),
                                                 mDestChannelType, GetDestChannelNumberProperty()})
            p->setVisible(true);
    }
    UpdateOutputVisibility();
}

void cZKNetLEDWidgetTessel::HideOutputProperties()
{
    // mErrorImage belongs to the last creation step, so once it is set the GPIO and device
    // settings exist too.
    if (!mOutputs.mErrorImage)
        return;
    for (cProperty *p : std::initializer_list<cProperty *> {
             mOutputs.mGPIOType, mOutputs.mGPIONumber, mOutputs.mGPIOController, mOutputs.mDevice,
             mOutputs.mControl, mOutputs.mErrorColour, mOutputs.mErrorImage})
        p->setVisible(false);
}

void cZKNetLEDWidgetTessel::UpdateOutputVisibility()
{
    if (!mOutputs.mErrorImage)
        return;
    // Starting from everything hidden means a change from GPO to device control leaves no GPIO
    // setting on show.
    HideOutputProperties();
    const QString key = GetFunctionKey();
    if (key == kGPIOToggle) {
        mOutputs.mGPIOType->setVisible(true);
        mOutputs.mGPIONumber->setVisible(true);
        // The first GPIO type, index 0, is used without a controller, so that setting appears only
        // from index 1 on.
        mOutputs.mGPIOController->setVisible(mOutputs.mGPIOType->GetComboIndex() != 0);
    } else if (key == kDeviceControl) {
        for (cProperty *p : std::initializer_list<cProperty *> {
                 mOutputs.mDevice, mOutputs.mControl, mOutputs.mErrorColour, mOutputs.mErrorImage})
            p->setVisible(true);
    }
}

void cZKNetLEDWidgetTessel::BuildParameterPath(std::string &path)
{
    cZKNetLEDIndicatorWidget::BuildParameterPath(path);
    const QString key = GetFunctionKey();
    // The bases leave these keys alone in the path.
    if (path != key.toStdString())
        return;
    // Gives "xpmute/<source type>/<number>/<destination type>/<number>", the same order as in the
    // patterns.
    if (key == kCrosspointMute) {
        path += '/';
        path += ChannelTypeKey(mChannelType).toStdString();
        path += '/';
        path += Number(GetChannelNumberProperty());
        path += '/';
        path += ChannelTypeKey(mDestChannelType).toStdString();
        path += '/';
        path += Number(GetDestChannelNumberProperty());
    } else {
        // Every other key that is still bare comes here, not only GPO and device control;
        // AppendPath receives the key to tell them apart.
        mOutputs.AppendPath(key, path);
    }
}

std::list<std::string> cZKNetLEDWidgetTessel::GetParameterPathPatterns() const
{
    std::list<std::string> patterns;
    const tComboOptionTable &channels = GetChannelTypeTable();
    for (const auto &row : GetFunctionTable()) {
        const std::string key = row.second.toStdString();
        if (key == "faderstart" || key == "faderonoff" || key == "mute") {
            for (const auto &channel : channels)
                patterns.push_back(key + "/" + channel.second.toStdString() + "/\\d+");
        } else if (key == "xpmute") {
            // Source and destination run over the same table, so two channel types would give four
            // patterns.
            for (const auto &source : channels) {
                for (const auto &destination : channels) {
                    patterns.push_back(key + "/" + source.second.toStdString() + "/\\d+/"
                                       + destination.second.toStdString() + "/\\d+");
                }
            }
        } else if (key == "ammchactive" || key == "amminout" || key == "scenerecall") {
            patterns.push_back(key + "/\\d+");
        } else if (key == "gpo_toggle") {
            // The repeated group accepts one or more numbers, so both "gpo_toggle/4" and
            // "gpo_toggle/1/4" match.
            patterns.push_back(key + "(/\\d+)+");
            patterns.push_back(key + "/\\d+/\\d+");
        } else if (key == "device_control") {
            patterns.push_back(key + "/\\d+/\\d+");
        } else {
            // No key of the present table ends here; a new one without a branch would be matched
            // by its bare name.
            patterns.push_back(key);
        }
    }
    return patterns;
}

void cZKNetLEDWidgetTessel::CreateDrivers()
{
    cZKNetLEDIndicatorWidget::CreateDrivers();
    // Done before the function is tested, so a driver from an earlier call also goes when device
    // control is no longer chosen.
    DeleteDriver(mDeviceDriver);
    if (!IsDeviceControl())
        return;
    // Named by the class's own type key, so the panel LED's differs.
    mDeviceDriver = MakeDriver<cZKNetDeviceControlSwitchDriver>("_device_control_driver");
    connect(mDeviceDriver, &cZKNetDeviceControlSwitchDriver::ValueChanged, this,
            &cZKNetLEDWidgetTessel::valueChanged);
    connect(mDeviceDriver, &cZKNetDeviceControlSwitchDriver::HealthyChanged, this,
            &cZKNetLEDWidgetTessel::altValueChanged);
    // From here on value and altValue read the new driver, whose state may differ from what was
    // shown before, and no signal of its own has announced that yet.
    Q_EMIT valueChanged();
    Q_EMIT altValueChanged();
}

int cZKNetLEDWidgetTessel::GetNumberOfEntriesNeeded() const
{
    // GPO and device control each link a single entry, the first one; the other keys, fader
    // functions included, are counted by the base classes.
    const QString key = GetFunctionKey();
    if (key == kGPIOToggle || key == kDeviceControl)
        return 1;
    return cZKNetLEDIndicatorWidget::GetNumberOfEntriesNeeded();
}

void cZKNetLEDWidgetTessel::CreateAssignments(bool bidirectional)
{
    cZKNetLEDIndicatorWidget::CreateAssignments(bidirectional);
    // The entry count was checked before the answer was stored.
    if (mLinkedNames.empty())
        return;
    const QString key = GetFunctionKey();
    // GPO uses the boolean driver, so its state reaches value through the base class, while device
    // control links its own driver. The driver tests cover a function whose driver has not been
    // made.
    if (key == kGPIOToggle && mBooleanDriver)
        LinkEntryToDriver(FirstLinkedEntry(), mBooleanDriver, true, true);
    else if (key == kDeviceControl && mDeviceDriver)
        LinkEntryToDriver(FirstLinkedEntry(), mDeviceDriver, true, true);
}

bool cZKNetLEDWidgetTessel::value() const
{
    // Both conditions are needed: without a driver there is nothing to read, and with another
    // function the lamp belongs to the base's value.
    if (mDeviceDriver && IsDeviceControl())
        return mDeviceDriver->GetValue();
    return cZKNetLEDIndicatorWidget::value();
}

bool cZKNetLEDWidgetTessel::altValue() const
{
    // True only for device control with an existing driver that reports itself unhealthy; before
    // the driver exists the lamp keeps its normal look.
    return mDeviceDriver && IsDeviceControl() && !mDeviceDriver->IsHealthy();
}

QString cZKNetLEDWidgetTessel::altColour() const
{
    // The error colour is returned for device control whatever the health is, because altValue
    // alone says whether the alternative look applies. Other functions get the same fixed colour
    // as the plain LED.
    if (IsDeviceControl() && mOutputs.mErrorColour)
        return mOutputs.mErrorColour->stringValue();
    return QStringLiteral("#D7D6D5");
}

QString cZKNetLEDWidgetTessel::imageAltIdentifier() const
{
    if (IsDeviceControl() && mOutputs.mErrorImage)
        return mOutputs.mErrorImage->stringValue();
    return QStringLiteral("_basic");
}

void cZKNetLEDWidgetTessel::ReadXml(QXmlStreamReader &reader)
{
    cZKNetControlWidgetBase::ReadXml(reader);
    ReadOutputAttributes(reader);
}

void cZKNetLEDWidgetTessel::ReadOutputAttributes(QXmlStreamReader &reader)
{
    // The reader gives attributes only while it stands on a start element, so this relies on the
    // base's ReadXml not having moved past it.
    const QXmlStreamAttributes attributes = reader.attributes();
    // All attributes are offered, including those meant for the base classes, so ReadAttribute
    // also meets names that are not its own.
    for (const QXmlStreamAttribute &attribute : attributes)
        mOutputs.ReadAttribute(attribute.name(), attribute.value().toString());
}

void cZKNetLEDWidgetTessel::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    // Attributes have to be written directly after the start element, before any child element or
    // text, so nothing else may be written between these two calls.
    cZKNetControlWidgetBase::WriteXmlAttributes(writer);
    WriteOutputAttributes(writer);
}

void cZKNetLEDWidgetTessel::WriteOutputAttributes(QXmlStreamWriter &writer) const
{
    // Both groups are requested whatever the function is, so the choice of function does not
    // decide here which settings are saved.
    mOutputs.WriteGPIOAttributes(writer);
    mOutputs.WriteDeviceAttributes(writer);
}
