/*
 * Builds the Tessel panel LED, which adds output properties to the panel settings. Creation,
 * visibility, editor categories, XML reading and XML writing each handle the output part next to
 * the panel part, so a change to one usually needs its counterpart in the others.
 */
#include "ZKNetPanelLEDWidgetTessel.h"

#include "WidgetTypeKeys.h"

#include <QtCore/QXmlStreamReader>

cZKNetPanelLEDWidgetTessel::cZKNetPanelLEDWidgetTessel(int widgetId, QObject *parent,
                                                       const cConfigBase &config)
    : tZKNetPanelLEDWidget(widgetId, parent, config)
{ }

cZKNetPanelLEDWidgetTessel::~cZKNetPanelLEDWidgetTessel() = default;

cWidget *cZKNetPanelLEDWidgetTessel::Create(int widgetId, QObject *parent,
                                            const cConfigBase &config)
{
    return (new cZKNetPanelLEDWidgetTessel(widgetId, parent, config))->CreateProperties();
}

QString cZKNetPanelLEDWidgetTessel::GetType() const
{
    return WidgetTypeKeys::ZKNetPanelLEDTessel();
}

cWidget *cZKNetPanelLEDWidgetTessel::CreateProperties()
{
    cZKNetWidget::CreateProperties();
    mPanel.CreateOn(*this);
    CreateConsoleProperties(QStringLiteral("Preset Number"), 500);
    // Of the alternative look only a changed error image is passed on.
    CreateOutputProperties(false);
    FinishProperties();
    return this;
}

void cZKNetPanelLEDWidgetTessel::UpdatePropertyVisibility()
{
    // The LED indicator's rule, not the Tessel LED's.
    cZKNetLEDIndicatorWidget::UpdatePropertyVisibility();
    // When HideUnused returns false, the output properties are hidden too and the steps that could
    // show them again are skipped.
    if (!mPanel.HideUnused(*this)) {
        HideOutputProperties();
        return;
    }
    UpdateOutputVisibility();
    mPanel.ShowMixerControlled(*this);
}

void cZKNetPanelLEDWidgetTessel::AddEditorProperties()
{
    // The template's version is not called: its steps are repeated here so that the output
    // properties go in between the appearance properties and the mode.
    cZKNetLEDIndicatorWidget::AddEditorProperties();
    mPanel.AddAppearanceProperties(*this);
    AddOutputEditorProperties();
    AddPropertyToCategory(ePropertyCategory::Function, mPanel.mMode);
}

void cZKNetPanelLEDWidgetTessel::ReadXml(QXmlStreamReader &reader)
{
    tZKNetPanelLEDWidget::ReadXml(reader);
    ReadOutputAttributes(reader);
}

void cZKNetPanelLEDWidgetTessel::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    tZKNetPanelLEDWidget::WriteXmlAttributes(writer);
    WriteOutputAttributes(writer);
}
