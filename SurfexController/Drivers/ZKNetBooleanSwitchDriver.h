#pragma once

#include "ZKNetParameterDriver.h"

#include <mutex>

// An on/off console parameter: one raw byte, 1 on and 0 off; any nonzero byte
// received is on. Linked both ways with Sync.
class cZKNetBooleanSwitchDriver : public cZKNetParameterDriver
{
    Q_OBJECT

public:
    cZKNetBooleanSwitchDriver(QObject *parent, const char *netObjectName);
    ~cZKNetBooleanSwitchDriver() override;

    bool GetValue() const;
    // Stores and publishes a changed value; an unchanged one sends nothing.
    void SetValue(bool value);
    // Stores and signals a changed value without publishing it.
    void SetValueFromNetwork(bool value);
    void CreateAssignment(const char *parameterPath, int sourceParameter, UBYTE remove,
                          tLinkFailureCallback onLinkFailure);

    void EntrypointMessage(cZKNetMessage &message) override;

protected:
    void EmitChange() override;

Q_SIGNALS:
    void ValueChanged();

private:
    bool Store(bool value);

    mutable std::mutex mValueMutex;
    bool mValue = false;
};
