/*
 * Connects playback controls to a unit: link entries are turned into queued links, commands go out
 * as small byte payloads, and status and track-list messages come in. Incoming messages are parsed
 * in EntrypointMessage on the dispatch thread and passed on as signals, whose slots update the
 * state and announce the change. Trigger and SelectTrack choose their command from that last known
 * state, so what they do depends on the reports received so far. One class serves a button, the
 * other a track selector; both share the linking, sending and status parsing of the base.
 */
#include "PlaybackNetObjects.h"

#include "ZKNetRegistryRouter.h"
#include "ZKNetTrace.h"

namespace {

// Qt can queue a signal to another thread only if its argument types are registered. The static
// makes this run once, and the base constructor calls it before the derived constructors connect
// their slots.
void RegisterPlaybackTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<sPlaybackTrackInfo>("sPlaybackTrackInfo");
        qRegisterMetaType<QVector<sPlaybackTrackInfo>>("QVector<sPlaybackTrackInfo>");
        qRegisterMetaType<cPlaybackTrackMap>("cPlaybackTrackMap");
        return true;
    }();
    Q_UNUSED(registered);
}

} // namespace

// --- shared ----------------------------------------------------------------------

cPlaybackNetObjectBase::cPlaybackNetObjectBase(QObject *parent, const char *name, int channel)
    : cZKNetParameterDriver(parent, name, PlaybackParameter::kCount)
    , mChannel(channel)
{
    RegisterPlaybackTypes();
}

cPlaybackNetObjectBase::~cPlaybackNetObjectBase()
{
    // First of all, so the dispatch thread never delivers to a half-destroyed object.
    ShutDown();
}

// Entries are taken by position: select and play, transport state, status, then the track list if
// wanted. Surplus entries are ignored. A false result does not always mean that nothing was
// linked: if one of three paths does not fit, the other two are still queued.
bool cPlaybackNetObjectBase::MakeLinks(const cPlaybackAssignments &entries, bool withTrackList,
                                       const cPlaybackLinkFailure &onFailure,
                                       std::vector<sParameterLinkingCommand> *made)
{
    const size_t needed = withTrackList ? 4 : 3;
    if (entries.size() < needed) {
        ZKNET_ERROR("Playback object \"%s\" needs %zu link entries, %zu given; nothing linked",
                    NameText(), needed, entries.size());
        return false;
    }

    std::vector<sParameterLinkingCommand> commands;
    auto entry = entries.begin();
    const auto outgoing = [&](ZK_NET_DATA_SCALE parameter) {
        sParameterLinkingCommand command;
        command.SetSourcePath(NameText());
        command.mSourceParam = parameter;
        const bool fits = command.SetDestinationPath(entry->first.c_str());
        command.mDestParam = ZK_NET_DATA_SCALE(entry->second);
        // The entry is used up even when its path does not fit, so the following parameters keep
        // their own entries.
        ++entry;
        if (fits)
            commands.push_back(command);
    };
    // Here the direction is reversed: the entry names the source and this object is the
    // destination.
    const auto incoming = [&](ZK_NET_DATA_SCALE parameter) {
        sParameterLinkingCommand command;
        const bool fits = command.SetSourcePath(entry->first.c_str());
        command.mSourceParam = ZK_NET_DATA_SCALE(entry->second);
        command.SetDestinationPath(NameText());
        command.mDestParam = parameter;
        command.mSync = 1;
        ++entry;
        if (fits)
            commands.push_back(command);
    };
    outgoing(PlaybackParameter::kSelectAndPlay);
    outgoing(PlaybackParameter::kTransportState);
    incoming(PlaybackParameter::kStatus);
    if (withTrackList)
        incoming(PlaybackParameter::kTrackList);

    for (sParameterLinkingCommand &command : commands) {
        // Set before the command is queued and copied, so the copies in made carry the callback
        // too. made is appended to, not cleared.
        command.mFailureCallback = onFailure;
        QueueLink(command, false);
        if (made)
            made->push_back(command);
    }
    return commands.size() == needed;
}

// The length is set first, then each byte is written at its own index. The message names this
// object as its source and no particular destination.
void cPlaybackNetObjectBase::PublishBytes(ZK_NET_DATA_SCALE method,
                                          const std::vector<UBYTE> &payload)
{
    cZKNetMessage message;
    message.SetLength(ULONG(payload.size()));
    for (size_t i = 0; i < payload.size(); ++i)
        message.PutUBYTE(payload[i], ULONG(i));
    message.mConnectionId = ZK_NET_NO_CONNECTION;
    message.mDestination = ZK_NET_NO_HANDLE;
    message.mSource = GetHandle();
    message.mMethod = method;
    cZKNetParameterDriver::Publish(message);
}

