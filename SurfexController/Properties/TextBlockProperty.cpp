/*
 * Passes the TextBlock type to the string base, which does the storing and signalling.
 */
#include "TextBlockProperty.h"

cTextBlockProperty::cTextBlockProperty(const QString &name, const QString &value, QObject *parent,
                                       bool editable)
    : cStringProperty(name, value, parent, ePropertyType::TextBlock, editable)
{ }
