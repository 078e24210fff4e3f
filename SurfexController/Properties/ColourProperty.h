#pragma once

#include "Property.h"

#include <QtGui/QColor>

// A colour. Invalid colours, from a variant or a text, are ignored.
class cColourProperty : public cProperty
{
    Q_OBJECT

public:
    // The parent is the owning widget.
    cColourProperty(const QString &name, const QColor &colour, QObject *parent, bool editable);

    QVariant value() const override { return QVariant(mColour); }
    void setValue(const QVariant &value) override;
    // "#rrggbb", or "#aarrggbb" when the colour is not opaque.
    QString stringValue() const override;
    // Any form QColor::fromString reads ("#rgb", "#aarrggbb", "red", ...).
    void setStringValue(const QString &value) override;

    void SetColour(const QColor &colour);
    QColor GetColour() const { return mColour; }

private:
    QColor mColour;
};
