#pragma once

#include "ComboProperty.h"
#include "FontProperty.h"
#include "ZKNetWidget.h"

#include <QtCore/QPointer>
#include <QtCore/QStringList>

#include <string>
#include <vector>

class cColourProperty;
class cImageProperty;
class cIntProperty;
class cSizeFractionProperty;
class cStringProperty;
class cZKNetBooleanSwitchDriver;
class cZKNetUWORDDriver;

// The option tables of the on/off controls: (display text, key) rows, built
// once on first use and kept to exit.
namespace ControlWidgetTables {
// "On"/"on", "Off"/"off": the keys of the button's "Min = -inf".
const tComboOptionTable &OnOff();
// "Left"/"lefths", "Right"/"righths".
const tComboOptionTable &LeftRightSource();
// "Global"/"global", "Local"/"local".
const tComboOptionTable &GlobalLocalSource();
// The 14 channel types of the Korvo family, "DCA"/"dca" to "YFX Rtn (Korvo)"/"zkfxret".
const tComboOptionTable &KorvoChannelTypes();
// The key of a row, or an empty text when there is no such row.
QString KeyAt(const tComboOptionTable &table, int row);
} // namespace ControlWidgetTables

// The base of every on/off control (buttons, LED indicators and the panel
// LEDs built on them). One instance is bound to one console function, chosen
// by key from the concrete class's function table; the base turns the key and
// its settings into a console parameter path, asks the widget's unit for the
// console objects behind it, links its boolean and word drivers to them and
// shows the linked state as `value`. The family (function and channel-type
// tables, type key, path patterns) comes from the concrete classes.
//
// Its links are recorded and withdrawn by the widget base (cZKNetWidget).
//
// GUI thread only; drivers signal from the dispatch thread through automatic
// connections.
class cZKNetControlWidgetBase : public cZKNetWidget
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text NOTIFY textChanged)
    Q_PROPERTY(cFontProperty *textFont READ textFont NOTIFY textFontChanged)
    Q_PROPERTY(QString textColour READ textColour NOTIFY textColourChanged)
    Q_PROPERTY(QString onColour READ onColour NOTIFY onColourChanged)
    Q_PROPERTY(QString offColour READ offColour NOTIFY offColourChanged)
    Q_PROPERTY(QString imageOffIdentifier READ imageOffIdentifier NOTIFY imageOffIdentifierChanged)
    Q_PROPERTY(QString imageOnIdentifier READ imageOnIdentifier NOTIFY imageOnIdentifierChanged)
    Q_PROPERTY(float value READ valueAsFloat NOTIFY valueChanged)
    Q_PROPERTY(float cornerRadius READ cornerRadius NOTIFY cornerRadiusChanged)

public:
    ~cZKNetControlWidgetBase() override;

    void ReadXml(QXmlStreamReader &reader) override;
    void SetOnline() override;
    void SetOffline() override;
    QStringList GetResourceIds() const override;
    void ReplaceResourceId(const QString &oldId, const QString &newId) override;
    void WriteXmlAttributes(QXmlStreamWriter &writer) override;

    // The displayed on/off state.
    virtual bool value() const;
    virtual void CreateDrivers();
    virtual void UpdateFunctionBehaviour();
    // Replaces path with the widget's console parameter path (empty: nothing to ask).
    virtual void BuildParameterPath(std::string &path);
    virtual void CreateAssignments(bool bidirectional);
    virtual void ConnectPropertySignals();
    virtual const tComboOptionTable &GetChannelTypeTable() const = 0;
    virtual const tComboOptionTable &GetDestChannelTypeTable() const;
    // How many console objects the answer must name for the current function
    // to be linked; a shorter answer disables the widget.
    virtual int GetNumberOfEntriesNeeded() const;
    // Hides the settings no function of the base needs and shows those of the
    // current function; subclasses extend it.
    virtual void UpdatePropertyVisibility();

    QString text() const;
    cFontProperty *textFont() const { return mFont; }
    QString textColour() const;
    QString onColour() const;
    QString offColour() const;
    QString imageOffIdentifier() const;
    QString imageOnIdentifier() const;
    float valueAsFloat() const { return value() ? 1.0f : 0.0f; }
    float cornerRadius() const;

    // The key of the selected function ("" when the table is empty).
    QString GetFunctionKey() const;
    const QStringList &GetFunctionKeys() const { return mFunctionKeys; }
    // The path asked at the last SetOnline.
    const std::string &GetRequestedPath() const { return mRequestedPath; }
    cZKNetBooleanSwitchDriver *GetBooleanDriver() const { return mBooleanDriver; }
    cZKNetUWORDDriver *GetUWORDDriver() const { return mUWORDDriver; }
    bool IsInverted() const { return mInverted; }

    cStringProperty *GetTextProperty() const { return mText; }
    cIntProperty *GetChannelNumberProperty() const { return mChannelNumber; }
    cIntProperty *GetDestChannelNumberProperty() const { return mDestChannelNumber; }
    cIntProperty *GetMuteGroupProperty() const { return mMuteGroup; }
    cIntProperty *GetAMMNumberProperty() const { return mAMMNumber; }
    cIntProperty *GetFxUnitProperty() const { return mFxUnit; }
    cColourProperty *GetOnColourProperty() const { return mOnColour; }
    cColourProperty *GetOffColourProperty() const { return mOffColour; }
    cComboProperty *GetLeftRightSourceProperty() const { return mLeftRightSource; }
    cComboProperty *GetGlobalLocalSourceProperty() const { return mGlobalLocalSource; }
    cSizeFractionProperty *GetRadiusProperty() const { return mRadius; }
    cFontProperty *GetFontProperty() const { return mFont; }
    cColourProperty *GetTextColourProperty() const { return mTextColour; }
    cImageProperty *GetOffImageProperty() const { return mOffImage; }
    cImageProperty *GetOnImageProperty() const { return mOnImage; }
    cComboProperty *GetFunctionProperty() const { return mFunction; }
    cComboProperty *GetChannelTypeProperty() const { return mChannelType; }
    cComboProperty *GetDestChannelTypeProperty() const { return mDestChannelType; }
    cIntProperty *GetPAFLNumberProperty() const { return mPAFLNumber; }
    cIntProperty *GetSceneNumberProperty() const { return mSceneNumber; }

