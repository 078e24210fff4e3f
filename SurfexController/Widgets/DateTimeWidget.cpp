/*
 * Holds a clock widget's settings as property objects and turns them into the few values its item
 * binds to. Choices are stored as rows of fixed tables, and each row's key serves both as the
 * saved XML text and as the pattern or word the getters return. A property change is relayed as
 * the signal of every getter that depends on it, and for some properties also reruns
 * SetPropertyVisibility. ReadXml and WriteXmlAttributes have to agree on attribute names and
 * tables.
 */
#include "DateTimeWidget.h"

#include "ColourProperty.h"
#include "ConfigBase.h"
#include "FontProperty.h"
#include "GeneralWidgetSupport.h"
#include "SizeFractionProperty.h"
#include "StringProperty.h"
#include "WidgetTypeKeys.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

using GeneralWidgetSupport::SelectedKey;
using GeneralWidgetSupport::YesNoTable;

const tComboOptionTable &cDateTimeWidget::FaceTable()
{
    // These keys are compared as literals in SetPropertyVisibility and timeFormat, and they are
    // written to layouts, so changing one means changing those comparisons and losing the match
    // with saved files. The display texts can change freely.
    static const tComboOptionTable table {{QStringLiteral("Digital"), QStringLiteral("digital")},
                                          {QStringLiteral("Analogue"), QStringLiteral("analogue")},
                                          {QStringLiteral("Date Only"), QStringLiteral("date")}};
    return table;
}

const tComboOptionTable &cDateTimeWidget::DigitalTimeTable()
{
    // The keys are Qt time patterns. An "a" in the pattern makes Qt count "h" on a twelve-hour
    // clock, so 14:05:09 starts with 2:05:09 in the third row, while "hh" without it gives 14 in
    // the first.
    static const tComboOptionTable table {
        {QStringLiteral("24 Hour"), QStringLiteral("hh:mm:ss")},
        {QStringLiteral("24 Hour (No Seconds)"), QStringLiteral("hh:mm")},
        {QStringLiteral("12 Hour AM/PM"), QStringLiteral("h:mm:ss:a")},
        {QStringLiteral("12 Hour AM/PM (No Seconds)"), QStringLiteral("h:mm:a")}};
    return table;
}

const tComboOptionTable &cDateTimeWidget::AnalogueTimeTable()
{
    // The same two patterns as the 24-hour digital rows; here the "ss" part tells the two choices
    // apart.
    static const tComboOptionTable table {
        {QStringLiteral("Show second hand"), QStringLiteral("hh:mm:ss")},
        {QStringLiteral("Hide second hand"), QStringLiteral("hh:mm")}};
    return table;
}

const tComboOptionTable &cDateTimeWidget::DateFormatTable()
{
    // Upper-case MM is the month in Qt patterns (mm would be minutes), and one d drops the leading
    // zero that dd keeps: 5 March 2024 is 05.03.2024 with the third row and Tuesday 5 March 2024
    // with the seventh. The last two keys are words, not patterns: dateFormat() replaces "custom"
    // with the user's text but returns "hidden" as it stands, so its reader has to test for that
    // word before formatting.
    static const tComboOptionTable table {
        {QStringLiteral("dd.MM"), QStringLiteral("dd.MM")},
        {QStringLiteral("MM.dd"), QStringLiteral("MM.dd")},
        {QStringLiteral("dd.MM.yyyy"), QStringLiteral("dd.MM.yyyy")},
        {QStringLiteral("MM.dd.yyyy"), QStringLiteral("MM.dd.yyyy")},
        {QStringLiteral("yyyy.MM.dd"), QStringLiteral("yyyy.MM.dd")},
        {QStringLiteral("Day (short) dd Month (short) yyyy"), QStringLiteral("ddd dd MMM yyyy")},
        {QStringLiteral("Day (long) d Month (long) yyyy"), QStringLiteral("dddd d MMMM yyyy")},
        {QStringLiteral("Day (short), Month (short) dd, yyyy"),
         QStringLiteral("ddd, MMM dd, yyyy")},
        {QStringLiteral("Day (long), Month (long) d, yyyy"), QStringLiteral("dddd, MMMM d, yyyy")},
        {QStringLiteral("yyyy, Month (short) dd, Day(short)"), QStringLiteral("yyyy, MMM dd, ddd")},
        {QStringLiteral("yyyy, Month (long) d, Day(long)"), QStringLiteral("yyyy, MMMM d, dddd")},
        {QStringLiteral("Hidden"), QStringLiteral("hidden")},
        {QStringLiteral("Custom"), QStringLiteral("custom")}};
    return table;
}

