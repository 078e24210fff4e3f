#pragma once

#include "ComboProperty.h"
#include "FontProperty.h"
#include "QQmlObjectListModel.h"
#include "SourceInfo.h"
#include "ZKNetParameterDriver.h"
#include "ZKNetWidget.h"

#include <QtCore/QStringList>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

class cColourProperty;
class cFloatProperty;
class cImageProperty;
class cIntProperty;
class cSizeFractionProperty;
class cStringProperty;
class cZKNetStringDriver;
class cZKNetUBYTEDriver;

// Lets the user pick the current source of a console source selector object
// ("sourcesel/<n-1>"). The console's answer names four entries: the number of
// sources, the current source, and the name and colour parameters of the first
// source; source i's name and colour are those parameters plus i. The widget
// mirrors the sources into a list of entries the view shows and writes the
// user's choice back.
//
// An answer with fewer than the four entries is refused with one error line and
// disables the widget. When the console's count drops, the drivers of the
// removed sources are deleted under the registry lock (the console is told
// they are gone) and their entries leave the list and are deleted later, so a
// delegate still showing one never reads a freed object.
//
// GUI thread only; the drivers' signals arrive queued from the dispatch thread.
class cZKNetSourceSelectorWidget : public cZKNetWidget
{
    Q_OBJECT
    Q_PROPERTY(QQmlObjectListModelBase *sourceInfoList READ sourceInfoList CONSTANT)
    Q_PROPERTY(int currentSourceIndex READ GetCurrentSourceIndex WRITE SetCurrentSourceIndex NOTIFY
                   currentSourceIndexChanged)
    Q_PROPERTY(cFontProperty *textFont READ textFont NOTIFY textFontChanged)
    Q_PROPERTY(bool isSwipeBox READ isSwipeBox NOTIFY isSwipeBoxChanged)
    Q_PROPERTY(bool arrowsAlignLeft READ arrowsAlignLeft NOTIFY arrowsAlignmentChanged)
    Q_PROPERTY(QString backgroundColour READ backgroundColour NOTIFY backgroundColourChanged)
    Q_PROPERTY(QString delegateBgColour READ delegateBgColour NOTIFY delegateBgColourChanged)
    Q_PROPERTY(bool useSourceColour READ useSourceColour NOTIFY useSourceColourChanged)
    Q_PROPERTY(QString borderColour READ borderColour NOTIFY borderColourChanged)
    Q_PROPERTY(QString textColour READ textColour NOTIFY textColourChanged)
    Q_PROPERTY(float cornerRadius READ cornerRadius NOTIFY cornerRadiusChanged)
    Q_PROPERTY(QString imageBackgroundIdentifier READ imageBackgroundIdentifier NOTIFY
                   imageBackgroundIdentifierChanged)
    Q_PROPERTY(
        bool useCustomBackground READ useCustomBackground NOTIFY imageBackgroundIdentifierChanged)
    Q_PROPERTY(QString imageDelegateIdentifier READ imageDelegateIdentifier NOTIFY
                   imageDelegateIdentifierChanged)
    Q_PROPERTY(bool useDelegateImage READ useDelegateImage NOTIFY imageDelegateIdentifierChanged)
    Q_PROPERTY(int arrowStyleComboIndex READ arrowStyleComboIndex NOTIFY arrowStyleChanged)
    Q_PROPERTY(int okButtonStyleComboIndex READ okButtonStyleComboIndex NOTIFY okButtonStyleChanged)
    Q_PROPERTY(QString confirmationText READ confirmationText NOTIFY confirmationTextChanged)
    Q_PROPERTY(bool scaled READ scaled NOTIFY scaledChanged)
    Q_PROPERTY(float fontSize READ fontSize NOTIFY fontSizeChanged)
    Q_PROPERTY(bool revertSelectionAfterTimeout READ GetRevertSelectionAfterTimeout NOTIFY
                   revertSelectionAfterTimeoutChanged)

public:
    ~cZKNetSourceSelectorWidget() override;

    void ReadXml(QXmlStreamReader &reader) override;
    void SetOnline() override;
    void SetOffline() override;
    void StartDemoMode() override;
    cWidget *CreateProperties() override;
    void WriteXmlAttributes(QXmlStreamWriter &writer) override;
    std::list<std::string> GetParameterPathPatterns() const override;
    void LinkNamesAndParameters(SurfexController::eRequestNameParamStatusCode status,
                                const tNamesAndParameters &namesAndParameters) override;

    virtual int GetCurrentSourceIndex() const;
    virtual void SetCurrentSourceIndex(int index);
    virtual bool GetRevertSelectionAfterTimeout() const;

    // The default picture of both image settings.
    static const QString &DefaultImageId();
    // The number that names the next source driver pair of the process.
    static int GetNextSourceDriverNumber();
    static const tComboOptionTable &InterfaceTypes();
    static const tComboOptionTable &OnOffTable();
    static const tComboOptionTable &ArrowAlignments();
    static const tComboOptionTable &Styles();
    static const tComboOptionTable &BorderColourModes();

