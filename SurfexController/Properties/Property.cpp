/*
 * Keeps the type, visibility and editability that value-holding settings share. The two flag
 * setters ignore an equal value and signal after storing, so handlers read the new state.
 */
#include "Property.h"

cProperty::cProperty(const QString &name, ePropertyType type, QObject *parent, bool editable)
    : cPropertyBase(name, parent)
    , mType(type)
    , mEditable(editable)
{ }

void cProperty::setStringValue(const QString &value)
{
    Q_UNUSED(value)
}

void cProperty::setVisible(bool visible)
{
    if (visible == mVisible)
        return;
    mVisible = visible;
    Q_EMIT visibleChanged(visible);
}

void cProperty::setEditable(bool editable)
{
    if (editable == mEditable)
        return;
    mEditable = editable;
    Q_EMIT editableChanged();
}
