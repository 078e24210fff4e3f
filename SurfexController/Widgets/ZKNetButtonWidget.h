#pragma once

#include "ZKNetControlWidgetBase.h"

class cCustomIPNetObject;
class cCustomIPProperty;
class cZKNetVectorUBYTEDriver;

// The console-linked push button. The QML item decides when a press, a
// release and a click happen (the hold time included); the button decides
// what they do for its function: latching switches, momentary pulses (the
// boolean driver is set back to false 100 ms after a click), level steps of
// 1.5 dB between "Min Gain" and "Max Gain", scene recall, tap tempo, custom
// MIDI and custom IP messages, and leaving the screensaver. The families give
// the function and channel-type tables and the type key.
class cZKNetButtonWidget : public cZKNetControlWidgetBase
{
    Q_OBJECT
    Q_PROPERTY(int holdTime READ holdTime NOTIFY holdTimeChanged)
    Q_PROPERTY(bool ignoreHoldTime READ ignoreHoldTime NOTIFY ignoreHoldTimeChanged)
    Q_PROPERTY(QString altColour READ altColour NOTIFY altColourChanged)
    Q_PROPERTY(QString imageAltIdentifier READ imageAltIdentifier NOTIFY imageAltIdentifierChanged)
    Q_PROPERTY(bool altValue READ altValue NOTIFY altValueChanged)

public:
    // The length of a momentary pulse.
    static constexpr int kMomentaryPulseMs = 100;
    // One level step, in 1/256 dB.
    static constexpr int kLevelStep = 384;
    // The lowest level a step up gives (-40 dB).
    static constexpr UWORD kStepUpFloor = 0x5800;

    ~cZKNetButtonWidget() override;

    void ReadXml(QXmlStreamReader &reader) override;
    void WriteXmlAttributes(QXmlStreamWriter &writer) override;
    void UpdatePropertyVisibility() override;
    void CreateDrivers() override;
    void UpdateFunctionBehaviour() override;
    void BuildParameterPath(std::string &path) override;
    void CreateAssignments(bool bidirectional) override;
    void ConnectPropertySignals() override;
    int GetNumberOfEntriesNeeded() const override;

    virtual QString altColour() const;
    virtual QString imageAltIdentifier() const;
    virtual bool altValue() const;
    Q_INVOKABLE virtual void pressed();
    Q_INVOKABLE virtual void released();
    Q_INVOKABLE virtual void clicked();
    virtual bool ignoreHoldTime() const;
    virtual const tComboOptionTable &GetFunctionTable() const = 0;
    virtual void AddEditorProperties();

    int holdTime() const;
    // The next level of a stepping function, from the word driver's value.
    UWORD GetSteppedLevel(bool up) const;
    // Sends one custom IP setting through the custom IP net object.
    void SendCustomIPMessage(const cCustomIPProperty *message);
    // A gain setting in dB as a console level word.
    static UWORD GainToLevel(int decibels);

    bool IsLatching() const { return mLatching; }
    cZKNetVectorUBYTEDriver *GetVectorDriver() const { return mVectorUBYTEDriver; }
    cCustomIPNetObject *GetCustomIPNetObject() const { return mCustomIPNetObject; }
    cIntProperty *GetMinGainProperty() const { return mMinGain; }
    cIntProperty *GetMaxGainProperty() const { return mMaxGain; }
    cComboProperty *GetMinToMinusInfProperty() const { return mMinToMinusInf; }
    cCustomIPProperty *GetMidiPressProperty() const { return mMidiPress; }
    cCustomIPProperty *GetMidiReleaseProperty() const { return mMidiRelease; }
    cCustomIPProperty *GetIPPressProperty() const { return mIPPress; }
    cCustomIPProperty *GetIPReleaseProperty() const { return mIPRelease; }
    cCustomIPProperty *GetToggleOnProperty() const { return mToggleOn; }
    cCustomIPProperty *GetToggleOffProperty() const { return mToggleOff; }
    cIntProperty *GetHoldTimeProperty() const { return mHoldTime; }

public Q_SLOTS:
    void SwitchButtonValueToFalse();

Q_SIGNALS:
    void holdTimeChanged();
    void altColourChanged();
    void imageAltIdentifierChanged();
    void altValueChanged();
    void ignoreHoldTimeChanged();

protected:
    cZKNetButtonWidget(int widgetId, QObject *parent, const cConfigBase &config);

    // Sets the boolean driver back to false after the pulse length.
    void StartMomentaryReset();

    bool mLatching = false;
    bool mClickIgnored = false;
    qint64 mLastTapTime = 0;

private:
    cIntProperty *mMinGain;
    cIntProperty *mMaxGain;
    cComboProperty *mMinToMinusInf;
    cCustomIPProperty *mMidiPress;
    cCustomIPProperty *mMidiRelease;
    cCustomIPProperty *mIPPress;
    cCustomIPProperty *mIPRelease;
    cCustomIPProperty *mToggleOn;
    cCustomIPProperty *mToggleOff;
    cIntProperty *mHoldTime;

    cZKNetVectorUBYTEDriver *mVectorUBYTEDriver = nullptr;
    cCustomIPNetObject *mCustomIPNetObject = nullptr;
};
