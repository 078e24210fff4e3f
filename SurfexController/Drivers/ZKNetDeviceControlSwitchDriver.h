#pragma once

#include "ZKNetParameterDriver.h"

#include <mutex>

// An on/off control of a device that also reports whether the device is
// healthy. Its value travels as a typed payload; linked both ways with Sync.
class cZKNetDeviceControlSwitchDriver : public cZKNetParameterDriver
{
    Q_OBJECT

public:
    cZKNetDeviceControlSwitchDriver(QObject *parent, const char *netObjectName);
    ~cZKNetDeviceControlSwitchDriver() override;

    bool GetValue() const;
    bool IsHealthy() const;
    void SetValue(bool value);
    // The pair is the value: a change of either emits both signals.
    void SetValueFromNetwork(bool value, bool healthy);
    void CreateAssignment(const char *parameterPath, int sourceParameter, UBYTE remove,
                          tLinkFailureCallback onLinkFailure);

    void EntrypointMessage(cZKNetMessage &message) override;

protected:
    void EmitChange() override;

Q_SIGNALS:
    void ValueChanged();
    void HealthyChanged();

private:
    mutable std::mutex mValueMutex;
    bool mValue = false;
    bool mHealthy = false;
    bool mHealthReported = false; // a console value since the last signals
};
