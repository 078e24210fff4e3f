#pragma once

#include "WidgetFactoryBase.h"

#include <QtCore/QString>

// Turns a "Widget" element of a layout into a widget: reads its id and type
// key, refuses an id already used in the layout, creates the class the key
// names (a placeholder for a key no class claims), lets it read its
// attributes, drops it without a usable size or wholly outside the layout
// (panel LEDs excepted), lets it read its nested elements and, in demo mode,
// starts its demo behaviour. The nesting limit and the widget budget are the
// base's; one instance lives on the stack for the read of one configuration.
class cRunnerWidgetFactory : public cWidgetFactoryBase
{
public:
    virtual ~cRunnerWidgetFactory() = default;

    // A new widget of the class the key names, or a placeholder; never null.
    static cWidget *Create(const QString &typeKey, int id, const cConfigBase &config,
                           QObject *parent);
    // The number of keys with a class of their own.
    static int NumberOfRegisteredKeys();

protected:
    cWidget *CreateWidgetFromXml(QXmlStreamReader &reader, QSet<int> &usedIds,
                                 const cConfigBase &config, QObject *parent) const override;
};
