/*
 * Provides four plain widget classes that differ only in the type key they report. Everything
 * else, reading and writing XML included, is left to cWidget, and the configuration each one is
 * given goes unused.
 */
#include "InterimWidgets.h"

#include "WidgetTypeKeys.h"

cImageWidget::cImageWidget(int widgetId, QObject *parent, const cConfigBase &config)
    : cWidget(widgetId, parent)
{
    Q_UNUSED(config)
}

cWidget *cImageWidget::Create(int id, QObject *parent, const cConfigBase &config)
{
    // No CreateProperties() call follows the construction here, unlike in widgets that set up
    // further properties through it.
    return new cImageWidget(id, parent, config);
}

QString cImageWidget::GetType() const
{
    return WidgetTypeKeys::Image();
}

cTextWidget::cTextWidget(int widgetId, QObject *parent, const cConfigBase &config)
    : cWidget(widgetId, parent)
{
    Q_UNUSED(config)
}

// The constructor is protected, so outside code makes the widget through this function, which
// returns a raw pointer.
cWidget *cTextWidget::Create(int id, QObject *parent, const cConfigBase &config)
{
    return new cTextWidget(id, parent, config);
}

QString cTextWidget::GetType() const
{
    return WidgetTypeKeys::Text();
}

cRectangleWidget::cRectangleWidget(int widgetId, QObject *parent, const cConfigBase &config)
    : cWidget(widgetId, parent)
{
    Q_UNUSED(config)
}

cWidget *cRectangleWidget::Create(int id, QObject *parent, const cConfigBase &config)
{
    return new cRectangleWidget(id, parent, config);
}

// The key comes from WidgetTypeKeys, so its text is not repeated here.
QString cRectangleWidget::GetType() const
{
    return WidgetTypeKeys::Rectangle();
}

cDateTimeWidget::cDateTimeWidget(int widgetId, QObject *parent, const cConfigBase &config)
    : cWidget(widgetId, parent)
{
    Q_UNUSED(config)
}

cWidget *cDateTimeWidget::Create(int id, QObject *parent, const cConfigBase &config)
{
    return new cDateTimeWidget(id, parent, config);
}

QString cDateTimeWidget::GetType() const
{
    return WidgetTypeKeys::DateTime();
}
