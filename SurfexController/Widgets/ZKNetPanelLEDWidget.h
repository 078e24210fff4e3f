#pragma once

#include "ZKNetLEDIndicatorWidget.h"
#include "ZKNetPanelLEDSettings.h"

#include <QtCore/QXmlStreamReader>

// What the panel LEDs of both families share on top of their family's LED:
// the panel settings, what the items read of them, the editor's categories
// and the attributes read and written. The families' classes declare the
// properties and signals the items see.
template<class tLED>
class tZKNetPanelLEDWidget : public tLED
{
public:
    void ReadXml(QXmlStreamReader &reader) override
    {
        cZKNetControlWidgetBase::ReadXml(reader);
        mPanel.ReadAttributes(*this, reader.attributes());
    }
    void WriteXmlAttributes(QXmlStreamWriter &writer) override
    {
        cZKNetControlWidgetBase::WriteXmlAttributes(writer);
        mPanel.WriteAttributes(writer);
    }
    void AddEditorProperties() override
    {
        cZKNetLEDIndicatorWidget::AddEditorProperties();
        mPanel.AddAppearanceProperties(*this);
        this->AddPropertyToCategory(ePropertyCategory::Function, mPanel.mMode);
    }

    bool alwaysOn() const { return mPanel.IsAlwaysOn(); }
    QString onComboColour() const { return mPanel.OnColourKey(); }
    QString offComboColour() const { return mPanel.OffColourKey(); }
    const sPanelLEDSettings &GetPanelSettings() const { return mPanel; }

protected:
    using tLED::tLED;

    sPanelLEDSettings mPanel;
};
