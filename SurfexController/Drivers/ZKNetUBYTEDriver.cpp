/*
 * Keeps one byte under a mutex, publishing it when a local write changes it and taking it over
 * when a value message brings it. Both ways go through Store, whose result decides whether a
 * change is signalled.
 */
#include "ZKNetUBYTEDriver.h"

cZKNetUBYTEDriver::cZKNetUBYTEDriver(QObject *parent, const char *netObjectName)
    : cZKNetParameterDriver(parent, netObjectName, 1)
{ }

cZKNetUBYTEDriver::~cZKNetUBYTEDriver()
{
    ShutDown();
}

UBYTE cZKNetUBYTEDriver::GetValue() const
{
    std::lock_guard<std::mutex> lock(mValueMutex);
    return mValue;
}

bool cZKNetUBYTEDriver::Store(UBYTE value)
{
    std::lock_guard<std::mutex> lock(mValueMutex);
    if (value == mValue)
        return false;
    mValue = value;
    return true;
}

void cZKNetUBYTEDriver::SetValue(UBYTE value)
{
    if (!Store(value))
        return;
    SignalChange();
    cZKNetMessage message;
    PrepareValueMessage(message, 1);
    message.PutUBYTE(value, 0);
    Publish(message);
}

void cZKNetUBYTEDriver::SetValueFromNetwork(UBYTE value)
{
    if (Store(value))
        SignalChange();
}

void cZKNetUBYTEDriver::EntrypointMessage(cZKNetMessage &message)
{
    if (message.mMethod == kDriverValueMethod) {
        if (!HasPayload(message, 1, "byte value"))
            return;
        NotePublisher(message);
        SetValueFromNetwork(message.GetUBYTE(0));
        // Forwarded even when the byte equals the stored one; only the signal depends on a change.
        SendToInformList(message);
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cZKNetUBYTEDriver::EmitChange()
{
    // Reads the value at signalling time: if 3, 4 and 5 arrive before one paced round, the widget
    // gets a single signal with 5.
    Q_EMIT ValueChanged(int(GetValue()));
}
