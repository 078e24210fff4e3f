#pragma once

#include "ZKNetLEDIndicatorWidget.h"

// The LED indicator of the Korvo family ("zknet_led"): twelve functions over
// the Korvo channel types.
class cZKNetLEDWidgetKorvo : public cZKNetLEDIndicatorWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int widgetId, QObject *parent, const cConfigBase &config);

    QString GetType() const override;
    cWidget *CreateProperties() override;
    std::list<std::string> GetParameterPathPatterns() const override;
    const tComboOptionTable &GetChannelTypeTable() const override;
    const tComboOptionTable &GetFunctionTable() const override;

    // The twelve (display text, key) rows of the Korvo LED.
    static const tComboOptionTable &FunctionTable();

protected:
    cZKNetLEDWidgetKorvo(int widgetId, QObject *parent, const cConfigBase &config);
};
