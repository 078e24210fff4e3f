#pragma once

#include "ZKNetMessage.h"

#include <QtCore/QString>

// Builders and decoders of the records the widgets exchange with a console,
// written and shown as one line of text each:
//   device-control  the switch's composite: typed name, format 1, a bool, the
//                   value and the health code. Text "<true|false> [<health>]
//                   [<name>]" (health 1 = healthy, the default); a driver's set
//                   (format 1 and the bool) shows as "set <true|false>".
//   playback-select select and play: "<player> <mode> <track>" (4 bytes, the
//                   button's) or "<player> <track>" (3 bytes, the selector's).
//   playback-transport  "<player> <state>" (state 0 playing, 1 paused, 2 stopped).
//   playback-state  the status report: typed track, channel, state and name,
//                   "<track> <channel> <state> [<name>]".
//   playback-tracks the track list: "<track>=<name>|<track>=<name>..." (empty:
//                   no tracks).
//   custom-ip       the custom IP record (version byte, then the record):
//                   "<tcp|udp> <address> <port> [<hex bytes>]".
// Each Encode function replaces the message's payload; false (payload
// untouched, *error set) when the text is no such record. Each Decode function
// returns the text, or "? <hex>" when the payload holds no such record.

bool EncodeDeviceControl(const QString &text, cZKNetMessage &message, QString *error);
QString DecodeDeviceControl(const cZKNetMessage &message);
// A driver's set ("set true") folded into a stored composite: the composite
// with the new value and the stored name and health; false when the message is
// no set.
bool ApplyDeviceControlSet(const cZKNetMessage &set, cZKNetMessage &stored);

bool EncodePlaybackSelect(const QString &text, cZKNetMessage &message, QString *error);
QString DecodePlaybackSelect(const cZKNetMessage &message);
bool EncodePlaybackTransport(const QString &text, cZKNetMessage &message, QString *error);
QString DecodePlaybackTransport(const cZKNetMessage &message);
bool EncodePlaybackState(const QString &text, cZKNetMessage &message, QString *error);
QString DecodePlaybackState(const cZKNetMessage &message);
bool EncodePlaybackTracks(const QString &text, cZKNetMessage &message, QString *error);
QString DecodePlaybackTracks(const cZKNetMessage &message);

bool EncodeCustomIP(const QString &text, cZKNetMessage &message, QString *error);
QString DecodeCustomIP(const cZKNetMessage &message);

// The rooms floor-plan vector (16 room bytes, then 16 x 16 cells row by row)
// from a text grid: rows of up to 16 cells, '0'-'9' and 'a'-'f' for rooms 0 to
// 15 and '.' for no room, separated by '/', blanks or line ends; cells and rows
// left out hold no room. Byte k of the head is k when room k has a cell, else 255.
bool EncodeFloorPlan(const QString &grid, cZKNetMessage &message, QString *error);
// The rooms of a floor-plan vector that have a cell, as "0,1,2" (or "none").
QString FloorPlanRooms(const cZKNetMessage &plan);
