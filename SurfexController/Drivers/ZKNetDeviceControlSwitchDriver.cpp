/*
 * Keeps a device's on/off value together with its health, under one mutex so that the pair changes
 * as a unit. Local changes touch the value alone and are published; console messages are parsed in
 * full, then replace both and are forwarded to the inform list. Signals may be emitted later and
 * merged into one round, so a flag remembers whether a console value was among the changes.
 */
#include "ZKNetDeviceControlSwitchDriver.h"

#include "ZKNetMessageData.h"
#include "ZKNetTrace.h"

#include <utility>

namespace {

// The format of a device-control value that carries the value and health.
constexpr UBYTE kDeviceControlFormat = 1;
// The health code of a healthy device.
constexpr UBYTE kDeviceHealthy = 1;

} // namespace

cZKNetDeviceControlSwitchDriver::cZKNetDeviceControlSwitchDriver(QObject *parent,
                                                                 const char *netObjectName)
    : cZKNetParameterDriver(parent, netObjectName, 2)
{ }

cZKNetDeviceControlSwitchDriver::~cZKNetDeviceControlSwitchDriver()
{
    ShutDown();
}

bool cZKNetDeviceControlSwitchDriver::GetValue() const
{
    std::lock_guard<std::mutex> lock(mValueMutex);
    return mValue;
}

bool cZKNetDeviceControlSwitchDriver::IsHealthy() const
{
    std::lock_guard<std::mutex> lock(mValueMutex);
    return mHealthy;
}

void cZKNetDeviceControlSwitchDriver::SetValue(bool value)
{
    {
        std::lock_guard<std::mutex> lock(mValueMutex);
        if (value == mValue)
            return;
        mValue = value;
    }
    // Outside the lock, because a slot called directly may read the value or health back through
    // the same mutex.
    SignalChange();
    cZKNetMessage message;
    PrepareValueMessage(message, 0);
    // The outgoing payload is only the format byte and the value; unlike the payload parsed in
    // EntrypointMessage, it has no name and no health.
    cMessageDataWriter writer(message, 8);
    writer.WriteUBYTE(kDeviceControlFormat);
    writer.WriteBool(value);
    message.mConnectionId = ZK_NET_NO_CONNECTION;
    message.mDestination = ZK_NET_NO_HANDLE;
    message.mSource = GetHandle();
    message.mMethod = kDriverValueMethod;
    Publish(message);
}

void cZKNetDeviceControlSwitchDriver::SetValueFromNetwork(bool value, bool healthy)
{
    {
        std::lock_guard<std::mutex> lock(mValueMutex);
        if (value == mValue && healthy == mHealthy)
            return;
        mValue = value;
        mHealthy = healthy;
        // Stays set until EmitChange takes it, so a local SetValue that lands before the round
        // does not lose the health signal.
        mHealthReported = true;
    }
    SignalChange();
}

void cZKNetDeviceControlSwitchDriver::EmitChange()
{
    bool health = false;
    {
        std::lock_guard<std::mutex> lock(mValueMutex);
        // Reads and clears the flag in one locked step; a console value arriving after this sets
        // it again for the next emission.
        std::swap(health, mHealthReported);
    }
    Q_EMIT ValueChanged();
    // Only the console's values carry the health.
    if (health)
        Q_EMIT HealthyChanged();
}

void cZKNetDeviceControlSwitchDriver::CreateAssignment(const char *parameterPath,
                                                       int sourceParameter, UBYTE remove,
                                                       tLinkFailureCallback onLinkFailure)
{
    QueueAssignment(parameterPath, sourceParameter, remove, std::move(onLinkFailure), false, true,
                    true);
}

void cZKNetDeviceControlSwitchDriver::EntrypointMessage(cZKNetMessage &message)
{
    if (message.mMethod == kDriverValueMethod) {
        cMessageDataReader reader(message);
        reader.ReadQString(); // the device's name, not used here
        const UBYTE format = reader.ReadUBYTE();
        bool value = false;
        UBYTE health = 0;
        if (!reader.HasError() && format == kDeviceControlFormat) {
            // Read only to step past it: the second bool is the value.
            reader.ReadBool();
            value = reader.ReadBool();
            health = reader.ReadUBYTE();
        }
        // Checked after the last read and before anything is stored, so a payload cut short at any
        // field changes neither value nor health.
        if (reader.HasError()) {
            ZKNET_ERROR("Dropped device control value for %s: malformed payload of %u bytes",
                        NameText(), unsigned(message.mLength));
            return;
        }
        NotePublisher(message);
        // A readable message of another format leaves the stored pair alone but is still
        // forwarded.
        if (format == kDeviceControlFormat)
            SetValueFromNetwork(value, health == kDeviceHealthy);
        SendToInformList(message);
        return;
    }
    if (message.mMethod == kDriverSwitchDeltaMethod) {
        ZKNET_ERROR("M_SWITCH_DELTA not handled");
        return;
    }
    cNetObject::EntrypointMessage(message);
}
