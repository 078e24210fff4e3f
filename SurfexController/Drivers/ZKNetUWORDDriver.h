#pragma once

#include "ZKNetParameterDriver.h"

#include <mutex>

// A 16-bit parameter, big-endian. It starts at 65535, not 0.
class cZKNetUWORDDriver : public cZKNetParameterDriver
{
    Q_OBJECT

public:
    cZKNetUWORDDriver(QObject *parent, const char *netObjectName);
    ~cZKNetUWORDDriver() override;

    UWORD GetValue() const;
    void SetValue(UWORD value);
    // Publishes even when the value is unchanged (then without a signal).
    void ForceValue(UWORD value);
    void SetValueFromNetwork(UWORD value);

    void EntrypointMessage(cZKNetMessage &message) override;

protected:
    void EmitChange() override;

Q_SIGNALS:
    void ValueChanged();

private:
    bool Store(UWORD value);
    void Send(UWORD value);

    mutable std::mutex mValueMutex;
    UWORD mValue = 0xFFFF;
};
