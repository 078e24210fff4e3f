/*
 * Keeps the settings of a text label, saves and loads them as XML attributes, and offers them to
 * QML as plain values. The constructor creates the settings and links each one's valueChanged to
 * the notify signals of the QML properties that depend on it; the getters work out their values
 * from the settings on each call, so nothing is cached. Choices are stored in XML as keys, and a
 * combo row finds its key by position in a matching list. The scale mode steers several things at
 * once: which settings are shown, and which of two border settings borderSize returns.
 */
#include "TextWidget.h"

#include "ColourProperty.h"
#include "ComboProperty.h"
#include "ConfigBase.h"
#include "FloatProperty.h"
#include "FontProperty.h"
#include "GeneralWidgetSupport.h"
#include "SizeFractionProperty.h"
#include "TextBlockProperty.h"
#include "WidgetTypeKeys.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

using GeneralWidgetSupport::FormatNumber;

namespace {

// Splits (display text, key) rows into two lists of the same order, so that a combo row is also a
// valid index into the keys. The texts are appended, so the caller must pass an empty list or the
// rows would shift.
QStringList Keys(std::initializer_list<QPair<QString, QString>> rows, QStringList *displayTexts)
{
    QStringList keys;
    for (const auto &row : rows) {
        displayTexts->append(row.first);
        keys.append(row.second);
    }
    return keys;
}

} // namespace

