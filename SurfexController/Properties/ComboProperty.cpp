/*
 * Keeps a choice as a position in a list of display texts, either of which can be replaced.
 * Changes of the position pass through SetComboIndex, which ignores an equal index; the methods
 * that replace the list therefore signal the value themselves when only the list changed.
 */
#include "ComboProperty.h"

#include "ZKNetTrace.h"

cComboProperty::cComboProperty(const QString &name, int index, const QStringList &values,
                               QObject *parent)
    : cProperty(name, ePropertyType::Combo, parent, true)
    , mIndex(index)
    , mValues(values)
{ }

cComboProperty::cComboProperty(const QString &name, int index, const tComboOptionTable &options,
                               QObject *parent)
    : cComboProperty(name, index, DisplayTexts(options), parent)
{ }

QStringList cComboProperty::DisplayTexts(const tComboOptionTable &options)
{
    QStringList texts;
    texts.reserve(options.size());
    for (const auto &option : options)
        texts.append(option.first);
    return texts;
}

void cComboProperty::setValue(const QVariant &value)
{
    bool ok = false;
    const int converted = value.toInt(&ok);
    SetComboIndex(converted, false);
    if (!ok)
        ZKNET_ERROR("Error setting property combo int");
}

QString cComboProperty::stringValue() const
{
    // SetComboIndex does not check the range, and while comboValuesChanged is handled the old
    // index may lie beyond a shorter new list; either case gives an empty text.
    return mIndex >= 0 && mIndex < mValues.size() ? mValues.at(mIndex) : QString();
}

void cComboProperty::SetComboIndex(int index, bool silent)
{
    if (index == mIndex)
        return;
    // Silent leaves out only this announcement; valueChanged is still emitted below.
    if (!silent)
        Q_EMIT ValueAboutToChange();
    mIndex = index;
    Q_EMIT valueChanged();
}

void cComboProperty::SetComboValues(const QStringList &values, int index, bool silent)
{
    if (values != mValues) {
        if (!silent)
            Q_EMIT ValueAboutToChange();
        mValues = values;
        Q_EMIT comboValuesChanged();
        // The same index can now stand for another text, and SetComboIndex would return without
        // signalling it.
        if (index == mIndex) {
            Q_EMIT valueChanged();
            return;
        }
    }
    SetComboIndex(index, silent);
}

void cComboProperty::UpdateComboValues(const QStringList &values, int index)
{
    // An equal list ends the call with the index unused, whereas SetComboValues still applies it.
    if (values == mValues)
        return;
    Q_EMIT ValueAboutToChange();
    mValues = values;
    Q_EMIT comboValuesChanged();
    if (index == mIndex) {
        Q_EMIT valueChanged();
        return;
    }
    SetComboIndex(index, false);
}
