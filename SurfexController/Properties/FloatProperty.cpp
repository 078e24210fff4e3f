/*
 * Holds a single-precision number, signals around a change and turns the number into short text.
 * Variant writes are converted in setValue and passed on to SetFloatValue, the one method that
 * changes the stored number after construction. FormatTrimmed keeps no state, so subclasses can
 * reuse it with their own scale.
 */
#include "FloatProperty.h"

#include "ZKNetTrace.h"

#include <QtCore/QRegularExpression>

#include <cmath>

cFloatProperty::cFloatProperty(const QString &name, float value, QObject *parent, float min,
                               float max)
    : cFloatProperty(name, ePropertyType::Float, value, parent, min, max)
{ }

cFloatProperty::cFloatProperty(const QString &name, ePropertyType type, float value,
                               QObject *parent, float min, float max)
    : cProperty(name, type, parent, true)
    , mValue(value)
    , mMinimum(min)
    , mMaximum(max)
{ }

void cFloatProperty::setValue(const QVariant &value)
{
    bool ok = false;
    const float converted = value.toFloat(&ok);
    SetFloatValue(converted);
    if (!ok)
        ZKNET_ERROR("Error setting property float");
}

void cFloatProperty::SetFloatValue(float value)
{
    // The comparison is exact, with no tolerance, so the smallest difference counts as a change.
    if (value == mValue && !std::isnan(value) && !std::isnan(mValue))
        return;
    Q_EMIT ValueAboutToChange();
    mValue = value;
    Q_EMIT valueChanged();
}

QString cFloatProperty::stringValue() const
{
    return FormatTrimmed(double(mValue), 4);
}

QString cFloatProperty::FormatTrimmed(double value, int decimals)
{
    // Zeros must go before the point, which ends the text only once they are gone: 2.5 is
    // "2.5000", then "2.5"; 2.0 is "2.0000", then "2.", then "2".
    static const QRegularExpression trailingZeros(QStringLiteral("0+$"));
    static const QRegularExpression trailingPoint(QStringLiteral("\\.$"));
    QString text = QString::number(value, 'f', decimals);
    text.replace(trailingZeros, QString());
    text.replace(trailingPoint, QString());
    return text;
}
