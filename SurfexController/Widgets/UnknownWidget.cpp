/*
 * Passes id and parent on and keeps the key GetType returns.
 */
#include "UnknownWidget.h"

cUnknownWidget::cUnknownWidget(int widgetId, QObject *parent, const QString &typeKey)
    : cWidget(widgetId, parent)
    , mTypeKey(typeKey)
{ }
