/*
 * Holds a text and signals around a real change. The first constructor fixes the type to String;
 * the second lets a subclass name its own type and share the same storage and setter.
 */
#include "StringProperty.h"

cStringProperty::cStringProperty(const QString &name, const QString &value, QObject *parent,
                                 bool editable)
    : cStringProperty(name, value, parent, ePropertyType::String, editable)
{ }

cStringProperty::cStringProperty(const QString &name, const QString &value, QObject *parent,
                                 ePropertyType type, bool editable)
    : cProperty(name, type, parent, editable)
    , mValue(value)
{ }

void cStringProperty::setStringValue(const QString &value)
{
    if (value == mValue)
        return;
    Q_EMIT ValueAboutToChange();
    mValue = value;
    Q_EMIT valueChanged();
}
