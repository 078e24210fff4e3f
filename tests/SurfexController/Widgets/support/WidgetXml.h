#pragma once

// Widgets read from and written to their XML elements, as the tests of the
// widgets use them.
#include "ConfigBase.h"
#include "Widget.h"

#include <QtCore/QString>
#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

#include <memory>

// Reads a widget's settings from a "Widget" element with its own id and type
// and these attributes.
inline void ReadAttributes(cWidget &widget, const QString &attributes)
{
    QXmlStreamReader reader(QStringLiteral("<Widget id=\"") + QString::number(widget.widgetId())
                            + QStringLiteral("\" type=\"") + widget.GetType()
                            + QStringLiteral("\" ") + attributes + QStringLiteral("/>"));
    reader.readNextStartElement();
    widget.ReadXml(reader);
}

// A widget made by its kind's creator, its settings read from these attributes.
template<typename T>
std::unique_ptr<T> MakeWidget(int id, const cConfigBase &config, const QString &attributes)
{
    std::unique_ptr<T> widget(static_cast<T *>(T::Create(id, nullptr, config)));
    ReadAttributes(*widget, attributes);
    return widget;
}

// The element a widget writes.
inline QString Written(cWidget &widget)
{
    QString text;
    QXmlStreamWriter writer(&text);
    widget.WriteXml(writer);
    return text;
}
