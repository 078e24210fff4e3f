#pragma once

#include "ZKNetMessage.h"
#include "ZKNetNetObject.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <vector>

// The value kinds a hosted parameter can hold. The typed kinds travel as one
// typed value (a type byte first); the raw kinds as the bare bytes the
// application's parameter drivers read and write.
enum class eEmulatorValueType {
    UByte,
    SByte,
    UWord,
    SWord,
    ULong,
    SLong,
    Bool,
    CharString,
    QString,
    Bytes, // raw payload bytes, written in hex: any message is a value
    RawBool, // one byte, 1 on and 0 off (any other byte reads as on)
    RawByte, // one byte
    RawWord, // two bytes, big-endian
    RawSWord, // two bytes, big-endian, signed
    RawText, // the text's bytes and a NUL
    Meter, // a reading: big-endian signed word w = (dB - 18) x 256, written in dB
    // Records (see EmulatorPayloads.h).
    DeviceControl,
    PlaybackSelect,
    PlaybackTransport,
    PlaybackState,
    PlaybackTracks,
    CustomIP,
};

// Whether the kind is one of the raw kinds (no type byte).
bool IsRawEmulatorValueType(eEmulatorValueType type);
// The kind named as the object file spells it; false when there is none.
bool EmulatorValueTypeFromName(const QString &name, eEmulatorValueType *type);
// The meter word of a level in dB, limited to the word's range.
SWORD EmulatorMeterWord(double dB);
double EmulatorMeterDb(SWORD word);

// The type's name as the object file spells it ("ubyte" .. "qstring", "bytes",
// "raw-bool" .. "raw-text", "meter").
const char *EmulatorValueTypeName(eEmulatorValueType type);

struct sEmulatorParameter
{
    bool mDefined = false; // false for a gap in the numbering
    eEmulatorValueType mType = eEmulatorValueType::SLong;
    cZKNetMessage mValue; // the current value as a typed payload
};

struct sEmulatorObjectSpec
{
    QString mName;
    std::vector<sEmulatorParameter> mParameters; // index n = parameter n
};

// Encodes text as a typed value of the type into message's payload; false
// (message untouched, *error set) when the text is no such value.
bool EncodeEmulatorValue(eEmulatorValueType type, const QString &text, cZKNetMessage &message,
                         QString *error);
// The payload read as one value of the type, as text; "?" and the bytes in hex
// when the payload holds no such value.
QString DecodeEmulatorValue(eEmulatorValueType type, const cZKNetMessage &message);

// Reads object descriptions: one parameter per line,
//   <object name> <parameter number> <type> <initial value>
// '#' starts a comment line, blank lines are skipped. A string value is the
// rest of the line (it may hold spaces, and may be empty). Lines that do not
// parse are reported in errors ("line N: ...") and skipped.
std::vector<sEmulatorObjectSpec> ParseEmulatorObjects(const QString &text, QStringList *errors);

// Bytes a raw text value may take, its NUL included.
constexpr ULONG kEmulatorMaxTextBytes = 4096;

// One word of a command line and where it ends in the line.
struct sEmulatorWord
{
    QString mText;
    int mEnd = 0;
};
// Splits a command line at blanks; a word in double quotes may hold blanks
// ("meter/ /fxret/0/lefths"). False with *error for a quote left open.
bool SplitEmulatorCommand(const QString &line, std::vector<sEmulatorWord> *words, QString *error);
// The rest of the line after the word (the blanks after it skipped).
QString EmulatorRestOfLine(const QString &line, const sEmulatorWord &word);
// A name for a command line: in double quotes when it holds a blank.
QString EmulatorQuoted(const QString &name);

// Payload bytes shown in a printed message; a longer payload ends in "...".
constexpr ULONG kEmulatorShownPayload = 256;

// A message's header and payload (hex) for the printed lines.
// Without its payload, the message shows as one of no length.
QString EmulatorMessageText(const cZKNetMessage &message, bool withPayload = true);

// Prints one line on standard output, whole, from any thread.
void EmulatorPrint(const QString &line);

// Whether the calling thread is in the kernel's handling of a subscription
// that a hosted object took: what it sends meanwhile (the confirmation, the
// value of a sync) answers that subscription.
bool EmulatorAnsweringSubscription();

