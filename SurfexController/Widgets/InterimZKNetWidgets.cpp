#include "InterimZKNetWidgets.h"

#include "IntProperty.h"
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

namespace {

const tComboOptionTable &NoRows()
{
    static const tComboOptionTable table;
    return table;
}

} // namespace

cZKNetLEDWidgetTessel::cZKNetLEDWidgetTessel(int widgetId, QObject *parent,
                                             const cConfigBase &config)
    : cZKNetLEDIndicatorWidget(widgetId, parent, config)
{ }

cWidget *cZKNetLEDWidgetTessel::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetLEDWidgetTessel(id, parent, config))->CreateProperties();
}

QString cZKNetLEDWidgetTessel::GetType() const
{
    return WidgetTypeKeys::ZKNetLEDTessel();
}

cWidget *cZKNetLEDWidgetTessel::CreateProperties()
{
    CreateFamilyProperties(500);
    return this;
}

std::list<std::string> cZKNetLEDWidgetTessel::GetParameterPathPatterns() const
{
    return {};
}

const tComboOptionTable &cZKNetLEDWidgetTessel::GetChannelTypeTable() const
{
    return NoRows();
}

const tComboOptionTable &cZKNetLEDWidgetTessel::GetFunctionTable() const
{
    return NoRows();
}

cZKNetPanelLEDWidgetKorvo::cZKNetPanelLEDWidgetKorvo(int widgetId, QObject *parent,
                                                     const cConfigBase &config)
    : cZKNetLEDWidgetKorvo(widgetId, parent, config)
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
    : cZKNetLEDWidgetTessel(widgetId, parent, config)
{ }

cWidget *cZKNetPanelLEDWidgetTessel::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetPanelLEDWidgetTessel(id, parent, config))->CreateProperties();
}

QString cZKNetPanelLEDWidgetTessel::GetType() const
{
    return WidgetTypeKeys::ZKNetPanelLEDTessel();
}

cZKNetMeterWidgetKorvo::cZKNetMeterWidgetKorvo(int widgetId, QObject *parent,
                                               const cConfigBase &config)
    : cInterimZKNetWidget(widgetId, parent, config)
{ }

cWidget *cZKNetMeterWidgetKorvo::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetMeterWidgetKorvo(id, parent, config))->CreateProperties();
}

QString cZKNetMeterWidgetKorvo::GetType() const
{
    return WidgetTypeKeys::ZKNetMeterKorvo();
}

cZKNetMeterWidgetTessel::cZKNetMeterWidgetTessel(int widgetId, QObject *parent,
                                                 const cConfigBase &config)
    : cInterimZKNetWidget(widgetId, parent, config)
{ }

cWidget *cZKNetMeterWidgetTessel::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetMeterWidgetTessel(id, parent, config))->CreateProperties();
}

QString cZKNetMeterWidgetTessel::GetType() const
{
    return WidgetTypeKeys::ZKNetMeterTessel();
}

cZKNetGRMeterWidgetKorvo::cZKNetGRMeterWidgetKorvo(int widgetId, QObject *parent,
                                                   const cConfigBase &config)
    : cInterimZKNetWidget(widgetId, parent, config)
{ }

cWidget *cZKNetGRMeterWidgetKorvo::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetGRMeterWidgetKorvo(id, parent, config))->CreateProperties();
}

QString cZKNetGRMeterWidgetKorvo::GetType() const
{
    return WidgetTypeKeys::ZKNetGRMeterKorvo();
}

cZKNetGRMeterWidgetTessel::cZKNetGRMeterWidgetTessel(int widgetId, QObject *parent,
                                                     const cConfigBase &config)
    : cInterimZKNetWidget(widgetId, parent, config)
{ }

cWidget *cZKNetGRMeterWidgetTessel::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetGRMeterWidgetTessel(id, parent, config))->CreateProperties();
}

QString cZKNetGRMeterWidgetTessel::GetType() const
{
    return WidgetTypeKeys::ZKNetGRMeterTessel();
}

cZKNetChromaticMeterWidgetKorvo::cZKNetChromaticMeterWidgetKorvo(int widgetId, QObject *parent,
                                                                 const cConfigBase &config)
    : cInterimZKNetWidget(widgetId, parent, config)
{ }

cWidget *cZKNetChromaticMeterWidgetKorvo::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetChromaticMeterWidgetKorvo(id, parent, config))->CreateProperties();
}

QString cZKNetChromaticMeterWidgetKorvo::GetType() const
{
    return WidgetTypeKeys::ZKNetChromaticMeterKorvo();
}

cZKNetChromaticMeterWidgetTessel::cZKNetChromaticMeterWidgetTessel(int widgetId, QObject *parent,
                                                                   const cConfigBase &config)
    : cInterimZKNetWidget(widgetId, parent, config)
{ }

cWidget *cZKNetChromaticMeterWidgetTessel::Create(int id, QObject *parent,
                                                  const cConfigBase &config)
{
    return (new cZKNetChromaticMeterWidgetTessel(id, parent, config))->CreateProperties();
}

QString cZKNetChromaticMeterWidgetTessel::GetType() const
{
    return WidgetTypeKeys::ZKNetChromaticMeterTessel();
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
