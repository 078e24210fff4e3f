/*
 * Holds an on/off value that both the application and the console can change. A local change is
 * stored, signalled and then published as one byte; a byte from the network goes through the same
 * store, but the message itself is passed on instead of a new one being published. Either way, a
 * signal follows only when the stored value differs.
 */
#include "ZKNetBooleanSwitchDriver.h"

#include "ZKNetTrace.h"
#include "ZKNetValueConversions.h"

cZKNetBooleanSwitchDriver::cZKNetBooleanSwitchDriver(QObject *parent, const char *netObjectName)
    : cZKNetParameterDriver(parent, netObjectName, 2)
{ }

cZKNetBooleanSwitchDriver::~cZKNetBooleanSwitchDriver()
{
    // Done here, while this class's overrides still exist: a delivery or pending round could
    // otherwise reach a half-destroyed driver.
    ShutDown();
}

bool cZKNetBooleanSwitchDriver::GetValue() const
{
    std::lock_guard<std::mutex> lock(mValueMutex);
    return mValue;
}

bool cZKNetBooleanSwitchDriver::Store(bool value)
{
    std::lock_guard<std::mutex> lock(mValueMutex);
    if (value == mValue)
        return false;
    mValue = value;
    return true;
}

void cZKNetBooleanSwitchDriver::SetValue(bool value)
{
    if (!Store(value))
        return;
    // Store has released the mutex, so a slot run directly by the signal can call GetValue without
    // deadlock.
    SignalChange();
    cZKNetMessage message;
    PrepareValueMessage(message, 1);
    message.PutUBYTE(BoolToUBYTE(value), 0);
    Publish(message);
}

void cZKNetBooleanSwitchDriver::SetValueFromNetwork(bool value)
{
    if (Store(value))
        SignalChange();
}

void cZKNetBooleanSwitchDriver::CreateAssignment(const char *parameterPath, int sourceParameter,
                                                 UBYTE remove, tLinkFailureCallback onLinkFailure)
{
    QueueAssignment(parameterPath, sourceParameter, remove, std::move(onLinkFailure), false, true,
                    true);
}

void cZKNetBooleanSwitchDriver::EntrypointMessage(cZKNetMessage &message)
{
    if (message.mMethod == kDriverValueMethod) {
        if (!HasPayload(message, 1, "switch value"))
            return;
        NotePublisher(message);
        SetValueFromNetwork(message.GetUBYTE(0) != 0);
        SendToInformList(message);
        return;
    }
    if (message.mMethod == kDriverSwitchDeltaMethod) {
        ZKNET_ERROR("M_SWITCH_DELTA not handled");
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cZKNetBooleanSwitchDriver::EmitChange()
{
    Q_EMIT ValueChanged();
}
