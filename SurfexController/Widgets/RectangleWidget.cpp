/*
 * Keeps a rectangle's look in eight property objects and shows their values to QML as read-only
 * properties. The constructor wires each property's valueChanged to the matching NOTIFY signal, so
 * an edit or a loaded value reaches QML through the same path. ReadXml() and WriteXmlAttributes()
 * turn the same properties from and into XML attributes, using fixed keys for the two combo
 * choices. The colour mode also decides which of the colour properties are visible, and
 * SetPropertyVisibility() must run after it may have changed.
 */
#include "RectangleWidget.h"

#include "ColourProperty.h"
#include "ComboProperty.h"
#include "FloatProperty.h"
#include "GeneralWidgetSupport.h"
#include "SizeFractionProperty.h"
#include "WidgetTypeKeys.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

using GeneralWidgetSupport::FormatNumber;

// The border starts with size 1 but a colour of alpha 0, so it cannot be seen until a colour with
// some opacity is set. The two combos start at index 0, which means a solid fill and, once the
// gradient is chosen, one from top to bottom.
cRectangleWidget::cRectangleWidget(int widgetId, QObject *parent)
    : cWidget(widgetId, parent)
    , mColour(new cColourProperty(QStringLiteral("Colour"), QColor(0, 0, 0), this, true))
    , mRadius(new cSizeFractionProperty(QStringLiteral("Radius"), 0.0f, this, 0.0f, 1.0f))
    , mColourMode(new cComboProperty(
          QStringLiteral("Colour Mode"), 0,
          QStringList {QStringLiteral("Solid"), QStringLiteral("Gradient")}, this))
    , mGradientStyle(new cComboProperty(
          QStringLiteral("Gradient Style"), 0,
          QStringList {QStringLiteral("Top-to-bottom"), QStringLiteral("Left-to-right")}, this))
    , mGradientStart(
          new cColourProperty(QStringLiteral("Gradient Start"), QColor(0, 0, 0), this, true))
    , mGradientEnd(new cColourProperty(QStringLiteral("Gradient End"), QColor(0, 0, 0), this, true))
    , mBorderColour(new cColourProperty(QStringLiteral("Border Colour"), QColor(255, 255, 255, 0),
                                        this, true))
    , mBorderSize(new cFloatProperty(QStringLiteral("Border Size"), 1.0f, this, 0.0f, 200.0f))
{
    // These relays are what make QML bindings read the getters again; a property left out here
    // would keep its old value on screen.
    connect(mColour, &cProperty::valueChanged, this, &cRectangleWidget::colourChanged);
    connect(mRadius, &cProperty::valueChanged, this, &cRectangleWidget::cornerRadiusChanged);
    connect(mColourMode, &cProperty::valueChanged, this, &cRectangleWidget::useGradientChanged);
    // A second connection on the same signal. Qt runs slots in the order they were connected, so
    // useGradientChanged goes out before the properties are shown or hidden.
    connect(mColourMode, &cProperty::valueChanged, this, &cRectangleWidget::SetPropertyVisibility);
    connect(mGradientStyle, &cProperty::valueChanged, this,
            &cRectangleWidget::gradientTopToBottomChanged);
    connect(mGradientStart, &cProperty::valueChanged, this,
            &cRectangleWidget::gradientColourStartChanged);
    connect(mGradientEnd, &cProperty::valueChanged, this,
            &cRectangleWidget::gradientColourEndChanged);
    connect(mBorderColour, &cProperty::valueChanged, this, &cRectangleWidget::borderColourChanged);
    connect(mBorderSize, &cProperty::valueChanged, this, &cRectangleWidget::borderSizeChanged);

    // The casts give the braced list one element type, which the loop needs because the properties
    // are of four different classes.
    for (cProperty *property :
         {static_cast<cProperty *>(mColour), static_cast<cProperty *>(mColourMode),
          static_cast<cProperty *>(mGradientStyle), static_cast<cProperty *>(mGradientStart),
          static_cast<cProperty *>(mGradientEnd), static_cast<cProperty *>(mBorderColour),
          static_cast<cProperty *>(mBorderSize), static_cast<cProperty *>(mRadius)})
        AddPropertyToCategory(ePropertyCategory::Appearance, property);
    // No signal has fired yet, so the starting mode has to be applied by hand. With Solid, the
    // three gradient properties are hidden.
    SetPropertyVisibility();
}

