/*
 * Shows a text that the console keeps current: a channel name, a scene name or a level in
 * decibels. Going online requests the path built from the settings and makes fresh drivers; the
 * answer names the parameters that CreateAssignments links to those drivers, and arriving values
 * pass through TextChanged to SetText, which notifies the view. A new function, channel, level
 * type or scene number repeats the whole round. After construction, CreateFamilyProperties and
 * then FinishProperties must run before the widget is used, because the function, level type,
 * channel type and scene number settings do not exist earlier.
 */
#include "ZKNetTextWidget.h"

#include "ChannelColourHelper.h"
#include "ColourProperty.h"
#include "ConfigBase.h"
#include "FloatProperty.h"
#include "IntProperty.h"
#include "SizeFractionProperty.h"
#include "StringProperty.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetStringDriver.h"
#include "ZKNetTrace.h"
#include "ZKNetUBYTEDriver.h"
#include "ZKNetUWORDDriver.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

namespace {

// The function keys do double duty: they are stored in XML and also form the first segment of the
// path sent to the console. Renaming one would break both.
const QString kChannelName = QStringLiteral("channelname");
const QString kChannelLevel = QStringLiteral("channellevel");
const QString kSceneName = QStringLiteral("scenename");
const QString kPlayback = QStringLiteral("playback");
const QString kSendLevel = QStringLiteral("sendlevel");
const QString kOn = QStringLiteral("on");
const QString kScaled = QStringLiteral("scaled");

// Qt's alignment flags and QML's Text.Wrap, as the view takes them.
constexpr int kAlignLeft = 1;
constexpr int kAlignRight = 2;
constexpr int kAlignHCenter = 4;
constexpr int kAlignTop = 32;
constexpr int kAlignBottom = 64;
constexpr int kAlignVCenter = 128;
constexpr int kTextWrap = 4;

// Empty text, "12a" and numbers too large for an int all give 0.
int IntOrZero(QStringView text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// Numbers in general notation with at most six significant digits.
QString FloatText(float value)
{
    // Six digits hide the error of widening a float: 0.05f is about 0.0500000007 as a double, yet
    // it is written as 0.05.
    return QString::number(double(value), 'g', 6);
}

} // namespace

// The key lists must keep the order of the labels given to the combos below, because one index
// serves both: index 0 of mAlign is "Left" on screen and "left" in XML. Settings made here need
// nothing from the family's option tables.
cZKNetTextWidget::cZKNetTextWidget(int widgetId, QObject *parent, const cConfigBase &config)
    : cZKNetWidget(widgetId, parent, config)
    , mAlignmentKeys {QStringLiteral("left"), QStringLiteral("center"), QStringLiteral("right")}
    , mVerticalAlignmentKeys {QStringLiteral("top"), QStringLiteral("center"),
                              QStringLiteral("bottom")}
    , mScaleModeKeys {kScaled, QStringLiteral("fixed")}
    , mWrapModeKeys {QStringLiteral("noWrap"), QStringLiteral("wordWrap")}
{
    mChannelNumber = new cIntProperty(QStringLiteral("Channel Number"), 1, this, 1, 1000);
    mDestChannelNumber = new cIntProperty(QStringLiteral("Dest Channel Number"), 1, this, 1, 1000);
    mUseChannelColour
        = new cComboProperty(QStringLiteral("Use Channel Colour"), 0, OnOffTable(), this);
    mTextColour
        = new cColourProperty(QStringLiteral("Text Colour"), QColor(0, 0, 0, 255), this, true);
    mFont = new cFontProperty(QStringLiteral("Font"), QStringLiteral("lato"),
                              const_cast<cConfigBase *>(&GetConfiguration()), this, true);
    // Alpha 0 makes the background transparent until a colour is set; the border colour below
    // starts the same way.
    mBackgroundColour = new cColourProperty(QStringLiteral("Background Colour"),
                                            QColor(255, 255, 255, 0), this, true);
    mAlign = new cComboProperty(
        QStringLiteral("Align"), 1,
        QStringList {QStringLiteral("Left"), QStringLiteral("Center"), QStringLiteral("Right")},
        this);
    mAlignVertical = new cComboProperty(
        QStringLiteral("Align Vertical"), 1,
        QStringList {QStringLiteral("Top"), QStringLiteral("Center"), QStringLiteral("Bottom")},
        this);
    mRadius = new cSizeFractionProperty(QStringLiteral("Radius"), 0.0f, this, 0.0f, 1.0f);
    mMargin = new cSizeFractionProperty(QStringLiteral("Margin"), 0.05f, this, 0.0f, 1.0f);
    mScaleMode = new cComboProperty(
        QStringLiteral("Scale Mode"), 0,
        QStringList {QStringLiteral("Scale Text"), QStringLiteral("Fixed Size")}, this);
    mFontSize = new cFloatProperty(QStringLiteral("Font Size"), 20.0f, this, 0.0f, 200.0f);
    mWrapMode = new cComboProperty(
        QStringLiteral("Wrap Mode"), 0,
        QStringList {QStringLiteral("No Wrap"), QStringLiteral("Word Wrap")}, this);
    mBorderColour = new cColourProperty(QStringLiteral("Border Colour"), QColor(255, 255, 255, 0),
                                        this, true);
    // Border width has two settings, one for each scale mode. borderSize() picks between them and
    // SetPropertyVisibility shows the one in use.
    mBorderSize = new cFloatProperty(QStringLiteral("Border Size"), 1.0f, this, 1.0f, 200.0f);
    mBorderScale = new cFloatProperty(QStringLiteral("Border Scale"), 1.0f, this, 0.05f, 8.0f);
    mExampleText = new cStringProperty(QStringLiteral("Example Text"), QStringLiteral("Example"),
                                       this, true);
    // A second trigger for textFontChanged beside the value change connected in
    // ConnectPropertySignals, so the view also reads the font again when its resource changes
    // under the same setting.
    connect(mFont, &cFontProperty::FontResourceChanged, this, &cZKNetTextWidget::textFontChanged);
}

cZKNetTextWidget::~cZKNetTextWidget()
{
    DeleteTextDrivers();
}

const tComboOptionTable &cZKNetTextWidget::OnOffTable()
{
    static const tComboOptionTable table {{QStringLiteral("On"), kOn},
                                          {QStringLiteral("Off"), QStringLiteral("off")}};
    return table;
}

// Makes the settings whose options or label depend on the family. It has to come before
// FinishProperties, which uses these pointers without checking them.
void cZKNetTextWidget::CreateFamilyProperties(const QString &sceneNumberName)
{
    cZKNetWidget::CreateProperties();
    const tComboOptionTable channelTypes = GetChannelTypes();
    mChannelType = new cComboProperty(QStringLiteral("Channel Type"), 0, channelTypes, this);
    mDestChannelType
        = new cComboProperty(QStringLiteral("Dest Channel Type"), 0, channelTypes, this);
    mSceneNumber = new cIntProperty(sceneNumberName, 1, this, 1, 500);
    mFunction = new cComboProperty(QStringLiteral("Function"), 0, GetFunctions(), this);
    mLevelType = new cComboProperty(QStringLiteral("Level Type"), 0, GetLevelTypes(), this);
}

// Sets the visibilities last, so that the first state is right without waiting for a property to
// change.
void cZKNetTextWidget::FinishProperties()
{
    AddEditorProperties();
    ConnectPropertySignals();
    SetPropertyVisibility();
}

// Looks through direct children only and returns the first property with that name, or null. The
// name is the label given at construction, such as "Font Size", not the XML attribute.
cProperty *cZKNetTextWidget::FindProperty(const QString &name) const
{
    const QList<cProperty *> all = findChildren<cProperty *>(Qt::FindDirectChildrenOnly);
    for (cProperty *property : all) {
        if (property->name() == name)
            return property;
    }
    return nullptr;
}

// Both border widths and both destination settings are added whatever the mode or function;
// SetPropertyVisibility later hides those that do not apply.
void cZKNetTextWidget::AddEditorProperties()
{
    for (cProperty *p :
         {static_cast<cProperty *>(mMargin), static_cast<cProperty *>(mBackgroundColour),
          static_cast<cProperty *>(mUseChannelColour), static_cast<cProperty *>(mBorderColour),
          static_cast<cProperty *>(mRadius), static_cast<cProperty *>(mBorderScale),
          static_cast<cProperty *>(mBorderSize)})
        AddPropertyToCategory(ePropertyCategory::Appearance, p);
    for (cProperty *p :
         {static_cast<cProperty *>(mExampleText), static_cast<cProperty *>(mFont),
          static_cast<cProperty *>(mScaleMode), static_cast<cProperty *>(mFontSize),
          static_cast<cProperty *>(mWrapMode), static_cast<cProperty *>(mTextColour),
          static_cast<cProperty *>(mAlign), static_cast<cProperty *>(mAlignVertical)})
        AddPropertyToCategory(ePropertyCategory::Text, p);
    for (cProperty *p :
         {static_cast<cProperty *>(mFunction), static_cast<cProperty *>(mLevelType),
          static_cast<cProperty *>(mChannelType), static_cast<cProperty *>(mChannelNumber),
          static_cast<cProperty *>(mDestChannelType), static_cast<cProperty *>(mDestChannelNumber),
          static_cast<cProperty *>(mSceneNumber)})
        AddPropertyToCategory(ePropertyCategory::Function, p);
}

// Settings that change what is asked of the console go to slots that put the widget online again.
// Those that only change the look are wired straight to the notify signal the view listens to.
void cZKNetTextWidget::ConnectPropertySignals()
{
    using W = cZKNetTextWidget;
    for (cProperty *p :
         {static_cast<cProperty *>(mChannelType), static_cast<cProperty *>(mDestChannelType),
          static_cast<cProperty *>(mChannelNumber), static_cast<cProperty *>(mDestChannelNumber)})
        connect(p, &cProperty::valueChanged, this, &W::PropertyChannelChanged);
    connect(mSceneNumber, &cProperty::valueChanged, this, &W::PropertySceneNumberChanged);
    connect(mUseChannelColour, &cProperty::valueChanged, this, &W::showChannelColourChanged);
    connect(mTextColour, &cProperty::valueChanged, this, &W::textColourChanged);
    connect(mFont, &cProperty::valueChanged, this, &W::textFontChanged);
    connect(mBackgroundColour, &cProperty::valueChanged, this, &W::backgroundColourChanged);
    connect(mFunction, &cProperty::valueChanged, this, &W::PropertyFunctionChanged);
    connect(mLevelType, &cProperty::valueChanged, this, &W::PropertyLevelTypeChanged);
    connect(mExampleText, &cProperty::valueChanged, this, &W::exampleTextChanged);
    connect(mAlign, &cProperty::valueChanged, this, &W::textAlignmentChanged);
    connect(mAlignVertical, &cProperty::valueChanged, this, &W::textVerticalAlignmentChanged);
    connect(mBorderColour, &cProperty::valueChanged, this, &W::borderColourChanged);
    connect(mRadius, &cProperty::valueChanged, this, &W::cornerRadiusChanged);
    connect(mScaleMode, &cProperty::valueChanged, this, &W::scaledChanged);
    connect(mFontSize, &cProperty::valueChanged, this, &W::fontSizeChanged);
    // The scale mode belongs here too, since borderSize() returns a different setting after it
    // changes, although neither border value did.
    for (cProperty *p :
         {static_cast<cProperty *>(mBorderSize), static_cast<cProperty *>(mBorderScale),
          static_cast<cProperty *>(mScaleMode)})
        connect(p, &cProperty::valueChanged, this, &W::borderSizeChanged);
    connect(mMargin, &cProperty::valueChanged, this, &W::marginChanged);
    connect(mWrapMode, &cProperty::valueChanged, this, &W::wrapModeChanged);
    for (cProperty *p :
         {static_cast<cProperty *>(mFunction), static_cast<cProperty *>(mUseChannelColour),
          static_cast<cProperty *>(mScaleMode)})
        connect(p, &cProperty::valueChanged, this, &W::SetPropertyVisibility);
}

// Returns an empty string for a combo not yet made or an index outside the table, so callers can
// compare the key with a constant without further checks.
QString cZKNetTextWidget::KeyAt(const tComboOptionTable &table, const cComboProperty *combo)
{
    if (!combo)
        return QString();
    const int index = combo->GetComboIndex();
    return index >= 0 && index < table.size() ? table.at(index).second : QString();
}

QString cZKNetTextWidget::GetFunctionKey() const
{
    return KeyAt(GetFunctions(), mFunction);
}

bool cZKNetTextWidget::FunctionUsesChannel() const
{
    const QString function = GetFunctionKey();
    return function == kChannelName || function == kChannelLevel;
}

bool cZKNetTextWidget::ShowsChannelColour() const
{
    return FunctionUsesChannel() && KeyAt(OnOffTable(), mUseChannelColour) == kOn;
}

// Shows the settings that matter for the present function and scale mode. It must run after a
// change of function, level type, channel colour use or scale mode, the four inputs it reads.
void cZKNetTextWidget::SetPropertyVisibility()
{
    const QString function = GetFunctionKey();
    const bool scaledMode = scaled();
    // The destination settings appear for a send level alone, the one case in which
    // BuildParameterPath adds them. A function outside these three leaves the group as it was.
    if (function == kChannelName || function == kChannelLevel || function == kSceneName) {
        const bool channel = function != kSceneName;
        const bool level = function == kChannelLevel;
        const bool send = level && KeyAt(GetLevelTypes(), mLevelType) == kSendLevel;
        mChannelType->setVisible(channel);
        mChannelNumber->setVisible(channel);
        mLevelType->setVisible(level);
        mDestChannelType->setVisible(send);
        mDestChannelNumber->setVisible(send);
        mSceneNumber->setVisible(function == kSceneName);
    }
    mBorderScale->setVisible(scaledMode);
    mBorderSize->setVisible(!scaledMode);
    mFontSize->setVisible(!scaledMode);
    mWrapMode->setVisible(!scaledMode);
    mUseChannelColour->setVisible(true);
    // The fixed border colour is hidden under the same condition that makes ShowsChannelColour
    // true, so the editor does not offer both colours at once.
    mBorderColour->setVisible(
        !(FunctionUsesChannel() && KeyAt(OnOffTable(), mUseChannelColour) == kOn));
    // ShowsChannelColour depends on the function as well as on its own setting, so the signal is
    // also needed when just the function has changed.
    Q_EMIT showChannelColourChanged();
}

// Going online again builds the new path and replaces the drivers along with their links. Offline
// there is nothing to do, because SetOnline reads the settings afresh when it is next called.
void cZKNetTextWidget::PropertyChannelChanged()
{
    if (IsOnline())
        SetOnline();
}

void cZKNetTextWidget::PropertySceneNumberChanged()
{
    if (IsOnline())
        SetOnline();
}

void cZKNetTextWidget::PropertyLevelTypeChanged()
{
    if (IsOnline())
        SetOnline();
    SetPropertyVisibility();
}

// The visibilities follow the function offline too, so a layout can be edited without a console.
void cZKNetTextWidget::PropertyFunctionChanged()
{
    if (IsOnline()) {
        SetOnline();
        TextChanged();
    }
    SetPropertyVisibility();
}

// Channel and scene numbers count from 1 in the settings and from 0 in the path: channel 5 ends in
// "/4". A send level for channel 1 to destination 3 reads "channellevel/sendlevel/<type>/0/<dest
// type>/2". The subtraction is done in 64 bits so that it cannot overflow.
std::string cZKNetTextWidget::BuildParameterPath() const
{
    const QString function = GetFunctionKey();
    const auto less1
        = [](const cIntProperty *p) { return QString::number(qint64(p->GetIntValue()) - 1); };
    QString path;
    if (function == kChannelName) {
        path = function + u'/' + KeyAt(GetChannelTypes(), mChannelType) + u'/'
            + less1(mChannelNumber);
    } else if (function == kSceneName) {
        path = function + u'/' + less1(mSceneNumber);
    } else if (function == kPlayback) {
        path = function;
    } else {
        // Reached for the channel level and for a key that matched none of the above, including an
        // empty one.
        const QString level = KeyAt(GetLevelTypes(), mLevelType);
        path = function + u'/' + level + u'/' + KeyAt(GetChannelTypes(), mChannelType) + u'/'
            + less1(mChannelNumber);
        if (level == kSendLevel)
            path += u'/' + KeyAt(GetChannelTypes(), mDestChannelType) + u'/'
                + less1(mDestChannelNumber);
    }
    return path.toStdString();
}

// The word in the middle tells the widget's colour, text and level drivers apart, as type and id
// are the same for all three. CreateAssignments uses the registered name as the destination of a
// link.
std::string cZKNetTextWidget::DriverName(const char *what) const
{
    return GetType().toStdString() + ' ' + what + ' ' + NetObjectId().toStdString();
}

tLinkFailureCallback cZKNetTextWidget::LinkFailureCallback()
{
    return cZKNetWidget::LinkFailureReporter(this);
}

// The answer must be handled after CreateDrivers has returned: its links go to the drivers
// standing at that moment, and those from before this call are deleted here.
void cZKNetTextWidget::SetOnline()
{
    cZKNetWidget::SetOnline();
    RequestNamesAndParameters(BuildParameterPath());
    CreateDrivers();
}

// Replaces the linked drivers with new ones that have no links, so colour and text fall back to
// the new drivers' starting values. This happens before the base goes offline.
void cZKNetTextWidget::SetOffline()
{
    CreateDrivers();
    cZKNetWidget::SetOffline();
}

void cZKNetTextWidget::DeleteTextDrivers()
{
    DeleteDriver(mTextDriver);
    DeleteDriver(mLevelDriver);
    DeleteDriver(mColourDriver);
}

// Throws away the old drivers and makes those the function needs: a colour driver in every case, a
// text driver for names, a level driver for the channel level. Construction and connecting happen
// under the registry lock.
void cZKNetTextWidget::CreateDrivers()
{
    DeleteTextDrivers();
    LockRegistryRouter();
    mColourDriver = new cZKNetUBYTEDriver(this, DriverName("colour").c_str());
    connect(mColourDriver, &cZKNetUBYTEDriver::ValueChanged, this,
            &cZKNetTextWidget::channelColourChanged);
    UnlockRegistryRouter();
    // Emitted after the lock is released, so that slots run by this signal do not run under it.
    // The view then reads the colour of the new driver.
    Q_EMIT channelColourChanged();

    const QString function = GetFunctionKey();
    if (function == kChannelName || function == kSceneName) {
        LockRegistryRouter();
        mTextDriver = new cZKNetStringDriver(this, DriverName("text").c_str());
        connect(mTextDriver, &cZKNetStringDriver::ValueChanged, this,
                &cZKNetTextWidget::TextChanged);
        UnlockRegistryRouter();
    } else if (function == kChannelLevel) {
        LockRegistryRouter();
        mLevelDriver = new cZKNetUWORDDriver(this, DriverName("uword").c_str());
        connect(mLevelDriver, &cZKNetUWORDDriver::ValueChanged, this,
                &cZKNetTextWidget::TextChanged);
        UnlockRegistryRouter();
    }
    // Shows the new driver's value straight away, since otherwise the text of the previous
    // function or channel would stay until a value arrives.
    TextChanged();
}

// One entry is enough even where CreateAssignments uses both the first and the last, because in a
// list of one they are the same. Other functions link nothing and need none.
size_t cZKNetTextWidget::NeededAnswerEntries() const
{
    const QString function = GetFunctionKey();
    if (function == kChannelName || function == kChannelLevel || function == kSceneName)
        return 1;
    return 0;
}

// A refusal and an answer that is too short end alike: names forgotten, text cleared, widget
// disabled. Forgetting the names matters because CreateAssignments would otherwise link to the
// parameters of an earlier answer.
void cZKNetTextWidget::LinkNamesAndParameters(SurfexController::eRequestNameParamStatusCode status,
                                              const tNamesAndParameters &namesAndParameters)
{
    if (status != 0) {
        mLinkedNames.clear();
        SetText(QString());
        setDisabled(true);
        return;
    }
    const size_t needed = NeededAnswerEntries();
    if (namesAndParameters.size() < needed) {
        ZKNET_ERROR("Answer for %s holds %zu entries, %zu needed; widget %d disabled",
                    BuildParameterPath().c_str(), namesAndParameters.size(), needed, widgetId());
        mLinkedNames.clear();
        SetText(QString());
        setDisabled(true);
        return;
    }
    mLinkedNames = namesAndParameters;
    // Enabled before linking, so that a failure reported from CreateAssignments comes last and is
    // not overridden.
    setDisabled(false);
    CreateAssignments();
}

// Links the console's parameters to the present drivers. It relies on mLinkedNames belonging to
// the function now selected, as it picks entries by their position at the front or back.
void cZKNetTextWidget::CreateAssignments()
{
    if (mLinkedNames.empty())
        return;
    const auto &first = mLinkedNames.front();
    const auto &last = mLinkedNames.back();
    sParameterLinkingCommand command;
    bool unregistered = false;
    const auto link = [&](const std::string &object, unsigned long parameter,
                          const cZKNetParameterDriver *driver) {
        if (!driver)
            return;
        if (!driver->GetName()) {
            unregistered = true; // the registry had no room for it
            return;
        }
        // One command object serves all the links of a call, so what the previous link left in it
        // is cleared first.
        command.Clear();
        command.mSync = 0xFF;
        command.mRemove = 0;
        command.mDataGram = 0;
        command.mSourceParam = ZK_NET_DATA_SCALE(parameter);
        command.mDestParam = kDriverValueMethod;
        command.mFailureCallback = LinkFailureCallback();
        // A link whose source or destination path the command does not accept is not submitted;
        // the remaining links are still tried.
        if (!command.SetSourcePath(object.c_str())
            || !command.SetDestinationPath(driver->GetName()))
            return;
        SubmitLink(command, false, driver);
    };
    const QString function = GetFunctionKey();
    // The two channel cases differ in the object of their second link: the name is read from the
    // first entry's object, the level from the last entry's own. Keep that in mind before merging
    // the branches.
    if (function == kChannelName) {
        link(first.first, first.second, mColourDriver);
        link(first.first, last.second, mTextDriver);
    } else if (function == kChannelLevel) {
        link(first.first, first.second, mColourDriver);
        link(last.first, last.second, mLevelDriver);
    } else if (function == kSceneName) {
        link(first.first, first.second, mTextDriver);
    }
    // Reported once after all links have been tried, however many drivers lacked a name.
    if (unregistered)
        FailedToMakeLink();
}

// Level 0 has its own text because the formula would give -128.0 dB for it. 32768 gives "0.0 dB"
// and 33024, 256 steps higher, "1.0 dB". The highest level with a text is 35328, at 10.0 dB; 35329
// gives a null string, which tells TextChanged to change nothing.
QString cZKNetTextWidget::LevelText(UWORD level)
{
    if (level == 0)
        return QStringLiteral("-Inf");
    const double dB = (double(level) - 32768.0) / 256.0;
    if (dB > 10.0)
        return QString();
    return QStringLiteral("%1 dB").arg(dB, 0, 'f', 1);
}

// Reads the value from the driver itself, so it can serve both as a slot for new values and as a
// plain refresh after the drivers were replaced. Functions without a driver leave the text alone.
void cZKNetTextWidget::TextChanged()
{
    const QString function = GetFunctionKey();
    if (function == kChannelName || function == kSceneName) {
        if (mTextDriver)
            SetText(QString::fromStdString(mTextDriver->GetValue()));
    } else if (function == kChannelLevel) {
        if (mLevelDriver) {
            // A null string means there is no text for this level, and the last one shown stays.
            const QString level = LevelText(mLevelDriver->GetValue());
            if (!level.isNull())
                SetText(level);
        }
    }
}

// Signals real changes only, so repeated refreshes cost the view nothing. A null string equals an
// empty one here, so clearing a text that is already empty stays silent.
void cZKNetTextWidget::SetText(const QString &text)
{
    if (text == mText)
        return;
    mText = text;
    Q_EMIT textChanged();
}

// Dark grey stands in until the first CreateDrivers call has made a colour driver.
QString cZKNetTextWidget::channelColour() const
{
    if (!mColourDriver)
        return QStringLiteral("darkgrey");
    return cChannelColourHelper::ChannelColourToQString(mColourDriver->GetValue());
}

QString cZKNetTextWidget::textColour() const
{
    return mTextColour->stringValue();
}

QString cZKNetTextWidget::backgroundColour() const
{
    return mBackgroundColour->stringValue();
}

QString cZKNetTextWidget::exampleText() const
{
    return mExampleText->stringValue();
}

// Goes from combo index to key to flag. An index outside the list gives an empty key and so ends
// at centre, as it does for the vertical alignment below.
int cZKNetTextWidget::textAlignment() const
{
    const QString key = mAlignmentKeys.value(mAlign->GetComboIndex());
    if (key == QLatin1String("left"))
        return kAlignLeft;
    if (key == QLatin1String("right"))
        return kAlignRight;
    return kAlignHCenter;
}

int cZKNetTextWidget::textVerticalAlignment() const
{
    const QString key = mVerticalAlignmentKeys.value(mAlignVertical->GetComboIndex());
    if (key == QLatin1String("top"))
        return kAlignTop;
    if (key == QLatin1String("bottom"))
        return kAlignBottom;
    return kAlignVCenter;
}

QString cZKNetTextWidget::borderColour() const
{
    return mBorderColour->stringValue();
}

float cZKNetTextWidget::cornerRadius() const
{
    return mRadius->GetFloatValue();
}

float cZKNetTextWidget::margin() const
{
    return mMargin->GetFloatValue();
}

// An index outside the keys counts as fixed size, because the empty key it yields is not "scaled".
bool cZKNetTextWidget::scaled() const
{
    return mScaleModeKeys.value(mScaleMode->GetComboIndex()) == kScaled;
}

float cZKNetTextWidget::fontSize() const
{
    return mFontSize->GetFloatValue();
}

int cZKNetTextWidget::wrapMode() const
{
    return mWrapModeKeys.value(mWrapMode->GetComboIndex()) == QLatin1String("wordWrap") ? kTextWrap
                                                                                        : 0;
}

// The two results are on different ranges: 0.05 to 8 when scaled, 1 to 200 when fixed. The view
// has to read them together with scaled().
float cZKNetTextWidget::borderSize() const
{
    return scaled() ? mBorderScale->GetFloatValue() : mBorderSize->GetFloatValue();
}

// The base must leave the reader on the widget's start element, because the attributes are taken
// from it afterwards. Attributes may come in any order, unknown ones are ignored, and a setting
// whose attribute is absent keeps its value. Three names differ from their members:
// "showBorderColour" sets mUseChannelColour, "borderSize" sets mBorderScale and "fixedBorderSize"
// sets mBorderSize.
void cZKNetTextWidget::ReadXml(QXmlStreamReader &reader)
{
    cZKNetWidget::ReadXml(reader);
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView name = attribute.name();
        const QString value = attribute.value().toString();
        if (name == u"channelType")
            SelectComboEntryByKey(value, GetChannelTypes(), mChannelType);
        else if (name == u"destChannelType")
            SelectComboEntryByKey(value, GetChannelTypes(), mDestChannelType);
        else if (name == u"function")
            SelectComboEntryByKey(value, GetFunctions(), mFunction);
        else if (name == u"levelType")
            SelectComboEntryByKey(value, GetLevelTypes(), mLevelType);
        else if (name == u"showBorderColour")
            SelectComboEntryByKey(value, OnOffTable(), mUseChannelColour);
        else if (name == u"textAlignment")
            SelectComboIndexByKey(value, mAlignmentKeys, mAlign);
        else if (name == u"textVerticalAlignment")
            SelectComboIndexByKey(value, mVerticalAlignmentKeys, mAlignVertical);
        else if (name == u"scaleMode")
            SelectComboIndexByKey(value, mScaleModeKeys, mScaleMode);
        else if (name == u"wrapMode")
            SelectComboIndexByKey(value, mWrapModeKeys, mWrapMode);
        else if (name == u"channelNumber")
            mChannelNumber->SetIntValue(IntOrZero(value));
        else if (name == u"destChannelNumber")
            mDestChannelNumber->SetIntValue(IntOrZero(value));
        else if (name == u"sceneNumber" && mSceneNumber)
            mSceneNumber->SetIntValue(IntOrZero(value));
        else if (name == u"radius")
            ReadLimitedFloat(mRadius, u"radius", value);
        else if (name == u"margin")
            ReadLimitedFloat(mMargin, u"margin", value);
        else if (name == u"fontSize")
            ReadLimitedFloat(mFontSize, u"fontSize", value);
        else if (name == u"borderSize")
            ReadLimitedFloat(mBorderScale, u"borderSize", value);
        else if (name == u"fixedBorderSize")
            ReadLimitedFloat(mBorderSize, u"fixedBorderSize", value);
        else if (name == u"textColour")
            mTextColour->setStringValue(value);
        else if (name == u"backgroundColour")
            mBackgroundColour->setStringValue(value);
        else if (name == u"borderColour")
            mBorderColour->setStringValue(value);
        else if (name == u"textFont")
            mFont->setStringValue(value);
        else if (name == u"exampleText")
            mExampleText->setStringValue(value);
    }
}