cTextWidget::cTextWidget(int widgetId, QObject *parent, const cConfigBase &config)
    : cWidget(widgetId, parent)
{
    // The font setting takes the configuration as a non-const QObject, while the widget factory
    // hands it over as const.
    QObject *configuration = const_cast<cConfigBase *>(&config);
    // White with alpha 0: background and border stay invisible until a colour is chosen.
    const QColor transparent(255, 255, 255, 0);

    mText = new cTextBlockProperty(QStringLiteral("Text"), QStringLiteral("Text..."), this, true);
    mTextColour = new cColourProperty(QStringLiteral("Text Colour"), QColor(0, 0, 0), this, true);

    QStringList alignTexts;
    mAlignmentKeys = Keys({{QStringLiteral("Left"), QStringLiteral("left")},
                           {QStringLiteral("Center"), QStringLiteral("center")},
                           {QStringLiteral("Right"), QStringLiteral("right")}},
                          &alignTexts);
    QStringList verticalTexts;
    mVerticalAlignmentKeys = Keys({{QStringLiteral("Top"), QStringLiteral("top")},
                                   {QStringLiteral("Center"), QStringLiteral("center")},
                                   {QStringLiteral("Bottom"), QStringLiteral("bottom")}},
                                  &verticalTexts);
    mAlign = new cComboProperty(QStringLiteral("Align"), 0, alignTexts, this);
    // Starts on row 1, "Center", unlike the horizontal alignment, which starts on row 0, "Left".
    mAlignVertical = new cComboProperty(QStringLiteral("Align Vertical"), 1, verticalTexts, this);
    mFont = new cFontProperty(QStringLiteral("Font"), QStringLiteral("lato"), configuration, this,
                              true);
    mBackgroundColour
        = new cColourProperty(QStringLiteral("Background Colour"), transparent, this, true);
    mRadius = new cSizeFractionProperty(QStringLiteral("Radius"), 0.0f, this, 0.0f, 1.0f);
    mMargin = new cSizeFractionProperty(QStringLiteral("Margin"), 0.0f, this, 0.0f, 1.0f);
    QStringList scaleTexts;
    mScaleModeKeys = Keys({{QStringLiteral("Scale Text"), QStringLiteral("scaleToFit")},
                           {QStringLiteral("Fixed Size"), QStringLiteral("fixed")}},
                          &scaleTexts);
    // Row 0 is "Scale Text", so a new widget fits its text and "Font Size" has no say until the
    // mode changes.
    mScaleMode = new cComboProperty(QStringLiteral("Scale Mode"), 0, scaleTexts, this);
    mFontSize = new cFloatProperty(QStringLiteral("Font Size"), 20.0f, this, 0.0f, 200.0f);
    QStringList wrapTexts;
    mWrapModeKeys = Keys({{QStringLiteral("No Wrap"), QStringLiteral("noWrap")},
                          {QStringLiteral("Word Wrap"), QStringLiteral("wordWrap")}},
                         &wrapTexts);
    mWrapMode = new cComboProperty(QStringLiteral("Wrap Mode"), 0, wrapTexts, this);
    mBorderColour = new cColourProperty(QStringLiteral("Border Colour"), transparent, this, true);
    // Two border settings with different ranges: this one serves the fixed size mode, "Border
    // Scale" the scaling mode. borderSize() picks between them.
    mBorderSize = new cFloatProperty(QStringLiteral("Border Size"), 1.0f, this, 1.0f, 200.0f);
    mBorderScale = new cFloatProperty(QStringLiteral("Border Scale"), 1.0f, this, 0.05f, 8.0f);

    connect(mText, &cProperty::valueChanged, this, &cTextWidget::textChanged);
    connect(mTextColour, &cProperty::valueChanged, this, &cTextWidget::textColourChanged);
    connect(mAlign, &cProperty::valueChanged, this, &cTextWidget::textAlignmentChanged);
    connect(mAlignVertical, &cProperty::valueChanged, this,
            &cTextWidget::textVerticalAlignmentChanged);
    connect(mFont, &cProperty::valueChanged, this, &cTextWidget::textFontChanged);
    // textFont returns the same pointer when the font's resource changes, so this signal is what
    // makes QML bindings evaluate it again.
    connect(mFont, &cFontProperty::FontResourceChanged, this, &cTextWidget::textFontChanged);
    connect(mBackgroundColour, &cProperty::valueChanged, this,
            &cTextWidget::backgroundColourChanged);
    connect(mBorderColour, &cProperty::valueChanged, this, &cTextWidget::borderColourChanged);
    connect(mRadius, &cProperty::valueChanged, this, &cTextWidget::cornerRadiusChanged);
    connect(mScaleMode, &cProperty::valueChanged, this, &cTextWidget::scaleToFitChanged);
    // borderSize() switches to the other setting when the mode changes, so its signal must be sent
    // here too, or QML would keep the border of the old mode.
    connect(mScaleMode, &cProperty::valueChanged, this, &cTextWidget::borderSizeChanged);
    connect(mScaleMode, &cProperty::valueChanged, this, &cTextWidget::SetPropertyVisibility);
    connect(mFontSize, &cProperty::valueChanged, this, &cTextWidget::fontSizeChanged);
    connect(mWrapMode, &cProperty::valueChanged, this, &cTextWidget::wrapModeChanged);
    connect(mBorderSize, &cProperty::valueChanged, this, &cTextWidget::borderSizeChanged);
    connect(mBorderScale, &cProperty::valueChanged, this, &cTextWidget::borderSizeChanged);
    connect(mMargin, &cProperty::valueChanged, this, &cTextWidget::marginChanged);

    // The casts give the list a single element type; without them the loop could not deduce one
    // from the different property classes.
    for (cProperty *property :
         {static_cast<cProperty *>(mText), static_cast<cProperty *>(mFont),
          static_cast<cProperty *>(mScaleMode), static_cast<cProperty *>(mFontSize),
          static_cast<cProperty *>(mWrapMode), static_cast<cProperty *>(mTextColour),
          static_cast<cProperty *>(mAlign), static_cast<cProperty *>(mAlignVertical)})
        AddPropertyToCategory(ePropertyCategory::Text, property);
    for (cProperty *property :
         {static_cast<cProperty *>(mMargin), static_cast<cProperty *>(mBackgroundColour),
          static_cast<cProperty *>(mBorderColour), static_cast<cProperty *>(mBorderScale),
          static_cast<cProperty *>(mBorderSize), static_cast<cProperty *>(mRadius)})
        AddPropertyToCategory(ePropertyCategory::Appearance, property);

    // No valueChanged has reached the slot yet, so the visibility for the initial mode is set by
    // hand. All four settings it touches must exist by now.
    SetPropertyVisibility();
}

