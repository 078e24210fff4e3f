/*
 * Shows the sources of one console source selector as a list and lets the view read and set the
 * current one. Going online requests the selector's path; the answer creates two drivers, for the
 * number of sources and the current source, and links them to the console. When the number
 * arrives, the widget adds or removes rows, and each row gets a name and a colour driver that fill
 * its list entry. Row drivers, row link tokens and list entries are kept in step by index. The
 * properties supply the look, are stored as XML attributes, and reach the view through change
 * signals.
 */
#include "ZKNetSourceSelectorWidget.h"

#include "ColourProperty.h"
#include "ConfigBase.h"
#include "FloatProperty.h"
#include "ImageProperty.h"
#include "IntProperty.h"
#include "SizeFractionProperty.h"
#include "StringProperty.h"
#include "WidgetTypeKeys.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetStringDriver.h"
#include "ZKNetTrace.h"
#include "ZKNetUBYTEDriver.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

#include <charconv>

// Shared by all selectors and read or changed under the registry lock. It only counts up here, so
// a row that is removed and added again gets a new driver name and cannot be confused with links
// made for the old one.
int cZKNetSourceSelectorWidget::sNextSourceDriverNumber = 0;

namespace {

// The whole text must be a decimal number that fits an int: "12" gives 12, while "12x", an empty
// text or an overflowing number gives 0.
int IntOrZero(QStringView text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

// Turns a combo position into the key stored in configurations. Table order must therefore match
// the order of the combo's entries. With no selection or an index past the table the result is a
// null string, which equals none of the keys compared here.
QString KeyAt(const tComboOptionTable &table, const cComboProperty *combo)
{
    const int index = combo->GetComboIndex();
    return index >= 0 && index < table.size() ? table.at(index).second : QString();
}

} // namespace

// Placeholder id that stands for "no image chosen". The image slots compare against it to decide
// whether a custom image is in use.
const QString &cZKNetSourceSelectorWidget::DefaultImageId()
{
    static const QString id = QStringLiteral("default_source_selector_background_0");
    return id;
}

const tComboOptionTable &cZKNetSourceSelectorWidget::InterfaceTypes()
{
    static const tComboOptionTable table {
        {QStringLiteral("Swipe Box"), QStringLiteral("swipebox")},
        {QStringLiteral("Combo Box"), QStringLiteral("combobox")}};
    return table;
}

// Runs parallel to BorderColourModes(): index 0 is "on" and "source", index 1 is "off" and
// "custom". The border colour mode is stored and read through this table, so the order of the two
// must change together.
const tComboOptionTable &cZKNetSourceSelectorWidget::OnOffTable()
{
    static const tComboOptionTable table {{QStringLiteral("On"), QStringLiteral("on")},
                                          {QStringLiteral("Off"), QStringLiteral("off")}};
    return table;
}

const tComboOptionTable &cZKNetSourceSelectorWidget::ArrowAlignments()
{
    static const tComboOptionTable table {{QStringLiteral("Right"), QStringLiteral("right")},
                                          {QStringLiteral("Left"), QStringLiteral("left")}};
    return table;
}

// Serves both the arrows and the confirm button. Reading the showArrows attribute uses positions 0
// (Simple) and 2 (Hidden) directly, and the view receives the bare index, so the order matters
// beyond the editor.
const tComboOptionTable &cZKNetSourceSelectorWidget::Styles()
{
    static const tComboOptionTable table {{QStringLiteral("Simple"), QStringLiteral("simple")},
                                          {QStringLiteral("Contrast"), QStringLiteral("contrast")},
                                          {QStringLiteral("Hidden"), QStringLiteral("hidden")}};
    return table;
}

const tComboOptionTable &cZKNetSourceSelectorWidget::BorderColourModes()
{
    static const tComboOptionTable table {
        {QStringLiteral("Source Colour"), QStringLiteral("source")},
        {QStringLiteral("Custom"), QStringLiteral("custom")}};
    return table;
}

// Gives the number the next added row will use, without reserving it. Another selector may take it
// as soon as the lock is released.
int cZKNetSourceSelectorWidget::GetNextSourceDriverNumber()
{
    LockRegistryRouter();
    const int next = sNextSourceDriverNumber;
    UnlockRegistryRouter();
    return next;
}

cZKNetSourceSelectorWidget::cZKNetSourceSelectorWidget(int widgetId, QObject *parent,
                                                       const cConfigBase &config)
    : cZKNetWidget(widgetId, parent, config)
    , mScaleModeKeys {QStringLiteral("scaled"), QStringLiteral("fixed")}
    , mSourceDriverOwner(new QObject(this))
    , mSourceInfoList(new QQmlObjectListModel<cSourceInfo>(this, QByteArray(), QByteArray()))
{
    // The font and image properties take a non-const configuration while the widget only hands out
    // a const one, hence the cast.
    auto *configuration = const_cast<cConfigBase *>(&GetConfiguration());
    mSourceNumber = new cIntProperty(QStringLiteral("Source Selector"), 1, this, 1, 100);
    mFont = new cFontProperty(QStringLiteral("Font"), QStringLiteral("lato"), configuration, this,
                              true);
    mInterfaceType
        = new cComboProperty(QStringLiteral("Interface Type"), 0, InterfaceTypes(), this);
    mArrowAlignment
        = new cComboProperty(QStringLiteral("Arrow Alignment"), 0, ArrowAlignments(), this);
    mArrowStyle = new cComboProperty(QStringLiteral("Arrow Style"), 0, Styles(), this);
    mOkButtonStyle = new cComboProperty(QStringLiteral("Confirm Button Style"), 0, Styles(), this);
    mBorderColourMode
        = new cComboProperty(QStringLiteral("Border Colour Mode"), 0, BorderColourModes(), this);
    mBackgroundColour = new cColourProperty(QStringLiteral("Background Colour"),
                                            QColor(QStringLiteral("#FFFFFF")), this, true);
    mItemColour = new cColourProperty(QStringLiteral("Item Colour"),
                                      QColor(QStringLiteral("#F0F0F0")), this, true);
    mBorderColour = new cColourProperty(QStringLiteral("Border Colour"),
                                        QColor(QStringLiteral("#000000")), this, true);
    mTextColour = new cColourProperty(QStringLiteral("Text Colour"),
                                      QColor(QStringLiteral("#000000")), this, true);
    mRadius = new cSizeFractionProperty(QStringLiteral("Radius"), 0.0f, this, 0.0f, 1.0f);
    mConfirmText
        = new cStringProperty(QStringLiteral("Confirm Text"), QStringLiteral("OK"), this, true);
    // The entries must stay in the order of mScaleModeKeys, since the index is what joins them: 0
    // is "scaled", 1 is "fixed".
    mScaleMode = new cComboProperty(
        QStringLiteral("Scale Mode"), 0,
        QStringList {QStringLiteral("Scale Text"), QStringLiteral("Fixed Size")}, this);
    mFontSize = new cFloatProperty(QStringLiteral("Font Size"), 20.0f, this, 0.0f, 200.0f);
    mBackgroundImage = new cImageProperty(QStringLiteral("Background Image"), configuration, this);
    // Set before the signals are connected below, so putting in the placeholder does not run the
    // image slots during construction.
    mBackgroundImage->setStringValue(DefaultImageId());
    mItemImage = new cImageProperty(QStringLiteral("Item Image"), configuration, this);
    mItemImage->setStringValue(DefaultImageId());

    using W = cZKNetSourceSelectorWidget;
    // From here on a property change reaches the view or a slot. Changes that also alter which
    // editor fields apply go through a slot, or are connected twice as the scale mode is.
    connect(mSourceNumber, &cProperty::valueChanged, this, &W::SourceIntPropertyChanged);
    connect(mFont, &cProperty::valueChanged, this, &W::textFontChanged);
    connect(mFont, &cFontProperty::FontResourceChanged, this, &W::textFontChanged);
    connect(mInterfaceType, &cProperty::valueChanged, this, &W::PropertyControlTypeChanged);
    connect(mArrowAlignment, &cProperty::valueChanged, this, &W::arrowsAlignmentChanged);
    connect(mArrowStyle, &cProperty::valueChanged, this, &W::arrowStyleChanged);
    connect(mOkButtonStyle, &cProperty::valueChanged, this, &W::okButtonStyleChanged);
    connect(mBorderColourMode, &cProperty::valueChanged, this, &W::PropertyUseSourceColourChanged);
    connect(mBackgroundColour, &cProperty::valueChanged, this, &W::backgroundColourChanged);
    connect(mItemColour, &cProperty::valueChanged, this, &W::delegateBgColourChanged);
    connect(mBorderColour, &cProperty::valueChanged, this, &W::borderColourChanged);
    connect(mTextColour, &cProperty::valueChanged, this, &W::textColourChanged);
    connect(mRadius, &cProperty::valueChanged, this, &W::cornerRadiusChanged);
    connect(mConfirmText, &cProperty::valueChanged, this, &W::confirmationTextChanged);
    connect(mScaleMode, &cProperty::valueChanged, this, &W::scaledChanged);
    connect(mScaleMode, &cProperty::valueChanged, this, &W::UpdatePropertyVisibility);
    connect(mFontSize, &cProperty::valueChanged, this, &W::fontSizeChanged);
    connect(mBackgroundImage, &cProperty::valueChanged, this,
            &W::PropertyBackgroundImageSelectionChanged);
    connect(mBackgroundImage, &cImageProperty::ImageChanged, this, &W::imageBackgroundChanged);
    connect(mItemImage, &cProperty::valueChanged, this, &W::PropertyDelegateImageSelectionChanged);
    connect(mItemImage, &cImageProperty::ImageChanged, this, &W::imageDelegateChanged);
}

cZKNetSourceSelectorWidget::~cZKNetSourceSelectorWidget()
{
    // The drivers go under the registry lock before the entries they feed.
    for (auto &pair : mSourceDrivers) {
        DeleteDriver(pair.first);
        DeleteDriver(pair.second);
    }
    mSourceDrivers.clear();
    DeleteDriver(mNumberOfSourcesDriver);
    DeleteDriver(mCurrentSourceDriver);
}

// Looks only at the direct children and compares the name given in the constructor, such as "Font
// Size". The first match wins; an unknown name gives null.
cProperty *cZKNetSourceSelectorWidget::FindProperty(const QString &name) const
{
    const QList<cProperty *> all = findChildren<cProperty *>(Qt::FindDirectChildrenOnly);
    for (cProperty *property : all) {
        if (property->name() == name)
            return property;
    }
    return nullptr;
}

// The number in the path counts from 0, as SetOnline() builds it, not from 1 as the property shows
// it.
std::list<std::string> cZKNetSourceSelectorWidget::GetParameterPathPatterns() const
{
    return {"sourcesel/\\d+"};
}

cWidget *cZKNetSourceSelectorWidget::CreateProperties()
{
    return cZKNetWidget::CreateProperties();
}

void cZKNetSourceSelectorWidget::AddEditorProperties()
{
    const auto add = [this](ePropertyCategory category, std::initializer_list<cProperty *> list) {
        for (cProperty *p : list)
            AddPropertyToCategory(category, p);
    };
    add(ePropertyCategory::Appearance,
        {mOkButtonStyle, mArrowAlignment, mArrowStyle, mBackgroundImage, mBackgroundColour,
         mBorderColourMode, mBorderColour, mItemColour, mItemImage, mRadius});
    add(ePropertyCategory::Text, {mConfirmText, mFont, mScaleMode, mFontSize, mTextColour});
    add(ePropertyCategory::Function, {mInterfaceType, mSourceNumber});
}

// Arrow alignment and item look apply to the combo box, the confirm button to the swipe box. The
// border colour can be edited only in custom mode, and the font size only when the text does not
// scale.
void cZKNetSourceSelectorWidget::UpdatePropertyVisibility()
{
    const bool combo = !isSwipeBox();
    mArrowAlignment->setVisible(combo);
    mItemColour->setVisible(combo);
    mItemImage->setVisible(combo);
    mOkButtonStyle->setVisible(!combo);
    mConfirmText->setVisible(!combo);
    mBorderColour->setVisible(KeyAt(BorderColourModes(), mBorderColourMode)
                              == QLatin1String("custom"));
    mFontSize->setVisible(!scaled());
}

// A new number means a new console path. While online the request is made again at once, and its
// answer replaces the old drivers; while offline the number simply waits for the next SetOnline().
void cZKNetSourceSelectorWidget::SourceIntPropertyChanged()
{
    if (IsOnline())
        SetOnline();
}

void cZKNetSourceSelectorWidget::PropertyControlTypeChanged()
{
    UpdatePropertyVisibility();
    Q_EMIT isSwipeBoxChanged();
}

void cZKNetSourceSelectorWidget::PropertyUseSourceColourChanged()
{
    UpdatePropertyVisibility();
    Q_EMIT useSourceColourChanged();
}

// Both signals go out because the id and the picture behind it are separate values for the view.
// The custom flag is set first, so that it is already right when they are handled.
void cZKNetSourceSelectorWidget::PropertyBackgroundImageSelectionChanged()
{
    mUseCustomBackground = mBackgroundImage->stringValue() != DefaultImageId();
    Q_EMIT imageBackgroundIdentifierChanged();
    Q_EMIT imageBackgroundChanged();
    UpdatePropertyVisibility();
}

void cZKNetSourceSelectorWidget::PropertyDelegateImageSelectionChanged()
{
    mUseDelegateImage = mItemImage->stringValue() != DefaultImageId();
    Q_EMIT imageDelegateIdentifierChanged();
    Q_EMIT imageDelegateChanged();
    UpdatePropertyVisibility();
}

void cZKNetSourceSelectorWidget::RequestPath(const std::string &path)
{
    RequestNamesAndParameters(path);
}

// The property counts from 1 and the console from 0: selector 1 asks for "sourcesel/0". The
// subtraction is done in 64 bits, so it cannot overflow for any int.
void cZKNetSourceSelectorWidget::SetOnline()
{
    cZKNetWidget::SetOnline();
    RequestPath("sourcesel/" + std::to_string(qint64(mSourceNumber->GetIntValue()) - 1));
}

// The order matters: unlinking needs the names of the row drivers and the linked console object,
// so it comes before the drivers are deleted. The base class goes offline last.
void cZKNetSourceSelectorWidget::SetOffline()
{
    if (!mLinkedNames.empty())
        CreateDynamicAssignments(true);
    DeleteDrivers();
    cZKNetWidget::SetOffline();
}

// Receives the answer to the path request. The old drivers go first in every case, so a failed or
// short answer leaves the widget disabled with no drivers, not showing values of the previous
// path.
void cZKNetSourceSelectorWidget::LinkNamesAndParameters(
    SurfexController::eRequestNameParamStatusCode status,
    const tNamesAndParameters &namesAndParameters)
{
    DeleteDrivers();
    if (status != 0) {
        mLinkedNames.clear();
        setDisabled(true);
        return;
    }
    // The entries are used by position later on, so an answer that is too short is treated like a
    // failed one.
    const size_t needed = NeededAnswerEntries();
    if (namesAndParameters.size() < needed) {
        ZKNET_ERROR("Source selector %d: the answer holds %zu entries, %zu needed; widget disabled",
                    widgetId(), namesAndParameters.size(), needed);
        mLinkedNames.clear();
        setDisabled(true);
        return;
    }
    setDisabled(false);
    // Stored before the drivers are made, because CreateDrivers() may already add rows, and
    // linking those reads these entries.
    mLinkedNames = namesAndParameters;
    CreateDrivers();
    CreateAssignments();
}

// The widget type leads each driver name; callers append the role and the object id, which keep
// the drivers of different widgets apart.
std::string cZKNetSourceSelectorWidget::DriverName(const std::string &what) const
{
    return GetType().toStdString() + what;
}

// The callback holds its own share of the token, so the flag can still be read after the widget
// has dropped it. Once the flag is false a late failure is ignored. The serial is taken now, so a
// failure is reported for the linking it belongs to and not for a newer one.
tLinkFailureCallback cZKNetSourceSelectorWidget::LinkFailureCallback(const tLinkToken &token)
{
    const quint64 serial = GetLinkSerial();
    return [this, token, serial](sParameterLinkingCommand *) {
        if (token->load())
            cZKNetWidget::ReportLinkFailure(this, serial);
    };
}

// Creates the two fixed drivers under the registry lock. Their signals are connected only after
// construction, so the row count and current index are brought up to date by hand at the end,
// after unlocking, as changing the rows takes the lock itself.
void cZKNetSourceSelectorWidget::CreateDrivers()
{
    const std::string id = NetObjectId().toStdString();
    LockRegistryRouter();
    mNumberOfSourcesDriver
        = new cZKNetUBYTEDriver(this, DriverName(" number of sources" + id).c_str());
    connect(mNumberOfSourcesDriver, &cZKNetUBYTEDriver::ValueChanged, this,
            &cZKNetSourceSelectorWidget::NumberOfSourcesChanged);
    mCurrentSourceDriver = new cZKNetUBYTEDriver(this, DriverName(" current source" + id).c_str());
    connect(mCurrentSourceDriver, &cZKNetUBYTEDriver::ValueChanged, this,
            &cZKNetSourceSelectorWidget::currentSourceIndexChanged);
    UnlockRegistryRouter();
    NumberOfSourcesChanged();
    Q_EMIT currentSourceIndexChanged();
}

// Links the first answer entry to the number of sources and the second to the current source. Both
// use the object name of the first entry as the source path.
void cZKNetSourceSelectorWidget::CreateAssignments()
{
    if (mLinkedNames.size() < 2 || !mNumberOfSourcesDriver || !mCurrentSourceDriver)
        return;
    auto entry = mLinkedNames.begin();
    const std::string &object = entry->first;
    bool unregistered = false;
    // Builds and submits one link. A driver without a name is only noted here, so that two
    // failures still lead to a single report after both calls.
    const auto link
        = [&](unsigned long parameter, const cZKNetParameterDriver *driver, bool bidirectional) {
              sParameterLinkingCommand command;
              command.Clear();
              if (!driver->GetName()) {
                  unregistered = true; // the registry had no room for it
                  return;
              }
              if (!command.SetSourcePath(object.c_str())
                  || !command.SetDestinationPath(driver->GetName()))
                  return;
              command.mSourceParam = ZK_NET_DATA_SCALE(parameter);
              command.mDestParam = kDriverValueMethod;
              command.mSync = 0xFF;
              command.mRemove = 0;
              command.mFailureCallback = LinkFailureCallback();
              SubmitLink(command, bidirectional, driver);
          };
    // The number of sources only comes from the console. The current source is linked both ways,
    // so that a choice made in the view reaches the console too.
    link(entry->second, mNumberOfSourcesDriver, false);
    ++entry;
    link(entry->second, mCurrentSourceDriver, true);
    if (unregistered)
        FailedToMakeLink();
}

// Adjusts the rows by the difference only: from 4 to 6 adds two, from 4 to 3 removes the last. An
// unchanged number returns early and leaves the existing links alone.
void cZKNetSourceSelectorWidget::NumberOfSourcesChanged()
{
    if (!mNumberOfSourcesDriver)
        return;
    const int wanted = mNumberOfSourcesDriver->GetValue();
    const int present = int(mSourceDrivers.size());
    if (wanted == present)
        return;
    if (wanted > present)
        AddSources(wanted - present);
    else
        RemoveSources(present - wanted);
    // After a change all rows are unlinked and linked again. Freshly added rows have nothing to
    // unlink yet, which does no harm because failures of removals are ignored.
    CreateDynamicAssignments(true);
    CreateDynamicAssignments(false);
}

// Adds rows at the end. The entries are made first, so each driver can be connected to its own
// entry as soon as it exists.
void cZKNetSourceSelectorWidget::AddSources(int count)
{
    QList<cSourceInfo *> entries;
    entries.reserve(count);
    for (int i = 0; i < count; ++i)
        entries.append(new cSourceInfo(QString(), QString(), this));
    // The names differ only in the source number: the texts around it are
    // made once, and each name is the stem, the number and the tail.
    const std::string tail = ' ' + NetObjectId().toStdString();
    std::string name = DriverName(" source name ");
    std::string colour = DriverName(" source colour ");
    const size_t nameStem = name.size();
    const size_t colourStem = colour.size();
    mSourceDrivers.reserve(mSourceDrivers.size() + size_t(count));
    mSourceLinks.reserve(mSourceLinks.size() + size_t(count));
    LockRegistryRouter();
    for (cSourceInfo *entry : qAsConst(entries)) {
        // Sixteen characters hold any int, sign included. std::to_chars writes no terminating
        // zero, so the digits are appended as a range up to the returned end.
        char digits[16];
        const auto number
            = std::to_chars(digits, digits + sizeof(digits), sNextSourceDriverNumber).ptr;
        // Cutting back to the stem removes the previous row's number and tail. For number 7 the
        // name ends in "source name 7", a space and the object id.
        name.resize(nameStem);
        name.append(digits, number).append(tail);
        colour.resize(colourStem);
        colour.append(digits, number).append(tail);
        auto *nameDriver = new cZKNetStringDriver(mSourceDriverOwner, name.c_str());
        connect(nameDriver, &cZKNetStringDriver::ValueChanged, entry, &cSourceInfo::SetSourceName);
        auto *colourDriver = new cZKNetUBYTEDriver(mSourceDriverOwner, colour.c_str());
        connect(colourDriver, &cZKNetUBYTEDriver::ValueChanged, entry,
                &cSourceInfo::SetSourceColourFromChannelColour);
        // Driver pair and token are appended together, so index i means the same row in both and
        // in the list.
        mSourceDrivers.emplace_back(nameDriver, colourDriver);
        mSourceLinks.push_back(std::make_shared<std::atomic<bool>>(true));
        ++sNextSourceDriverNumber;
    }
    UnlockRegistryRouter();
    // Done after unlocking and in one call, so the view learns of all the new rows together.
    mSourceInfoList->appendItems(entries);
}

// Takes rows from the end, so the remaining ones keep their index and with it their console
// parameters.
void cZKNetSourceSelectorWidget::RemoveSources(int count)
{
    LockRegistryRouter();
    for (int i = 0; i < count && !mSourceDrivers.empty(); ++i) {
        auto pair = mSourceDrivers.back();
        mSourceDrivers.pop_back();
        // Cleared before the drivers are deleted, so a link still queued for this row fails
        // without a report.
        mSourceLinks.back()->store(false);
        mSourceLinks.pop_back();
        DeleteDriver(pair.first);
        DeleteDriver(pair.second);
    }
    UnlockRegistryRouter();
    // The tail entries leave the list in one removal; a delegate may still
    // hold one until the view has caught up, so they go later (last first).
    const QList<cSourceInfo *> removed = mSourceInfoList->removeLastItems(count);
    for (auto entry = removed.crbegin(); entry != removed.crend(); ++entry)
        (*entry)->deleteLater();
}

// Queues links, or their removal, for the name and colour of each row. The third and fourth answer
// entries give the parameters of the first row, and row i uses base + i: with a name base of 20,
// row 3 is linked to parameter 23. A shorter answer has no row parameters, and nothing is done.
void cZKNetSourceSelectorWidget::CreateDynamicAssignments(bool remove)
{
    if (mLinkedNames.size() < 4)
        return;
    auto entry = mLinkedNames.begin();
    const std::string &object = entry->first;
    std::advance(entry, 2);
    // Only the low 16 bits of the entry are kept as the parameter number.
    const ZK_NET_DATA_SCALE nameBase = ZK_NET_DATA_SCALE(entry->second & 0xFFFF);
    ++entry;
    const ZK_NET_DATA_SCALE colourBase = ZK_NET_DATA_SCALE(entry->second & 0xFFFF);

    // One command serves all rows. Only the source parameter, the destination and, when linking,
    // the callback are replaced for each.
    sParameterLinkingCommand command;
    command.Clear();
    if (!command.SetSourcePath(object.c_str()))
        return;
    command.mDestParam = kDriverValueMethod;
    command.mSync = 0xFF;
    command.mRemove = remove ? 0xFF : 0;
    // An empty callback keeps a removal that finds no link from being reported as a failure.
    if (remove)
        command.mFailureCallback = [](sParameterLinkingCommand *) {};
    bool unregistered = false;
    const auto queue
        = [&](ZK_NET_DATA_SCALE parameter, const cZKNetParameterDriver *driver, size_t pair) {
              if (!driver->GetName()) {
                  unregistered = true; // the registry had no room for it
                  return;
              }
              command.mSourceParam = parameter;
              // Each row's link carries that row's own token, so removing one row silences its
              // failures and leaves the other rows' reports working.
              if (!remove)
                  command.mFailureCallback = LinkFailureCallback(mSourceLinks[pair]);
              if (command.SetDestinationPath(driver->GetName()))
                  cZKNetParameterDriver::QueueLink(command, false);
          };
    for (size_t i = 0; i < mSourceDrivers.size(); ++i)
        queue(nameBase + ZK_NET_DATA_SCALE(i), mSourceDrivers[i].first, i);
    for (size_t i = 0; i < mSourceDrivers.size(); ++i)
        queue(colourBase + ZK_NET_DATA_SCALE(i), mSourceDrivers[i].second, i);
    // One line for all of them; the widget does not look linked.
    if (unregistered && !remove)
        FailedToMakeLink();
}

// Takes down all drivers and rows before a new answer or on going offline. The tokens are cleared
// first, then the row drivers go, and only then the entries they feed.
void cZKNetSourceSelectorWidget::DeleteDrivers()
{
    // Links still queued for the drivers below fail without consequence.
    mAnswerLinks->store(false);
    // Links made later need a token that is still true; the old one stays false for callbacks that
    // hold it.
    mAnswerLinks = std::make_shared<std::atomic<bool>>(true);
    for (const tLinkToken &token : mSourceLinks)
        token->store(false);
    mSourceLinks.clear();
    if (mNumberOfSourcesDriver) {
        LockRegistryRouter();
        for (auto &pair : mSourceDrivers) {
            DeleteDriver(pair.first);
            DeleteDriver(pair.second);
        }
        mSourceDrivers.clear();
        UnlockRegistryRouter();
        ClearSources();
        DeleteDriver(mNumberOfSourcesDriver);
    }
    DeleteDriver(mCurrentSourceDriver);
}

// The entries are released with deleteLater(), so they outlive this call: the list can be walked
// and cleared, and the view can let go of them before they are destroyed.
void cZKNetSourceSelectorWidget::ClearSources()
{
    for (int row = 0; row < mSourceInfoList->count(); ++row) {
        if (QObject *entry = mSourceInfoList->get(row))
            entry->deleteLater();
    }
    mSourceInfoList->clear();
}

// Returns -1 while there is no driver, that is, before an answer has been linked.
int cZKNetSourceSelectorWidget::GetCurrentSourceIndex() const
{
    return mCurrentSourceDriver ? int(mCurrentSourceDriver->GetValue()) : -1;
}

// Writes to the driver, whose two-way link carries the choice to the console. The value is one
// byte, so indexes 0 to 255 pass unchanged. Without a driver the call does nothing.
void cZKNetSourceSelectorWidget::SetCurrentSourceIndex(int index)
{
    if (mCurrentSourceDriver)
        mCurrentSourceDriver->SetValue(UBYTE(index & 0xFF));
}

bool cZKNetSourceSelectorWidget::GetRevertSelectionAfterTimeout() const
{
    return true;
}

// Fills the list with sample entries that have no drivers, so nothing from the console changes
// them.
void cZKNetSourceSelectorWidget::StartDemoMode()
{
    static const std::pair<const char *, const char *> demo[]
        = {{"TV", "blue"}, {"CD", "cyan"}, {"Stream", "yellow"}, {"Mic", "red"}};
    for (const auto &source : demo)
        mSourceInfoList->append(new cSourceInfo(QString::fromLatin1(source.first),
                                                QString::fromLatin1(source.second), this));
}

bool cZKNetSourceSelectorWidget::isSwipeBox() const
{
    return KeyAt(InterfaceTypes(), mInterfaceType) == QLatin1String("swipebox");
}

bool cZKNetSourceSelectorWidget::arrowsAlignLeft() const
{
    return KeyAt(ArrowAlignments(), mArrowAlignment) == QLatin1String("left");
}

QString cZKNetSourceSelectorWidget::backgroundColour() const
{
    return mBackgroundColour->stringValue();
}

QString cZKNetSourceSelectorWidget::delegateBgColour() const
{
    return mItemColour->stringValue();
}

// A mode index of 0 gives "on" and 1 gives "off". The same pairing is used when the mode is
// written and read back.
bool cZKNetSourceSelectorWidget::useSourceColour() const
{
    // The on/off key at the mode's index: "on" exactly for "Source Colour".
    return KeyAt(OnOffTable(), mBorderColourMode) == QLatin1String("on");
}

QString cZKNetSourceSelectorWidget::borderColour() const
{
    return mBorderColour->stringValue();
}

QString cZKNetSourceSelectorWidget::textColour() const
{
    return mTextColour->stringValue();
}

float cZKNetSourceSelectorWidget::cornerRadius() const
{
    return mRadius->GetFloatValue();
}

QString cZKNetSourceSelectorWidget::imageBackgroundIdentifier() const
{
    return mBackgroundImage->stringValue();
}

QString cZKNetSourceSelectorWidget::imageDelegateIdentifier() const
{
    return mItemImage->stringValue();
}

int cZKNetSourceSelectorWidget::arrowStyleComboIndex() const
{
    return mArrowStyle->GetComboIndex();
}

int cZKNetSourceSelectorWidget::okButtonStyleComboIndex() const
{
    return mOkButtonStyle->GetComboIndex();
}

QString cZKNetSourceSelectorWidget::confirmationText() const
{
    return mConfirmText->stringValue();
}

bool cZKNetSourceSelectorWidget::scaled() const
{
    return mScaleModeKeys.value(mScaleMode->GetComboIndex()) == QLatin1String("scaled");
}

float cZKNetSourceSelectorWidget::fontSize() const
{
    return mFontSize->GetFloatValue();
}

// The base class reads first, and the reader must still stand on the start tag for its attributes
// to be available. Attributes are applied in the order they appear, and unknown names are skipped.
// showArrows is read but not written: "on" selects the simple arrow style, anything else the
// hidden one. If arrowStyle is present too, the later of the two wins.
void cZKNetSourceSelectorWidget::ReadXml(QXmlStreamReader &reader)
{
    cZKNetWidget::ReadXml(reader);
    cConfigBase &configuration = const_cast<cConfigBase &>(GetConfiguration());
    const QXmlStreamAttributes attributes = reader.attributes();
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView name = attribute.name();
        const QString value = attribute.value().toString();
        if (name == u"sourceNumber")
            mSourceNumber->SetIntValue(IntOrZero(value));
        else if (name == u"textFont")
            mFont->setStringValue(value);
        else if (name == u"confirmText")
            mConfirmText->setStringValue(value);
        else if (name == u"offImageResourceId")
            mBackgroundImage->setStringValue(configuration.TranslateResourceId(value));
        else if (name == u"onImageResourceId")
            mItemImage->setStringValue(configuration.TranslateResourceId(value));
        else if (name == u"backgroundColour")
            mBackgroundColour->setStringValue(value);
        else if (name == u"delegateBgColour")
            mItemColour->setStringValue(value);
        else if (name == u"borderColour")
            mBorderColour->setStringValue(value);
        else if (name == u"textColour")
            mTextColour->setStringValue(value);
        else if (name == u"controlType")
            SelectComboEntryByKey(value, InterfaceTypes(), mInterfaceType);
        else if (name == u"arrowsAlignment")
            SelectComboEntryByKey(value, ArrowAlignments(), mArrowAlignment);
        else if (name == u"arrowStyle")
            SelectComboEntryByKey(value, Styles(), mArrowStyle);
        else if (name == u"okButtonStyle")
            SelectComboEntryByKey(value, Styles(), mOkButtonStyle);
        else if (name == u"useSourceColour")
            SelectComboEntryByKey(value, OnOffTable(), mBorderColourMode);
        else if (name == u"scaleMode")
            SelectComboIndexByKey(value, mScaleModeKeys, mScaleMode);
        else if (name == u"radius")
            ReadLimitedFloat(mRadius, u"radius", value);
        else if (name == u"fontSize")
            ReadLimitedFloat(mFontSize, u"fontSize", value);
        else if (name == u"showArrows")
            mArrowStyle->SetComboIndex(value == QLatin1String("on") ? 0 : 2, false);
    }
}