// Two bytes, channel then state: pausing channel 2 sends 2, 1.
void cPlaybackNetObjectBase::SendTransportState(UBYTE state)
{
    PublishBytes(PlaybackParameter::kTransportState, {UBYTE(mChannel), state});
}

// True means the message was a status, even if it could not be read, so callers must not pass it
// on. The channel comparison is settled here, against the channel in force on arrival, and travels
// with the signal as a bool.
bool cPlaybackNetObjectBase::HandleStatus(cZKNetMessage &message)
{
    if (message.mMethod != PlaybackParameter::kStatus)
        return false;
    NotePublisher(message);
    sPlaybackStatus status;
    // The channel is the only member read on this thread.
    if (ReadPlaybackStatus(message, mChannel.load(), status))
        Q_EMIT PlaybackStateSignal(status.mTrack, status.ChannelMatches(), status.mState,
                                   status.mTrackName);
    return true;
}

// --- playback button ---------------------------------------------------------------

cSurfexControllerPlaybackNetObject::cSurfexControllerPlaybackNetObject(
    QObject *parent, const char *name, UWORD track, int channel, int controlType, int repeatMode)
    : cPlaybackNetObjectBase(parent, name, channel)
    , mTrack(track)
    , mControlType(controlType)
    , mRepeatMode(repeatMode)
{
    // With Qt's automatic connection, a signal emitted on another thread is queued, so the slot
    // changes the state in this object's own thread.
    connect(this, &cPlaybackNetObjectBase::PlaybackStateSignal, this,
            &cSurfexControllerPlaybackNetObject::PlaybackStateSlot);
}

cSurfexControllerPlaybackNetObject::~cSurfexControllerPlaybackNetObject()
{
    // Before this class's members go: no delivery reaches a half-destroyed object.
    ShutDown();
}

bool cSurfexControllerPlaybackNetObject::CreateAssignments(
    const cPlaybackAssignments &entries, const cPlaybackLinkFailure &onFailure,
    std::vector<sParameterLinkingCommand> *made)
{
    // A button has no use for the track list, so three entries are enough.
    return MakeLinks(entries, false, onFailure, made);
}

void cSurfexControllerPlaybackNetObject::EntrypointMessage(cZKNetMessage &message)
{
    if (!HandleStatus(message))
        cNetObject::EntrypointMessage(message);
}

// Control types 0 and 1 belong to one track, the others follow whatever the channel plays. With
// mTrack 5, a report that track 7 plays turns a type 0 button to stopped and leaves its track name
// alone.
void cSurfexControllerPlaybackNetObject::PlaybackStateSlot(int Track, bool ChannelMatch, int State,
                                                           QString TrackName)
{
    if (!ChannelMatch)
        return;
    if (mControlType == 0 || mControlType == 1) {
        if (Track != mTrack) {
            // Another track of the channel plays: this button shows stopped.
            mState = PlaybackState::kStopped;
            Q_EMIT PlaybackStateChanged();
            return;
        }
    } else {
        mCurrentTrack = Track;
    }
    mTrackName = TrackName;
    mState = State;
    Q_EMIT PlaybackStateChanged();
}

void cSurfexControllerPlaybackNetObject::PlaybackSettingsChanged(int Track, int Channel,
                                                                 int ControlType, int RepeatMode)
{
    // This has to precede the assignments, because outgoing payloads take their channel from
    // mChannel at the time of sending.
    if (IsStateBelowTwo())
        Stop(); // with the old channel
    mTrack = Track;
    mChannel = Channel;
    mControlType = ControlType;
    mRepeatMode = RepeatMode;
}

// The track goes high byte first after channel and repeat mode: channel 2, repeat mode 0 and track
// 300 give 2, 0, 1, 44.
void cSurfexControllerPlaybackNetObject::SendSelectAndPlay()
{
    const UWORD track = UWORD(mTrack);
    PublishBytes(PlaybackParameter::kSelectAndPlay,
                 {UBYTE(mChannel), UBYTE(mRepeatMode), UBYTE(track >> 8), UBYTE(track & 0xFF)});
}

// held matters for control type 0 only, where it turns a pause or resume into a stop. A type 0
// button in a state other than the three known ones sends nothing.
void cSurfexControllerPlaybackNetObject::Trigger(bool held)
{
    switch (mControlType) {
    case 0: // play/pause/stop
        if (mState == PlaybackState::kPlaying)
            SendTransportState(UBYTE(held ? PlaybackState::kStopped : PlaybackState::kPaused));
        else if (mState == PlaybackState::kPaused)
            SendTransportState(UBYTE(held ? PlaybackState::kStopped : PlaybackState::kPlaying));
        else if (mState == PlaybackState::kStopped)
            SendSelectAndPlay();
        break;
    case 1: // play
        SendSelectAndPlay();
        break;
    // A stopped channel has nothing to pause or resume, so the press is ignored.
    case 2: // pause channel
        if (mState == PlaybackState::kPlaying)
            Pause();
        else if (mState == PlaybackState::kPaused)
            Play();
        break;
    default: // stop channel
        Stop();
        break;
    }
}

