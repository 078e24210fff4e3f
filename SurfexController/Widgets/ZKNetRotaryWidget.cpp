#include "ZKNetRotaryWidget.h"

#include "ColourProperty.h"
#include "ImageProperty.h"
#include "IntProperty.h"
#include "LevelWidgetTables.h"
#include "StringProperty.h"
#include "WidgetTypeKeys.h"
#include "ZKNetUWORDDriver.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

#include <algorithm>
#include <cmath>

namespace {

namespace tables = LevelWidgetTables;

// The console's pan and balance scale: 0 (left) to 74 (right).
constexpr double kPanSteps = 74.0;

tComboOptionTable LevelTypesFor(bool pan)
{
    if (pan)
        return tables::RotaryLevelTypes();
    tComboOptionTable rows;
    for (const auto &row : tables::RotaryLevelTypes()) {
        if (row.second != u"outputBal")
            rows.append(row);
    }
    return rows;
}

} // namespace

cZKNetRotaryWidget::cZKNetRotaryWidget(int widgetId, QObject *parent,
                                       const cConfigBase &configuration)
    : cZKNetLevelControlWidgetBase(widgetId, parent, configuration)
{
    mBackgroundImage
        = new cImageProperty(QStringLiteral("Background Image"), ConfigurationObject(), this);
    mControlImage = new cImageProperty(QStringLiteral("Knob Image"), ConfigurationObject(), this);
    SetLevelTypes(tables::RotaryLevelTypes());
    mControlImage->setStringValue(QStringLiteral("default_rotary_pointer_0"));
    mBackgroundImage->setStringValue(QStringLiteral("default_gen_rotary_0"));
}

QString cZKNetRotaryWidget::GetControlTypeKey() const
{
    return mControlType ? tables::KeyAt(GetControlTypeTable(), mControlType->GetComboIndex())
                        : QString();
}

bool cZKNetRotaryWidget::IsLevelControlType() const
{
    return GetControlTypeKey() == u"level";
}

void cZKNetRotaryWidget::ConnectPropertySignals()
{
    cZKNetLevelControlWidgetBase::ConnectPropertySignals();
    using tSelf = cZKNetRotaryWidget;
    connect(mControlImage, &cProperty::valueChanged, this,
            &tSelf::PropertyControlImageSelectionChanged);
    connect(mControlImage, &cImageProperty::ImageChanged, this, &tSelf::controlImageChanged);
    connect(mBackgroundImage, &cProperty::valueChanged, this,
            &tSelf::imageBackgroundIdentifierChanged);
    connect(mBackgroundImage, &cImageProperty::ImageChanged, this, &tSelf::backgroundImageChanged);
}

void cZKNetRotaryWidget::UpdatePropertyVisibility()
{
    cZKNetLevelControlWidgetBase::UpdatePropertyVisibility();
    if (GetControlTypeKey() == u"pan") {
        for (cProperty *p :
             std::initializer_list<cProperty *> {GetMinGainProperty(), GetMaxGainProperty(),
                                                 GetMinToInfProperty(), GetAudioTaperProperty()})
            p->setVisible(false);
    } else {
        GetAudioTaperProperty()->setVisible(true);
    }
}

void cZKNetRotaryWidget::AddEditorProperties()
{
    for (cProperty *p : std::initializer_list<cProperty *> {
             GetOverlayColourProperty(), GetKnobColourProperty(), mControlImage, mBackgroundImage})
        AddPropertyToCategory(ePropertyCategory::Appearance, p);
    for (cProperty *p : std::initializer_list<cProperty *> {GetTextProperty(), GetFontProperty(),
                                                            GetTextColourProperty()})
        AddPropertyToCategory(ePropertyCategory::Text, p);
    for (cProperty *p : std::initializer_list<cProperty *> {
             mControlType, GetLevelTypeProperty(), mChannelType, GetChannelNumberProperty(),
             mDestChannelType, GetDestChannelNumberProperty(), GetAudioTaperProperty(),
             GetMinGainProperty(), GetMaxGainProperty(), GetMinToInfProperty()})
        AddPropertyToCategory(ePropertyCategory::Function, p);
}

void cZKNetRotaryWidget::ReadXml(QXmlStreamReader &reader)
{
    cZKNetLevelControlWidgetBase::ReadXml(reader);
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        if (attribute.name() == u"controlType")
            SelectComboEntryByKey(attribute.value().toString(), GetControlTypeTable(),
                                  mControlType);
    }
}

void cZKNetRotaryWidget::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    cZKNetLevelControlWidgetBase::WriteXmlAttributes(writer);
    writer.writeAttribute(QStringLiteral("controlType"), GetControlTypeKey());
}

void cZKNetRotaryWidget::SetOnline()
{
    cZKNetWidget::SetOnline();
    std::string path;
    BuildParameterPath(path);
    RequestNamesAndParameters(path);
    CreateDrivers();
}

