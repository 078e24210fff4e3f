// Reads arbitrary bytes as a unit's playback status report and track list.
// Input: one byte whose low two bits choose the object's channel (1 to 4),
// then the payload.

#include "PlaybackMessages.h"

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const int channel = 1 + (data[0] & 3);
    cZKNetMessage message;
    message.SetLength(ULONG(size - 1));
    if (size > 1)
        std::memcpy(message.mData, data + 1, size - 1);

    sPlaybackStatus status;
    if (ReadPlaybackStatus(message, channel, status)) {
        if (status.mMatchChannel != channel && status.mMatchChannel != 4)
            std::abort();
    }
    cPlaybackTrackMap tracks;
    if (ReadPlaybackTrackList(message, tracks)) {
        if (tracks.size() > 0xFFFF)
            std::abort();
    }
    return 0;
}