// CreateProperties() runs on the fully constructed object and its result is what the caller
// receives. The configuration is not needed, as no property here is built from it.
cWidget *cRectangleWidget::Create(int id, QObject *parent, const cConfigBase &config)
{
    Q_UNUSED(config)
    return (new cRectangleWidget(id, parent))->CreateProperties();
}

QString cRectangleWidget::GetType() const
{
    return WidgetTypeKeys::Rectangle();
}

void cRectangleWidget::ReadXml(QXmlStreamReader &reader)
{
    // The reader must still be on the start element afterwards, since its attributes are read
    // again below.
    cWidget::ReadXml(reader);
    const QXmlStreamAttributes attributes = reader.attributes();
    // Attributes may come in any order, unknown names are ignored, and a missing one leaves its
    // property as it was. For the combos only "solid" and "t-b" select index 0; any other text
    // selects index 1, so colourMode="other" is read as a gradient.
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView name = attribute.name();
        const QStringView value = attribute.value();
        if (name == u"colour")
            mColour->setStringValue(value.toString());
        else if (name == u"gradientStartColour")
            mGradientStart->setStringValue(value.toString());
        else if (name == u"gradientEndColour")
            mGradientEnd->setStringValue(value.toString());
        else if (name == u"borderColour")
            mBorderColour->setStringValue(value.toString());
        else if (name == u"radius")
            ReadLimitedFloat(mRadius, u"radius", value);
        else if (name == u"borderSize")
            ReadLimitedFloat(mBorderSize, u"borderSize", value);
        else if (name == u"colourMode")
            mColourMode->SetComboIndex(value == u"solid" ? 0 : 1, false);
        else if (name == u"gradientMode")
            mGradientStyle->SetComboIndex(value == u"t-b" ? 0 : 1, false);
    }
    // Run once after the loop, so the visibility fits the final mode whether or not setting the
    // combo raised valueChanged.
    SetPropertyVisibility();
}

// Writes the attribute names and keys that ReadXml() compares with, so the two must be changed
// together. The flat colour and both gradient colours are written in either mode, which keeps the
// unused ones across a save.
void cRectangleWidget::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    cWidget::WriteXmlAttributes(writer);
    writer.writeAttribute(QStringLiteral("colour"), mColour->stringValue());
    writer.writeAttribute(QStringLiteral("radius"), FormatNumber(mRadius->GetFloatValue()));
    writer.writeAttribute(QStringLiteral("colourMode"),
                          useGradient() ? QStringLiteral("gradient") : QStringLiteral("solid"));
    writer.writeAttribute(QStringLiteral("gradientMode"),
                          gradientTopToBottom() ? QStringLiteral("t-b") : QStringLiteral("l-r"));
    writer.writeAttribute(QStringLiteral("gradientStartColour"), mGradientStart->stringValue());
    writer.writeAttribute(QStringLiteral("gradientEndColour"), mGradientEnd->stringValue());
    writer.writeAttribute(QStringLiteral("borderColour"), mBorderColour->stringValue());
    writer.writeAttribute(QStringLiteral("borderSize"), FormatNumber(mBorderSize->GetFloatValue()));
}

void cRectangleWidget::SetPropertyVisibility()
{
    const bool gradient = useGradient();
    mColour->setVisible(!gradient);
    mGradientStyle->setVisible(gradient);
    mGradientStart->setVisible(gradient);
    mGradientEnd->setVisible(gradient);
}

QString cRectangleWidget::colour() const
{
    return mColour->stringValue();
}

float cRectangleWidget::cornerRadius() const
{
    return mRadius->GetFloatValue();
}

bool cRectangleWidget::useGradient() const
{
    // Any index but 0 counts as a gradient, matching the order of the texts given to the combo in
    // the constructor.
    return mColourMode->GetComboIndex() != 0;
}

bool cRectangleWidget::gradientTopToBottom() const
{
    return mGradientStyle->GetComboIndex() == 0;
}

QString cRectangleWidget::gradientColourStart() const
{
    return mGradientStart->stringValue();
}

QString cRectangleWidget::gradientColourEnd() const
{
    return mGradientEnd->stringValue();
}

QString cRectangleWidget::borderColour() const
{
    return mBorderColour->stringValue();
}

float cRectangleWidget::borderSize() const
{
    return mBorderSize->GetFloatValue();
}
