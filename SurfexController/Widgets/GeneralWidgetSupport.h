#pragma once

#include "ComboProperty.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

// Small helpers the plain (not console-linked) widgets share.
namespace GeneralWidgetSupport {

// A number as the configuration XML carries it: general notation, at most six
// significant digits ("0", "0.25", "20").
inline QString FormatNumber(float value)
{
    return QString::number(double(value), 'g', 6);
}

// The key of a combo's selected row; empty when the row is outside the table.
inline QString SelectedKey(const tComboOptionTable &table, const cComboProperty *combo)
{
    const int index = combo ? combo->GetComboIndex() : -1;
    if (index < 0 || index >= table.size())
        return QString();
    return table.at(index).second;
}

// The yes/no table: ("Yes", "yes"), ("No", "no"); made once.
inline const tComboOptionTable &YesNoTable()
{
    static const tComboOptionTable table {{QStringLiteral("Yes"), QStringLiteral("yes")},
                                          {QStringLiteral("No"), QStringLiteral("no")}};
    return table;
}

} // namespace GeneralWidgetSupport