cDateTimeWidget::cDateTimeWidget(int widgetId, QObject *parent, const cConfigBase &config)
    : cWidget(widgetId, parent)
    , mColour(new cColourProperty(QStringLiteral("Colour"), QColor(0, 0, 0), this, true))
    , mBackgroundColour(new cColourProperty(QStringLiteral("Background Colour"),
                                            QColor(255, 255, 255), this, true))
    , mBorderColour(
          new cColourProperty(QStringLiteral("Border Colour"), QColor(0, 0, 0), this, true))
    , mFaceFormat(new cComboProperty(QStringLiteral("Face Format"), 0, FaceTable(), this))
    , mDigitalTime(new cComboProperty(QStringLiteral("Digital Time"), 0, DigitalTimeTable(), this))
    , mAnalogueTime(
          new cComboProperty(QStringLiteral("Analogue Time"), 0, AnalogueTimeTable(), this))
    , mDateFormat(new cComboProperty(QStringLiteral("Date Format"), 0, DateFormatTable(), this))
    , mCustomDateFormat(new cStringProperty(QStringLiteral("Custom Date Format"),
                                            QStringLiteral("dd/MM/yy"), this, true))
    , mShowBorder(new cComboProperty(QStringLiteral("Show Border"), 0, YesNoTable(), this))
    , mFont(new cFontProperty(QStringLiteral("Font"), QStringLiteral("lato"),
                              const_cast<cConfigBase *>(&config), this, true))
    , mRadius(new cSizeFractionProperty(QStringLiteral("Radius"), 0.0f, this, 0.0f, 1.0f))
{
    connect(mColour, &cProperty::valueChanged, this, &cDateTimeWidget::colourChanged);
    connect(mBackgroundColour, &cProperty::valueChanged, this,
            &cDateTimeWidget::backgroundColourChanged);
    connect(mBorderColour, &cProperty::valueChanged, this, &cDateTimeWidget::borderColourChanged);
    // A new face has three effects: the face itself, the time pattern, because timeFormat() picks
    // its table by the face, and which properties are visible. Dropping the second connection
    // would leave bindings with the previous face's pattern.
    connect(mFaceFormat, &cProperty::valueChanged, this, &cDateTimeWidget::faceFormatChanged);
    connect(mFaceFormat, &cProperty::valueChanged, this, &cDateTimeWidget::timeFormatChanged);
    connect(mFaceFormat, &cProperty::valueChanged, this, &cDateTimeWidget::SetPropertyVisibility);
    connect(mDigitalTime, &cProperty::valueChanged, this, &cDateTimeWidget::timeFormatChanged);
    connect(mAnalogueTime, &cProperty::valueChanged, this, &cDateTimeWidget::timeFormatChanged);
    // The chosen row and the custom text share one signal because dateFormat() is derived from
    // both. Editing the text while another row is chosen also emits it, and the getter then
    // returns the same value as before.
    connect(mDateFormat, &cProperty::valueChanged, this,
            &cDateTimeWidget::selectedDateFormatChanged);
    connect(mDateFormat, &cProperty::valueChanged, this, &cDateTimeWidget::SetPropertyVisibility);
    connect(mCustomDateFormat, &cProperty::valueChanged, this,
            &cDateTimeWidget::selectedDateFormatChanged);
    connect(mShowBorder, &cProperty::valueChanged, this, &cDateTimeWidget::showBorderChanged);
    connect(mShowBorder, &cProperty::valueChanged, this, &cDateTimeWidget::SetPropertyVisibility);
    connect(mFont, &cProperty::valueChanged, this, &cDateTimeWidget::fontChanged);
    // font() returns the same pointer for the widget's whole life, so this signal is what tells
    // bindings that something behind the pointer has changed.
    connect(mFont, &cFontProperty::FontResourceChanged, this, &cDateTimeWidget::fontChanged);
    connect(mRadius, &cProperty::valueChanged, this, &cDateTimeWidget::cornerRadiusChanged);

    // The casts give the braced list a single element type; with mixed pointer types the loop
    // would not compile.
    for (cProperty *property :
         {static_cast<cProperty *>(mColour), static_cast<cProperty *>(mBackgroundColour),
          static_cast<cProperty *>(mShowBorder), static_cast<cProperty *>(mBorderColour),
          static_cast<cProperty *>(mRadius)})
        AddPropertyToCategory(ePropertyCategory::Appearance, property);
    AddPropertyToCategory(ePropertyCategory::Text, mFont);
    for (cProperty *property :
         {static_cast<cProperty *>(mFaceFormat), static_cast<cProperty *>(mDigitalTime),
          static_cast<cProperty *>(mAnalogueTime), static_cast<cProperty *>(mDateFormat),
          static_cast<cProperty *>(mCustomDateFormat)})
        AddPropertyToCategory(ePropertyCategory::Function, property);
    // The connections above react only to later changes, so the starting visibility has to be set
    // once by hand.
    SetPropertyVisibility();
}

