#pragma once

#include "PlaybackMessages.h"
#include "ZKNetParameterDriver.h"
#include "ZKNetSystemBuilder.h"

#include <QtCore/QList>
#include <QtCore/QObject>

#include <atomic>
#include <functional>
#include <list>
#include <string>
#include <utility>
#include <vector>

// The unit paths and parameter numbers a widget resolved for a playback
// channel: select-and-play target, transport-state target, status source and,
// for a track list, its source.
using cPlaybackAssignments = std::list<std::pair<std::string, unsigned long>>;
// Told about a link the system builder could not make.
using cPlaybackLinkFailure = std::function<void(sParameterLinkingCommand *)>;

// Both playback objects publish select-and-play (parameter 0) and transport
// state (parameter 1) as raw bytes, and follow the unit's status (parameter 2,
// typed values). Messages arrive on the dispatch thread and reach the GUI
// thread through the objects' own queued signals; every member changes there.
// Like a parameter driver, an object that goes leaves no subscription behind
// at the console objects it heard from.
class cPlaybackNetObjectBase : public cZKNetParameterDriver
{
    Q_OBJECT

public:
    ~cPlaybackNetObjectBase() override;

    int GetChannel() const { return mChannel.load(); }
    int GetState() const { return mState; }
    QString GetTrackName() const { return mTrackName; }

    void SendTransportState(UBYTE state);
    void Play() { SendTransportState(UBYTE(PlaybackState::kPlaying)); }
    void Pause() { SendTransportState(UBYTE(PlaybackState::kPaused)); }
    void Stop() { SendTransportState(UBYTE(PlaybackState::kStopped)); }

Q_SIGNALS:
    void PlaybackStateChanged();
    void PlaybackStateSignal(int Track, bool ChannelMatch, int State, QString TrackName);

protected:
    cPlaybackNetObjectBase(QObject *parent, const char *name, int channel);

    // Hands the links to the system builder; false (nothing linked) when fewer
    // entries than links were given. With made, the commands queued are added
    // there (so that their owner can withdraw them later).
    bool MakeLinks(const cPlaybackAssignments &entries, bool withTrackList,
                   const cPlaybackLinkFailure &onFailure,
                   std::vector<sParameterLinkingCommand> *made = nullptr);
    void PublishBytes(ZK_NET_DATA_SCALE method, const std::vector<UBYTE> &payload);
    // The status report (4098), shared by both; false for any other method.
    bool HandleStatus(cZKNetMessage &message);

    // Written on the GUI thread, read by the message entry on the dispatch thread.
    std::atomic<int> mChannel {0};
    int mState = PlaybackState::kStopped;
    QString mTrackName;
};

// The net object behind a playback button: one track, a control type (0
// play/pause/stop, 1 play, 2 pause channel, 3 stop channel) and a repeat mode
// (0 play track, 1 play all, 2 repeat track, 3 repeat all).
class cSurfexControllerPlaybackNetObject : public cPlaybackNetObjectBase
{
    Q_OBJECT

public:
    cSurfexControllerPlaybackNetObject(QObject *parent, const char *name, UWORD track, int channel,
                                       int controlType, int repeatMode);
    ~cSurfexControllerPlaybackNetObject() override;

    // The three links: select-and-play and transport state to entries 1 and 2,
    // entry 3 (the status) to the object with Sync. With made, the commands
    // queued are added there.
    bool CreateAssignments(const cPlaybackAssignments &entries,
                           const cPlaybackLinkFailure &onFailure,
                           std::vector<sParameterLinkingCommand> *made = nullptr);
    // The button's action on release; held: the long-press timer ran out.
    void Trigger(bool held);

    bool IsStateBelowTwo() const
    {
        return mState == PlaybackState::kPlaying || mState == PlaybackState::kPaused;
    }
    bool IsStateOne() const { return mState == PlaybackState::kPaused; }

    void SendSelectAndPlay();

    int GetTrack() const { return mTrack; }
    int GetCurrentTrack() const { return mCurrentTrack; }
    int GetControlType() const { return mControlType; }
    int GetRepeatMode() const { return mRepeatMode; }

    void EntrypointMessage(cZKNetMessage &message) override;

public Q_SLOTS:
    void PlaybackStateSlot(int Track, bool ChannelMatch, int State, QString TrackName);
    void PlaybackSettingsChanged(int Track, int Channel, int ControlType, int RepeatMode);

private:
    int mTrack;
    int mCurrentTrack = 0;
    int mControlType;
    int mRepeatMode;
};

// The net object behind a track list or a now-playing text: the channel's
// current track and state, its track list, and track selection.
class cSurfexControllerPlaybackSelectorNetObject : public cPlaybackNetObjectBase
{
    Q_OBJECT

public:
    cSurfexControllerPlaybackSelectorNetObject(QObject *parent, const char *name, int channel);
    ~cSurfexControllerPlaybackSelectorNetObject() override;

    // With made, the commands queued are added there.
    bool CreateAssignments(const cPlaybackAssignments &entries,
                           const cPlaybackLinkFailure &onFailure, bool withTrackList,
                           std::vector<sParameterLinkingCommand> *made = nullptr);

    int GetCurrentTrack() const { return mCurrentTrack; }
    const QVector<sPlaybackTrackInfo> &GetTrackList() const { return mTrackList; }
    bool IsPlaying() const { return mState == PlaybackState::kPlaying; }
    bool IsPaused() const { return mState == PlaybackState::kPaused; }

    void SelectTrack(int track);
    void SendSelectAndPlay(int track);

    void EntrypointMessage(cZKNetMessage &message) override;

Q_SIGNALS:
    void TrackListChanged(QList<sPlaybackTrackInfo> tracks);
    void InternalTrackListChangedSignal(cPlaybackTrackMap tracks);

public Q_SLOTS:
    void InternalTrackListChangedSlot(cPlaybackTrackMap tracks);
    void PlaybackStateSlot(int Track, bool ChannelMatch, int State, QString TrackName);
    void SettingsChanged(int Channel);

private:
    int mCurrentTrack = 0;
    QVector<sPlaybackTrackInfo> mTrackList;
};
