#pragma once

#include "TesselControlSupport.h"
#include "ZKNetLEDIndicatorWidget.h"

class cZKNetDeviceControlSwitchDriver;

// The LED indicator of the Tessel family ("tsl_zknet_led"): the functions it
// shares with the other family's LED over the family's three channel types,
// the crosspoint mute, and two states only Tessel units have: a
// general-purpose output (on the unit or on a GPIO controller) and a device
// control, whose console parameter carries a health flag with its on/off
// value. While the device is not healthy the lamp shows the error colour or
// image instead of its on/off look.
class cZKNetLEDWidgetTessel : public cZKNetLEDIndicatorWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int widgetId, QObject *parent, const cConfigBase &config);

    QString GetType() const override;
    void ReadXml(QXmlStreamReader &reader) override;
    cWidget *CreateProperties() override;
    void WriteXmlAttributes(QXmlStreamWriter &writer) override;
    std::list<std::string> GetParameterPathPatterns() const override;
    bool value() const override;
    void UpdatePropertyVisibility() override;
    void CreateDrivers() override;
    void BuildParameterPath(std::string &path) override;
    void CreateAssignments(bool bidirectional) override;
    int GetNumberOfEntriesNeeded() const override;
    const tComboOptionTable &GetChannelTypeTable() const override;
    QString altColour() const override;
    QString imageAltIdentifier() const override;
    bool altValue() const override;
    void AddEditorProperties() override;
    const tComboOptionTable &GetFunctionTable() const override;

    // The nine (display text, key) rows.
    static const tComboOptionTable &FunctionTable();

    cZKNetDeviceControlSwitchDriver *GetDeviceControlDriver() const { return mDeviceDriver; }
    const sTesselOutputSettings &GetOutputSettings() const { return mOutputs; }

protected:
    cZKNetLEDWidgetTessel(int widgetId, QObject *parent, const cConfigBase &config);

    // The family's settings from "GPIO Type" to "Error Colour" with their
    // handlers; alternativeLook also connects the changes that move the
    // alternative colour, image and value to their signals.
    void CreateOutputProperties(bool alternativeLook);
    // The family's settings in the editor categories, after the LED's.
    void AddOutputEditorProperties();
    // Hides the family's settings, then shows those of a GPO or a device control.
    void UpdateOutputVisibility();
    void HideOutputProperties();
    void ReadOutputAttributes(QXmlStreamReader &reader);
    void WriteOutputAttributes(QXmlStreamWriter &writer) const;

private Q_SLOTS:
    void GPIOSetupChanged();
    void DeviceSetupChanged();

private:
    bool IsDeviceControl() const;

    sTesselOutputSettings mOutputs;
    cZKNetDeviceControlSwitchDriver *mDeviceDriver = nullptr;
};
