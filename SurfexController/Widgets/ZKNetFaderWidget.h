#pragma once

#include "FaderScaleObject.h"
#include "QQmlObjectListModel.h"
#include "ZKNetLevelControlWidgetBase.h"

// A fader: one console level shown as a knob on a vertical or horizontal
// track, with an optional dB scale. The position runs from 0 (bottom, left)
// to 1 (top, right), through the built-in taper or linearly between Min Gain
// and Max Gain. While the user drags, the knob follows the finger and the
// console gets the quantised word; a console change moves the knob.
class cZKNetFaderWidget : public cZKNetLevelControlWidgetBase
{
    Q_OBJECT
    Q_PROPERTY(QObject *faderScaleList READ faderScaleList CONSTANT)
    Q_PROPERTY(bool showFaderScale READ showFaderScale NOTIFY showFaderScaleChanged)
    Q_PROPERTY(QString orientation READ orientation NOTIFY orientationChanged)
    Q_PROPERTY(double value READ value WRITE setLimitedValue NOTIFY valueChanged)

public:
    void ReadXml(QXmlStreamReader &reader) override;
    void SetOnline() override;
    void WriteXmlAttributes(QXmlStreamWriter &writer) override;
    void PropertyAudioTaperChanged() override;
    void setValue(double position) override;
    // The console path of the current settings, channels counted from 0.
    std::string BuildParameterPath() const;

    QObject *faderScaleList() const { return mScaleList; }
    QQmlObjectListModel<cFaderScaleObject> *GetScaleList() const { return mScaleList; }
    bool showFaderScale() const;
    QString orientation() const;
    double value() const { return mPosition; }
    // The QML writer: limits the position to 0..1 (a NaN to 0) first.
    void setLimitedValue(double position);

    cComboProperty *GetShowScaleProperty() const { return mShowScale; }
    cComboProperty *GetOrientationProperty() const { return mOrientation; }

    // The step between scale marks for a range of x dB divided into about 8.
    static int RoundScaleStep(double x);

Q_SIGNALS:
    void showFaderScaleChanged();
    void orientationChanged();
    void valueChanged();

protected:
    cZKNetFaderWidget(int widgetId, QObject *parent, const cConfigBase &configuration);

    // The variants' CreateProperties: driver at 0 dB, channel and level types,
    // connections, editor pages, visibility.
    void CreateFaderProperties(const tComboOptionTable &levelTypes);
    void ConnectPropertySignals() override;
    void AddEditorProperties();
    // Every level path a variant with these tables can link to.
    static std::list<std::string> BuildPathPatterns(const tComboOptionTable &levelTypes,
                                                    const tComboOptionTable &channelTypes);

protected Q_SLOTS:
    void DriverValueChanged() override;

private Q_SLOTS:
    void UpdateFaderScaleList();
    void FaderRangeChanged();
    void PropertyMinToInfChanged();
    void PropertyOrientationChanged();

private:
    void StorePosition(double position);

    cComboProperty *mShowScale;
    cComboProperty *mOrientation;
    QQmlObjectListModel<cFaderScaleObject> *mScaleList;
    double mPosition = 0.0;
    bool mWritingDriver = false;
    bool mReadingXml = false;
};

class cZKNetFaderWidgetKorvo : public cZKNetFaderWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    QString GetType() const override;
    cWidget *CreateProperties() override;
    std::list<std::string> GetParameterPathPatterns() const override;
    tComboOptionTable GetChannelTypeTable() const override;

protected:
    cZKNetFaderWidgetKorvo(int widgetId, QObject *parent, const cConfigBase &config);
    void ConnectPropertySignals() override;
};

class cZKNetFaderWidgetTessel : public cZKNetFaderWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    QString GetType() const override;
    cWidget *CreateProperties() override;
    std::list<std::string> GetParameterPathPatterns() const override;
    tComboOptionTable GetChannelTypeTable() const override;

protected:
    cZKNetFaderWidgetTessel(int widgetId, QObject *parent, const cConfigBase &config);
    void ConnectPropertySignals() override;
};
