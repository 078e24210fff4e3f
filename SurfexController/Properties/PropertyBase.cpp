/*
 * Stores the fixed name and hands the parent to QObject for ownership.
 */
#include "PropertyBase.h"

cPropertyBase::cPropertyBase(const QString &name, QObject *parent)
    : QObject(parent)
    , mName(name)
{ }
