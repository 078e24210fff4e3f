/*
 * A setter signals only a real change, and setName leaves the object name as the constructor set
 * it.
 */
#include "NamedItem.h"

cNamedItem::cNamedItem(const QString &name, QObject *parent)
    : QObject(parent)
    , mName(name)
{
    setObjectName(name);
}

void cNamedItem::setName(const QString &name)
{
    if (name == mName)
        return;
    mName = name;
    Q_EMIT nameChanged();
}

void cNamedItem::setValue(int value)
{
    if (value == mValue)
        return;
    mValue = value;
    Q_EMIT valueChanged();
}