cWidget *cTextWidget::Create(int id, QObject *parent, const cConfigBase &config)
{
    // CreateProperties runs on the fully constructed widget, so the settings above already exist,
    // and its result is what the caller receives.
    return (new cTextWidget(id, parent, config))->CreateProperties();
}

QString cTextWidget::GetType() const
{
    return WidgetTypeKeys::Text();
}

void cTextWidget::ReadXml(QXmlStreamReader &reader)
{
    // The base class reads its own attributes first. The reader must still be on the widget's
    // start element afterwards, because attributes() is empty on other tokens.
    cWidget::ReadXml(reader);
    const QXmlStreamAttributes attributes = reader.attributes();
    // Goes through the attributes that are present, so a setting whose attribute is missing keeps
    // its value, and names not listed here are passed over. Note the crossed names near the end:
    // "borderSize" fills mBorderScale, and "fixedBorderSize" fills mBorderSize.
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView name = attribute.name();
        const QString value = attribute.value().toString();
        if (name == u"text")
            mText->setStringValue(value);
        else if (name == u"textFont")
            mFont->setStringValue(value);
        else if (name == u"textColour")
            mTextColour->setStringValue(value);
        else if (name == u"backgroundColour")
            mBackgroundColour->setStringValue(value);
        else if (name == u"borderColour")
            mBorderColour->setStringValue(value);
        else if (name == u"textAlignment")
            SelectComboIndexByKey(value, mAlignmentKeys, mAlign);
        else if (name == u"textVerticalAlignment")
            SelectComboIndexByKey(value, mVerticalAlignmentKeys, mAlignVertical);
        else if (name == u"fitMode")
            SelectComboIndexByKey(value, mScaleModeKeys, mScaleMode);
        else if (name == u"wrapMode")
            SelectComboIndexByKey(value, mWrapModeKeys, mWrapMode);
        else if (name == u"radius")
            ReadLimitedFloat(mRadius, u"radius", value);
        else if (name == u"margin")
            ReadLimitedFloat(mMargin, u"margin", value);
        else if (name == u"fontSize")
            ReadLimitedFloat(mFontSize, u"fontSize", value);
        else if (name == u"borderSize")
            ReadLimitedFloat(mBorderScale, u"borderSize", value);
        else if (name == u"fixedBorderSize")
            ReadLimitedFloat(mBorderSize, u"fixedBorderSize", value);
    }
}

// Each name written here has its branch in ReadXml; a new setting needs both, or it is lost
// between saving and loading. Settings hidden by the current mode are written as well, so
// switching the mode after a reload brings back their old values.
void cTextWidget::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    cWidget::WriteXmlAttributes(writer);
    writer.writeAttribute(QStringLiteral("text"), mText->stringValue());
    writer.writeAttribute(QStringLiteral("textColour"), mTextColour->stringValue());
    writer.writeAttribute(QStringLiteral("textAlignment"), SelectedKey(mAlignmentKeys, mAlign));
    writer.writeAttribute(QStringLiteral("textVerticalAlignment"),
                          SelectedKey(mVerticalAlignmentKeys, mAlignVertical));
    writer.writeAttribute(QStringLiteral("textFont"), mFont->stringValue());
    writer.writeAttribute(QStringLiteral("backgroundColour"), mBackgroundColour->stringValue());
    writer.writeAttribute(QStringLiteral("borderColour"), mBorderColour->stringValue());
    writer.writeAttribute(QStringLiteral("radius"), FormatNumber(mRadius->GetFloatValue()));
    writer.writeAttribute(QStringLiteral("fitMode"), SelectedKey(mScaleModeKeys, mScaleMode));
    writer.writeAttribute(QStringLiteral("wrapMode"), SelectedKey(mWrapModeKeys, mWrapMode));
    writer.writeAttribute(QStringLiteral("fontSize"), FormatNumber(mFontSize->GetFloatValue()));
    // The attribute "borderSize" carries the scale, not mBorderSize, which goes into
    // "fixedBorderSize" below. Swapping them would exchange the two values in layouts already
    // saved.
    writer.writeAttribute(QStringLiteral("borderSize"),
                          FormatNumber(mBorderScale->GetFloatValue()));
    writer.writeAttribute(QStringLiteral("fixedBorderSize"),
                          FormatNumber(mBorderSize->GetFloatValue()));
    writer.writeAttribute(QStringLiteral("margin"), FormatNumber(mMargin->GetFloatValue()));
}

