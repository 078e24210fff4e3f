/*
 * Builds the Korvo panel LED by creating the base properties, the panel settings and the console
 * properties in that order, and narrows which of them are shown.
 */
#include "ZKNetPanelLEDWidgetKorvo.h"

#include "WidgetTypeKeys.h"

#include <QtCore/QXmlStreamReader>

cZKNetPanelLEDWidgetKorvo::cZKNetPanelLEDWidgetKorvo(int widgetId, QObject *parent,
                                                     const cConfigBase &config)
    : tZKNetPanelLEDWidget(widgetId, parent, config)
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
    // Naming cZKNetWidget outright passes over any CreateProperties in the classes between, so the
    // LED's properties have to be created here.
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
