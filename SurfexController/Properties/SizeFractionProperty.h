#pragma once

#include "FloatProperty.h"

// A position or size as a fraction of the layout; its text is a percentage.
class cSizeFractionProperty : public cFloatProperty
{
    Q_OBJECT

public:
    // The parent is the owning widget.
    cSizeFractionProperty(const QString &name, float value, QObject *parent, float min, float max);

    // The fraction times 100 with two decimals at most: 0.5 gives "50".
    QString stringValue() const override;

Q_SIGNALS:
    // Emitted by widget classes on their width and height after they changed
    // them themselves.
    void valueChangedInformGroup();
};
