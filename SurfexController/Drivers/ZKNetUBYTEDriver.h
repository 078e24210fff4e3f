/*
 * Declares a byte parameter whose local writes and network deliveries share one mutex-guarded
 * value.
 */
#pragma once

#include "ZKNetParameterDriver.h"

#include <mutex>

// A one-byte parameter.
class cZKNetUBYTEDriver : public cZKNetParameterDriver
{
    Q_OBJECT

public:
    cZKNetUBYTEDriver(QObject *parent, const char *netObjectName);
    ~cZKNetUBYTEDriver() override;

    UBYTE GetValue() const;
    void SetValue(UBYTE value);
    void SetValueFromNetwork(UBYTE value);

    void EntrypointMessage(cZKNetMessage &message) override;

protected:
    void EmitChange() override;

Q_SIGNALS:
    void ValueChanged(int Value);

private:
    bool Store(UBYTE value);

    // Mutable so that the const GetValue can lock it.
    mutable std::mutex mValueMutex;
    // A first SetValue(0) equals this and so publishes nothing.
    UBYTE mValue = 0;
};
