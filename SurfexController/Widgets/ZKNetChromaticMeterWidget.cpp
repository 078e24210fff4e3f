/*
 * Turns a metered level into a lamp colour and loads, saves and edits the settings that decide it.
 * A static Create constructs the Korvo or Tessel variant, and CreateProperties then runs the
 * shared setup in CreateChromaticProperties. From there a new level or a moved threshold leads to
 * ValueChanged, which gathers the six thresholds and colours, asks ColourForLevel for the blend
 * and signals only a real change. The variants differ in their type key and channel tables, and
 * Tessel also has its own metering points for zones.
 */
#include "ZKNetChromaticMeterWidget.h"

#include "ChannelColourHelper.h"
#include "ColourProperty.h"
#include "ConfigBase.h"
#include "ImageProperty.h"
#include "IntProperty.h"
#include "LevelWidgetTables.h"
#include "SizeFractionProperty.h"
#include "WidgetTypeKeys.h"
#include "ZKNetMeterDriver.h"
#include "ZKNetMeterWidget.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

namespace tables = LevelWidgetTables;

namespace {

struct sLevel
{
    // Doubles as the name of the threshold property, while mShortName completes the colour
    // property's name, as in "Colour Upp Nom".
    const char *mName;
    // The lowest level that still belongs to the band.
    int mThreshold;
    const char *mShortName;
    // Holds no alpha byte; QColor::fromRgb ignores alpha, so the colours come out opaque.
    QRgb mColour;
};

// Rows run from loudest to quietest. ColourForLevel takes the first threshold reached and blends
// towards the row before it, so the order matters, and the row index is also the index into both
// property lists.
constexpr sLevel kLevelTable[cZKNetChromaticMeterWidget::kLevels] = {
    {"Upper Nominal Level", 12, "Upp Nom", 0xD35400},
    {"Nominal Level", 3, "Nom", 0xF1C40F},
    {"Lower Nominal Level", -20, "Low Nom", 0x2ECC71},
    {"Signal Present", -40, "Sig Pres", 0x16A085},
    {"Active 'Open Mic'", -50, "Active", 0x2471A3},
    {"Inactive", -78, "Inactive", 0x001326},
};

QColor LightGrey()
{
    return QColor(Qt::lightGray);
}

} // namespace

cZKNetChromaticMeterWidget::cZKNetChromaticMeterWidget(int widgetId, QObject *parent,
                                                       const cConfigBase &config)
    : cZKNetMeterBase(widgetId, parent, config)
    , mMeterColour(LightGrey())
{
    mOnImage = new cImageProperty(QStringLiteral("LED Image"), ConfigurationObject(), this);
    mOnImage->setStringValue(QStringLiteral("default_led_on_0"));
    // Both lists are filled in step, so entry i of each belongs to level i + 1.
    for (const sLevel &level : kLevelTable) {
        mLevelThresholds.append(
            new cIntProperty(QString::fromLatin1(level.mName), level.mThreshold, this, -78, 18));
        mLevelColours.append(
            new cColourProperty(QStringLiteral("Colour ") + QString::fromLatin1(level.mShortName),
                                QColor::fromRgb(level.mColour), this, true));
    }
}

// Runs after construction, so the virtual calls reach the overrides of the finished object. The
// channel properties come before AddEditorProperties, which files the channel type, channel
// number, source and meter type under a category.
void cZKNetChromaticMeterWidget::CreateChromaticProperties()
{
    cZKNetWidget::CreateProperties();
    CreateChannelProperties();
    AddEditorProperties();
    CreateMeterDriver();
    ConnectPropertySignals();
    UpdatePropertyVisibility();
}

void cZKNetChromaticMeterWidget::ConnectPropertySignals()
{
    using tSelf = cZKNetChromaticMeterWidget;
    cZKNetMeterBase::ConnectPropertySignals();
    connect(mOnImage, &cProperty::valueChanged, this, &tSelf::imageOnIdentifierChanged);
    connect(mOnImage, &cProperty::valueChanged, this, &tSelf::PropertyOnImageSelectionChanged);
    connect(mOnImage, &cImageProperty::ImageChanged, this, &tSelf::onImageChanged);
    // Called once by hand so that the radius visibility fits the initial image, before any change
    // has been signalled.
    PropertyOnImageSelectionChanged();
    for (cIntProperty *threshold : mLevelThresholds)
        connect(threshold, &cProperty::valueChanged, this, &tSelf::ColourPropertyChanged);
    connect(this, &cZKNetMeterBase::valueChanged, this, &tSelf::ValueChanged);
}

