#pragma once

#include "ZKNetParameterDriver.h"

#include <mutex>
#include <vector>

// A parameter that is a sequence of bytes: the payload is the bytes as they
// are (an empty payload is an empty sequence).
class cZKNetVectorUBYTEDriver : public cZKNetParameterDriver
{
    Q_OBJECT

public:
    cZKNetVectorUBYTEDriver(QObject *parent, const char *netObjectName);
    ~cZKNetVectorUBYTEDriver() override;

    // A copy taken under the value mutex.
    std::vector<UBYTE> GetValue() const;
    void SetValue(const std::vector<UBYTE> &value);
    // Publishes even when the value is unchanged (then without a signal).
    void ForceValue(const std::vector<UBYTE> &value);
    void SetValueFromNetwork(const std::vector<UBYTE> &value);

    void EntrypointMessage(cZKNetMessage &message) override;

protected:
    void EmitChange() override;

Q_SIGNALS:
    void ValueChanged();

private:
    bool Store(const std::vector<UBYTE> &value);
    void Send(const std::vector<UBYTE> &value);

    mutable std::mutex mValueMutex;
    std::vector<UBYTE> mValue;
};
