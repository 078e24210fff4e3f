#pragma once

#include "Widget.h"

// Stands in for a "Widget" element whose type key no class claims: it keeps its
// place in the layout, is drawn as a marked box, and is written back with the
// shared attributes and its own key. Attributes and children that belong to
// the class it stands in for are skipped and not written back.
class cUnknownWidget : public cWidget
{
    Q_OBJECT

public:
    cUnknownWidget(int widgetId, QObject *parent, const QString &typeKey);

    QString GetType() const override { return mTypeKey; }

private:
    const QString mTypeKey;
};
