#include "ZKNetPanelLEDWidgetTessel.h"

#include "WidgetTypeKeys.h"

#include <QtCore/QXmlStreamReader>

cZKNetPanelLEDWidgetTessel::cZKNetPanelLEDWidgetTessel(int widgetId, QObject *parent,
                                                       const cConfigBase &config)
    : cZKNetLEDWidgetTessel(widgetId, parent, config)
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
    using tSelf = cZKNetPanelLEDWidgetTessel;
    cZKNetWidget::CreateProperties();
    mPanel.Create(this);
    for (cComboProperty *combo : {mPanel.mOnColour, mPanel.mOffColour})
        connect(combo, &cProperty::valueChanged, this, &tSelf::ComboColourChanged);
    connect(mPanel.mMode, &cProperty::valueChanged, this, &tSelf::UpdatePropertyVisibility);
    connect(mPanel.mMode, &cProperty::valueChanged, this, &tSelf::modeChanged);
    CreateConsoleProperties(QStringLiteral("Preset Number"), 500);
    // Of the alternative look only a changed error image is passed on.
    CreateOutputProperties(false);
    FinishProperties();
    return this;
}

void cZKNetPanelLEDWidgetTessel::ComboColourChanged()
{
    mPanel.ApplyColours(*this);
    Q_EMIT onComboColourChanged();
    Q_EMIT offComboColourChanged();
}

void cZKNetPanelLEDWidgetTessel::UpdatePropertyVisibility()
{
    // The LED indicator's rule, not the Tessel LED's.
    cZKNetLEDIndicatorWidget::UpdatePropertyVisibility();
    if (!mPanel.HideUnused(*this)) {
        HideOutputProperties();
        return;
    }
    UpdateOutputVisibility();
    mPanel.ShowMixerControlled(*this);
}

void cZKNetPanelLEDWidgetTessel::AddEditorProperties()
{
    cZKNetLEDIndicatorWidget::AddEditorProperties();
    mPanel.AddAppearanceProperties(*this);
    AddOutputEditorProperties();
    AddPropertyToCategory(ePropertyCategory::Function, mPanel.mMode);
}

void cZKNetPanelLEDWidgetTessel::ReadXml(QXmlStreamReader &reader)
{
    cZKNetControlWidgetBase::ReadXml(reader);
    mPanel.ReadAttributes(*this, reader.attributes());
    ReadOutputAttributes(reader);
}

void cZKNetPanelLEDWidgetTessel::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    cZKNetControlWidgetBase::WriteXmlAttributes(writer);
    mPanel.WriteAttributes(writer);
    WriteOutputAttributes(writer);
}
