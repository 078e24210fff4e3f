#pragma once

#include "ComboProperty.h"
#include "FontProperty.h"
#include "ZKNetParameterDriver.h"
#include "ZKNetWidget.h"

#include <QtCore/QStringList>

class cColourProperty;
class cFloatProperty;
class cIntProperty;
class cSizeFractionProperty;
class cStringProperty;
class cZKNetStringDriver;
class cZKNetUBYTEDriver;
class cZKNetUWORDDriver;

// A text field whose content comes live from a console: a channel's name, a
// fader level as text ("-3.5 dB"), a scene or preset name, or (Tessel) the
// track a media player plays, optionally framed in the channel's colour.
//
// Going online builds the parameter path from the settings (channel numbers
// counted from 0: channelname/ip/0 is the first input), asks the unit for the
// console objects behind it and replaces the drivers; the answer links them.
// An answer with fewer entries than the function links is refused with one
// error line and disables the widget, like a failed answer.
//
// The families supply their option tables, their path patterns, their type key
// and the five settings the base reads by role (CreateFamilyProperties).
// Everything runs on the GUI thread; the drivers' change signals arrive queued
// from the dispatch thread.
class cZKNetTextWidget : public cZKNetWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(QString channelColour READ channelColour NOTIFY channelColourChanged)
    Q_PROPERTY(bool showChannelColour READ ShowsChannelColour NOTIFY showChannelColourChanged)
    Q_PROPERTY(QString textColour READ textColour NOTIFY textColourChanged)
    Q_PROPERTY(cFontProperty *textFont READ textFont NOTIFY textFontChanged)
    Q_PROPERTY(QString backgroundColour READ backgroundColour NOTIFY backgroundColourChanged)
    Q_PROPERTY(QString exampleText READ exampleText NOTIFY exampleTextChanged)
    Q_PROPERTY(int textAlignment READ textAlignment NOTIFY textAlignmentChanged)
    Q_PROPERTY(
        int textVerticalAlignment READ textVerticalAlignment NOTIFY textVerticalAlignmentChanged)
    Q_PROPERTY(QString borderColour READ borderColour NOTIFY borderColourChanged)
    Q_PROPERTY(float cornerRadius READ cornerRadius NOTIFY cornerRadiusChanged)
    Q_PROPERTY(float margin READ margin NOTIFY marginChanged)
    Q_PROPERTY(bool scaled READ scaled NOTIFY scaledChanged)
    Q_PROPERTY(float fontSize READ fontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(int wrapMode READ wrapMode NOTIFY wrapModeChanged)
    Q_PROPERTY(float borderSize READ borderSize NOTIFY borderSizeChanged)

public:
    ~cZKNetTextWidget() override;

    void ReadXml(QXmlStreamReader &reader) override;
    void SetOnline() override;
    void SetOffline() override;
    void WriteXmlAttributes(QXmlStreamWriter &writer) override;

    virtual bool ShowsChannelColour() const;
    void LinkNamesAndParameters(SurfexController::eRequestNameParamStatusCode status,
                                const tNamesAndParameters &namesAndParameters) override;
    virtual tComboOptionTable GetChannelTypes() const = 0;
    virtual tComboOptionTable GetFunctions() const = 0;
    virtual tComboOptionTable GetLevelTypes() const = 0;

    // The parameter path the widget asks its unit about, from its settings.
    std::string BuildParameterPath() const;
    // The key of the selected function (empty before the family's settings exist).
    QString GetFunctionKey() const;
    // The text shown for a 16-bit fader level word; null for a level above +10 dB,
    // which leaves the shown text as it is.
    static QString LevelText(UWORD level);
    static const tComboOptionTable &OnOffTable();

    QString text() const { return mText; }
    QString channelColour() const;
    QString textColour() const;
    cFontProperty *textFont() const { return mFont; }
    QString backgroundColour() const;
    QString exampleText() const;
    int textAlignment() const;
    int textVerticalAlignment() const;
    QString borderColour() const;
    float cornerRadius() const;
    float margin() const;
    bool scaled() const;
    float fontSize() const;
    int wrapMode() const;
    float borderSize() const;

    cZKNetStringDriver *GetTextDriver() const { return mTextDriver; }
    cZKNetUBYTEDriver *GetColourDriver() const { return mColourDriver; }
    cZKNetUWORDDriver *GetLevelDriver() const { return mLevelDriver; }
    cComboProperty *GetChannelTypeProperty() const { return mChannelType; }
    cComboProperty *GetDestChannelTypeProperty() const { return mDestChannelType; }
    cComboProperty *GetFunctionProperty() const { return mFunction; }
    cComboProperty *GetLevelTypeProperty() const { return mLevelType; }
    cIntProperty *GetSceneNumberProperty() const { return mSceneNumber; }
    cIntProperty *GetChannelNumberProperty() const { return mChannelNumber; }
    cIntProperty *GetDestChannelNumberProperty() const { return mDestChannelNumber; }
    cComboProperty *GetUseChannelColourProperty() const { return mUseChannelColour; }
    cComboProperty *GetScaleModeProperty() const { return mScaleMode; }
    cProperty *FindProperty(const QString &name) const;

Q_SIGNALS:
    void textChanged();
    void channelColourChanged();
    void showChannelColourChanged();
    void textColourChanged();
    void textFontChanged();
    void backgroundColourChanged();
    void textAlignmentChanged();
    void textVerticalAlignmentChanged();
    void borderColourChanged();
    void cornerRadiusChanged();
    void scaledChanged();
    void fontSizeChanged();
    void borderSizeChanged();
    void marginChanged();
    void exampleTextChanged();
    void wrapModeChanged();

public Q_SLOTS:
    virtual void TextChanged();
    virtual void SetPropertyVisibility();

private Q_SLOTS:
    void PropertyFunctionChanged();
    void PropertyLevelTypeChanged();
    void PropertyChannelChanged();
    void PropertySceneNumberChanged();

protected:
    cZKNetTextWidget(int widgetId, QObject *parent, const cConfigBase &config);

    // Creates the family settings the base reads by role, in this order; then
    // the family adds its own and calls FinishProperties.
    void CreateFamilyProperties(const QString &sceneNumberName);
    void FinishProperties();

    virtual void ConnectPropertySignals();
    virtual void AddEditorProperties();
    virtual void CreateDrivers();
    virtual void CreateAssignments();
    // How many answer entries the selected function links (0: links nothing).
    virtual size_t NeededAnswerEntries() const;
    void SetText(const QString &text);
    bool FunctionUsesChannel() const;
    // The driver name: type key + " " + what + " " + widget id.
    std::string DriverName(const char *what) const;
    // The failure callback of the widget's link commands.
    tLinkFailureCallback LinkFailureCallback();

private:
    static QString KeyAt(const tComboOptionTable &table, const cComboProperty *combo);
    void DeleteTextDrivers();

    QString mText;
    cZKNetStringDriver *mTextDriver = nullptr;
    cZKNetUBYTEDriver *mColourDriver = nullptr;
    cZKNetUWORDDriver *mLevelDriver = nullptr;

    const QStringList mAlignmentKeys;
    const QStringList mVerticalAlignmentKeys;
    const QStringList mScaleModeKeys;
    const QStringList mWrapModeKeys;

    cIntProperty *mChannelNumber;
    cIntProperty *mDestChannelNumber;
    cComboProperty *mUseChannelColour;
    cColourProperty *mTextColour;
    cFontProperty *mFont;
    cColourProperty *mBackgroundColour;
    cComboProperty *mAlign;
    cComboProperty *mAlignVertical;
    cSizeFractionProperty *mRadius;
    cSizeFractionProperty *mMargin;
    cComboProperty *mScaleMode;
    cFloatProperty *mFontSize;
    cComboProperty *mWrapMode;
    cColourProperty *mBorderColour;
    cFloatProperty *mBorderSize;
    cFloatProperty *mBorderScale;
    cStringProperty *mExampleText;

    // The family settings read by role; null until CreateFamilyProperties.
    cComboProperty *mChannelType = nullptr;
    cComboProperty *mDestChannelType = nullptr;
    cIntProperty *mSceneNumber = nullptr;
    cComboProperty *mFunction = nullptr;
    cComboProperty *mLevelType = nullptr;
};
