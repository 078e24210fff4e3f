#pragma once

#include "ZKNetMessage.h"
#include "ZKNetNetObject.h"

#include <QtCore/QString>
#include <QtCore/QStringList>

#include <vector>

// The value types a hosted parameter can hold; each travels as one typed value.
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
};

// The type's name as the object file spells it ("ubyte" .. "qstring", "bytes").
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

// Payload bytes shown in a printed message; a longer payload ends in "...".
constexpr ULONG kEmulatorShownPayload = 256;

// A message's header and payload (hex) for the printed lines.
// Without its payload, the message shows as one of no length.
QString EmulatorMessageText(const cZKNetMessage &message, bool withPayload = true);

// Prints one line on standard output, whole, from any thread.
void EmulatorPrint(const QString &line);

// A hosted net object: keeps the current value of each parameter, prints every
// message it receives, takes changes from its peers, publishes them to its other
// subscribers, and answers a subscription with the sync flag with the value.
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

    const QString &Name() const { return mObjectName; }

private:
    const QString mObjectName;
    std::vector<sEmulatorParameter> mParameters;
};
