/*
 * Stores the code of the chosen entry and works out its position by searching the entries whenever
 * it is asked for. Choosing by position translates the index to a code and goes through setValue.
 */
#include "CodeComboProperty.h"

cCodeComboProperty::cCodeComboProperty(const QString &name, int code,
                                       const tCodeComboEntries &entries, QObject *parent)
    : cProperty(name, ePropertyType::CodeCombo, parent, true)
    , mValue(code)
    , mEntries(entries)
{ }

void cCodeComboProperty::setValue(const QVariant &value)
{
    if (value == mValue)
        return;
    Q_EMIT ValueAboutToChange();
    mValue = value;
    Q_EMIT valueChanged();
    // The code is already stored, so a handler that reads comboIndex gets the new position.
    Q_EMIT comboIndexChanged();
}

QString cCodeComboProperty::stringValue() const
{
    const int index = comboIndex();
    return index >= 0 ? mEntries.at(index).second : QString();
}

QStringList cCodeComboProperty::comboValues() const
{
    QStringList texts;
    texts.reserve(mEntries.size());
    for (const auto &entry : mEntries)
        texts.append(entry.second);
    return texts;
}

int cCodeComboProperty::comboIndex() const
{
    for (int i = 0; i < mEntries.size(); ++i) {
        if (mEntries.at(i).first == mValue)
            return i;
    }
    return -1;
}

void cCodeComboProperty::setComboIndex(int index)
{
    if (index < 0 || index >= mEntries.size())
        return;
    // With codes 5, 7, 5, choosing index 2 stores 5, and comboIndex then reports 0, the first
    // match.
    setValue(mEntries.at(index).first);
}

void cCodeComboProperty::SetEntries(const tCodeComboEntries &entries)
{
    if (entries == mEntries)
        return;
    mEntries = entries;
    Q_EMIT comboValuesChanged();
    // The code stays but its position may move: code 7 goes from index 1 to 0 when the entry
    // before it is removed, or to -1 when its own entry is.
    Q_EMIT comboIndexChanged();
}
