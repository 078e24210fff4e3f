#pragma once

#include "ZKNetLevelControlWidgetBase.h"

#include <string>

// A knob: one console parameter shown as the angle of a pointer over a
// background, from 0 (fully anticlockwise) to 1 (fully clockwise). The
// control type decides what it drives: a level (through the taper or
// linearly, as a fader does) or a pan or balance value on the console's
// 0..74 scale. The position follows only the console word: writing a position
// sends its word, and the driver's answer moves the knob.
class cZKNetRotaryWidget : public cZKNetLevelControlWidgetBase
{
    Q_OBJECT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY valueChanged)

public:
    void ReadXml(QXmlStreamReader &reader) override;
    void SetOnline() override;
    void WriteXmlAttributes(QXmlStreamWriter &writer) override;
    void setValue(double position) override;

    // The family's control types.
    virtual tComboOptionTable GetControlTypeTable() const = 0;
    // Appends the console path of the current settings.
    virtual void BuildParameterPath(std::string &path) const;
    // Whether the control type drives a level ("level").
    virtual bool IsLevelControlType() const;

    double value() const { return mPosition; }
    QString GetControlTypeKey() const;
    cComboProperty *GetControlTypeProperty() const { return mControlType; }

public Q_SLOTS:
    virtual void PropertyControlTypeChanged();

Q_SIGNALS:
    void valueChanged();

protected:
    cZKNetRotaryWidget(int widgetId, QObject *parent, const cConfigBase &configuration);

    void ConnectPropertySignals() override;
    void UpdatePropertyVisibility() override;
    virtual void AddEditorProperties();
    // Stores a new position and tells the view, when it differs.
    void SetPosition(double position);

    cComboProperty *mControlType = nullptr;

protected Q_SLOTS:
    void DriverValueChanged() override;

private:
    double mPosition = 0.0;
};

class cZKNetRotaryWidgetKorvo : public cZKNetRotaryWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    QString GetType() const override;
    cWidget *CreateProperties() override;
    std::list<std::string> GetParameterPathPatterns() const override;
    tComboOptionTable GetChannelTypeTable() const override;
    tComboOptionTable GetControlTypeTable() const override;

protected:
    cZKNetRotaryWidgetKorvo(int widgetId, QObject *parent, const cConfigBase &config);
    void ConnectPropertySignals() override;
};

// The knob of the second family: levels of zones, rooms, inputs and control
// groups, crosspoint levels into zones, zone output balance, input gain and
// trim, and single parameters of parametric-EQ bands. The channel types on
// offer follow the control type. Older configurations name level and balance
// knobs "level" and "outputBal"; reading turns them into the current types.
// When the console reports two parameters for a path, the knob also writes
// the second one (one way): it follows the first only.
class cZKNetRotaryWidgetTessel : public cZKNetRotaryWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    QString GetType() const override;
    cWidget *CreateProperties() override;
    void ReadXml(QXmlStreamReader &reader) override;
    void WriteXmlAttributes(QXmlStreamWriter &writer) override;
    std::list<std::string> GetParameterPathPatterns() const override;
    tComboOptionTable GetChannelTypeTable() const override;
    tComboOptionTable GetDestChannelTypeTable() const override;
    tComboOptionTable GetControlTypeTable() const override;
    void BuildParameterPath(std::string &path) const override;
    bool IsLevelControlType() const override;
    void setValue(double position) override;

    QString GetPEQLocationKey() const;
    QString GetPEQControlKey() const;
    cComboProperty *GetPEQLocationProperty() const { return mPEQLocation; }
    cIntProperty *GetPEQInputProperty() const { return mPEQInput; }
    cIntProperty *GetPEQZoneProperty() const { return mPEQZone; }
    cIntProperty *GetPEQWayProperty() const { return mPEQWay; }
    cIntProperty *GetPEQBandProperty() const { return mPEQBand; }
    cComboProperty *GetPEQControlProperty() const { return mPEQControl; }

public Q_SLOTS:
    void PropertyControlTypeChanged() override;
    void ParamPropertyChanged();

protected:
    cZKNetRotaryWidgetTessel(int widgetId, QObject *parent, const cConfigBase &config);

    void ConnectPropertySignals() override;
    void UpdatePropertyVisibility() override;
    void AddEditorProperties() override;
    void CreateAssignments() override;

protected Q_SLOTS:
    void DriverValueChanged() override;

private:
    tComboOptionTable mControlTypeTable;
    tComboOptionTable mChannelTypeTable;
    bool mReading = false;
    cComboProperty *mPEQLocation = nullptr;
    cIntProperty *mPEQInput = nullptr;
    cIntProperty *mPEQZone = nullptr;
    cIntProperty *mPEQWay = nullptr;
    cIntProperty *mPEQBand = nullptr;
    cComboProperty *mPEQControl = nullptr;
};
