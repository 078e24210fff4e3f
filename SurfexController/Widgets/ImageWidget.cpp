/*
 * Keeps the settings of a picture widget in property objects and hands them to the view as plain
 * values. The properties' change signals are passed on as the widget's own, and a change of
 * picture or of the ratio setting also recomputes which properties are shown. Reading and writing
 * XML let cWidget handle the shared attributes first and then carry the same four of this class.
 */
#include "ImageWidget.h"

#include "ColourProperty.h"
#include "ComboProperty.h"
#include "ConfigBase.h"
#include "GeneralWidgetSupport.h"
#include "ImageProperty.h"
#include "IntProperty.h"
#include "WidgetTypeKeys.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

using GeneralWidgetSupport::YesNoTable;

// The configuration is held by reference and must outlive the widget. It is declared before
// mImage, so it is already bound when its address is passed on in the initialiser list.
cImageWidget::cImageWidget(int widgetId, QObject *parent, const cConfigBase &config)
    : cWidget(widgetId, parent)
    , mConfiguration(const_cast<cConfigBase &>(config))
    , mImage(new cImageProperty(QStringLiteral("Image"), &mConfiguration, this))
    , mColour(new cColourProperty(QStringLiteral("Colour"), QColor(0xD7, 0xD6, 0xD5), this, true))
    , mOpacity(new cIntProperty(QStringLiteral("Opacity"), 100, this, 0, 100))
    , mUseImageRatio(new cComboProperty(QStringLiteral("Use Image Ratio"), 1,
                                        cComboProperty::DisplayTexts(YesNoTable()), this))
{
    connect(mImage, &cProperty::valueChanged, this, &cImageWidget::imageIdentifierChanged);
    connect(mImage, &cImageProperty::ImageChanged, this, &cImageWidget::imageChanged);
    // A different id and a different picture behind the same id can both change whether the colour
    // applies, so both signals lead here.
    connect(mImage, &cImageProperty::ImageChanged, this, &cImageWidget::SetPropertyVisibility);
    connect(mImage, &cProperty::valueChanged, this, &cImageWidget::SetPropertyVisibility);
    connect(mUseImageRatio, &cProperty::valueChanged, this, &cImageWidget::SetPropertyVisibility);
    // Connected after SetPropertyVisibility, and Qt calls slots in connection order, so the
    // visibility is settled before this signal goes out.
    connect(mUseImageRatio, &cProperty::valueChanged, this,
            &cImageWidget::useImageAspectRatioChanged);
    connect(mColour, &cProperty::valueChanged, this, &cImageWidget::colourChanged);
    connect(mOpacity, &cProperty::valueChanged, this, &cImageWidget::opacityChanged);

    AddPropertyToCategory(ePropertyCategory::Appearance, mImage);
    AddPropertyToCategory(ePropertyCategory::Appearance, mColour);
    AddPropertyToCategory(ePropertyCategory::Appearance, mOpacity);
    AddPropertyToCategory(ePropertyCategory::Geometry, mUseImageRatio);
    // Sets the starting visibility by hand, since the connections act only on later changes. The
    // content size mode property is dereferenced here, so it must exist before CreateProperties()
    // runs.
    SetPropertyVisibility();
}

cWidget *cImageWidget::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cImageWidget(id, parent, config))->CreateProperties();
}

QString cImageWidget::GetType() const
{
    return WidgetTypeKeys::Image();
}

void cImageWidget::ReadXml(QXmlStreamReader &reader)
{
    cWidget::ReadXml(reader);
    // Fetched after the base has read its share, so the base must leave the reader on the start
    // element.
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView name = attribute.name();
        const QStringView value = attribute.value();
        if (name == u"resourceId") {
            // The id goes through the configuration's translation first, so the translated id is
            // what the view sees and what is written back.
            mImage->setStringValue(mConfiguration.TranslateResourceId(value.toString()));
        } else if (name == u"colour") {
            mColour->setStringValue(value.toString());
        } else if (name == u"opacity") {
            // Not an integer, or too large for one: 0.
            mOpacity->SetIntValue(value.toInt(nullptr, 10));
        } else if (name == u"useImageAspectRatio") {
            // Only a key of the table counts; anything else leaves the setting.
            const tComboOptionTable &table = YesNoTable();
            // The match is case-sensitive: "yes" selects row 0 and "no" row 1.
            for (int row = 0; row < table.size(); ++row) {
                if (value == table.at(row).second)
                    mUseImageRatio->SetComboIndex(row, false);
            }
        }
    }
}

void cImageWidget::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    cWidget::WriteXmlAttributes(writer);
    writer.writeAttribute(QStringLiteral("resourceId"), mImage->stringValue());
    writer.writeAttribute(QStringLiteral("colour"), mColour->stringValue());
    writer.writeAttribute(QStringLiteral("opacity"), QString::number(mOpacity->GetIntValue()));
    // An index outside the table writes an empty value, which matches no key when ReadXml meets it
    // again.
    writer.writeAttribute(QStringLiteral("useImageAspectRatio"),
                          GeneralWidgetSupport::SelectedKey(YesNoTable(), mUseImageRatio));
}

void cImageWidget::SetPropertyVisibility()
{
    mColour->setVisible(mConfiguration.isImageRecolourable(mImage->stringValue()));
    // The content size mode is offered only while the picture's own ratio is not in use.
    GetContentSizeModeProperty()->setVisible(!useImageAspectRatio());
}

QString cImageWidget::imageIdentifier() const
{
    return mImage->stringValue();
}

QString cImageWidget::colour() const
{
    return mColour->stringValue();
}

float cImageWidget::opacity() const
{
    // The percentage is scaled to a fraction, so 25 gives 0.25.
    return float(mOpacity->GetIntValue()) * 0.01f;
}

bool cImageWidget::useImageAspectRatio() const
{
    // An index outside the table gives an empty key and so counts as no.
    return GeneralWidgetSupport::SelectedKey(YesNoTable(), mUseImageRatio) == u"yes";
}