// --- track list --------------------------------------------------------------------

cSurfexControllerPlaybackSelectorNetObject::cSurfexControllerPlaybackSelectorNetObject(
    QObject *parent, const char *name, int channel)
    : cPlaybackNetObjectBase(parent, name, channel)
{
    connect(this, &cPlaybackNetObjectBase::PlaybackStateSignal, this,
            &cSurfexControllerPlaybackSelectorNetObject::PlaybackStateSlot);
    connect(this, &cSurfexControllerPlaybackSelectorNetObject::InternalTrackListChangedSignal, this,
            &cSurfexControllerPlaybackSelectorNetObject::InternalTrackListChangedSlot);
}

cSurfexControllerPlaybackSelectorNetObject::~cSurfexControllerPlaybackSelectorNetObject()
{
    // Needed here as well as in the base: once the base destructor runs, this class's members and
    // its message handling are already gone. ShutDown therefore gets called twice.
    ShutDown();
}

bool cSurfexControllerPlaybackSelectorNetObject::CreateAssignments(
    const cPlaybackAssignments &entries, const cPlaybackLinkFailure &onFailure, bool withTrackList,
    std::vector<sParameterLinkingCommand> *made)
{
    return MakeLinks(entries, withTrackList, onFailure, made);
}

void cSurfexControllerPlaybackSelectorNetObject::EntrypointMessage(cZKNetMessage &message)
{
    if (HandleStatus(message))
        return;
    // A track list that cannot be read is consumed without a signal, so the previous list stays. A
    // valid empty list is passed on and clears it.
    if (message.mMethod == PlaybackParameter::kTrackList) {
        NotePublisher(message);
        cPlaybackTrackMap tracks;
        if (ReadPlaybackTrackList(message, tracks))
            Q_EMIT InternalTrackListChangedSignal(tracks);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cSurfexControllerPlaybackSelectorNetObject::InternalTrackListChangedSlot(
    cPlaybackTrackMap tracks)
{
    mTrackList.clear();
    mTrackList.reserve(tracks.size());
    // QMap iterates in ascending key order, so the list comes out sorted by track number, whatever
    // order the unit sent.
    for (auto it = tracks.constBegin(); it != tracks.constEnd(); ++it)
        mTrackList.append(sPlaybackTrackInfo {it.key(), it.value()});
    Q_EMIT TrackListChanged(mTrackList);
}

void cSurfexControllerPlaybackSelectorNetObject::PlaybackStateSlot(int Track, bool ChannelMatch,
                                                                   int State, QString TrackName)
{
    if (!ChannelMatch)
        return;
    mState = State;
    // A stopped channel has no current track, so the number and name in the report are dropped in
    // favour of 0 and an empty name.
    if (State == PlaybackState::kStopped) {
        mCurrentTrack = 0;
        mTrackName.clear();
    } else {
        mCurrentTrack = Track;
        mTrackName = TrackName;
    }
    Q_EMIT PlaybackStateChanged();
}

// Forgets the old channel's track; otherwise SelectTrack could take the same number on the new
// channel for the current track and pause or resume it instead of starting it.
void cSurfexControllerPlaybackSelectorNetObject::SettingsChanged(int Channel)
{
    mCurrentTrack = 0;
    mTrackName.clear();
    mChannel = Channel;
    mState = PlaybackState::kStopped;
}

// Choosing the current track toggles between pause and play; any other choice starts that track.
// While track 5 plays, 5 pauses it and 8 starts track 8.
void cSurfexControllerPlaybackSelectorNetObject::SelectTrack(int track)
{
    if (track == mCurrentTrack && mState == PlaybackState::kPlaying)
        Pause();
    else if (track == mCurrentTrack && mState == PlaybackState::kPaused)
        Play();
    else
        SendSelectAndPlay(track);
}

void cSurfexControllerPlaybackSelectorNetObject::SendSelectAndPlay(int track)
{
    // Cut to 16 bits and sent high byte first after the channel: track 300 on channel 2 gives 2,
    // 1, 44.
    const UWORD value = UWORD(track);
    PublishBytes(PlaybackParameter::kSelectAndPlay,
                 {UBYTE(mChannel), UBYTE(value >> 8), UBYTE(value & 0xFF)});
}
