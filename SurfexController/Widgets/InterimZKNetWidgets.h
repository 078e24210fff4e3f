#pragma once

#include "ZKNetButtonWidget.h"
#include "ZKNetLEDWidgetKorvo.h"
#include "ZKNetWidget.h"

// Interim console-linked widget classes: one small class per type key, each
// reporting its key and reading and writing the attributes every widget shares
// and "unitId". They give every configuration a place for each of its widgets
// until the classes that draw and drive them exist; they make no console links.

// The console-linked widgets: no parameter paths, so no links.
class cInterimZKNetWidget : public cZKNetWidget
{
    Q_OBJECT

public:
    std::list<std::string> GetParameterPathPatterns() const override;
    void NetObjectNamesAndParametersReceived(
        SurfexController::eRequestNameParamStatusCode status,
        const std::list<std::pair<std::string, unsigned long>> &namesAndParameters) override;
    // Going online stands for a link that succeeded: the widget is enabled.
    void SetOnline() override;
    // Demo mode shows no made-up values yet; it is only counted.
    void StartDemoMode() override;
    int GetDemoModeStarts() const { return mDemoModeStarts; }

protected:
    cInterimZKNetWidget(int widgetId, QObject *parent, const cConfigBase &config);

private:
    int mDemoModeStarts = 0;
};

class cZKNetLEDWidgetTessel : public cZKNetLEDIndicatorWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    QString GetType() const override;
    cWidget *CreateProperties() override;
    std::list<std::string> GetParameterPathPatterns() const override;
    const tComboOptionTable &GetChannelTypeTable() const override;
    const tComboOptionTable &GetFunctionTable() const override;

protected:
    cZKNetLEDWidgetTessel(int widgetId, QObject *parent, const cConfigBase &config);
};

// The Korvo panel LED is the Korvo LED under its own key.
class cZKNetPanelLEDWidgetKorvo : public cZKNetLEDWidgetKorvo
{
    Q_OBJECT

public:
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    QString GetType() const override;

protected:
    cZKNetPanelLEDWidgetKorvo(int widgetId, QObject *parent, const cConfigBase &config);
};

class cZKNetPanelLEDWidgetTessel : public cZKNetLEDWidgetTessel
{
    Q_OBJECT

public:
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    QString GetType() const override;

protected:
    cZKNetPanelLEDWidgetTessel(int widgetId, QObject *parent, const cConfigBase &config);
};

