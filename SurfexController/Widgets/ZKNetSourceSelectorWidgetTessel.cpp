/*
 * Extends the base source selector with a choice of what the list holds and carries the media
 * player case through to the end. A changed setting puts an online widget online again, which
 * requests the path from BuildQueryPath; CreateDrivers then leaves zones and rooms to the base, or
 * makes one playback selector and its links. That object's track list signal refills the shared
 * source list and mTrackIndexByNumber, which turns the player's current track into a list index.
 * CreateProperties has to run before settings are read or written, since their pointers start out
 * null.
 */
#include "ZKNetSourceSelectorWidgetTessel.h"

#include "IntProperty.h"
#include "PlaybackNetObjects.h"
#include "StringProperty.h"
#include "WidgetTypeKeys.h"
#include "ZKNetRegistryRouter.h"

#include <QtCore/QXmlStreamReader>
#include <QtCore/QXmlStreamWriter>

namespace {

const QString kZone = QStringLiteral("zone");
const QString kRoom = QStringLiteral("room");
const QString kPlayback = QStringLiteral("playback");
const QString kPreset = QStringLiteral("preset");
// Limit on the numbers one specifier can yield, counted across all its parts, so that a range such
// as 1-2000000000 cannot fill memory.
constexpr int kSpecifierBudget = 50;

int IntOrZero(QStringView text)
{
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

// The combo shows the first half of a pair and XML keeps the second, so a label can be reworded
// freely while a changed key no longer matches stored layouts.
const tComboOptionTable &cZKNetSourceSelectorWidgetTessel::SelectorTypes()
{
    static const tComboOptionTable table {{QStringLiteral("Zone"), kZone},
                                          {QStringLiteral("Room"), kRoom},
                                          {QStringLiteral("Playback"), kPlayback}};
    return table;
}

// Runs parallel to the labels of the Playback Channel combo: index 0 is "Mono 1" on screen and
// "left" in XML. Both lists need the same length and order.
const QStringList &cZKNetSourceSelectorWidgetTessel::PlaybackChannelKeys()
{
    static const QStringList keys {QStringLiteral("left"), QStringLiteral("right"),
                                   QStringLiteral("stereo")};
    return keys;
}

cZKNetSourceSelectorWidgetTessel::cZKNetSourceSelectorWidgetTessel(int widgetId, QObject *parent,
                                                                   const cConfigBase &config)
    : cZKNetSourceSelectorWidget(widgetId, parent, config)
{ }

// The playback selector is deleted here because a virtual call made in the base destructor would
// no longer reach this class's DeleteDrivers.
cZKNetSourceSelectorWidgetTessel::~cZKNetSourceSelectorWidgetTessel()
{
    DeleteDriver(mPlaybackSelector);
}

cWidget *cZKNetSourceSelectorWidgetTessel::Create(int id, QObject *parent,
                                                  const cConfigBase &config)
{
    return (new cZKNetSourceSelectorWidgetTessel(id, parent, config))->CreateProperties();
}

QString cZKNetSourceSelectorWidgetTessel::GetType() const
{
    return WidgetTypeKeys::ZKNetSourceSelectorTessel();
}

cWidget *cZKNetSourceSelectorWidgetTessel::CreateProperties()
{
    // A second call finds the properties made and stops, which keeps them from being created and
    // connected twice.
    if (mSelectorType)
        return this;
    cZKNetSourceSelectorWidget::CreateProperties();
    mSelectorType = new cComboProperty(QStringLiteral("Selector Type"), 0, SelectorTypes(), this);
    mZone = new cIntProperty(QStringLiteral("Zone"), 1, this, 1, 64);
    mRoom = new cIntProperty(QStringLiteral("Room"), 1, this, 1, 16);
    mTracklistSpecifier
        = new cStringProperty(QStringLiteral("Tracklist Specifier"), QString(), this, true);
    mPresetsSpecifier
        = new cStringProperty(QStringLiteral("Presets Specifier"), QString(), this, true);
    mPlaybackChannel = new cComboProperty(
        QStringLiteral("Playback Channel"), 0,
        QStringList {QStringLiteral("Mono 1"), QStringLiteral("Mono 2"), QStringLiteral("Stereo")},
        this);
    // The casts give the list a single element type, which mixed property pointers would not. A
    // change to one of these six can alter the path, the filter or the channel, so they share one
    // slot.
    for (cProperty *p :
         {static_cast<cProperty *>(mSelectorType), static_cast<cProperty *>(mZone),
          static_cast<cProperty *>(mRoom), static_cast<cProperty *>(mTracklistSpecifier),
          static_cast<cProperty *>(mPresetsSpecifier), static_cast<cProperty *>(mPlaybackChannel)})
        connect(p, &cProperty::valueChanged, this,
                &cZKNetSourceSelectorWidgetTessel::SelectorTypeChanged);
    // Whether a selection reverts depends on the selector type alone, so this property has to
    // announce that as well.
    connect(mSelectorType, &cProperty::valueChanged, this,
            &cZKNetSourceSelectorWidget::revertSelectionAfterTimeoutChanged);
    AddEditorProperties();
    UpdatePropertyVisibility();
    return this;
}

void cZKNetSourceSelectorWidgetTessel::AddEditorProperties()
{
    cZKNetSourceSelectorWidget::AddEditorProperties();
    for (cProperty *p :
         {static_cast<cProperty *>(mSelectorType), static_cast<cProperty *>(mZone),
          static_cast<cProperty *>(mRoom), static_cast<cProperty *>(mPlaybackChannel),
          static_cast<cProperty *>(mTracklistSpecifier),
          static_cast<cProperty *>(mPresetsSpecifier)})
        AddPropertyToCategory(ePropertyCategory::Function, p);
}

void cZKNetSourceSelectorWidgetTessel::UpdatePropertyVisibility()
{
    cZKNetSourceSelectorWidget::UpdatePropertyVisibility();
    // mSelectorType stands for all six settings: CreateProperties makes them together, so while it
    // is null none of the pointers below can be used.
    if (!mSelectorType)
        return;
    // Zone or room replaces the base's source number in this widget, so it is hidden after the
    // base has set its own visibilities.
    GetSourceNumberProperty()->setVisible(false);
    for (cProperty *p :
         {static_cast<cProperty *>(mZone), static_cast<cProperty *>(mRoom),
          static_cast<cProperty *>(mTracklistSpecifier),
          static_cast<cProperty *>(mPresetsSpecifier), static_cast<cProperty *>(mPlaybackChannel)})
        p->setVisible(false);
    const QString type = GetSelectorTypeKey();
    if (type == kZone)
        mZone->setVisible(true);
    else if (type == kRoom)
        mRoom->setVisible(true);
    else if (type == kPlayback) {
        mTracklistSpecifier->setVisible(true);
        mPlaybackChannel->setVisible(true);
    }
}

// A combo not yet made counts as a zone, but an index outside the table gives an empty key. With
// index -1, BuildQueryPath falls through to the zone path while UpdatePropertyVisibility shows
// none of the settings of this class.
QString cZKNetSourceSelectorWidgetTessel::GetSelectorTypeKey() const
{
    if (!mSelectorType)
        return kZone;
    const int index = mSelectorType->GetComboIndex();
    return index >= 0 && index < SelectorTypes().size() ? SelectorTypes().at(index).second
                                                        : QString();
}

bool cZKNetSourceSelectorWidgetTessel::IsPlayback() const
{
    return GetSelectorTypeKey() == kPlayback;
}

bool cZKNetSourceSelectorWidgetTessel::GetRevertSelectionAfterTimeout() const
{
    return !IsPlayback();
}

std::list<std::string> cZKNetSourceSelectorWidgetTessel::GetParameterPathPatterns() const
{
    return {"sourcesel/\\d+", "sourceselroom/\\d+", "playback", "sourceselpreset"};
}

// The settings count from 1 and the path from 0, so zone 3 asks for "sourcesel/2". The number is
// widened to 64 bits before 1 is taken off, so the subtraction cannot overflow an int.
std::string cZKNetSourceSelectorWidgetTessel::BuildQueryPath() const
{
    const QString type = GetSelectorTypeKey();
    if (type == kRoom)
        return "sourceselroom/" + std::to_string(qint64(mRoom->GetIntValue()) - 1);
    if (type == kPlayback)
        return "playback";
    if (type == kPreset)
        return "sourceselplayback";
    return "sourcesel/" + std::to_string(qint64(mZone->GetIntValue()) - 1);
}

void cZKNetSourceSelectorWidgetTessel::SetOnline()
{
    // Calls cZKNetWidget directly and passes over the selector base, so that the path requested is
    // the one for the selector type.
    cZKNetWidget::SetOnline();
    RequestPath(BuildQueryPath());
}

void cZKNetSourceSelectorWidgetTessel::SelectorTypeChanged()
{
    if (IsOnline())
        SetOnline();
    // The filter is parsed again on every change of the six settings. The present list is not
    // rebuilt here; PlaybackTrackListChanged applies the filter to the next track list.
    mTrackFilter = ParseSpecifier(mTracklistSpecifier->stringValue());
    UpdatePropertyVisibility();
}

size_t cZKNetSourceSelectorWidgetTessel::NeededAnswerEntries() const
{
    // Playback: track selection, transport state, the players' state, the track list.
    return IsPlayback() ? 4 : cZKNetSourceSelectorWidget::NeededAnswerEntries();
}

std::string cZKNetSourceSelectorWidgetTessel::PlaybackObjectName() const
{
    return GetType().toStdString() + NetObjectId().toStdString() + "_playback_driver";
}

void cZKNetSourceSelectorWidgetTessel::CreateDrivers()
{
    if (!IsPlayback()) {
        cZKNetSourceSelectorWidget::CreateDrivers();
        return;
    }
    LockRegistryRouter();
    // The combo index is passed on plus 2: Mono 1, Mono 2 and Stereo become 2, 3 and 4.
    mPlaybackSelector = new cSurfexControllerPlaybackSelectorNetObject(
        this, PlaybackObjectName().c_str(), mPlaybackChannel->GetComboIndex() + 2);
    UnlockRegistryRouter();
    // Connected before the links are made, so that the first track list they bring already finds
    // its slot.
    connect(mPlaybackSelector, &cSurfexControllerPlaybackSelectorNetObject::TrackListChanged, this,
            &cZKNetSourceSelectorWidgetTessel::PlaybackTrackListChanged);
    // The player's current track moves the shown index.
    connect(mPlaybackSelector, &cPlaybackNetObjectBase::PlaybackStateChanged, this,
            &cZKNetSourceSelectorWidget::currentSourceIndexChanged);
    std::vector<sParameterLinkingCommand> made;
    mPlaybackSelector->CreateAssignments(mLinkedNames, LinkFailureCallback(), true, &made);
    for (const sParameterLinkingCommand &command : made)
        RecordLink(command.mSourcePath, command.mSourceParam, command.mDestinationPath,
                   command.mDestParam, command.mDataGram != 0, false, mPlaybackSelector);
}

void cZKNetSourceSelectorWidgetTessel::CreateAssignments()
{
    // Playback links were already made in CreateDrivers, by the selector object itself.
    if (!IsPlayback())
        cZKNetSourceSelectorWidget::CreateAssignments();
}

void cZKNetSourceSelectorWidgetTessel::DeleteDrivers()
{
    cZKNetSourceSelectorWidget::DeleteDrivers();
    // Does nothing for a zone or room. For playback the list and the map are emptied before the
    // signal, so a view that reads the index again cannot get one that belongs to the old tracks.
    if (mPlaybackSelector) {
        ClearSources();
        DeleteDriver(mPlaybackSelector);
        mTrackIndexByNumber.clear();
        Q_EMIT currentSourceIndexChanged();
    }
}

// "1,3,5-8" gives 1, 3, 5, 6, 7, 8. A range that runs backwards, such as "8-5", gives nothing, a
// part with two dashes is dropped, and "5-100" alone stops at 54 once the limit of 50 is used up.
// Repeated numbers are kept.
QList<int> cZKNetSourceSelectorWidgetTessel::ParseSpecifier(const QString &specifier)
{
    QList<int> numbers;
    int budget = kSpecifierBudget;
    const QStringList parts = specifier.split(QLatin1Char(','));
    for (const QString &part : parts) {
        if (part.isEmpty() || budget == 0)
            continue;
        if (!part.contains(QLatin1Char('-'))) {
            const int value = IntOrZero(part);
            if (value < 0)
                continue;
            numbers.append(value);
            --budget;
            continue;
        }
        const QStringList bounds = part.split(QLatin1Char('-'));
        if (bounds.size() != 2)
            continue;
        const int from = IntOrZero(bounds.at(0));
        const int to = IntOrZero(bounds.at(1));
        // A 64-bit counter can step past the largest int, so a range ending there still
        // terminates.
        for (qint64 n = from; n <= to && budget > 0; ++n) {
            numbers.append(int(n));
            --budget;
        }
    }
    return numbers;
}

// The map serves twice: first from track number to position in the player's list, to apply the
// filter, then from track number to position in the shown list, for GetCurrentSourceIndex. With
// tracks 1, 2, 3 and filter 3,9,1 the list shows 3 and 1, and the map ends as 3 to 0 and 1 to 1;
// track 9 is left out.
void cZKNetSourceSelectorWidgetTessel::PlaybackTrackListChanged(QList<sPlaybackTrackInfo> tracks)
{
    ClearSources();
    mTrackIndexByNumber.clear();
    QList<sPlaybackTrackInfo> shown;
    if (mTrackFilter.isEmpty()) {
        shown = tracks;
    } else {
        for (int i = 0; i < tracks.size(); ++i)
            mTrackIndexByNumber.insert(tracks.at(i).mTrack, i);
        for (int number : qAsConst(mTrackFilter)) {
            const auto found = mTrackIndexByNumber.constFind(UWORD(number & 0xFFFF));
            if (found != mTrackIndexByNumber.constEnd())
                shown.append(tracks.at(found.value()));
        }
        mTrackIndexByNumber.clear();
    }
    QList<cSourceInfo *> entries;
    entries.reserve(shown.size());
    for (int i = 0; i < shown.size(); ++i) {
        auto *entry = new cSourceInfo(shown.at(i).mTrackName, QString(), this);
        entry->SetTrackNumber(shown.at(i).mTrack);
        entries.append(entry);
        // A track shown twice, as with filter 3,3, keeps its first position as the current index.
        if (!mTrackIndexByNumber.contains(shown.at(i).mTrack))
            mTrackIndexByNumber.insert(shown.at(i).mTrack, i);
    }
    GetSourceInfoList()->appendItems(entries);
    Q_EMIT currentSourceIndexChanged();
}

int cZKNetSourceSelectorWidgetTessel::GetCurrentSourceIndex() const
{
    // The standing driver counts before the selected type: as long as a zone or room driver
    // exists, the list is still the base's, even if the type already says playback.
    if (GetCurrentSourceDriver() || !IsPlayback())
        return cZKNetSourceSelectorWidget::GetCurrentSourceIndex();
    if (!mPlaybackSelector)
        return -1;
    return mTrackIndexByNumber.value(UWORD(mPlaybackSelector->GetCurrentTrack()), -1);
}

void cZKNetSourceSelectorWidgetTessel::SetCurrentSourceIndex(int index)
{
    if (GetCurrentSourceDriver()) {
        cZKNetSourceSelectorWidget::SetCurrentSourceIndex(index);
        return;
    }
    // The entry's track number is sent, not the index, as a filter makes the two differ. No index
    // is stored here; it moves when the player reports its new track.
    if (!mPlaybackSelector || index < 0 || index >= GetSourceInfoList()->count())
        return;
    auto *entry = static_cast<cSourceInfo *>(GetSourceInfoList()->get(index));
    if (entry)
        mPlaybackSelector->SelectTrack(entry->GetTrackNumber());
}

void cZKNetSourceSelectorWidgetTessel::ReadXml(QXmlStreamReader &reader)
{
    cZKNetSourceSelectorWidget::ReadXml(reader);
    const QXmlStreamAttributes attributes = reader.attributes();
    bool hasZone = false;
    for (const QXmlStreamAttribute &attribute : attributes) {
        const QStringView name = attribute.name();
        const QString value = attribute.value().toString();
        if (name == u"selectorType") {
            SelectComboEntryByKey(value, SelectorTypes(), mSelectorType);
        } else if (name == u"zone") {
            hasZone = true;
            mZone->SetIntValue(IntOrZero(value));
        } else if (name == u"room") {
            mRoom->SetIntValue(IntOrZero(value));
        } else if (name == u"playlist") {
            mTracklistSpecifier->setStringValue(value);
        } else if (name == u"presetspec") {
            mPresetsSpecifier->setStringValue(value);
        } else if (name == u"playbackChannel") {
            const int index = int(PlaybackChannelKeys().indexOf(value));
            if (index >= 0)
                mPlaybackChannel->SetComboIndex(index, false);
        }
    }
    // Without a zone attribute both zone and room take the base's source number, which the base
    // call above has had the chance to read.
    if (!hasZone) {
        mZone->SetIntValue(GetSourceNumberProperty()->GetIntValue());
        mRoom->SetIntValue(GetSourceNumberProperty()->GetIntValue());
    }
    UpdatePropertyVisibility();
}

void cZKNetSourceSelectorWidgetTessel::WriteXmlAttributes(QXmlStreamWriter &writer)
{
    cZKNetSourceSelectorWidget::WriteXmlAttributes(writer);
    writer.writeAttribute(QStringLiteral("selectorType"), GetSelectorTypeKey());
    writer.writeAttribute(QStringLiteral("zone"), mZone->stringValue());
    writer.writeAttribute(QStringLiteral("room"), mRoom->stringValue());
    writer.writeAttribute(QStringLiteral("playlist"), mTracklistSpecifier->stringValue());
    writer.writeAttribute(QStringLiteral("presetspec"), mPresetsSpecifier->stringValue());
    // An index outside the keys is written as an empty string, which ReadXml does not find and so
    // leaves the combo alone.
    writer.writeAttribute(QStringLiteral("playbackChannel"),
                          PlaybackChannelKeys().value(mPlaybackChannel->GetComboIndex()));
}
