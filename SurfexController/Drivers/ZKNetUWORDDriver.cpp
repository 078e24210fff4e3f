/*
 * Keeps a 16-bit value under a mutex and exchanges it with the network as a two-byte payload.
 * SetValue publishes only on a change, ForceValue in any case, and a delivered value is stored and
 * passed to the inform list without going through Send. The change signal carries no value, so a
 * receiver has to call GetValue.
 */
#include "ZKNetUWORDDriver.h"

cZKNetUWORDDriver::cZKNetUWORDDriver(QObject *parent, const char *netObjectName)
    : cZKNetParameterDriver(parent, netObjectName, 1)
{ }

cZKNetUWORDDriver::~cZKNetUWORDDriver()
{
    ShutDown();
}

UWORD cZKNetUWORDDriver::GetValue() const
{
    std::lock_guard<std::mutex> lock(mValueMutex);
    return mValue;
}

bool cZKNetUWORDDriver::Store(UWORD value)
{
    std::lock_guard<std::mutex> lock(mValueMutex);
    // With the initial 65535 still stored, SetValue(65535) stops here, neither signalled nor
    // published.
    if (value == mValue)
        return false;
    mValue = value;
    return true;
}

void cZKNetUWORDDriver::Send(UWORD value)
{
    cZKNetMessage message;
    PrepareValueMessage(message, 2);
    message.PutUWORD(value, 0);
    Publish(message);
}

void cZKNetUWORDDriver::SetValue(UWORD value)
{
    if (!Store(value))
        return;
    SignalChange();
    Send(value);
}

void cZKNetUWORDDriver::ForceValue(UWORD value)
{
    if (Store(value))
        SignalChange();
    Send(value);
}

void cZKNetUWORDDriver::SetValueFromNetwork(UWORD value)
{
    if (Store(value))
        SignalChange();
}

void cZKNetUWORDDriver::EntrypointMessage(cZKNetMessage &message)
{
    if (message.mMethod == kDriverValueMethod) {
        // A shorter payload is dropped before its sender is noted or anything is forwarded.
        if (!HasPayload(message, 2, "word value"))
            return;
        NotePublisher(message);
        SetValueFromNetwork(message.GetUWORD(0));
        SendToInformList(message);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cZKNetUWORDDriver::EmitChange()
{
    Q_EMIT ValueChanged();
}
