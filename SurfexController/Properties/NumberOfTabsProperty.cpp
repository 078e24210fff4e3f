/*
 * Notes each requested tab count, even one equal to the current count, before the base setter
 * compares and signals.
 */
#include "NumberOfTabsProperty.h"

cNumberOfTabsProperty::cNumberOfTabsProperty(const QString &name, int value, QObject *parent)
    : cIntProperty(name, value, parent, 1, 20)
    , mRequestedCount(value)
{ }

void cNumberOfTabsProperty::SetIntValue(int value)
{
    mRequestedCount = value;
    cIntProperty::SetIntValue(value);
}
