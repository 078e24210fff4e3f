#pragma once

#include "ComboProperty.h"
#include "FontProperty.h"
#include "ZKNetWidget.h"

#include <QtCore/QStringList>

class QTimer;
class cColourProperty;
class cIntProperty;
class cSizeFractionProperty;
class cStringProperty;
class cZKNetMeterDriver;

namespace MeterWidgets {

// The channel keys of stereo channels: a meter of one meters one half of it.
bool IsStereoKey(const QString &channelKey);
// The channel keys with a single metering point, whose tap key is one space.
bool IsSinglePointKey(const QString &channelKey);
// The metering points of a channel, as (display text, key) rows.
tComboOptionTable MeteringPoints(const QString &channelKey);
// The path patterns of the meters of a family: "meter/<tap>/<channel>/\d+",
// through the channel table row by row. Korvo stereo rows give each pattern
// twice, with "/lefths" and then "/righths"; Tessel zones add "postlim".
std::list<std::string> MeterPathPatterns(const tComboOptionTable &channels, bool tessel);
// A quarter turn of a widget's box in the editor's last recorded pixel sizes;
// nothing when the editor has reported none.
void TurnEditorFootprint(cWidget &widget);
// A decimal integer attribute; 0 when it does not parse or does not fit 32 bits.
int ReadDecimal(QStringView text);

} // namespace MeterWidgets

// The base of the meters of one metering point (the bar meter and the
// chromatic lamp): the label, font and colour settings, the channel and its
// metering point, the level driver fed by datagrams, and demo mode.
//
// The metering path is "meter/<tap key>/<channel key>/<channel number - 1>",
// followed by "/lefths" or "/righths" for a stereo channel. The level driver
// is linked to the first entry of the answer only while the widget is online
// and visible: a hidden meter costs no metering traffic.
class cZKNetMeterBase : public cZKNetWidget
{
    Q_OBJECT
    Q_PROPERTY(float value READ value NOTIFY valueChanged)
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(float meterRadius READ meterRadius NOTIFY meterRadiusChanged)
    Q_PROPERTY(cFontProperty *textFont READ textFont NOTIFY textFontChanged)
    Q_PROPERTY(QString textColour READ textColour NOTIFY textColourChanged)

public:
    ~cZKNetMeterBase() override;

    void ReadXml(QXmlStreamReader &reader) override;
    // Shows the minimum and asks the unit for the metering path.
    void SetOnline() override;
    // Withdraws the level link and goes offline; the level stays as shown.
    void SetOffline() override;
    // Moves the level at random every 20 ms; the widget is never linked then.
    void StartDemoMode() override;
    void WriteXmlAttributes(QXmlStreamWriter &writer) override;

    // The metering points of the current channel type; refills the key list.
    virtual QStringList UpdateMeterTypeOptions();
    virtual void UpdatePropertyVisibility();
    virtual void ConnectPropertySignals();
    virtual tComboOptionTable GetChannelTypeTable() const = 0;
    virtual void AddEditorProperties();
    virtual void SetMeterToMinimum() = 0;

    float value() const;
    QString text() const;
    float meterRadius() const;
    cFontProperty *textFont() const { return mFont; }
    QString textColour() const;

    // The metering path the settings give now.
    std::string BuildMeterPath() const;
    QString GetChannelTypeKey() const;
    QString GetTapKey() const;
    bool IsDemoMode() const { return mDemoTimer != nullptr; }
    QTimer *GetDemoTimer() const { return mDemoTimer; }
    cZKNetMeterDriver *GetMeterDriver() const { return mMeterDriver; }
    const QStringList &GetMeterTypeKeys() const { return mMeterTypeKeys; }
    cStringProperty *GetTextProperty() const { return mText; }
    cIntProperty *GetChannelNumberProperty() const { return mChannelNumber; }
    cSizeFractionProperty *GetRadiusProperty() const { return mRadius; }
    cFontProperty *GetFontProperty() const { return mFont; }
    cColourProperty *GetTextColourProperty() const { return mTextColour; }
    cComboProperty *GetSourceProperty() const { return mSource; }
    cComboProperty *GetChannelTypeProperty() const { return mChannelType; }
    cComboProperty *GetMeterTypeProperty() const { return mMeterType; }

Q_SIGNALS:
    void valueChanged();
    void textChanged();
    void meterRadiusChanged();
    void textFontChanged();
    void textColourChanged();

protected:
    cZKNetMeterBase(int widgetId, QObject *parent, const cConfigBase &config);

    // Creates "Channel Type" (row 0) and "Meter Type" (row 0).
    void CreateChannelProperties();
    void CreateMeterDriver();
    // The configuration as the property constructors take it.
    QObject *ConfigurationObject() const;

    QStringList mMeterTypeKeys;
    cZKNetMeterDriver *mMeterDriver = nullptr;
    QTimer *mDemoTimer = nullptr;

protected Q_SLOTS:
    virtual void SetDemoMeterValue();
    void UpdateLinks();

private Q_SLOTS:
    void PropertyMeterTypeChanged();
    void PropertyChannelTypeChanged();
    void PropertyChannelNumberChanged();
    void PropertyLeftRightChanged();

protected:
    void LinkNamesAndParameters(SurfexController::eRequestNameParamStatusCode status,
                                const tNamesAndParameters &names) override;

private:
    // Links (or withdraws) the level driver from the first stored entry.
    void LinkFirstEntry(bool remove);

    cStringProperty *mText;
    cIntProperty *mChannelNumber;
    cSizeFractionProperty *mRadius;
    cFontProperty *mFont;
    cColourProperty *mTextColour;
    cComboProperty *mSource;
    cComboProperty *mChannelType = nullptr;
    cComboProperty *mMeterType = nullptr;
};
