/*
 * Declares a string property that differs from its base only in type.
 */
#pragma once

#include "StringProperty.h"

// A multi-line text.
class cTextBlockProperty : public cStringProperty
{
    Q_OBJECT

public:
    cTextBlockProperty(const QString &name, const QString &value, QObject *parent, bool editable);
};
