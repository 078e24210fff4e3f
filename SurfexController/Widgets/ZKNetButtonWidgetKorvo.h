#pragma once

#include "ZKNetButtonWidget.h"

class cZKNetStringDriver;

// The push button of the Korvo family ("zknet_button"): seventeen functions
// over the Korvo channel types, and action recall, which sends a free-text id
// to the console on every click and follows the console's answer text.
class cZKNetButtonWidgetKorvo : public cZKNetButtonWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int widgetId, QObject *parent, const cConfigBase &config);
    ~cZKNetButtonWidgetKorvo() override;

    QString GetType() const override;
    void ReadXml(QXmlStreamReader &reader) override;
    cWidget *CreateProperties() override;
    void WriteXmlAttributes(QXmlStreamWriter &writer) override;
    std::list<std::string> GetParameterPathPatterns() const override;
    bool value() const override;
    void UpdatePropertyVisibility() override;
    void CreateDrivers() override;
    void BuildParameterPath(std::string &path) override;
    void CreateAssignments(bool bidirectional) override;
    void ConnectPropertySignals() override;
    const tComboOptionTable &GetChannelTypeTable() const override;
    void clicked() override;
    const tComboOptionTable &GetFunctionTable() const override;
    void AddEditorProperties() override;
    int GetNumberOfEntriesNeeded() const override;

    // The seventeen (display text, key) rows of the Korvo button.
    static const tComboOptionTable &FunctionTable();

    cStringProperty *GetActionRecallProperty() const { return mActionRecall; }
    cZKNetStringDriver *GetStringDriver() const { return mStringDriver; }
    cZKNetStringDriver *GetAltStringDriver() const { return mAltStringDriver; }

private Q_SLOTS:
    void PropertyActionRecallIDChanged();

protected:
    cZKNetButtonWidgetKorvo(int widgetId, QObject *parent, const cConfigBase &config);

private:
    cStringProperty *mActionRecall = nullptr;
    cZKNetStringDriver *mStringDriver = nullptr;
    cZKNetStringDriver *mAltStringDriver = nullptr;
};
