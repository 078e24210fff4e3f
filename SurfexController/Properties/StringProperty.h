/*
 * Declares a property whose value and text form are the same string, so both setters end in
 * setStringValue.
 */
#pragma once

#include "Property.h"

// A text. Texts compare exactly (case-sensitive).
class cStringProperty : public cProperty
{
    Q_OBJECT

public:
    cStringProperty(const QString &name, const QString &value, QObject *parent, bool editable);
    cStringProperty(const QString &name, const QString &value, QObject *parent, ePropertyType type,
                    bool editable);

    QVariant value() const override { return QVariant(mValue); }
    // A variant that has no text form converts to an empty string, so writing one clears the text.
    void setValue(const QVariant &value) override { setStringValue(value.toString()); }
    QString stringValue() const override { return mValue; }
    void setStringValue(const QString &value) override;

private:
    QString mValue;
};
