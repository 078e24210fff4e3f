/*
 * Builds the bar meter from the settings and level driver of its base class and adds picture,
 * orientation and scale. Construction has two phases: the constructor makes the appearance
 * settings, then CreateProperties of the Korvo or Tessel subclass runs CreateMeterProperties for
 * what depends on the channel table. The subclasses differ in type key, channel table, path
 * patterns and, for Tessel zones, the metering points. Settings are combo indices in memory but
 * table keys in XML, so display texts can change without affecting saved files.
 */
#include "ZKNetMeterWidget.h"

#include "ConfigBase.h"
#include "ImageProperty.h"
#include "IntProperty.h"
#include "LevelWidgetTables.h"
#include "SizeFractionProperty.h"
#include "WidgetTypeKeys.h"
#include "ZKNetMeterDriver.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

namespace tables = LevelWidgetTables;

namespace MeterWidgets {

// Each row pairs the text for the editor with the key for the path. Row order matters, because a
// combo box remembers its choice as an index.
tComboOptionTable TesselZonePoints()
{
    using tRow = std::pair<QString, QString>;
    return {tRow(QStringLiteral("Post PEQ"), QStringLiteral("postpeq")),
            tRow(QStringLiteral("Post GEQ"), QStringLiteral("postgeq")),
            tRow(QStringLiteral("Post Compressor"), QStringLiteral("postcomp")),
            tRow(QStringLiteral("Post Fader"), QStringLiteral("postfad")),
            tRow(QStringLiteral("Post Full Range Limiter"), QStringLiteral("postlim"))};
}

} // namespace MeterWidgets

// The channel settings are not made here: virtual calls from a constructor do not reach the
// subclass, and GetChannelTypeTable is pure virtual at this level. They wait for
// CreateMeterProperties.
cZKNetMeterWidget::cZKNetMeterWidget(int widgetId, QObject *parent, const cConfigBase &config)
    : cZKNetMeterBase(widgetId, parent, config)
{
    mImage = new cImageProperty(QStringLiteral("Image"), ConfigurationObject(), this);
    mImage->setStringValue(QStringLiteral("_basic"));
    mOrientation
        = new cComboProperty(QStringLiteral("Orientation"), 0,
                             cComboProperty::DisplayTexts(tables::MeterOrientationTable()), this);
    mShowScale = new cComboProperty(QStringLiteral("Show Scale"), 0,
                                    cComboProperty::DisplayTexts(tables::MeterOnOffTable()), this);
}

// The order counts. CreateChannelProperties has to come before AddEditorProperties, which hands
// over the channel and meter type settings, and those pointers are null until then.
void cZKNetMeterWidget::CreateMeterProperties()
{
    cZKNetWidget::CreateProperties();
    CreateChannelProperties();
    AddEditorProperties();
    ConnectPropertySignals();
    CreateMeterDriver();
    UpdatePropertyVisibility();
}

void cZKNetMeterWidget::ConnectPropertySignals()
{
    using tSelf = cZKNetMeterWidget;
    cZKNetMeterBase::ConnectPropertySignals();
    // The image setting has two signals: valueChanged reports a new identifier string,
    // ImageChanged the picture itself.
    connect(mImage, &cProperty::valueChanged, this, &tSelf::imageIdentifierChanged);
    connect(mImage, &cImageProperty::ImageChanged, this, &tSelf::imageChanged);
    connect(mShowScale, &cProperty::valueChanged, this, &tSelf::showMeterScaleChanged);
    connect(mOrientation, &cProperty::valueChanged, this, &tSelf::PropertyOrientationChanged);
}

void cZKNetMeterWidget::AddEditorProperties()
{
    cZKNetMeterBase::AddEditorProperties();
    // The radius belongs to the base class but is registered here, so that it appears among the
    // bar's own appearance settings.
    for (cProperty *property :
         {static_cast<cProperty *>(mImage), static_cast<cProperty *>(mShowScale),
          static_cast<cProperty *>(GetRadiusProperty()), static_cast<cProperty *>(mOrientation)})
        AddPropertyToCategory(ePropertyCategory::Appearance, property);
    for (cProperty *property : {static_cast<cProperty *>(GetChannelTypeProperty()),
                                static_cast<cProperty *>(GetChannelNumberProperty()),
                                static_cast<cProperty *>(GetSourceProperty()),
                                static_cast<cProperty *>(GetMeterTypeProperty())})
        AddPropertyToCategory(ePropertyCategory::Function, property);
}

void cZKNetMeterWidget::SetMeterToMinimum()
{
    // There is no driver until CreateMeterDriver has run, and the call then does nothing.
    if (mMeterDriver)
        mMeterDriver->SetValue(-40.0f);
}

void cZKNetMeterWidget::PropertyOrientationChanged()
{
    // Views are told on every change, also while XML is being read; just the resizing below is
    // held back.
    Q_EMIT orientationChanged();
    if (mReadingXml || mOrientation->IsReadOnlyFlagSet())
        return;
    // Turns the box along with the bar, so 40 by 200 pixels becomes 200 by 40. A size loaded from
    // XML goes with its stored orientation already, and turning it during the read would swap the
    // sides wrongly.
    MeterWidgets::TurnEditorFootprint(*this);
}

