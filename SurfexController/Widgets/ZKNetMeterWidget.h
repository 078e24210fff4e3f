#pragma once

#include "ZKNetMeterBase.h"

class cImageProperty;

// The bar meter: a vertical or horizontal bar lit from the bottom up to the
// level of one metering point, between -40 dB and +18 dB, over the built-in
// gradient ("_basic") or a picture, with an optional dB scale.
class cZKNetMeterWidget : public cZKNetMeterBase
{
    Q_OBJECT
    Q_PROPERTY(QString imageIdentifier READ imageIdentifier NOTIFY imageIdentifierChanged)
    Q_PROPERTY(bool showMeterScale READ showMeterScale NOTIFY showMeterScaleChanged)
    Q_PROPERTY(QString orientation READ orientation NOTIFY orientationChanged)

public:
    void ReadXml(QXmlStreamReader &reader) override;
    void WriteXmlAttributes(QXmlStreamWriter &writer) override;
    void ConnectPropertySignals() override;
    void AddEditorProperties() override;
    // The bottom of the bar, -40 dB.
    void SetMeterToMinimum() override;

    QString imageIdentifier() const;
    bool showMeterScale() const;
    QString orientation() const;

    cImageProperty *GetImageProperty() const { return mImage; }
    cComboProperty *GetOrientationProperty() const { return mOrientation; }
    cComboProperty *GetShowScaleProperty() const { return mShowScale; }

Q_SIGNALS:
    void imageChanged();
    void imageIdentifierChanged();
    void showMeterScaleChanged();
    void orientationChanged();

protected:
    cZKNetMeterWidget(int widgetId, QObject *parent, const cConfigBase &config);
    // The settings, the driver and the visibility, in creation order.
    void CreateMeterProperties();

private Q_SLOTS:
    void PropertyOrientationChanged();

private:
    cImageProperty *mImage;
    cComboProperty *mOrientation;
    cComboProperty *mShowScale;
    bool mReadingXml = false;
};

class cZKNetMeterWidgetKorvo : public cZKNetMeterWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    QString GetType() const override;
    cWidget *CreateProperties() override;
    std::list<std::string> GetParameterPathPatterns() const override;
    tComboOptionTable GetChannelTypeTable() const override;

protected:
    cZKNetMeterWidgetKorvo(int widgetId, QObject *parent, const cConfigBase &config);
};

class cZKNetMeterWidgetTessel : public cZKNetMeterWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    QString GetType() const override;
    cWidget *CreateProperties() override;
    std::list<std::string> GetParameterPathPatterns() const override;
    tComboOptionTable GetChannelTypeTable() const override;
    // Zones have their own metering points, ending with the limiter.
    QStringList UpdateMeterTypeOptions() override;

protected:
    cZKNetMeterWidgetTessel(int widgetId, QObject *parent, const cConfigBase &config);
};

namespace MeterWidgets {
// The metering points of a Tessel zone.
tComboOptionTable TesselZonePoints();
} // namespace MeterWidgets
