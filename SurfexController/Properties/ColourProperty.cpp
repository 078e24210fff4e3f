/*
 * Holds a colour whose variant and text writes both end in SetColour, which drops invalid or
 * unchanged colours and signals before and after the assignment.
 */
#include "ColourProperty.h"

cColourProperty::cColourProperty(const QString &name, const QColor &colour, QObject *parent,
                                 bool editable)
    : cProperty(name, ePropertyType::Colour, parent, editable)
    , mColour(colour)
{ }

void cColourProperty::setValue(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<QColor>()) {
        SetColour(value.value<QColor>());
        return;
    }
    // A copy, because convert changes the variant in place; when it fails, the colour stays as it
    // was.
    QVariant converted(value);
    if (converted.convert(QMetaType::fromType<QColor>()))
        SetColour(converted.value<QColor>());
}

QString cColourProperty::stringValue() const
{
    // Red with alpha 128 gives "#80ff0000", opaque red "#ff0000".
    return mColour.name(mColour.alpha() != 255 ? QColor::HexArgb : QColor::HexRgb);
}

void cColourProperty::setStringValue(const QString &value)
{
    SetColour(QColor::fromString(value));
}

void cColourProperty::SetColour(const QColor &colour)
{
    if (!colour.isValid() || colour == mColour)
        return;
    Q_EMIT ValueAboutToChange();
    mColour = colour;
    Q_EMIT valueChanged();
}