void cZKNetRotaryWidget::BuildParameterPath(std::string &path) const
{
    const QString control = GetControlTypeKey();
    QString built;
    if (control == u"pan" || control == u"outputBal")
        built = control + u'/';
    const QString level = GetLevelTypeKey();
    built += level + u'/' + GetChannelTypeKey() + u'/'
        + QString::number(qint64(GetChannelNumberProperty()->GetIntValue()) - 1);
    if (level == u"sendlevel")
        built += u'/' + GetDestChannelTypeKey() + u'/'
            + QString::number(qint64(GetDestChannelNumberProperty()->GetIntValue()) - 1);
    path += built.toStdString();
}

void cZKNetRotaryWidget::DriverValueChanged()
{
    if (!mLevelDriver)
        return;
    const UWORD word = mLevelDriver->GetValue();
    double position;
    if (IsLevelControlType())
        position = IsAudioTaperOn() ? tables::RotaryTaper().FindIndex(word) / 255.0
                                    : LinearPosition(word);
    else
        position = std::min(word / kPanSteps, 1.0);
    if (position == mPosition)
        return;
    mPosition = position;
    Q_EMIT valueChanged();
}

void cZKNetRotaryWidget::setValue(double position)
{
    if (!mLevelDriver)
        return;
    // The view writes only 0..1; anything else is held to the ends.
    const double p = std::isnan(position) ? 0.0 : std::clamp(position, 0.0, 1.0);
    const UWORD word = IsLevelControlType() ? WordForPosition(p) : UWORD(p * kPanSteps);
    mLevelDriver->SetValue(word);
}

void cZKNetRotaryWidget::PropertyControlTypeChanged()
{
    UpdatePropertyVisibility();
    const QString previous = GetLevelTypeKey();
    const bool pan = GetControlTypeKey() == u"pan";
    SetLevelTypes(LevelTypesFor(pan));
    if (pan || previous != u"outputBal")
        SelectComboIndexByKey(previous, mLevelTypeKeys, GetLevelTypeProperty());
    if (IsOnline())
        SetOnline();
}

// Korvo

cZKNetRotaryWidgetKorvo::cZKNetRotaryWidgetKorvo(int widgetId, QObject *parent,
                                                 const cConfigBase &config)
    : cZKNetRotaryWidget(widgetId, parent, config)
{ }

cWidget *cZKNetRotaryWidgetKorvo::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetRotaryWidgetKorvo(id, parent, config))->CreateProperties();
}

QString cZKNetRotaryWidgetKorvo::GetType() const
{
    return WidgetTypeKeys::ZKNetRotaryKorvo();
}

cWidget *cZKNetRotaryWidgetKorvo::CreateProperties()
{
    cZKNetLevelControlWidgetBase::CreateProperties();
    CreateChannelTypeProperties();
    mControlType = new cComboProperty(QStringLiteral("Control Type"), 0,
                                      cComboProperty::DisplayTexts(GetControlTypeTable()), this);
    ConnectPropertySignals();
    AddEditorProperties();
    UpdatePropertyVisibility();
    return this;
}

tComboOptionTable cZKNetRotaryWidgetKorvo::GetChannelTypeTable() const
{
    return tables::KorvoRotaryChannelTypes();
}

tComboOptionTable cZKNetRotaryWidgetKorvo::GetControlTypeTable() const
{
    return tables::KorvoRotaryControlTypes();
}

void cZKNetRotaryWidgetKorvo::ConnectPropertySignals()
{
    cZKNetRotaryWidget::ConnectPropertySignals();
    connect(mControlType, &cProperty::valueChanged, this,
            &cZKNetRotaryWidgetKorvo::PropertyControlTypeChanged);
    connect(mChannelType, &cProperty::valueChanged, this,
            &cZKNetRotaryWidgetKorvo::PropertyChannelTypeChanged);
    connect(mDestChannelType, &cProperty::valueChanged, this,
            &cZKNetRotaryWidgetKorvo::PropertyDestChannelTypeChanged);
}

std::list<std::string> cZKNetRotaryWidgetKorvo::GetParameterPathPatterns() const
{
    std::list<std::string> patterns;
    const tComboOptionTable channels = GetChannelTypeTable();
    for (const auto &control : GetControlTypeTable()) {
        const std::string prefix = control.second == u"pan" ? "pan/" : "";
        for (const auto &level : tables::RotaryLevelTypes()) {
            const std::string levelKey = level.second.toStdString();
            for (const auto &channel : channels) {
                const std::string channelKey = channel.second.toStdString();
                if (levelKey != "sendlevel") {
                    patterns.push_back(prefix + levelKey + "/" + channelKey + "/\\d+");
                    continue;
                }
                for (const auto &destination : channels)
                    patterns.push_back(prefix + "sendlevel/" + channelKey + "/\\d+/"
                                       + destination.second.toStdString() + "/\\d+");
            }
        }
    }
    return patterns;
}
