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

// The LED of the Tessel family: the shared LED class with no functions of its
// own yet (so nothing is asked and nothing linked), drawn from its texts,
// colours and images. The Korvo panel LED is the Korvo LED under its own key;
// the Tessel one the Tessel LED.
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

class cZKNetMeterWidgetKorvo : public cInterimZKNetWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    QString GetType() const override;

protected:
    cZKNetMeterWidgetKorvo(int widgetId, QObject *parent, const cConfigBase &config);
};

class cZKNetMeterWidgetTessel : public cInterimZKNetWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    QString GetType() const override;

protected:
    cZKNetMeterWidgetTessel(int widgetId, QObject *parent, const cConfigBase &config);
};

class cZKNetGRMeterWidgetKorvo : public cInterimZKNetWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    QString GetType() const override;

protected:
    cZKNetGRMeterWidgetKorvo(int widgetId, QObject *parent, const cConfigBase &config);
};

class cZKNetGRMeterWidgetTessel : public cInterimZKNetWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    QString GetType() const override;

protected:
    cZKNetGRMeterWidgetTessel(int widgetId, QObject *parent, const cConfigBase &config);
};

class cZKNetChromaticMeterWidgetKorvo : public cInterimZKNetWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    QString GetType() const override;

protected:
    cZKNetChromaticMeterWidgetKorvo(int widgetId, QObject *parent, const cConfigBase &config);
};

class cZKNetChromaticMeterWidgetTessel : public cInterimZKNetWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    QString GetType() const override;

protected:
    cZKNetChromaticMeterWidgetTessel(int widgetId, QObject *parent, const cConfigBase &config);
};

class cZKNetRoomsWidget : public cInterimZKNetWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    QString GetType() const override;

protected:
    cZKNetRoomsWidget(int widgetId, QObject *parent, const cConfigBase &config);
};

class cZKNetPEQWidgetTessel : public cInterimZKNetWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    QString GetType() const override;

protected:
    cZKNetPEQWidgetTessel(int widgetId, QObject *parent, const cConfigBase &config);
};
