#pragma once

#include "ZKNetParameterDriver.h"

#include <atomic>
#include <mutex>

// A level meter: the console sends a signed 16-bit raw level (1/256 dB above
// -18 dB reference), as datagrams over a one-way link. Nothing is ever sent.
//
// ValueChanged is emitted on the driver's own thread. A level set there is
// signalled at once; levels that arrive on another thread (the dispatch
// thread's datagrams) are gathered: the first driver that changes wakes the
// main thread once, and that one wake-up signals every driver changed since,
// each once, with its latest level. A page of meters so costs one hand-off per
// burst of datagrams rather than one per reading.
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

    // How many hand-offs to the main thread the gathered levels have cost since
    // start-up (for tests and benchmarks).
    static quint64 GetHandOffs();

Q_SIGNALS:
    void ValueChanged();

private:
    // Queues the driver for the main thread's next wake-up; false when the
    // level must be signalled directly (the driver lives elsewhere).
    bool Defer();
    static void SignalDeferred();

    mutable std::mutex mValueMutex;
    float mValue = 0.0f;
    bool mDeferred = false; // queued for the next wake-up (guarded by the queue's lock)
    std::atomic<bool> mReadingsHeld {false};
};
