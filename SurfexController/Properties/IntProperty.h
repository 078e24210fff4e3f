#pragma once

#include "Property.h"

// A whole number. Minimum and maximum are kept for editors, not enforced.
class cIntProperty : public cProperty
{
    Q_OBJECT

public:
    cIntProperty(const QString &name, int value, QObject *parent, int min, int max);

    QVariant value() const override { return QVariant(mValue); }
    // Converts to int; a variant that does not convert applies 0 and is reported.
    void setValue(const QVariant &value) override;
    QString stringValue() const override { return QString::number(mValue); }

    virtual void SetIntValue(int value);

    int GetIntValue() const { return mValue; }
    int GetMinimum() const { return mMinimum; }
    int GetMaximum() const { return mMaximum; }

private:
    int mValue;
    int mMinimum;
    int mMaximum;
};
