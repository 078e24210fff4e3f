#pragma once

#include "PropertyBase.h"

#include <QtCore/QVariant>

// A setting that holds one typed value. Every setter of a kind follows the
// same protocol: compare, and only when the value changes emit
// ValueAboutToChange (old value still stored), store, emit valueChanged.
class cProperty : public cPropertyBase
{
    Q_OBJECT
    Q_PROPERTY(QVariant value READ value WRITE setValue NOTIFY valueChanged)
    Q_PROPERTY(QString stringValue READ stringValue WRITE setStringValue NOTIFY valueChanged)
    Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)
    Q_PROPERTY(bool editable READ editable NOTIFY editableChanged)
    Q_PROPERTY(cPropertyBase::ePropertyType type READ type CONSTANT)

public:
    bool isGroup() const override { return false; }

    virtual QVariant value() const = 0;
    virtual void setValue(const QVariant &value) = 0;
    virtual QString stringValue() const = 0;
    // Kinds without a text form keep this: a text write changes nothing.
    virtual void setStringValue(const QString &value);
    virtual bool IsReadOnlyFlagSet() const { return mReadOnly; }

    ePropertyType type() const { return mType; }
    bool visible() const { return mVisible; }
    bool editable() const { return mEditable; }

    void setVisible(bool visible);
    void setEditable(bool editable);

Q_SIGNALS:
    void valueChanged();
    void ValueAboutToChange();
    void visibleChanged(bool visible);
    void editableChanged();

protected:
    cProperty(const QString &name, ePropertyType type, QObject *parent, bool editable);

private:
    const ePropertyType mType;
    bool mVisible = true;
    bool mEditable = true;
    bool mReadOnly = false;
};
