#include "InterimZKNetWidgets.h"

#include "WidgetTypeKeys.h"

cInterimZKNetWidget::cInterimZKNetWidget(int widgetId, QObject *parent, const cConfigBase &config)
    : cZKNetWidget(widgetId, parent, config)
{ }

std::list<std::string> cInterimZKNetWidget::GetParameterPathPatterns() const
{
    return {};
}

void cInterimZKNetWidget::NetObjectNamesAndParametersReceived(
    SurfexController::eRequestNameParamStatusCode status,
    const std::list<std::pair<std::string, unsigned long>> &namesAndParameters)
{
    // Nothing is requested, so nothing is linked.
    Q_UNUSED(status)
    Q_UNUSED(namesAndParameters)
}

void cInterimZKNetWidget::SetOnline()
{
    cZKNetWidget::SetOnline();
    if (IsOnline())
        setDisabled(false);
}

void cInterimZKNetWidget::StartDemoMode()
{
    ++mDemoModeStarts;
}

cZKNetControlWidgetBase::cZKNetControlWidgetBase(int widgetId, QObject *parent,
                                                 const cConfigBase &config)
    : cInterimZKNetWidget(widgetId, parent, config)
{ }

cZKNetButtonWidgetKorvo::cZKNetButtonWidgetKorvo(int widgetId, QObject *parent,
                                                 const cConfigBase &config)
    : cZKNetControlWidgetBase(widgetId, parent, config)
{ }

cWidget *cZKNetButtonWidgetKorvo::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetButtonWidgetKorvo(id, parent, config))->CreateProperties();
}

QString cZKNetButtonWidgetKorvo::GetType() const
{
    return WidgetTypeKeys::ZKNetButtonKorvo();
}

cZKNetButtonWidgetTessel::cZKNetButtonWidgetTessel(int widgetId, QObject *parent,
                                                   const cConfigBase &config)
    : cZKNetControlWidgetBase(widgetId, parent, config)
{ }

cWidget *cZKNetButtonWidgetTessel::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetButtonWidgetTessel(id, parent, config))->CreateProperties();
}

QString cZKNetButtonWidgetTessel::GetType() const
{
    return WidgetTypeKeys::ZKNetButtonTessel();
}

cZKNetLEDWidgetKorvo::cZKNetLEDWidgetKorvo(int widgetId, QObject *parent, const cConfigBase &config)
    : cZKNetControlWidgetBase(widgetId, parent, config)
{ }

cWidget *cZKNetLEDWidgetKorvo::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetLEDWidgetKorvo(id, parent, config))->CreateProperties();
}

QString cZKNetLEDWidgetKorvo::GetType() const
{
    return WidgetTypeKeys::ZKNetLEDKorvo();
}

cZKNetLEDWidgetTessel::cZKNetLEDWidgetTessel(int widgetId, QObject *parent,
                                             const cConfigBase &config)
    : cZKNetControlWidgetBase(widgetId, parent, config)
{ }

cWidget *cZKNetLEDWidgetTessel::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetLEDWidgetTessel(id, parent, config))->CreateProperties();
}

QString cZKNetLEDWidgetTessel::GetType() const
{
    return WidgetTypeKeys::ZKNetLEDTessel();
}

cZKNetPanelLEDWidgetKorvo::cZKNetPanelLEDWidgetKorvo(int widgetId, QObject *parent,
                                                     const cConfigBase &config)
    : cZKNetControlWidgetBase(widgetId, parent, config)
{ }

cWidget *cZKNetPanelLEDWidgetKorvo::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetPanelLEDWidgetKorvo(id, parent, config))->CreateProperties();
}

QString cZKNetPanelLEDWidgetKorvo::GetType() const
{
    return WidgetTypeKeys::ZKNetPanelLEDKorvo();
}

cZKNetPanelLEDWidgetTessel::cZKNetPanelLEDWidgetTessel(int widgetId, QObject *parent,
                                                       const cConfigBase &config)
    : cZKNetControlWidgetBase(widgetId, parent, config)
{ }

