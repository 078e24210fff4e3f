/*
 * Decodes the two messages a unit sends about playback: the status of a channel and its track
 * list. Each reader fills a local result and hands it over only when the whole message was read
 * without error, so a refused message leaves the caller's object as it was.
 */
#include "PlaybackMessages.h"

#include "ZKNetMessageData.h"
#include "ZKNetTrace.h"

namespace {

// The report's extension names another channel's player for the first two channels.
constexpr int kExtendedChannel = 4;

} // namespace

bool ReadPlaybackStatus(cZKNetMessage &message, int objectChannel, sPlaybackStatus &status)
{
    cMessageDataReader reader(message);
    sPlaybackStatus result;
    result.mTrack = reader.ReadUWORD();
    result.mChannel = reader.ReadUBYTE();
    result.mState = reader.ReadUBYTE();
    result.mTrackName = reader.ReadQString();
    result.mMatchChannel = objectChannel;
    // The extension is optional; without it the object's own channel stays the one to match. On
    // channel 2, flags true and false make 4 the matching channel.
    if (!reader.HasError() && (objectChannel == 2 || objectChannel == 3) && reader.HasMoreData()) {
        reader.ReadUWORD();
        reader.ReadUBYTE();
        reader.ReadULONG();
        reader.ReadULONG();
        const bool flagA = reader.ReadBool();
        const bool flagB = reader.ReadBool();
        if (!reader.HasError() && flagA && !flagB)
            result.mMatchChannel = kExtendedChannel;
    }
    if (reader.HasError()) {
        ZKNET_ERROR("Playback status of %u bytes does not hold its values; dropped",
                    unsigned(message.mLength));
        return false;
    }
    status = result;
    return true;
}

bool ReadPlaybackTrackList(cZKNetMessage &message, cPlaybackTrackMap &tracks)
{
    cMessageDataReader reader(message);
    cPlaybackTrackMap result;
    const UWORD count = reader.ReadUWORD();
    // Stopping at the first error keeps a count larger than the payload from running on. A count
    // of zero yields an empty map and success.
    for (UWORD i = 0; i < count && !reader.HasError(); ++i) {
        const UWORD track = reader.ReadUWORD();
        const QString name = reader.ReadQString();
        reader.ReadQString();
        reader.ReadULONG();
        reader.ReadULONG();
        reader.ReadULONG();
        if (!reader.HasError())
            result.insert(track, name); // a repeated number keeps the later name
    }
    if (reader.HasError()) {
        ZKNET_ERROR("Playback track list of %u bytes does not hold its %u tracks; dropped",
                    unsigned(message.mLength), unsigned(count));
        return false;
    }
    tracks = result;
    return true;
}
