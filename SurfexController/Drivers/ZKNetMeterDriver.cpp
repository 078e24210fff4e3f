/*
 * Shows the latest level from the console or from a local SetValue. Raw readings are converted and
 * stored through SetValue, which signals changes and publishes nothing; each accepted message is
 * also forwarded, whether or not its reading was stored.
 */
#include "ZKNetMeterDriver.h"

#include <cmath>

cZKNetMeterDriver::cZKNetMeterDriver(QObject *parent, const char *netObjectName)
    : cZKNetParameterDriver(parent, netObjectName, 7)
{ }

cZKNetMeterDriver::~cZKNetMeterDriver()
{
    ShutDown();
}

float cZKNetMeterDriver::GetValue() const
{
    std::lock_guard<std::mutex> lock(mValueMutex);
    return mValue;
}

void cZKNetMeterDriver::SetValue(float level)
{
    {
        std::lock_guard<std::mutex> lock(mValueMutex);
        if (level == mValue && !std::isnan(level) && !std::isnan(mValue))
            return;
        mValue = level;
    }
    SignalChange();
}

void cZKNetMeterDriver::EmitChange()
{
    Q_EMIT ValueChanged();
}

void cZKNetMeterDriver::SetValueFromNetwork(SWORD raw)
{
    if (mReadingsHeld.load())
        return;
    // For example, raw -4608 gives -18 + 18 = 0, which equals the initial level and so signals
    // nothing, while raw 256 gives 19.
    SetValue(LevelOfRaw(raw));
}

void cZKNetMeterDriver::CreateAssignment(const char *parameterPath, int sourceParameter,
                                         UBYTE remove, tLinkFailureCallback onLinkFailure)
{
    // Datagram on, sync and bidirectional off: readings flow only towards this driver.
    QueueAssignment(parameterPath, sourceParameter, remove, std::move(onLinkFailure), true, false,
                    false);
}

void cZKNetMeterDriver::EntrypointMessage(cZKNetMessage &message)
{
    if (message.mMethod == kDriverValueMethod) {
        if (!HasPayload(message, 2, "meter level"))
            return;
        NotePublisher(message);
        SetValueFromNetwork(message.GetSWORD(0));
        SendToInformList(message);
        return;
    }
    cNetObject::EntrypointMessage(message);
}
