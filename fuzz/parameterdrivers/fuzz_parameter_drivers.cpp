// Delivers arbitrary messages to every parameter driver, as the dispatch
// thread does. Input: one byte choosing the driver (low 3 bits) and the method
// (bit 3: the switch-delta method instead of the value method; bit 4: a kernel
// method from the next byte), then the payload.

#include "ZKNetBooleanSwitchDriver.h"
#include "ZKNetDeviceControlSwitchDriver.h"
#include "ZKNetMeterDriver.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetStringDriver.h"
#include "ZKNetUBYTEDriver.h"
#include "ZKNetUWORDDriver.h"
#include "ZKNetVectorUBYTEDriver.h"

#include <cstring>
#include <memory>

namespace {

struct sDrivers
{
    sDrivers()
    {
        CreateRegistryRouter();
        mDrivers[0].reset(new cZKNetBooleanSwitchDriver(nullptr, "Fuzz Bool"));
        mDrivers[1].reset(new cZKNetDeviceControlSwitchDriver(nullptr, "Fuzz Device"));
        mDrivers[2].reset(new cZKNetMeterDriver(nullptr, "Fuzz Meter"));
        mDrivers[3].reset(new cZKNetStringDriver(nullptr, "Fuzz String"));
        mDrivers[4].reset(new cZKNetUBYTEDriver(nullptr, "Fuzz Byte"));
        mDrivers[5].reset(new cZKNetUWORDDriver(nullptr, "Fuzz Word"));
        mDrivers[6].reset(new cZKNetVectorUBYTEDriver(nullptr, "Fuzz Vector"));
    }
    std::unique_ptr<cZKNetParameterDriver> mDrivers[7];
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static sDrivers drivers;
    if (size < 1)
        return 0;
    const uint8_t selector = data[0];
    cZKNetParameterDriver *driver = drivers.mDrivers[(selector & 7) % 7].get();
    ZK_NET_DATA_SCALE method = (selector & 8) ? kDriverSwitchDeltaMethod : kDriverValueMethod;
    size_t offset = 1;
    if ((selector & 16) && size > 1) {
        method = data[1] % 20; // the kernel's own methods
        offset = 2;
    }
    const size_t payloadSize = size - offset;
    // An exactly sized buffer, so any read beyond the payload is caught by ASan.
    cZKNetMessage message(static_cast<ULONG>(payloadSize));
    if (payloadSize)
        std::memcpy(message.mData, data + offset, payloadSize);
    message.mConnectionId = 0;
    message.mDestination = driver->GetHandle();
    message.mSource = 0x4000 + selector;
    message.mMethod = method;
    LockRegistryRouter();
    driver->EntrypointMessage(message);
    UnlockRegistryRouter();
    // Whatever the driver posted (replies, republished values) is delivered too.
    GetRegistryRouter()->ProcessMessageBuffer();
    return 0;
}
