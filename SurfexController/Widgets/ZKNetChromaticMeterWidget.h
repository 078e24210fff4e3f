#pragma once

#include "ZKNetMeterBase.h"

#include <QtGui/QColor>

class cImageProperty;

// The chromatic meter: one lamp whose colour shows which of six level bands
// ("Upper Nominal Level" down to "Inactive") the level of a metering point is
// in, blending towards the next louder band's colour within a band.
class cZKNetChromaticMeterWidget : public cZKNetMeterBase
{
    Q_OBJECT
    Q_PROPERTY(QColor meterColor READ meterColor NOTIFY meterColorChanged)
    Q_PROPERTY(QString imageOnIdentifier READ imageOnIdentifier NOTIFY imageOnIdentifierChanged)

public:
    static constexpr int kLevels = 6;

    void ReadXml(QXmlStreamReader &reader) override;
    QStringList GetResourceIds() const override;
    void ReplaceResourceId(const QString &oldId, const QString &newId) override;
    void WriteXmlAttributes(QXmlStreamWriter &writer) override;
    void ConnectPropertySignals() override;
    void AddEditorProperties() override;

    QColor meterColor() const { return mMeterColour; }
    QString imageOnIdentifier() const;

    // The lamp colour of a level for thresholds and colours of levels 1 to 6.
    static QColor ColourForLevel(float level, const int (&thresholds)[kLevels],
                                 const QColor (&colours)[kLevels]);

    cImageProperty *GetOnImageProperty() const { return mOnImage; }
    cIntProperty *GetThresholdProperty(int level) const
    {
        return mLevelThresholds.value(level - 1);
    }
    cColourProperty *GetLevelColourProperty(int level) const
    {
        return mLevelColours.value(level - 1);
    }

Q_SIGNALS:
    void meterColorChanged();
    void imageOnIdentifierChanged();
    void onImageChanged();

protected:
    cZKNetChromaticMeterWidget(int widgetId, QObject *parent, const cConfigBase &config);
    void CreateChromaticProperties();

protected Q_SLOTS:
    void ValueChanged();
    void ColourPropertyChanged();
    void PropertyOnImageSelectionChanged();
    // The lamp shows light grey until the level of -200 dB chooses a colour.
    void SetMeterToMinimum() override;

private:
    QColor mMeterColour;
    cImageProperty *mOnImage;
    QList<cIntProperty *> mLevelThresholds;
    QList<cColourProperty *> mLevelColours;
};

class cZKNetChromaticMeterWidgetKorvo : public cZKNetChromaticMeterWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    QString GetType() const override;
    cWidget *CreateProperties() override;
    std::list<std::string> GetParameterPathPatterns() const override;
    tComboOptionTable GetChannelTypeTable() const override;

protected:
    cZKNetChromaticMeterWidgetKorvo(int widgetId, QObject *parent, const cConfigBase &config);
};

class cZKNetChromaticMeterWidgetTessel : public cZKNetChromaticMeterWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    QString GetType() const override;
    cWidget *CreateProperties() override;
    std::list<std::string> GetParameterPathPatterns() const override;
    tComboOptionTable GetChannelTypeTable() const override;
    QStringList UpdateMeterTypeOptions() override;

protected:
    cZKNetChromaticMeterWidgetTessel(int widgetId, QObject *parent, const cConfigBase &config);
};
