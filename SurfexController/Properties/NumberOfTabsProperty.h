#pragma once

#include "IntProperty.h"

// The number of tabs of a tab container, 1 to 20. The count last asked for is
// recorded before the value changes, so a handler of ValueAboutToChange sees
// both the requested count and the still-current one.
class cNumberOfTabsProperty : public cIntProperty
{
    Q_OBJECT

public:
    cNumberOfTabsProperty(const QString &name, int value, QObject *parent);

    void SetIntValue(int value) override;

    int GetRequestedCount() const { return mRequestedCount; }

private:
    int mRequestedCount;
};
