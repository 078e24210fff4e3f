#include "ZKNetPanelLEDWidgetKorvo.h"

#include "WidgetTypeKeys.h"

#include <QtCore/QXmlStreamReader>

cZKNetPanelLEDWidgetKorvo::cZKNetPanelLEDWidgetKorvo(int widgetId, QObject *parent,
                                                     const cConfigBase &config)
    : cZKNetLEDWidgetKorvo(widgetId, parent, config)
{ }

cZKNetPanelLEDWidgetKorvo::~cZKNetPanelLEDWidgetKorvo() = default;

cWidget *cZKNetPanelLEDWidgetKorvo::Create(int widgetId, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetPanelLEDWidgetKorvo(widgetId, parent, config))->CreateProperties();
}

QString cZKNetPanelLEDWidgetKorvo::GetType() const
{
    return WidgetTypeKeys::ZKNetPanelLEDKorvo();
}

cWidget *cZKNetPanelLEDWidgetKorvo::CreateProperties()
{
    cZKNetWidget::CreateProperties();
    mPanel.CreateOn(*this);
    CreateConsoleProperties(QStringLiteral("Scene Number"), 500);
    FinishProperties();
    return this;
}

void cZKNetPanelLEDWidgetKorvo::UpdatePropertyVisibility()
{
    cZKNetLEDIndicatorWidget::UpdatePropertyVisibility();
    if (mPanel.HideUnused(*this))
        mPanel.ShowMixerControlled(*this);
}

void cZKNetPanelLEDWidgetKorvo::AddEditorProperties()
{
    cZKNetLEDIndicatorWidget::AddEditorProperties();
    mPanel.AddAppearanceProperties(*this);
    AddPropertyToCategory(ePropertyCategory::Function, mPanel.mMode);
}

void cZKNetPanelLEDWidgetKorvo::ReadXml(QXmlStreamReader &reader)
{
    cZKNetControlWidgetBase::ReadXml(reader);
    mPanel.ReadAttributes(*this, reader.attributes());
}

void cZKNetPanelLEDWidgetKorvo::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    cZKNetControlWidgetBase::WriteXmlAttributes(writer);
    mPanel.WriteAttributes(writer);
}
