#pragma once

#include "ComboProperty.h"
#include "FontProperty.h"
#include "ZKNetWidget.h"

class QTimer;
class cColourProperty;
class cImageProperty;
class cIntProperty;
class cSizeFractionProperty;
class cStringProperty;
class cZKNetBooleanSwitchDriver;
class cZKNetMeterDriver;

// The gain-reduction meter: how much gain one dynamics processor of a channel
// takes away (the level 18 means none, down to -7 for 25 dB), and whether the
// processor is on. The path "grmeter/<dynamics>/<channel>/<number - 1>" is
// answered with the level parameter first and the on/off parameter last; the
// level is linked only while the widget is visible, the on/off state while it
// is online.
class cZKNetGRMeterWidget : public cZKNetWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(bool isOn READ isOn NOTIFY isOnChanged)
    Q_PROPERTY(float value READ value NOTIFY valueChanged)
    Q_PROPERTY(QString imageIdentifier READ imageIdentifier NOTIFY imageIdentifierChanged)
    Q_PROPERTY(float meterRadius READ meterRadius NOTIFY meterRadiusChanged)
    Q_PROPERTY(cFontProperty *textFont READ textFont NOTIFY textFontChanged)
    Q_PROPERTY(bool showMeterScale READ showMeterScale NOTIFY showMeterScaleChanged)
    Q_PROPERTY(QString textColour READ textColour NOTIFY textColourChanged)
    Q_PROPERTY(QString orientation READ orientation NOTIFY orientationChanged)

public:
    void ReadXml(QXmlStreamReader &reader) override;
    // Shows the empty bar (18) and asks the unit for the path.
    void SetOnline() override;
    // Withdraws both links and goes offline; the level stays as shown.
    void SetOffline() override;
    // Moves the level at random between 0 and 25 every 20 ms.
    void StartDemoMode() override;
    void WriteXmlAttributes(QXmlStreamWriter &writer) override;

    virtual bool isOn() const;
    virtual tComboOptionTable GetChannelTypeTable() const = 0;
    virtual tComboOptionTable GetMeterTypeTable() const = 0;
    virtual void ConnectPropertySignals();
    virtual void AddEditorProperties();

    QString text() const;
    float value() const;
    QString imageIdentifier() const;
    float meterRadius() const;
    cFontProperty *textFont() const { return mFont; }
    bool showMeterScale() const;
    QString textColour() const;
    QString orientation() const;

    std::string BuildMeterPath() const;
    QString GetMeterTypeKey() const;
    QString GetChannelTypeKey() const;
    bool IsDemoMode() const { return mDemoTimer != nullptr; }
    QTimer *GetDemoTimer() const { return mDemoTimer; }
    cZKNetMeterDriver *GetMeterDriver() const { return mMeterDriver; }
    cZKNetBooleanSwitchDriver *GetOnOffDriver() const { return mOnOffDriver; }
    cComboProperty *GetMeterTypeProperty() const { return mMeterType; }
    cComboProperty *GetChannelTypeProperty() const { return mChannelType; }
    cIntProperty *GetChannelNumberProperty() const { return mChannelNumber; }
    cComboProperty *GetOrientationProperty() const { return mOrientation; }

Q_SIGNALS:
    void imageChanged();
    void textChanged();
    void isOnChanged();
    void valueChanged();
    void imageIdentifierChanged();
    void meterRadiusChanged();
    void textFontChanged();
    void showMeterScaleChanged();
    void textColourChanged();
    void orientationChanged();

protected:
    cZKNetGRMeterWidget(int widgetId, QObject *parent, const cConfigBase &config);
    // The variant's creation: settings, drivers, editor pages, connections.
    void CreateGRMeterProperties();
    void CreateDrivers();
    // A successful answer needs at least one entry (the level link takes the
    // first, the on/off link the last); one without disables the widget.
    void LinkNamesAndParameters(SurfexController::eRequestNameParamStatusCode status,
                                const tNamesAndParameters &names) override;
    void CreateAssignments();

private Q_SLOTS:
    void PropertyMeterTypeChanged();
    void PropertyChannelTypeChanged();
    void PropertyChannelNumberChanged();
    void PropertyOrientationChanged();
    void SetDemoMeterValue();
    void UpdateLinks();

private:
    void LinkLevel(bool remove);
    void LinkOnOff();

    cStringProperty *mText;
    cComboProperty *mMeterType = nullptr;
    cComboProperty *mChannelType = nullptr;
    cIntProperty *mChannelNumber;
    cImageProperty *mImage;
    cSizeFractionProperty *mRadius;
    cFontProperty *mFont;
    cZKNetMeterDriver *mMeterDriver = nullptr;
    cZKNetBooleanSwitchDriver *mOnOffDriver = nullptr;
    cComboProperty *mShowScale;
    cColourProperty *mTextColour;
    cComboProperty *mOrientation;
    QTimer *mDemoTimer = nullptr;
    bool mReadingXml = false;
};

class cZKNetGRMeterWidgetKorvo : public cZKNetGRMeterWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    QString GetType() const override;
    cWidget *CreateProperties() override;
    std::list<std::string> GetParameterPathPatterns() const override;
    tComboOptionTable GetChannelTypeTable() const override;
    tComboOptionTable GetMeterTypeTable() const override;

protected:
    cZKNetGRMeterWidgetKorvo(int widgetId, QObject *parent, const cConfigBase &config);
};

class cZKNetGRMeterWidgetTessel : public cZKNetGRMeterWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    QString GetType() const override;
    cWidget *CreateProperties() override;
    std::list<std::string> GetParameterPathPatterns() const override;
    tComboOptionTable GetChannelTypeTable() const override;
    tComboOptionTable GetMeterTypeTable() const override;
    // The limiter's parameter says whether it is bypassed: shown inverted.
    bool isOn() const override;

protected:
    cZKNetGRMeterWidgetTessel(int widgetId, QObject *parent, const cConfigBase &config);
};