void cZKNetChromaticMeterWidget::AddEditorProperties()
{
    cZKNetMeterBase::AddEditorProperties();
    AddPropertyToCategory(ePropertyCategory::Appearance, mOnImage);
    // The casts give the braced list one element type, without which the loop could not deduce it.
    for (cProperty *property : {static_cast<cProperty *>(GetChannelTypeProperty()),
                                static_cast<cProperty *>(GetChannelNumberProperty()),
                                static_cast<cProperty *>(GetSourceProperty()),
                                static_cast<cProperty *>(GetMeterTypeProperty())})
        AddPropertyToCategory(ePropertyCategory::Function, property);
    for (int i = 0; i < kLevels; ++i) {
        AddPropertyToCategory(ePropertyCategory::Function, mLevelThresholds.at(i));
        AddPropertyToCategory(ePropertyCategory::Appearance, mLevelColours.at(i));
    }
}

// Expects thresholds from loudest to quietest. With the default thresholds, -10 misses 12 and 3
// but reaches -20; it lies 10 above that in a band 23 wide, so the third colour is blended about
// 0.43 of the way to the second. Levels at or above the first threshold get the first colour
// unblended.
QColor cZKNetChromaticMeterWidget::ColourForLevel(float level, const int (&thresholds)[kLevels],
                                                  const QColor (&colours)[kLevels])
{
    for (int i = 0; i < kLevels; ++i) {
        // Written as a negated comparison so that a NaN level fails every row and ends at the last
        // colour.
        if (!(level >= float(thresholds[i])))
            continue;
        if (i == 0)
            return colours[0];
        const float above = level - float(thresholds[i]);
        // At the threshold itself the level's own colour, exactly: the blend
        // goes through another colour space and back.
        if (above == 0.0f)
            return colours[i];
        // The divisor cannot be zero: this row is reached only when the level is below the
        // previous threshold, and it is above this one, so the factor lies between 0 and 1.
        const double factor = double(above) / (double(thresholds[i - 1]) - double(thresholds[i]));
        return cChannelColourHelper::BlendColours(colours[i], colours[i - 1], factor);
    }
    // A level below the last threshold, such as -200 with the defaults, has nothing to blend with
    // and takes the last colour.
    return colours[kLevels - 1];
}

void cZKNetChromaticMeterWidget::ValueChanged()
{
    int thresholds[kLevels];
    QColor colours[kLevels];
    for (int i = 0; i < kLevels; ++i) {
        thresholds[i] = mLevelThresholds.at(i)->GetIntValue();
        colours[i] = mLevelColours.at(i)->GetColour();
    }
    const QColor colour = ColourForLevel(value(), thresholds, colours);
    // Level updates that leave the colour as it was cause no signal, and so no needless repaint
    // through the property binding.
    if (colour == mMeterColour)
        return;
    mMeterColour = colour;
    Q_EMIT meterColorChanged();
}

// A moved threshold can put an unchanged level into another band, so the colour is worked out
// again without waiting for a new level.
void cZKNetChromaticMeterWidget::ColourPropertyChanged()
{
    ValueChanged();
}

void cZKNetChromaticMeterWidget::PropertyOnImageSelectionChanged()
{
    GetRadiusProperty()->setVisible(imageOnIdentifier() == u"_basic");
}

void cZKNetChromaticMeterWidget::SetMeterToMinimum()
{
    // Reset before the driver gets its value, so a ValueChanged that follows compares with grey
    // and not with the previous colour.
    mMeterColour = LightGrey();
    if (mMeterDriver)
        mMeterDriver->SetValue(-200.0f);
}

QString cZKNetChromaticMeterWidget::imageOnIdentifier() const
{
    return mOnImage->stringValue();
}

// The lamp image is the one resource listed here and the one ReplaceResourceId swaps; a further
// image property would have to be added to both.
QStringList cZKNetChromaticMeterWidget::GetResourceIds() const
{
    return {imageOnIdentifier()};
}

void cZKNetChromaticMeterWidget::ReplaceResourceId(const QString &oldId, const QString &newId)
{
    if (mOnImage->stringValue() == oldId)
        mOnImage->setStringValue(newId);
}

