#pragma once

#include "ZKNetLEDWidgetKorvo.h"
#include "ZKNetPanelLEDWidget.h"

// The panel LED of the Korvo family ("zknet_panel_led"): stands for a wall
// panel's LED bar, always lit or following one console function as the
// family's LED does, lit and unlit in one of eight named colours. Its item
// shows the bar in the editor and nothing in the runner; nothing hands the
// state to a panel.
class cZKNetPanelLEDWidgetKorvo : public tZKNetPanelLEDWidget<cZKNetLEDWidgetKorvo>
{
    Q_OBJECT
    Q_PROPERTY(bool alwaysOn READ alwaysOn NOTIFY modeChanged)
    Q_PROPERTY(QString onComboColour READ onComboColour NOTIFY onComboColourChanged)
    Q_PROPERTY(QString offComboColour READ offComboColour NOTIFY offComboColourChanged)

public:
    static cWidget *Create(int widgetId, QObject *parent, const cConfigBase &config);
    ~cZKNetPanelLEDWidgetKorvo() override;

    QString GetType() const override;
    cWidget *CreateProperties() override;
    void UpdatePropertyVisibility() override;

Q_SIGNALS:
    void modeChanged();
    void onComboColourChanged();
    void offComboColourChanged();

protected:
    cZKNetPanelLEDWidgetKorvo(int widgetId, QObject *parent, const cConfigBase &config);
};