public Q_SLOTS:
    virtual void PropertyFunctionChanged();
    void PropertyOffImageSelectionChanged();
    void PropertyOnImageSelectionChanged();
    virtual void ValueChanged();

Q_SIGNALS:
    void offImageChanged();
    void onImageChanged();
    void textChanged();
    void textFontChanged();
    void textColourChanged();
    void onColourChanged();
    void offColourChanged();
    void imageOffIdentifierChanged();
    void imageOnIdentifierChanged();
    void valueChanged();
    void cornerRadiusChanged();
    void exitScreensaver();

private Q_SLOTS:
    void PropertyChannelTypeChanged();
    void PropertyChannelNumberChanged();
    void PropertyDestChannelTypeChanged();
    void PropertyDestchannelNumberChanged();
    void PropertyPAFLNumberChanged();
    void PropertyMuteGroupNumberChanged();
    void PropertyAMMNumberChanged();
    void PropertyFxUnitChanged();
    void PropertyGlobalSourceChanged();
    void PropertyLeftSourceChanged();
    void SwitchTempoIndicatorToFalse();
    void PropertySceneNumberChanged();

protected:
    cZKNetControlWidgetBase(int widgetId, QObject *parent, const cConfigBase &config);

    void LinkNamesAndParameters(
        SurfexController::eRequestNameParamStatusCode status,
        const std::list<std::pair<std::string, unsigned long>> &namesAndParameters) override;

    // The net-object name of a driver: type key, widget id, suffix.
    std::string DriverName(const char *suffix = "") const;
    // Creates a driver of the widget under the router's registry lock.
    template<typename T>
    T *MakeDriver(const char *suffix);

    // The first and last entries of the linked-path list.
    const std::pair<std::string, unsigned long> &FirstLinkedEntry() const;
    const std::pair<std::string, unsigned long> &LastLinkedEntry() const;
    // The channel-type key of a table row at a setting's index.
    QString ChannelTypeKey(const cComboProperty *combo) const;
    QString DestChannelTypeKey(const cComboProperty *combo) const;
    static std::string Number(const cIntProperty *setting);

    // Set by the concrete class's CreateProperties.
    cComboProperty *mFunction = nullptr;
    cComboProperty *mChannelType = nullptr;
    cComboProperty *mDestChannelType = nullptr;
    cIntProperty *mPAFLNumber = nullptr;
    cIntProperty *mSceneNumber = nullptr;
    QStringList mFunctionKeys;

    cZKNetBooleanSwitchDriver *mBooleanDriver = nullptr;
    cZKNetUWORDDriver *mUWORDDriver = nullptr;
    bool mInverted = false;

private:
    void RelinkWhenOnline();

    cStringProperty *mText;
    cIntProperty *mChannelNumber;
    cIntProperty *mDestChannelNumber;
    cIntProperty *mMuteGroup;
    cIntProperty *mAMMNumber;
    cIntProperty *mFxUnit;
    cColourProperty *mOnColour;
    cColourProperty *mOffColour;
    cComboProperty *mLeftRightSource;
    cComboProperty *mGlobalLocalSource;
    cSizeFractionProperty *mRadius;
    cFontProperty *mFont;
    cColourProperty *mTextColour;
    cImageProperty *mOffImage;
    cImageProperty *mOnImage;

    std::string mRequestedPath;
};

#include "ZKNetParameterDriver.h"

template<typename T>
T *cZKNetControlWidgetBase::MakeDriver(const char *suffix)
{
    const std::string name = DriverName(suffix);
    cRegistryLockIfAny lock;
    return new T(this, name.c_str());
}
