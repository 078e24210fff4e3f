#pragma once

#include "Property.h"

// A single-precision number. Minimum and maximum are kept, not enforced.
// A NaN never compares equal, so setting NaN always announces a change.
class cFloatProperty : public cProperty
{
    Q_OBJECT

public:
    cFloatProperty(const QString &name, float value, QObject *parent, float min, float max);
    cFloatProperty(const QString &name, ePropertyType type, float value, QObject *parent, float min,
                   float max);

    QVariant value() const override { return QVariant(mValue); }
    // Converts to float; a variant that does not convert applies 0 and is reported.
    void setValue(const QVariant &value) override;
    // Four decimals at most, without trailing zeros or a trailing point.
    QString stringValue() const override;

    void SetFloatValue(float value);

    float GetFloatValue() const { return mValue; }
    float GetMinimum() const { return mMinimum; }
    float GetMaximum() const { return mMaximum; }

    // Formats in fixed notation with the given decimals, then strips trailing
    // zeros and a trailing point: 2.0 with 4 decimals gives "2".
    static QString FormatTrimmed(double value, int decimals);

private:
    float mValue;
    float mMinimum;
    float mMaximum;
};
