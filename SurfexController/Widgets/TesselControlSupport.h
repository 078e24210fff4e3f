#pragma once

#include "ComboProperty.h"

#include <QtCore/QStringList>
#include <QtCore/QStringView>

#include <string>

class cColourProperty;
class cImageProperty;
class cIntProperty;
class QObject;
class QXmlStreamWriter;

// What the on/off controls of the Tessel family share: their three channel
// types, and the settings of a general-purpose output and of a device control
// (whose error look shows while the device is not healthy), with the path
// segments and the configuration attributes they give.
namespace TesselControls {
// "Control Group"/"controlgrp", "Input"/"ip", "Zone"/"zone".
const tComboOptionTable &ChannelTypes();
// "Local Unit"/"local", "GPIO Controller"/"controller".
const tComboOptionTable &GPIOTypes();
const QStringList &GPIOTypeKeys();
// The key of the combo's row in keys; empty when there is no such row.
QString KeyOf(const QStringList &keys, const cComboProperty *combo);
// A decimal integer; 0 when the text is none or lies outside 32 bits.
int DecimalOf(const QString &text);
} // namespace TesselControls

// The general-purpose output and device-control settings of a Tessel control.
// The widget owns the settings (they are its children); this only points at
// them.
struct sTesselOutputSettings
{
    cComboProperty *mGPIOType = nullptr;
    cIntProperty *mGPIONumber = nullptr;
    cIntProperty *mGPIOController = nullptr;
    cIntProperty *mDevice = nullptr;
    cIntProperty *mControl = nullptr;
    cColourProperty *mErrorColour = nullptr;
    cImageProperty *mErrorImage = nullptr;

    // "GPIO Type", "GPIO Number", "GPIO Controller", in this order.
    void CreateGPIO(QObject *owner);
    // "Device", "Control".
    void CreateDevice(QObject *owner);
    // "Error Image", "Error Colour" ("#0000FF"), then the image set to image.
    void CreateErrorLook(QObject *configuration, QObject *owner, const QString &image);

    bool IsOnController() const;
    // Appends "/<controller>/<number>" or "/<number>" to a "gpo_toggle" path and
    // "/<device>/<control>" to a "device_control" path (each setting less one);
    // other keys leave the path alone.
    void AppendPath(const QString &functionKey, std::string &path) const;
    // Reads one of "gpioType" (only its two keys), "gpioController",
    // "gpioNumber", "device", "deviceControl", "deviceErrorColour" and
    // "deviceErrorImageResourceId"; false for any other name.
    bool ReadAttribute(QStringView name, const QString &value);
    // "gpioType", "gpioController", "gpioNumber".
    void WriteGPIOAttributes(QXmlStreamWriter &writer) const;
    // "device", "deviceControl", "deviceErrorColour", "deviceErrorImageResourceId".
    void WriteDeviceAttributes(QXmlStreamWriter &writer) const;
};