// Writes the names that ReadXml() understands. Combo choices are saved as keys, not positions or
// labels, so a label can be reworded without affecting stored configurations.
void cZKNetSourceSelectorWidget::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    cZKNetWidget::WriteXmlAttributes(writer);
    writer.writeAttribute(QStringLiteral("sourceNumber"), mSourceNumber->stringValue());
    writer.writeAttribute(QStringLiteral("textFont"), mFont->stringValue());
    writer.writeAttribute(QStringLiteral("confirmText"), mConfirmText->stringValue());
    writer.writeAttribute(QStringLiteral("controlType"), KeyAt(InterfaceTypes(), mInterfaceType));
    writer.writeAttribute(QStringLiteral("arrowsAlignment"),
                          KeyAt(ArrowAlignments(), mArrowAlignment));
    writer.writeAttribute(QStringLiteral("arrowStyle"), KeyAt(Styles(), mArrowStyle));
    writer.writeAttribute(QStringLiteral("okButtonStyle"), KeyAt(Styles(), mOkButtonStyle));
    writer.writeAttribute(QStringLiteral("useSourceColour"),
                          KeyAt(OnOffTable(), mBorderColourMode));
    // The "off" image is the widget's background and the "on" image below is that of the items.
    // Reading pairs them the same way.
    writer.writeAttribute(QStringLiteral("offImageResourceId"), mBackgroundImage->stringValue());
    writer.writeAttribute(QStringLiteral("backgroundColour"), mBackgroundColour->stringValue());
    writer.writeAttribute(QStringLiteral("onImageResourceId"), mItemImage->stringValue());
    writer.writeAttribute(QStringLiteral("delegateBgColour"), mItemColour->stringValue());
    writer.writeAttribute(QStringLiteral("borderColour"), mBorderColour->stringValue());
    writer.writeAttribute(QStringLiteral("textColour"), mTextColour->stringValue());
    // QString::number() ignores the locale, so the decimal sign is always a point. Up to six
    // significant digits are kept: 0.25 is written as "0.25".
    writer.writeAttribute(QStringLiteral("radius"),
                          QString::number(double(mRadius->GetFloatValue()), 'g', 6));
    writer.writeAttribute(QStringLiteral("scaleMode"),
                          mScaleModeKeys.value(mScaleMode->GetComboIndex()));
    writer.writeAttribute(QStringLiteral("fontSize"),
                          QString::number(double(mFontSize->GetFloatValue()), 'g', 6));
}

