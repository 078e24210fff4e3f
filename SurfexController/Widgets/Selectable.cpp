/*
 * Stores a selection flag and signals only when it really changes.
 */
#include "Selectable.h"

cSelectable::cSelectable(QObject *parent)
    : QObject(parent)
{ }

void cSelectable::setSelected(bool selected)
{
    if (selected == mSelected)
        return;
    mSelected = selected;
    Q_EMIT selectedChanged();
}
