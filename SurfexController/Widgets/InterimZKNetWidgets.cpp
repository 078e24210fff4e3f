/*
 * Supplies console-linked widget classes with little behaviour of their own. The general class and
 * the Tessel LED name no parameter paths, and the Tessel LED also offers no channel types or
 * functions. The two panel classes change only the type key and take the rest from the LED class
 * they derive from. Each Create() first constructs the object and then calls CreateProperties() on
 * it.
 */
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
    // The base goes first because the check below asks for the state it leaves: the widget is
    // enabled only if it really is online.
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
    // One empty table serves all callers. It is static because the getters return a reference,
    // which must stay valid after they return.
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
    // CreateProperties() is virtual and is called on the finished object, since a call from a base
    // constructor would not reach the override.
    return (new cZKNetLEDWidgetTessel(id, parent, config))->CreateProperties();
}

QString cZKNetLEDWidgetTessel::GetType() const
{
    return WidgetTypeKeys::ZKNetLEDTessel();
}

cWidget *cZKNetLEDWidgetTessel::CreateProperties()
{
    CreateFamilyProperties(500);
    // Returned so that Create() can hand the widget straight on to its caller.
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

// With no rows, any selected index lies outside the table, so SelectedKey() would give an empty
// key.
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
    // CreateProperties() is not overridden here, so the panel LED gets the same properties as the
    // Tessel LED.
    return (new cZKNetPanelLEDWidgetTessel(id, parent, config))->CreateProperties();
}

QString cZKNetPanelLEDWidgetTessel::GetType() const
{
    return WidgetTypeKeys::ZKNetPanelLEDTessel();
}

