/*
 * Turns a control's output settings into path segments and XML attributes, and reads those
 * attributes back. The GPIO type keeps its display table and its key list apart, and a combo row
 * becomes a key by position, so both must list their rows in the same order. A control calls the
 * Create functions first: ReadAttribute and the Write functions use the setting pointers without a
 * check, while AppendPath copes with null ones. Numbers count from 1 in the settings and in XML,
 * but from 0 in paths.
 */
#include "TesselControlSupport.h"

#include "ColourProperty.h"
#include "ImageProperty.h"
#include "IntProperty.h"
#include "Widget.h"

#include <QtCore/QXmlStreamWriter>

#include <limits>

namespace {

const QString kGPIOToggle = QStringLiteral("gpo_toggle");
const QString kDeviceControl = QStringLiteral("device_control");

void AppendNumber(std::string &path, const cIntProperty *setting)
{
    // Counted from 1 in the settings, from 0 in the path.
    path += '/';
    // Subtracts in 64 bits, so that even the smallest int cannot overflow. A setting of 3 gives
    // "/2"; a null setting counts as 0 and gives "/-1".
    path += std::to_string(qint64(setting ? setting->GetIntValue() : 0) - 1);
}

QString Decimal(const cIntProperty *setting)
{
    return QString::number(setting->GetIntValue());
}

} // namespace

const tComboOptionTable &TesselControls::ChannelTypes()
{
    static const tComboOptionTable table {
        {QStringLiteral("Control Group"), QStringLiteral("controlgrp")},
        {QStringLiteral("Input"), QStringLiteral("ip")},
        {QStringLiteral("Zone"), QStringLiteral("zone")}};
    return table;
}

const tComboOptionTable &TesselControls::GPIOTypes()
{
    // Row order matters here: IsOnController and the XML code look up the selected row in
    // GPIOTypeKeys, so a new row must go at the same place in both.
    static const tComboOptionTable table {
        {QStringLiteral("Local Unit"), QStringLiteral("local")},
        {QStringLiteral("GPIO Controller"), QStringLiteral("controller")}};
    return table;
}

const QStringList &TesselControls::GPIOTypeKeys()
{
    static const QStringList keys {QStringLiteral("local"), QStringLiteral("controller")};
    return keys;
}

QString TesselControls::KeyOf(const QStringList &keys, const cComboProperty *combo)
{
    // A null combo becomes row -1, which the range check below turns into an empty key.
    const int row = combo ? combo->GetComboIndex() : -1;
    return row >= 0 && row < keys.size() ? keys.at(row) : QString();
}

int TesselControls::DecimalOf(const QString &text)
{
    bool ok = false;
    // Parsed as 64 bits first, so that a number too large for an int is still recognised and then
    // rejected: "2147483648" parses but gives 0, as does "12x", while "-5" stays -5.
    const qlonglong value = text.toLongLong(&ok, 10);
    if (!ok || value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return 0;
    return int(value);
}

void sTesselOutputSettings::CreateGPIO(QObject *owner)
{
    // Row 0 makes "Local Unit" the initial type, so a new control's path has no controller
    // segment.
    mGPIOType
        = new cComboProperty(QStringLiteral("GPIO Type"), 0, TesselControls::GPIOTypes(), owner);
    mGPIONumber = new cIntProperty(QStringLiteral("GPIO Number"), 1, owner, 1, 8);
    mGPIOController = new cIntProperty(QStringLiteral("GPIO Controller"), 1, owner, 1, 8);
}

void sTesselOutputSettings::CreateDevice(QObject *owner)
{
    mDevice = new cIntProperty(QStringLiteral("Device"), 1, owner, 1, 64);
    mControl = new cIntProperty(QStringLiteral("Control"), 1, owner, 1, 128);
}

void sTesselOutputSettings::CreateErrorLook(QObject *configuration, QObject *owner,
                                            const QString &image)
{
    mErrorImage = new cImageProperty(QStringLiteral("Error Image"), configuration, owner);
    mErrorColour = new cColourProperty(QStringLiteral("Error Colour"),
                                       QColor(QStringLiteral("#0000FF")), owner, true);
    mErrorImage->setStringValue(image);
}

bool sTesselOutputSettings::IsOnController() const
{
    // Compares the key and not the row number; a null or unselected type gives an empty key and so
    // counts as local.
    return TesselControls::KeyOf(TesselControls::GPIOTypeKeys(), mGPIOType)
        == QLatin1String("controller");
}

void sTesselOutputSettings::AppendPath(const QString &functionKey, std::string &path) const
{
    // With controller 2 and number 3, "gpo_toggle" appends "/1/2" on a controller and "/2" on the
    // local unit. With device 5 and control 10, "device_control" appends "/4/9".
    if (functionKey == kGPIOToggle) {
        if (IsOnController())
            AppendNumber(path, mGPIOController);
        AppendNumber(path, mGPIONumber);
    } else if (functionKey == kDeviceControl) {
        AppendNumber(path, mDevice);
        AppendNumber(path, mControl);
    }
}

bool sTesselOutputSettings::ReadAttribute(QStringView name, const QString &value)
{
    using TesselControls::DecimalOf;
    if (name == u"gpioType") {
        // Any other text leaves the type as it is.
        if (TesselControls::GPIOTypeKeys().contains(value))
            cWidget::SelectComboIndexByKey(value, TesselControls::GPIOTypeKeys(), mGPIOType);
    } else if (name == u"gpioController") {
        // DecimalOf only checks that the number fits 32 bits; the limits of 1 to 8 belong to the
        // setting, which got them in CreateGPIO.
        mGPIOController->SetIntValue(DecimalOf(value));
    } else if (name == u"gpioNumber") {
        mGPIONumber->SetIntValue(DecimalOf(value));
    } else if (name == u"device") {
        mDevice->SetIntValue(DecimalOf(value));
    } else if (name == u"deviceControl") {
        mControl->SetIntValue(DecimalOf(value));
    } else if (name == u"deviceErrorColour") {
        mErrorColour->setStringValue(value);
    } else if (name == u"deviceErrorImageResourceId") {
        mErrorImage->setStringValue(value);
    } else {
        return false;
    }
    // Also reached for a "gpioType" with an unknown key: the name was recognised, although nothing
    // was set.
    return true;
}

void sTesselOutputSettings::WriteGPIOAttributes(QXmlStreamWriter &writer) const
{
    // The controller number is written for a local unit too, so it is not lost when the type is
    // switched back later.
    writer.writeAttribute(QStringLiteral("gpioType"),
                          TesselControls::KeyOf(TesselControls::GPIOTypeKeys(), mGPIOType));
    writer.writeAttribute(QStringLiteral("gpioController"), Decimal(mGPIOController));
    writer.writeAttribute(QStringLiteral("gpioNumber"), Decimal(mGPIONumber));
}

void sTesselOutputSettings::WriteDeviceAttributes(QXmlStreamWriter &writer) const
{
    // Needs the settings of both CreateDevice and CreateErrorLook, since the error look is written
    // along with the device numbers.
    writer.writeAttribute(QStringLiteral("device"), Decimal(mDevice));
    writer.writeAttribute(QStringLiteral("deviceControl"), Decimal(mControl));
    writer.writeAttribute(QStringLiteral("deviceErrorColour"), mErrorColour->stringValue());
    writer.writeAttribute(QStringLiteral("deviceErrorImageResourceId"), mErrorImage->stringValue());
}