cWidget *cZKNetPanelLEDWidgetTessel::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetPanelLEDWidgetTessel(id, parent, config))->CreateProperties();
}

QString cZKNetPanelLEDWidgetTessel::GetType() const
{
    return WidgetTypeKeys::ZKNetPanelLEDTessel();
}

cZKNetRotaryWidgetTessel::cZKNetRotaryWidgetTessel(int widgetId, QObject *parent,
                                                   const cConfigBase &config)
    : cInterimZKNetWidget(widgetId, parent, config)
{ }

cWidget *cZKNetRotaryWidgetTessel::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetRotaryWidgetTessel(id, parent, config))->CreateProperties();
}

QString cZKNetRotaryWidgetTessel::GetType() const
{
    return WidgetTypeKeys::ZKNetRotaryTessel();
}

cZKNetSourceSelectorWidgetKorvo::cZKNetSourceSelectorWidgetKorvo(int widgetId, QObject *parent,
                                                                 const cConfigBase &config)
    : cInterimZKNetWidget(widgetId, parent, config)
{ }

cWidget *cZKNetSourceSelectorWidgetKorvo::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetSourceSelectorWidgetKorvo(id, parent, config))->CreateProperties();
}

QString cZKNetSourceSelectorWidgetKorvo::GetType() const
{
    return WidgetTypeKeys::ZKNetSourceSelectorKorvo();
}

cZKNetSourceSelectorWidgetTessel::cZKNetSourceSelectorWidgetTessel(int widgetId, QObject *parent,
                                                                   const cConfigBase &config)
    : cInterimZKNetWidget(widgetId, parent, config)
{ }

cWidget *cZKNetSourceSelectorWidgetTessel::Create(int id, QObject *parent,
                                                  const cConfigBase &config)
{
    return (new cZKNetSourceSelectorWidgetTessel(id, parent, config))->CreateProperties();
}

QString cZKNetSourceSelectorWidgetTessel::GetType() const
{
    return WidgetTypeKeys::ZKNetSourceSelectorTessel();
}

cZKNetRoomsWidget::cZKNetRoomsWidget(int widgetId, QObject *parent, const cConfigBase &config)
    : cInterimZKNetWidget(widgetId, parent, config)
{ }

cWidget *cZKNetRoomsWidget::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetRoomsWidget(id, parent, config))->CreateProperties();
}

QString cZKNetRoomsWidget::GetType() const
{
    return WidgetTypeKeys::ZKNetRoomsTessel();
}

cZKNetPEQWidgetTessel::cZKNetPEQWidgetTessel(int widgetId, QObject *parent,
                                             const cConfigBase &config)
    : cInterimZKNetWidget(widgetId, parent, config)
{ }

cWidget *cZKNetPEQWidgetTessel::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetPEQWidgetTessel(id, parent, config))->CreateProperties();
}

QString cZKNetPEQWidgetTessel::GetType() const
{
    return WidgetTypeKeys::ZKNetPEQTessel();
}

cZKNetTextWidgetKorvo::cZKNetTextWidgetKorvo(int widgetId, QObject *parent,
                                             const cConfigBase &config)
    : cInterimZKNetWidget(widgetId, parent, config)
{ }

cWidget *cZKNetTextWidgetKorvo::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetTextWidgetKorvo(id, parent, config))->CreateProperties();
}

QString cZKNetTextWidgetKorvo::GetType() const
{
    return WidgetTypeKeys::ZKNetTextKorvo();
}

cZKNetTextWidgetTessel::cZKNetTextWidgetTessel(int widgetId, QObject *parent,
                                               const cConfigBase &config)
    : cInterimZKNetWidget(widgetId, parent, config)
{ }

cWidget *cZKNetTextWidgetTessel::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetTextWidgetTessel(id, parent, config))->CreateProperties();
}

QString cZKNetTextWidgetTessel::GetType() const
{
    return WidgetTypeKeys::ZKNetTextTessel();
}