// Writes the counterpart of what ReadXml accepts, so a new setting needs an entry in both. Combos
// are stored by key and not by index, which lets the option order change without affecting stored
// layouts. The family properties must exist, as the scene number is read without a check.
void cZKNetTextWidget::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    cZKNetWidget::WriteXmlAttributes(writer);
    // An index outside the keys is written as an empty string.
    const auto key = [](const QStringList &keys, const cComboProperty *combo) {
        return keys.value(combo->GetComboIndex());
    };
    writer.writeAttribute(QStringLiteral("channelType"), KeyAt(GetChannelTypes(), mChannelType));
    writer.writeAttribute(QStringLiteral("channelNumber"), mChannelNumber->stringValue());
    writer.writeAttribute(QStringLiteral("showBorderColour"),
                          KeyAt(OnOffTable(), mUseChannelColour));
    writer.writeAttribute(QStringLiteral("textColour"), mTextColour->stringValue());
    writer.writeAttribute(QStringLiteral("textFont"), mFont->stringValue());
    writer.writeAttribute(QStringLiteral("backgroundColour"), mBackgroundColour->stringValue());
    writer.writeAttribute(QStringLiteral("function"), GetFunctionKey());
    writer.writeAttribute(QStringLiteral("destChannelType"),
                          KeyAt(GetChannelTypes(), mDestChannelType));
    writer.writeAttribute(QStringLiteral("destChannelNumber"), mDestChannelNumber->stringValue());
    writer.writeAttribute(QStringLiteral("levelType"), KeyAt(GetLevelTypes(), mLevelType));
    writer.writeAttribute(QStringLiteral("sceneNumber"), mSceneNumber->stringValue());
    writer.writeAttribute(QStringLiteral("exampleText"), mExampleText->stringValue());
    writer.writeAttribute(QStringLiteral("textAlignment"), key(mAlignmentKeys, mAlign));
    writer.writeAttribute(QStringLiteral("textVerticalAlignment"),
                          key(mVerticalAlignmentKeys, mAlignVertical));
    writer.writeAttribute(QStringLiteral("borderColour"), mBorderColour->stringValue());
    writer.writeAttribute(QStringLiteral("radius"), FloatText(mRadius->GetFloatValue()));
    writer.writeAttribute(QStringLiteral("scaleMode"), key(mScaleModeKeys, mScaleMode));
    writer.writeAttribute(QStringLiteral("wrapMode"), key(mWrapModeKeys, mWrapMode));
    writer.writeAttribute(QStringLiteral("fontSize"), FloatText(mFontSize->GetFloatValue()));
    // The scaled width goes under "borderSize" and the fixed one under "fixedBorderSize", matching
    // ReadXml; both are written whatever the scale mode, so switching modes later finds the other
    // value intact.
    writer.writeAttribute(QStringLiteral("borderSize"), FloatText(mBorderScale->GetFloatValue()));
    writer.writeAttribute(QStringLiteral("fixedBorderSize"),
                          FloatText(mBorderSize->GetFloatValue()));
    writer.writeAttribute(QStringLiteral("margin"), FloatText(mMargin->GetFloatValue()));
}
