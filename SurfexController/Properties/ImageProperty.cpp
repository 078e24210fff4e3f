/*
 * Holds an image id, which starts as the default one, and reports ImageChanged when the
 * configuration inserts, removes or changes the resource with that id. The id itself stays the
 * same then, so valueChanged is not emitted.
 */
#include "ImageProperty.h"

#include "ResourceLinkedProperty.h"

cImageProperty::cImageProperty(const QString &name, QObject *configuration, QObject *parent)
    : cProperty(name, ePropertyType::Image, parent, true)
    , mValue(DefaultImageId())
{
    ConnectPropertyToConfiguration(this, configuration);
}

void cImageProperty::setStringValue(const QString &value)
{
    if (value == mValue)
        return;
    Q_EMIT ValueAboutToChange();
    mValue = value;
    Q_EMIT valueChanged();
}

void cImageProperty::ResourceInserted(const QString &ResourceId)
{
    if (ResourceId == mValue)
        Q_EMIT ImageChanged();
}

// The id is kept after a removal, so a later insertion under the same id matches again.
void cImageProperty::ResourceRemoved(const QString &ResourceId)
{
    if (ResourceId == mValue)
        Q_EMIT ImageChanged();
}

void cImageProperty::ResourceChanged(const QString &ResourceId)
{
    if (ResourceId == mValue)
        Q_EMIT ImageChanged();
}
