/*
 * Keeps a byte sequence of variable length under a mutex and carries it as the whole payload of a
 * value message. Local writes store, signal and publish; delivered ones store, signal if different
 * and are forwarded as received. Readers get a copy, so they can work on it without holding the
 * mutex.
 */
#include "ZKNetVectorUBYTEDriver.h"

#include <cstring>

cZKNetVectorUBYTEDriver::cZKNetVectorUBYTEDriver(QObject *parent, const char *netObjectName)
    : cZKNetParameterDriver(parent, netObjectName, 1)
{ }

cZKNetVectorUBYTEDriver::~cZKNetVectorUBYTEDriver()
{
    ShutDown();
}

std::vector<UBYTE> cZKNetVectorUBYTEDriver::GetValue() const
{
    std::lock_guard<std::mutex> lock(mValueMutex);
    return mValue;
}

bool cZKNetVectorUBYTEDriver::Store(const std::vector<UBYTE> &value)
{
    std::lock_guard<std::mutex> lock(mValueMutex);
    // Length counts as well as content: 1, 2 and 1, 2, 0 are different values.
    if (value == mValue)
        return false;
    mValue = value;
    return true;
}

void cZKNetVectorUBYTEDriver::Send(const std::vector<UBYTE> &value)
{
    cZKNetMessage message;
    PrepareValueMessage(message, ULONG(value.size()));
    // The data pointer of an empty vector may be null, which memcpy must not be given even for
    // zero bytes.
    if (!value.empty())
        std::memcpy(message.mData, value.data(), value.size());
    Publish(message);
}

void cZKNetVectorUBYTEDriver::SetValue(const std::vector<UBYTE> &value)
{
    if (!Store(value))
        return;
    SignalChange();
    Send(value);
}

void cZKNetVectorUBYTEDriver::ForceValue(const std::vector<UBYTE> &value)
{
    if (Store(value))
        SignalChange();
    Send(value);
}

void cZKNetVectorUBYTEDriver::SetValueFromNetwork(const std::vector<UBYTE> &value)
{
    if (Store(value))
        SignalChange();
}

void cZKNetVectorUBYTEDriver::EntrypointMessage(cZKNetMessage &message)
{
    if (message.mMethod == kDriverValueMethod) {
        // Stays empty for a message without payload, which is a valid value here and clears the
        // sequence, so there is no length check as in the fixed-size drivers.
        std::vector<UBYTE> bytes;
        if (message.mLength && message.mData)
            bytes.assign(message.mData, message.mData + message.mLength);
        NotePublisher(message);
        SetValueFromNetwork(bytes);
        SendToInformList(message);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cZKNetVectorUBYTEDriver::EmitChange()
{
    Q_EMIT ValueChanged();
}
