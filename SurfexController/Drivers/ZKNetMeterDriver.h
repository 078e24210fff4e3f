#pragma once

#include "ZKNetParameterDriver.h"

#include <mutex>

// A level meter: the console sends a signed 16-bit raw level (1/256 dB above
// -18 dB reference), as datagrams over a one-way link. Nothing is ever sent.
class cZKNetMeterDriver : public cZKNetParameterDriver
{
    Q_OBJECT

public:
    cZKNetMeterDriver(QObject *parent, const char *netObjectName);
    ~cZKNetMeterDriver() override;

    float GetValue() const;
    // Stores and signals a level (demo values, resets); never sends. A level
    // that is not a number always counts as a change.
    void SetValue(float level);
    // raw / 256 + 18, then as SetValue.
    void SetValueFromNetwork(SWORD raw);
    void CreateAssignment(const char *parameterPath, int sourceParameter, UBYTE remove,
                          tLinkFailureCallback onLinkFailure);

    void EntrypointMessage(cZKNetMessage &message) override;

    static float LevelOfRaw(SWORD raw) { return float(raw) * 0.00390625f + 18.0f; }

Q_SIGNALS:
    void ValueChanged();

private:
    mutable std::mutex mValueMutex;
    float mValue = 0.0f;
};