// What an object's subscribers are and how they asked, for the emulator's
// "subscribe"/"unsubscribe" lines and its "subscribers" command. The kernel
// keeps the subscriptions themselves; this only remembers the sync flag (which
// the kernel does not keep) and prints. Dispatch thread or registry lock held.
class cEmulatorSubscriptions
{
public:
    // Hands a subscription message to the kernel (handle) and prints what it
    // did; false (nothing done) for any other method.
    bool Handle(cNetObject &object, const QString &name, cZKNetMessage &message,
                const std::function<void(cZKNetMessage &)> &handle);
    // Prints one line per subscription the connection's end takes away; call
    // before the kernel drops them.
    void ConnectionClosing(const cNetObject &object, const QString &name, UWORD connectionId);
    // One "subscriber ..." line per subscription of the object, parameter by
    // parameter, each parameter's in the order the kernel publishes to them.
    QStringList Lines(const cNetObject &object, const QString &name) const;

private:
    typedef std::tuple<ZK_NET_DATA_SCALE, UWORD, ZK_NET_DATA_SCALE, ZK_NET_DATA_SCALE> tKey;
    std::map<tKey, bool> mSync;
};

// A hosted net object: keeps the current value of each parameter, prints every
// message it receives, takes changes from its peers, publishes them to its other
// subscribers, and answers a subscription with the sync flag with the value.
//
// An object with a playback-state parameter is a unit's media players: it keeps
// one record per player (track, repeat mode, state). A select-and-play or a
// transport state that a peer sends to it moves that player's record (select:
// the track plays; transport: the state changes, the track stays), prints a
// "player" line and publishes the player's status report to every subscriber
// of the (first) playback-state parameter, the track name taken from the
// object's playback-tracks parameter. A status report set from a command moves
// its player's record too.
class cEmulatorObject : public cNetObject
{
public:
    explicit cEmulatorObject(const sEmulatorObjectSpec &spec);
    ~cEmulatorObject() override;

    void EntrypointMessage(cZKNetMessage &message) override;
    void UpdateNewObject(UWORD connectionId, ZK_NET_DATA_SCALE handle,
                         ZK_NET_DATA_SCALE destinationMethod,
                         ZK_NET_DATA_SCALE sourceMethod) override;

    // Sets parameter n from text and publishes it to every subscriber (any
    // thread: takes the registry lock). False with *error on bad input.
    bool SetFromText(ZK_NET_DATA_SCALE n, const QString &text, QString *error);
    // The current value of parameter n as text (any thread).
    QString ValueText(ZK_NET_DATA_SCALE n);
    // Stores the payload as parameter n's value as it is and publishes it (any
    // thread); false with *error when there is no such parameter or it is not
    // of the bytes kind.
    bool SetPayload(ZK_NET_DATA_SCALE n, const cZKNetMessage &payload, QString *error);
    // Publishes every meter parameter again, each moved by stepDb first when it
    // is not 0 (from the top, +18 dB, a reading starts again at -60 dB); how many
    // were published. Registry lock held.
    int PublishMeters(double stepDb);
    // How many meter parameters the object has.
    int MeterCount() const;

    const QString &Name() const { return mObjectName; }
    // One "player" line per player record, by player number (any thread).
    QStringList PlayerLines();
    // The "subscriber" lines of the object (any thread: takes the registry lock).
    QStringList SubscriberLines();
    void ConnectionClosed(UWORD connectionId, bool flag) override;

private:
    struct sPlayer
    {
        int mTrack = 0;
        int mMode = 0;
        int mState = 2; // stopped
    };
    // A select-and-play or transport change of parameter n moves its player.
    void DrivePlayer(ZK_NET_DATA_SCALE n, const cZKNetMessage &message);
    // A status report stored in a playback-state parameter moves its player.
    void NoteStatusReport(const cZKNetMessage &report);
    QString PlayerLine(int player, const sPlayer &record) const;
    QString TrackName(int track) const;

    const QString mObjectName;
    std::vector<sEmulatorParameter> mParameters;
    cEmulatorSubscriptions mSubscriptions;
    std::map<int, sPlayer> mPlayers; // under the registry lock
};

// The hosted objects, shared by the main thread (commands) and the dispatch
// thread (objects a whole layout asks for are made as it asks). Objects stay
// until Clear, which runs once the dispatch thread has stopped.
class cEmulatorObjectStore
{
public:
    // Registers the object and prints its "object" line; null (and an error
    // line) when the router refused it.
    cEmulatorObject *Add(const sEmulatorObjectSpec &spec);
    cEmulatorObject *Find(const QString &name) const;
    std::vector<cEmulatorObject *> All() const;
    void Clear();

private:
    mutable std::mutex mMutex;
    std::vector<std::unique_ptr<cEmulatorObject>> mObjects;
};
