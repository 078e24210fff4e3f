#pragma once

#include "ZKNetParameterDriver.h"

#include <atomic>
#include <mutex>

// A level meter: the console sends a signed 16-bit raw level (1/256 dB above
// -18 dB reference), as datagrams over a one-way link. Nothing is ever sent.
//
// ValueChanged is emitted on the driver's own thread, paced as every driver's
// change (cZKNetParameterDriver): a page of meters costs one hand-off per burst
// of datagrams, and at most one signal per meter and display frame, rather
// than one per reading.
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
    // raw / 256 + 18, then as SetValue; ignored while readings are held.
    void SetValueFromNetwork(SWORD raw);
    // While held, readings from the console still pass on to the inform list
    // but no longer move this driver's level: an unlink takes effect at the
    // console's side only some time after it is asked, and a meter that is
    // hidden or offline keeps showing its bottom meanwhile.
    void HoldReadings(bool held) { mReadingsHeld.store(held); }
    void CreateAssignment(const char *parameterPath, int sourceParameter, UBYTE remove,
                          tLinkFailureCallback onLinkFailure);

    void EntrypointMessage(cZKNetMessage &message) override;

    static float LevelOfRaw(SWORD raw) { return float(raw) * 0.00390625f + 18.0f; }

Q_SIGNALS:
    void ValueChanged();

protected:
    void EmitChange() override;

private:
    mutable std::mutex mValueMutex;
    float mValue = 0.0f;
    std::atomic<bool> mReadingsHeld {false};
};
