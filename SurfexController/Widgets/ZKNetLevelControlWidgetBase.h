#pragma once

#include "ComboProperty.h"
#include "FontProperty.h"
#include "ZKNetWidget.h"

#include <QtCore/QStringList>

class cColourProperty;
class cImageProperty;
class cIntProperty;
class cStringProperty;
class cZKNetUWORDDriver;

// The base of the continuous controls (faders and rotaries): one console
// level word held by one 16-bit driver, linked both ways to the first console
// parameter of the answer to the widget's path request. It owns the settings
// every level control shares and shows or hides them by level type and
// taper; the concrete control supplies its path, its tables, its two images
// and the conversions between the console word and its 0..1 position.
//
// The level word: w = dB x 256 + 32768, so 0x8000 is 0 dB, 0x8A00 is +10 dB
// and 0 is the bottom of the scale (shown as minus infinity).
class cZKNetLevelControlWidgetBase : public cZKNetWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(QString imageBackgroundIdentifier READ imageBackgroundIdentifier NOTIFY
                   imageBackgroundIdentifierChanged)
    Q_PROPERTY(QString imageControlIdentifier READ imageControlIdentifier NOTIFY
                   imageControlIdentifierChanged)
    Q_PROPERTY(cFontProperty *textFont READ textFont NOTIFY textFontChanged)
    Q_PROPERTY(QString textColour READ textColour NOTIFY textColourChanged)
    Q_PROPERTY(QString controlColour READ controlColour NOTIFY controlColourChanged)
    Q_PROPERTY(QString overlayColour READ overlayColour NOTIFY overlayColourChanged)

public:
    ~cZKNetLevelControlWidgetBase() override;

    void ReadXml(QXmlStreamReader &reader) override;
    // Withdraws the link, then goes offline; the driver keeps its word.
    void SetOffline() override;
    // The background image id, then the control image id.
    QStringList GetResourceIds() const override;
    void ReplaceResourceId(const QString &oldId, const QString &newId) override;
    // The unit selector, then the level driver; concrete classes call it first.
    cWidget *CreateProperties() override;
    void WriteXmlAttributes(QXmlStreamWriter &writer) override;

    // The family's channel-type table.
    virtual tComboOptionTable GetChannelTypeTable() const = 0;
    // The rows of "Dest Channel Type"; the channel-type table unless the
    // family offers fewer destinations.
    virtual tComboOptionTable GetDestChannelTypeTable() const { return GetChannelTypeTable(); }
    // Writes a position (0 bottom .. 1 top) to the console word.
    virtual void setValue(double position) = 0;

    QString text() const;
    QString imageBackgroundIdentifier() const;
    QString imageControlIdentifier() const;
    cFontProperty *textFont() const { return mFont; }
    QString textColour() const;
    QString controlColour() const;
    QString overlayColour() const;

    // The selected keys.
    QString GetLevelTypeKey() const;
    QString GetChannelTypeKey() const;
    QString GetDestChannelTypeKey() const;
    bool IsAudioTaperOn() const;
    bool IsMinToInfOn() const;
    int GetMinGain() const;
    int GetMaxGain() const;

    cZKNetUWORDDriver *GetLevelDriver() const { return mLevelDriver; }
    const QStringList &GetLevelTypeKeys() const { return mLevelTypeKeys; }
    cStringProperty *GetTextProperty() const { return mText; }
    cComboProperty *GetLevelTypeProperty() const { return mLevelType; }
    cComboProperty *GetChannelTypeProperty() const { return mChannelType; }
    cComboProperty *GetDestChannelTypeProperty() const { return mDestChannelType; }
    cIntProperty *GetChannelNumberProperty() const { return mChannelNumber; }
    cIntProperty *GetDestChannelNumberProperty() const { return mDestChannelNumber; }
    cIntProperty *GetMinGainProperty() const { return mMinGain; }
    cIntProperty *GetMaxGainProperty() const { return mMaxGain; }
    cComboProperty *GetMinToInfProperty() const { return mMinToInf; }
    cComboProperty *GetAudioTaperProperty() const { return mAudioTaper; }
    cFontProperty *GetFontProperty() const { return mFont; }
    cColourProperty *GetTextColourProperty() const { return mTextColour; }
    cColourProperty *GetKnobColourProperty() const { return mKnobColour; }
    cColourProperty *GetOverlayColourProperty() const { return mOverlayColour; }
    cImageProperty *GetBackgroundImageProperty() const { return mBackgroundImage; }
    cImageProperty *GetControlImageProperty() const { return mControlImage; }

    // The level word of a dB value, 0 below -128 dB and 0xFFFD above 127.99 dB.
    static UWORD LevelWordForDb(double dB);

public Q_SLOTS:
    virtual void PropertyAudioTaperChanged();
    void PropertyChannelTypeChanged();
    void PropertyDestChannelTypeChanged();
    void PropertyControlImageSelectionChanged();
    virtual void PropertyLevelTypeChanged();

Q_SIGNALS:
    void backgroundImageChanged();
    void controlImageChanged();
    void textChanged();
    void imageBackgroundIdentifierChanged();
    void imageControlIdentifierChanged();
    void textFontChanged();
    void textColourChanged();
    void controlColourChanged();
    void overlayColourChanged();

protected:
    cZKNetLevelControlWidgetBase(int widgetId, QObject *parent, const cConfigBase &configuration);

    void LinkNamesAndParameters(SurfexController::eRequestNameParamStatusCode status,
                                const tNamesAndParameters &namesAndParameters) override;

    virtual void ConnectPropertySignals();
    virtual void UpdatePropertyVisibility();
    // Makes the one link from the first answered console parameter to the
    // level driver, both ways with a sync.
    virtual void CreateAssignments();

    // Replaces the level driver by a new one of the same name.
    void CreateDrivers();
    // Fills "Level Type" and the key list from a level-type table, at row 0.
    void SetLevelTypes(const tComboOptionTable &table);
    // Creates "Channel Type" and "Dest Channel Type" from GetChannelTypeTable().
    void CreateChannelTypeProperties();
    // The linear position of a level word between Min Gain and Max Gain,
    // limited to 0..1; 0 when the range is empty.
    double LinearPosition(UWORD word) const;
    // The level word of a position through the taper or linearly.
    UWORD WordForPosition(double position) const;
    // The configuration as the property constructors take it.
    QObject *ConfigurationObject() const;

    QStringList mLevelTypeKeys;
    cZKNetUWORDDriver *mLevelDriver = nullptr;
    cComboProperty *mChannelType = nullptr;
    cComboProperty *mDestChannelType = nullptr;
    cImageProperty *mBackgroundImage = nullptr;
    cImageProperty *mControlImage = nullptr;

protected Q_SLOTS:
    virtual void DriverValueChanged() = 0;

private Q_SLOTS:
    void PropertyChannelNumberChanged();
    void PropertyDestChannelNumberChanged();

private:
    void RelinkIfOnline();

    cStringProperty *mText;
    cComboProperty *mLevelType;
    cIntProperty *mChannelNumber;
    cIntProperty *mDestChannelNumber;
    cIntProperty *mMinGain;
    cIntProperty *mMaxGain;
    cComboProperty *mMinToInf;
    cComboProperty *mAudioTaper;
    cFontProperty *mFont;
    cColourProperty *mTextColour;
    cColourProperty *mKnobColour;
    cColourProperty *mOverlayColour;
};