void cZKNetMeterWidget::ReadXml(QXmlStreamReader &reader)
{
    // The base class reads its own attributes first and must leave the reader on this start
    // element, because attributes() below describes the current element.
    cZKNetMeterBase::ReadXml(reader);
    mReadingXml = true;
    // TranslateResourceId is called through a non-const reference, while GetConfiguration hands
    // out a const one.
    auto &config = const_cast<cConfigBase &>(GetConfiguration());
    const QXmlStreamAttributes attributes = reader.attributes();
    // An attribute missing from the file leaves its setting as it was, and names not listed here
    // are passed over.
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView name = attribute.name();
        const QString value = attribute.value().toString();
        if (name == u"onImageResourceId")
            mImage->setStringValue(config.TranslateResourceId(value));
        else if (name == u"showMeterScale")
            SelectComboEntryByKey(value, tables::MeterOnOffTable(), mShowScale);
        else if (name == u"orientation")
            SelectComboEntryByKey(value, tables::MeterOrientationTable(), mOrientation);
    }
    mReadingXml = false;
}

void cZKNetMeterWidget::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    // The names written below must match those compared in ReadXml, or the settings are lost on
    // the next load.
    cZKNetMeterBase::WriteXmlAttributes(writer);
    writer.writeAttribute(QStringLiteral("onImageResourceId"), imageIdentifier());
    writer.writeAttribute(QStringLiteral("showMeterScale"),
                          tables::KeyAt(tables::MeterOnOffTable(), mShowScale->GetComboIndex()));
    writer.writeAttribute(QStringLiteral("orientation"), orientation());
}

QString cZKNetMeterWidget::imageIdentifier() const
{
    return mImage->stringValue();
}

bool cZKNetMeterWidget::showMeterScale() const
{
    return tables::KeyAt(tables::MeterOnOffTable(), mShowScale->GetComboIndex()) == u"on";
}

QString cZKNetMeterWidget::orientation() const
{
    return tables::KeyAt(tables::MeterOrientationTable(), mOrientation->GetComboIndex());
}

// Korvo

cZKNetMeterWidgetKorvo::cZKNetMeterWidgetKorvo(int widgetId, QObject *parent,
                                               const cConfigBase &config)
    : cZKNetMeterWidget(widgetId, parent, config)
{ }

// Use this rather than the constructor alone: without CreateProperties the widget has no channel
// settings and no level driver.
cWidget *cZKNetMeterWidgetKorvo::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetMeterWidgetKorvo(id, parent, config))->CreateProperties();
}

QString cZKNetMeterWidgetKorvo::GetType() const
{
    return WidgetTypeKeys::ZKNetMeterKorvo();
}

cWidget *cZKNetMeterWidgetKorvo::CreateProperties()
{
    CreateMeterProperties();
    return this;
}

std::list<std::string> cZKNetMeterWidgetKorvo::GetParameterPathPatterns() const
{
    // The patterns come from the same table as the channel choices, so a channel added there
    // appears in both.
    return MeterWidgets::MeterPathPatterns(tables::KorvoMeterChannelTable(), false);
}

tComboOptionTable cZKNetMeterWidgetKorvo::GetChannelTypeTable() const
{
    return tables::KorvoMeterChannelTable();
}

// Tessel

cZKNetMeterWidgetTessel::cZKNetMeterWidgetTessel(int widgetId, QObject *parent,
                                                 const cConfigBase &config)
    : cZKNetMeterWidget(widgetId, parent, config)
{ }

cWidget *cZKNetMeterWidgetTessel::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetMeterWidgetTessel(id, parent, config))->CreateProperties();
}

QString cZKNetMeterWidgetTessel::GetType() const
{
    return WidgetTypeKeys::ZKNetMeterTessel();
}

cWidget *cZKNetMeterWidgetTessel::CreateProperties()
{
    CreateMeterProperties();
    return this;
}

std::list<std::string> cZKNetMeterWidgetTessel::GetParameterPathPatterns() const
{
    return MeterWidgets::MeterPathPatterns(tables::TesselMeterChannelTable(), true);
}

tComboOptionTable cZKNetMeterWidgetTessel::GetChannelTypeTable() const
{
    return tables::TesselMeterChannelTable();
}

// Fills mMeterTypeKeys and returns the texts from one table, which keeps both lists aligned: index
// 4 is "Post Full Range Limiter" in one and "postlim" in the other. Other channel types use the
// points of the base class.
QStringList cZKNetMeterWidgetTessel::UpdateMeterTypeOptions()
{
    if (GetChannelTypeKey() != u"zone")
        return cZKNetMeterBase::UpdateMeterTypeOptions();
    const tComboOptionTable points = MeterWidgets::TesselZonePoints();
    mMeterTypeKeys = tables::Keys(points);
    return cComboProperty::DisplayTexts(points);
}
