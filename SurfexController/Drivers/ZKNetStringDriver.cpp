/*
 * Holds a text under a mutex and moves it between local callers and the network. A local write
 * stores, signals and then publishes; a text arriving as a value message must contain a NUL, is
 * stored and signalled if it differs, and goes on to the inform list in the message it came in.
 * Messages of other methods fall through to the base class.
 */
#include "ZKNetStringDriver.h"

#include "ZKNetTrace.h"

#include <cstring>

cZKNetStringDriver::cZKNetStringDriver(QObject *parent, const char *netObjectName)
    : cZKNetParameterDriver(parent, netObjectName, 1)
{ }

cZKNetStringDriver::~cZKNetStringDriver()
{
    ShutDown();
}

std::string cZKNetStringDriver::GetValue() const
{
    std::lock_guard<std::mutex> lock(mValueMutex);
    return mValue;
}

bool cZKNetStringDriver::Store(const std::string &value)
{
    std::lock_guard<std::mutex> lock(mValueMutex);
    if (value == mValue)
        return false;
    mValue = value;
    return true;
}

void cZKNetStringDriver::Send(const std::string &value)
{
    // The text up to its first NUL: what a receiver of the NUL-terminated
    // form reads.
    const std::size_t length = std::strlen(value.c_str());
    cZKNetMessage message;
    // The length counts the NUL, so "Hall" goes out as 5 bytes and an empty text as 1.
    PrepareValueMessage(message, ULONG(length + 1));
    std::memcpy(message.mData, value.c_str(), length + 1);
    Publish(message);
}

void cZKNetStringDriver::SetValue(const std::string &value)
{
    if (!Store(value))
        return;
    // Store has released the mutex by now, as it must: on the driver's own thread this runs
    // EmitChange at once, and GetValue there locks the same non-recursive mutex.
    SignalChange();
    Send(value);
}

void cZKNetStringDriver::ForceValue(const std::string &value)
{
    if (Store(value))
        SignalChange();
    Send(value);
}

void cZKNetStringDriver::SetValueFromNetwork(const std::string &value)
{
    if (Store(value))
        SignalChange();
}

void cZKNetStringDriver::EntrypointMessage(cZKNetMessage &message)
{
    if (message.mMethod == kDriverValueMethod) {
        const void *end = message.mData && message.mLength
            ? std::memchr(message.mData, 0, message.mLength)
            : nullptr;
        if (!end) {
            ZKNET_ERROR("Dropped text for %s: no terminating NUL in %u payload bytes", NameText(),
                        unsigned(message.mLength));
            return;
        }
        // Reached only once a NUL was found, so a malformed message neither records its sender nor
        // changes the value nor is forwarded.
        NotePublisher(message);
        SetValueFromNetwork(std::string(reinterpret_cast<const char *>(message.mData),
                                        static_cast<const UBYTE *>(end) - message.mData));
        SendToInformList(message);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cZKNetStringDriver::EmitChange()
{
    // The text as it is now: a string made per signal, never per change.
    const std::string value = GetValue();
    Q_EMIT ValueChanged(QString::fromUtf8(value.data(), qsizetype(value.size())));
}
