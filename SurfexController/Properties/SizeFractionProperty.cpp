/*
 * Shows the stored fraction as a percentage while the value stays a fraction: 0.125 reads "12.5".
 */
#include "SizeFractionProperty.h"

cSizeFractionProperty::cSizeFractionProperty(const QString &name, float value, QObject *parent,
                                             float min, float max)
    : cFloatProperty(name, ePropertyType::SizeFraction, value, parent, min, max)
{ }

QString cSizeFractionProperty::stringValue() const
{
    return FormatTrimmed(double(GetFloatValue()) * 100.0, 2);
}