QString cTextWidget::SelectedKey(const QStringList &keys, const cComboProperty *combo) const
{
    // value() gives an empty string for a row outside the list, such as -1 for no selection, so
    // callers need a sensible result for an empty key.
    return keys.value(combo->GetComboIndex());
}

// Shows just the settings that matter in the current mode: "Border Scale" when the text fits
// itself; "Border Size", "Font Size" and "Wrap Mode" at a fixed size. Only visibility changes
// here, not the values.
void cTextWidget::SetPropertyVisibility()
{
    const bool fit = scaleToFit();
    mBorderScale->setVisible(fit);
    mBorderSize->setVisible(!fit);
    mFontSize->setVisible(!fit);
    mWrapMode->setVisible(!fit);
}

QString cTextWidget::text() const
{
    return mText->stringValue();
}

QString cTextWidget::textColour() const
{
    return mTextColour->stringValue();
}

int cTextWidget::textAlignment() const
{
    // Goes by key, so the flags do not depend on the row numbers: row 2 gives "right" and so 2.
    // "center" and an empty key both end at 4.
    const QString key = SelectedKey(mAlignmentKeys, mAlign);
    if (key == u"left")
        return 1;
    if (key == u"right")
        return 2;
    return 4;
}

int cTextWidget::textVerticalAlignment() const
{
    // As for the horizontal flag, "center" and an empty key share the last return, 128.
    const QString key = SelectedKey(mVerticalAlignmentKeys, mAlignVertical);
    if (key == u"top")
        return 32;
    if (key == u"bottom")
        return 64;
    return 128;
}

QString cTextWidget::backgroundColour() const
{
    return mBackgroundColour->stringValue();
}

QString cTextWidget::borderColour() const
{
    return mBorderColour->stringValue();
}

float cTextWidget::cornerRadius() const
{
    return mRadius->GetFloatValue();
}

float cTextWidget::margin() const
{
    return mMargin->GetFloatValue();
}

bool cTextWidget::scaleToFit() const
{
    // An empty key counts as fixed size, since only an exact "scaleToFit" gives true.
    return SelectedKey(mScaleModeKeys, mScaleMode) == u"scaleToFit";
}

float cTextWidget::fontSize() const
{
    return mFontSize->GetFloatValue();
}

int cTextWidget::wrapMode() const
{
    // Depends on the wrap setting alone: the value can be 4 while the text scales to fit, although
    // "Wrap Mode" is hidden then.
    return SelectedKey(mWrapModeKeys, mWrapMode) == u"wordWrap" ? 4 : 0;
}

float cTextWidget::borderSize() const
{
    // The unit changes with the mode, so the reader must look at scaleToFit as well. With "Border
    // Scale" 1.5 and "Border Size" 4, this gives 1.5 when fitting and 4 at a fixed size.
    return scaleToFit() ? mBorderScale->GetFloatValue() : mBorderSize->GetFloatValue();
}
