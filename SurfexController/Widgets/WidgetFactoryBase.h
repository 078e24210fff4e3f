#pragma once

#include <QtCore/QSet>

class QObject;
class QXmlStreamReader;
class cConfigBase;
class cWidget;

// Turns one "Widget" element into a widget. Containers are handed the factory
// that created them so that they create their nested widgets the same way.
class cWidgetFactoryBase
{
public:
    virtual ~cWidgetFactoryBase() = default;

    // Called with the reader on a "Widget" start element. Returns the new
    // widget (a Qt child of parent) with the reader on the element's end, or
    // null with the element skipped. usedIds gains the element's id.
    virtual cWidget *CreateFromXml(QXmlStreamReader &reader, QSet<int> &usedIds,
                                   const cConfigBase &config, QObject *parent) const = 0;
};