// The constructor does not call CreateProperties, so a widget made with plain new lacks that step.
// The call also supplies the returned pointer.
cWidget *cDateTimeWidget::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cDateTimeWidget(id, parent, config))->CreateProperties();
}

QString cDateTimeWidget::GetType() const
{
    return WidgetTypeKeys::DateTime();
}

// Attributes may come in any order. One that is absent leaves its property at the current value,
// and an unknown name is skipped, which also covers those meant for the base class.
void cDateTimeWidget::ReadXml(QXmlStreamReader &reader)
{
    cWidget::ReadXml(reader);
    // Qt offers attributes only while the reader stands on the start element, so the base call
    // above must not move past it.
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView name = attribute.name();
        const QString value = attribute.value().toString();
        // Combo choices are looked up by key rather than by row number, so rows can be added or
        // reordered in a table without changing what a saved layout means.
        if (name == u"faceFormat")
            SelectComboEntryByKey(value, FaceTable(), mFaceFormat);
        else if (name == u"digitalTimeFormat")
            SelectComboEntryByKey(value, DigitalTimeTable(), mDigitalTime);
        else if (name == u"analogueTimeFormat")
            SelectComboEntryByKey(value, AnalogueTimeTable(), mAnalogueTime);
        else if (name == u"dateFormat")
            SelectComboEntryByKey(value, DateFormatTable(), mDateFormat);
        else if (name == u"showBorder")
            SelectComboEntryByKey(value, YesNoTable(), mShowBorder);
        else if (name == u"customDateFormat")
            mCustomDateFormat->setStringValue(value);
        else if (name == u"textFont")
            mFont->setStringValue(value);
        else if (name == u"colour")
            mColour->setStringValue(value);
        else if (name == u"backgroundColour")
            mBackgroundColour->setStringValue(value);
        else if (name == u"borderColour")
            mBorderColour->setStringValue(value);
        else if (name == u"radius")
            ReadLimitedFloat(mRadius, u"radius", value);
    }
}

