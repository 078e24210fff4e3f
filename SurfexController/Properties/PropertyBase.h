#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>

// A named setting or a named group of settings. The name is fixed at
// construction; it is what an editor shows ("X", "Font", ...).
class cPropertyBase : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(bool isGroup READ isGroup CONSTANT)

public:
    // The kind of value a property holds. A group has no type of its own.
    enum class ePropertyType {
        Int = 0,
        Float = 1,
        String = 2,
        Combo = 3,
        Group = 4,
        TextBlock = 5,
        Image = 6,
        Colour = 7,
        Font = 8,
        SizeFraction = 9,
        CustomMIDI = 10,
        CustomIP = 11,
        CodeCombo = 12
    };
    Q_ENUM(ePropertyType)

    cPropertyBase(const QString &name, QObject *parent);

    virtual bool isGroup() const = 0;

    QString name() const { return mName; }

private:
    const QString mName;
};

using ePropertyType = cPropertyBase::ePropertyType;