    QQmlObjectListModelBase *sourceInfoList() const { return mSourceInfoList; }
    QQmlObjectListModel<cSourceInfo> *GetSourceInfoList() const { return mSourceInfoList; }
    cFontProperty *textFont() const { return mFont; }
    bool isSwipeBox() const;
    bool arrowsAlignLeft() const;
    QString backgroundColour() const;
    QString delegateBgColour() const;
    bool useSourceColour() const;
    QString borderColour() const;
    QString textColour() const;
    float cornerRadius() const;
    QString imageBackgroundIdentifier() const;
    bool useCustomBackground() const { return mUseCustomBackground; }
    QString imageDelegateIdentifier() const;
    bool useDelegateImage() const { return mUseDelegateImage; }
    int arrowStyleComboIndex() const;
    int okButtonStyleComboIndex() const;
    QString confirmationText() const;
    bool scaled() const;
    float fontSize() const;

    cIntProperty *GetSourceNumberProperty() const { return mSourceNumber; }
    cZKNetUBYTEDriver *GetNumberOfSourcesDriver() const { return mNumberOfSourcesDriver; }
    cZKNetUBYTEDriver *GetCurrentSourceDriver() const { return mCurrentSourceDriver; }
    const std::vector<std::pair<cZKNetStringDriver *, cZKNetUBYTEDriver *>> &
    GetSourceDrivers() const
    {
        return mSourceDrivers;
    }
    cProperty *FindProperty(const QString &name) const;

Q_SIGNALS:
    void currentSourceIndexChanged();
    void textFontChanged();
    void isSwipeBoxChanged();
    void arrowsAlignmentChanged();
    void backgroundColourChanged();
    void delegateBgColourChanged();
    void borderColourChanged();
    void textColourChanged();
    void cornerRadiusChanged();
    void useSourceColourChanged();
    void arrowStyleChanged();
    void okButtonStyleChanged();
    void confirmationTextChanged();
    void imageBackgroundChanged();
    void imageBackgroundIdentifierChanged();
    void imageDelegateChanged();
    void imageDelegateIdentifierChanged();
    void scaledChanged();
    void fontSizeChanged();
    void revertSelectionAfterTimeoutChanged();

public Q_SLOTS:
    void PropertyBackgroundImageSelectionChanged();
    void PropertyDelegateImageSelectionChanged();

private Q_SLOTS:
    void SourceIntPropertyChanged();
    void NumberOfSourcesChanged();
    void PropertyControlTypeChanged();
    void PropertyUseSourceColourChanged();

protected:
    cZKNetSourceSelectorWidget(int widgetId, QObject *parent, const cConfigBase &config);

    virtual void AddEditorProperties();
    virtual void UpdatePropertyVisibility();
    virtual void CreateDrivers();
    virtual void DeleteDrivers();
    virtual void CreateAssignments();
    // How many answer entries the selector links.
    virtual size_t NeededAnswerEntries() const { return 4; }
    // Asks the unit about the path (online only through SetOnline).
    void RequestPath(const std::string &path);
    // Deletes every entry later and empties the list.
    void ClearSources();
    // A link failure disables the widget only while the drivers it was asked
    // for are still the widget's: a new answer (or fewer sources) replaces
    // drivers whose links may still be queued, and those then fail harmlessly.
    using tLinkToken = std::shared_ptr<std::atomic<bool>>;
    tLinkFailureCallback LinkFailureCallback() { return LinkFailureCallback(mAnswerLinks); }
    tLinkFailureCallback LinkFailureCallback(const tLinkToken &token);
    std::string DriverName(const std::string &what) const;

private:
    void AddSources(int count);
    void RemoveSources(int count);
    void CreateDynamicAssignments(bool remove);

    // Counts every source driver pair made in the process; registry lock held.
    static int sNextSourceDriverNumber;

    cIntProperty *mSourceNumber;
    cFontProperty *mFont;
    cComboProperty *mInterfaceType;
    cComboProperty *mArrowAlignment;
    cComboProperty *mArrowStyle;
    cComboProperty *mOkButtonStyle;
    cComboProperty *mBorderColourMode;
    cColourProperty *mBackgroundColour;
    cColourProperty *mItemColour;
    cColourProperty *mBorderColour;
    cColourProperty *mTextColour;
    cSizeFractionProperty *mRadius;
    cStringProperty *mConfirmText;
    cComboProperty *mScaleMode;
    cFloatProperty *mFontSize;
    cImageProperty *mBackgroundImage;
    cImageProperty *mItemImage;
    const QStringList mScaleModeKeys;

    cZKNetUBYTEDriver *mNumberOfSourcesDriver = nullptr;
    cZKNetUBYTEDriver *mCurrentSourceDriver = nullptr;
    std::vector<std::pair<cZKNetStringDriver *, cZKNetUBYTEDriver *>> mSourceDrivers;
    // The parent of the source drivers: a child of the widget that holds
    // nothing else, so that a driver that goes is found at once among its
    // siblings, not behind the widget's properties and list entries.
    QObject *mSourceDriverOwner;
    // Live while the present answer's drivers stand; one more per source pair.
    tLinkToken mAnswerLinks = std::make_shared<std::atomic<bool>>(true);
    std::vector<tLinkToken> mSourceLinks;
    QQmlObjectListModel<cSourceInfo> *mSourceInfoList;
    bool mUseCustomBackground = false;
    bool mUseDelegateImage = false;
};

// The Korvo family's source selector ("zknet_source_sel").
class cZKNetSourceSelectorWidgetKorvo : public cZKNetSourceSelectorWidget
{
    Q_OBJECT

public:
    static cWidget *Create(int id, QObject *parent, const cConfigBase &config);
    QString GetType() const override;
    cWidget *CreateProperties() override;

protected:
    cZKNetSourceSelectorWidgetKorvo(int widgetId, QObject *parent, const cConfigBase &config);
};