// Qt accepts attributes only directly after the start element, so this has to run before any child
// element or text is written.
void cDateTimeWidget::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    cWidget::WriteXmlAttributes(writer);
    // Every setting is written, even one the current face does not use. An analogue clock
    // therefore still saves its digital pattern and gets it back when the face is switched after a
    // reload.
    writer.writeAttribute(QStringLiteral("faceFormat"), SelectedKey(FaceTable(), mFaceFormat));
    writer.writeAttribute(QStringLiteral("digitalTimeFormat"),
                          SelectedKey(DigitalTimeTable(), mDigitalTime));
    writer.writeAttribute(QStringLiteral("analogueTimeFormat"),
                          SelectedKey(AnalogueTimeTable(), mAnalogueTime));
    writer.writeAttribute(QStringLiteral("dateFormat"),
                          SelectedKey(DateFormatTable(), mDateFormat));
    writer.writeAttribute(QStringLiteral("customDateFormat"), mCustomDateFormat->stringValue());
    writer.writeAttribute(QStringLiteral("showBorder"), SelectedKey(YesNoTable(), mShowBorder));
    writer.writeAttribute(QStringLiteral("textFont"), mFont->stringValue());
    writer.writeAttribute(QStringLiteral("colour"), mColour->stringValue());
    writer.writeAttribute(QStringLiteral("backgroundColour"), mBackgroundColour->stringValue());
    writer.writeAttribute(QStringLiteral("borderColour"), mBorderColour->stringValue());
    writer.writeAttribute(QStringLiteral("radius"),
                          GeneralWidgetSupport::FormatNumber(mRadius->GetFloatValue()));
}

// Recomputes all five flags from the current choices, so it can be called at any time and in any
// order. With the analogue face, border "no" and date "custom", the analogue time and the custom
// text are visible, while the digital time, radius and border colour are not. The date face hides
// both time choices but keeps the radius. Only visibility changes here; the values stay.
void cDateTimeWidget::SetPropertyVisibility()
{
    const QString face = faceFormat();
    mDigitalTime->setVisible(face == u"digital");
    mAnalogueTime->setVisible(face == u"analogue");
    mRadius->setVisible(face != u"analogue");
    mBorderColour->setVisible(SelectedKey(YesNoTable(), mShowBorder) != u"no");
    mCustomDateFormat->setVisible(SelectedKey(DateFormatTable(), mDateFormat) == u"custom");
}

QString cDateTimeWidget::faceFormat() const
{
    return SelectedKey(FaceTable(), mFaceFormat);
}

QString cDateTimeWidget::timeFormat() const
{
    // With "hh:mm" chosen for digital and "hh:mm:ss" for analogue, switching from the digital to
    // the date face changes the result from the first to the second, although the date face has no
    // time choice of its own.
    if (faceFormat() == u"digital")
        return SelectedKey(DigitalTimeTable(), mDigitalTime);
    return SelectedKey(AnalogueTimeTable(), mAnalogueTime);
}

QString cDateTimeWidget::dateFormat() const
{
    const QString key = SelectedKey(DateFormatTable(), mDateFormat);
    // The custom text is passed on unchecked, even when empty. The initial "dd/MM/yy" would show 5
    // March 2024 as 05/03/24.
    if (key == u"custom")
        return mCustomDateFormat->stringValue();
    return key;
}

QString cDateTimeWidget::colour() const
{
    // The colour getters return the same text that is saved to XML, so what the item shows and
    // what is stored cannot differ.
    return mColour->stringValue();
}

QString cDateTimeWidget::backgroundColour() const
{
    return mBackgroundColour->stringValue();
}

QString cDateTimeWidget::borderColour() const
{
    return mBorderColour->stringValue();
}

bool cDateTimeWidget::showBorder() const
{
    return SelectedKey(YesNoTable(), mShowBorder) == u"yes";
}

float cDateTimeWidget::cornerRadius() const
{
    // The same number that WriteXmlAttributes formats for saving. It is a fraction, not a pixel
    // count, so the item has to scale it to its own size.
    return mRadius->GetFloatValue();
}