void cZKNetChromaticMeterWidget::ReadXml(QXmlStreamReader &reader)
{
    cZKNetMeterBase::ReadXml(reader);
    auto &config = const_cast<cConfigBase &>(GetConfiguration());
    int level = 1;
    // The reader must still be on the widget's start element after the base class has read its
    // part, since these are that element's attributes.
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView name = attribute.name();
        const QString value = attribute.value().toString();
        // A level's pair is taken only in the writer's order: its threshold,
        // then its colour, which moves on to the next level.
        if (level <= kLevels && name == QStringLiteral("threshold_%1").arg(level)) {
            mLevelThresholds.at(level - 1)->SetIntValue(MeterWidgets::ReadDecimal(value));
        } else if (level <= kLevels && name == QStringLiteral("color_%1").arg(level)) {
            mLevelColours.at(level - 1)->setStringValue(value);
            // Only a colour advances the level. If color_3 is absent, threshold_3 is still taken,
            // but levels 4 to 6 keep the values they had.
            ++level;
        } else if (name == u"onImageResourceId") {
            mOnImage->setStringValue(config.TranslateResourceId(value));
        }
    }
}

void cZKNetChromaticMeterWidget::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    cZKNetMeterBase::WriteXmlAttributes(writer);
    // ReadXml depends on this order, each threshold directly before its colour and levels
    // ascending from 1.
    for (int i = 0; i < kLevels; ++i) {
        writer.writeAttribute(QStringLiteral("threshold_%1").arg(i + 1),
                              QString::number(mLevelThresholds.at(i)->GetIntValue()));
        writer.writeAttribute(QStringLiteral("color_%1").arg(i + 1),
                              mLevelColours.at(i)->stringValue());
    }
    writer.writeAttribute(QStringLiteral("onImageResourceId"), imageOnIdentifier());
}

// Korvo

cZKNetChromaticMeterWidgetKorvo::cZKNetChromaticMeterWidgetKorvo(int widgetId, QObject *parent,
                                                                 const cConfigBase &config)
    : cZKNetChromaticMeterWidget(widgetId, parent, config)
{ }

cWidget *cZKNetChromaticMeterWidgetKorvo::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetChromaticMeterWidgetKorvo(id, parent, config))->CreateProperties();
}

QString cZKNetChromaticMeterWidgetKorvo::GetType() const
{
    return WidgetTypeKeys::ZKNetChromaticMeterKorvo();
}

cWidget *cZKNetChromaticMeterWidgetKorvo::CreateProperties()
{
    CreateChromaticProperties();
    return this;
}

std::list<std::string> cZKNetChromaticMeterWidgetKorvo::GetParameterPathPatterns() const
{
    // Uses the same table as GetChannelTypeTable, so the patterns follow the channel types on
    // offer.
    return MeterWidgets::MeterPathPatterns(tables::KorvoChromaticMeterChannelTypes(), false);
}

tComboOptionTable cZKNetChromaticMeterWidgetKorvo::GetChannelTypeTable() const
{
    return tables::KorvoChromaticMeterChannelTypes();
}

// Tessel

cZKNetChromaticMeterWidgetTessel::cZKNetChromaticMeterWidgetTessel(int widgetId, QObject *parent,
                                                                   const cConfigBase &config)
    : cZKNetChromaticMeterWidget(widgetId, parent, config)
{ }

cWidget *cZKNetChromaticMeterWidgetTessel::Create(int id, QObject *parent,
                                                  const cConfigBase &config)
{
    return (new cZKNetChromaticMeterWidgetTessel(id, parent, config))->CreateProperties();
}

QString cZKNetChromaticMeterWidgetTessel::GetType() const
{
    return WidgetTypeKeys::ZKNetChromaticMeterTessel();
}

cWidget *cZKNetChromaticMeterWidgetTessel::CreateProperties()
{
    CreateChromaticProperties();
    return this;
}

std::list<std::string> cZKNetChromaticMeterWidgetTessel::GetParameterPathPatterns() const
{
    return MeterWidgets::MeterPathPatterns(tables::TesselChromaticMeterChannelTypes(), true);
}

tComboOptionTable cZKNetChromaticMeterWidgetTessel::GetChannelTypeTable() const
{
    return tables::TesselChromaticMeterChannelTypes();
}

// Zones get their own list of metering points; other channel types use the base class's. The keys
// and the returned texts come from the same table, so a row in one matches the same row in the
// other.
QStringList cZKNetChromaticMeterWidgetTessel::UpdateMeterTypeOptions()
{
    if (GetChannelTypeKey() != u"zone")
        return cZKNetMeterBase::UpdateMeterTypeOptions();
    const tComboOptionTable points = MeterWidgets::TesselZonePoints();
    mMeterTypeKeys = tables::Keys(points);
    return cComboProperty::DisplayTexts(points);
}
