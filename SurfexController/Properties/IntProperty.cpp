/*
 * Holds a whole number; variant writes are converted and end in SetIntValue, which signals around
 * a real change.
 */
#include "IntProperty.h"

#include "ZKNetTrace.h"

cIntProperty::cIntProperty(const QString &name, int value, QObject *parent, int min, int max)
    : cProperty(name, ePropertyType::Int, parent, true)
    , mValue(value)
    , mMinimum(min)
    , mMaximum(max)
{ }

void cIntProperty::setValue(const QVariant &value)
{
    bool ok = false;
    const int converted = value.toInt(&ok);
    // A virtual call, so an override also sees writes that arrive as variants.
    SetIntValue(converted);
    if (!ok)
        ZKNET_ERROR("Error setting property int");
}

void cIntProperty::SetIntValue(int value)
{
    if (value == mValue)
        return;
    Q_EMIT ValueAboutToChange();
    mValue = value;
    Q_EMIT valueChanged();
}