// --- Korvo -------------------------------------------------------------------------

cZKNetSourceSelectorWidgetKorvo::cZKNetSourceSelectorWidgetKorvo(int widgetId, QObject *parent,
                                                                 const cConfigBase &config)
    : cZKNetSourceSelectorWidget(widgetId, parent, config)
{ }

// Set up in two steps because virtual calls made in a base constructor would not reach this class;
// CreateProperties() runs once the object is complete.
cWidget *cZKNetSourceSelectorWidgetKorvo::Create(int id, QObject *parent, const cConfigBase &config)
{
    return (new cZKNetSourceSelectorWidgetKorvo(id, parent, config))->CreateProperties();
}

QString cZKNetSourceSelectorWidgetKorvo::GetType() const
{
    return WidgetTypeKeys::ZKNetSourceSelectorKorvo();
}

cWidget *cZKNetSourceSelectorWidgetKorvo::CreateProperties()
{
    // An existing unit property marks the widget as set up, so a second call does not add the
    // editor properties twice.
    if (GetUnitProperty())
        return this;
    cZKNetSourceSelectorWidget::CreateProperties();
    AddEditorProperties();
    // Comes last, so the editor starts with just the fields that fit the default choices: swipe
    // box, source colour and scaled text.
    UpdatePropertyVisibility();
    return this;
}
