#pragma once

#include "ZKNetLEDWidgetTessel.h"
#include "ZKNetPanelLEDWidget.h"

// The panel LED of the Tessel family ("tsl_zknet_panel_led"): the Korvo panel
// LED's mode and colours (cZKNetPanelLEDWidgetKorvo) on the Tessel LED, with
// its general-purpose output and device-control functions.
class cZKNetPanelLEDWidgetTessel : public tZKNetPanelLEDWidget<cZKNetLEDWidgetTessel>
{
    Q_OBJECT
    Q_PROPERTY(bool alwaysOn READ alwaysOn NOTIFY modeChanged)
    Q_PROPERTY(QString onComboColour READ onComboColour NOTIFY onComboColourChanged)
    Q_PROPERTY(QString offComboColour READ offComboColour NOTIFY offComboColourChanged)

public:
    static cWidget *Create(int widgetId, QObject *parent, const cConfigBase &config);
    ~cZKNetPanelLEDWidgetTessel() override;

    QString GetType() const override;
    void ReadXml(QXmlStreamReader &reader) override;
    cWidget *CreateProperties() override;
    void WriteXmlAttributes(QXmlStreamWriter &writer) override;
    void UpdatePropertyVisibility() override;
    void AddEditorProperties() override;

Q_SIGNALS:
    void modeChanged();
    void onComboColourChanged();
    void offComboColourChanged();

protected:
    cZKNetPanelLEDWidgetTessel(int widgetId, QObject *parent, const cConfigBase &config);
};
