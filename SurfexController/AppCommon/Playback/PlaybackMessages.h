#pragma once

#include "ZKNetMessage.h"
#include "ZKNetTypes.h"

#include <QtCore/QMap>
#include <QtCore/QMetaType>
#include <QtCore/QString>
#include <QtCore/QVector>

// One track of a playback channel's track list.
struct sPlaybackTrackInfo
{
    UWORD mTrack = 0;
    QString mTrackName;

    bool operator==(const sPlaybackTrackInfo &other) const
    {
        return mTrack == other.mTrack && mTrackName == other.mTrackName;
    }
};
Q_DECLARE_METATYPE(sPlaybackTrackInfo)

using cPlaybackTrackMap = QMap<UWORD, QString>;

// What a unit reports of a playback channel (parameter 4098 of the playback objects).
struct sPlaybackStatus
{
    int mTrack = 0;
    int mChannel = 0;
    int mState = 0;
    QString mTrackName;
    // The channel a report must name to count as this object's: normally the
    // object's own, 4 when the report's extension says so.
    int mMatchChannel = 0;

    bool ChannelMatches() const { return mChannel == mMatchChannel; }
};

// Playback states, as reported by the unit and sent to it.
namespace PlaybackState {
constexpr int kPlaying = 0;
constexpr int kPaused = 1;
constexpr int kStopped = 2;
} // namespace PlaybackState

// Parameters of both playback objects: 0 select and play, 1 transport state
// (published), 2 status, 3 track list (received).
namespace PlaybackParameter {
constexpr ZK_NET_DATA_SCALE kSelectAndPlay = PARAMETER_BASE + 0;
constexpr ZK_NET_DATA_SCALE kTransportState = PARAMETER_BASE + 1;
constexpr ZK_NET_DATA_SCALE kStatus = PARAMETER_BASE + 2;
constexpr ZK_NET_DATA_SCALE kTrackList = PARAMETER_BASE + 3;
constexpr ZK_NET_DATA_SCALE kCount = 4;
} // namespace PlaybackParameter

// Readers of the unit's two typed messages. Both refuse (false, one error line)
// a message shorter than its layout or holding values of other types.
bool ReadPlaybackStatus(cZKNetMessage &message, int objectChannel, sPlaybackStatus &status);
bool ReadPlaybackTrackList(cZKNetMessage &message, cPlaybackTrackMap &tracks);
