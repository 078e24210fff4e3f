/*
 * Keeps a mark's fixed ratio and its text, storing a changed text before labelChanged goes out.
 */
#include "FaderScaleObject.h"

cFaderScaleObject::cFaderScaleObject(const QString &label, double ratio, QObject *parent)
    : QObject(parent)
    , mLabel(label)
    , mRatio(ratio)
{ }

void cFaderScaleObject::setLabel(const QString &label)
{
    if (label == mLabel)
        return;
    mLabel = label;
    Q_EMIT labelChanged();
}
