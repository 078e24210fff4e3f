#pragma once

#include "ZKNetNetObject.h"

// Local physical controls on the ZKNet bus. Each control is a driver, whose
// pure operations the device side implements, and the driver's net object (its
// audio object), which the driver creates and owns: it registers under the
// given name, holds the control's parameters, publishes their changes to its
// subscribers, answers sync-up requests and applies what arrives from the bus.
//
// The objects' message handlers, ticks and sync-ups run on the dispatch
// thread with the registry mutex held, and so do the driver operations they
// call. Link operations may be called from any thread (they hand commands to
// the process-wide system builder).

// Parameters of the switch and the controllers that have names of their own.
constexpr ZK_NET_DATA_SCALE M_SWITCH_DELTA = PARAMETER_BASE + 1;
constexpr ZK_NET_DATA_SCALE M_CONTINUOUS_CONTROLLER_TOUCHED = PARAMETER_BASE + 1;

// Hands one link to the process-wide system builder (sync, remove and bidirect
// as given; never as datagrams, no failure callback). False, with an error
// line, when a path is missing or too long or there is no builder.
bool HandLinkToSystemBuilder(const char *sourcePath, ZK_NET_DATA_SCALE sourceParam,
                             const char *destinationPath, ZK_NET_DATA_SCALE destParam, bool sync,
                             bool remove, bool bidirect);

// Base of every driver: owns the audio object.
class cAudioDriver
{
public:
    cAudioDriver();
    // Reports an audio object that is still there (and leaves it alone):
    // every driver's destructor destroys it first.
    virtual ~cAudioDriver();
    cAudioDriver(const cAudioDriver &) = delete;
    cAudioDriver &operator=(const cAudioDriver &) = delete;

    void DestroyAudioObject();
    cNetObject *GetAudioObject() const { return mAudioObject; }

protected:
    // The registered name of the audio object, or null (with an error line).
    const char *OwnPath(const char *operation) const;

    cNetObject *mAudioObject = nullptr;
};

class cLEDObject;
class cSwitchObject;
class cMeterNet;

// An LED indicator: told its state on every state message.
class cLEDBaseDriver : public cAudioDriver
{
public:
    explicit cLEDBaseDriver(const char *name);
    ~cLEDBaseDriver() override = 0;

    virtual void SetLEDState(UBYTE state) = 0;
};

class cLEDObject : public cNetObject
{
public:
    cLEDObject(const char *name, cLEDBaseDriver *driver);
    ~cLEDObject() override;

    void EntrypointMessage(cZKNetMessage &message) override;
    void UpdateNewObject(UWORD connectionId, ZK_NET_DATA_SCALE handle,
                         ZK_NET_DATA_SCALE destinationMethod,
                         ZK_NET_DATA_SCALE sourceMethod) override;

    UBYTE GetLEDState() const { return mLEDState; }

private:
    UBYTE mLEDState = 0;
    cLEDBaseDriver *mDriver;
};

// A switch: its state is parameter 0 (polled every tick when it joined the
// tick list), parameter 1 carries movement deltas to the device.
class cSwitchBaseDriver : public cAudioDriver
{
public:
    cSwitchBaseDriver(const char *name, bool onTickList);
    ~cSwitchBaseDriver() override = 0;

    virtual void LinkStateFrom(const char *path, ZK_NET_DATA_SCALE parameter, bool remove,
                               bool sync, bool bidirect);
    virtual void LinkStateTo(const char *path, ZK_NET_DATA_SCALE parameter, bool remove, bool sync,
                             bool bidirect);
    virtual UBYTE GetSwitchState() = 0;
    virtual void SetSwitchState(UBYTE state) = 0;
    virtual void SwitchDelta(SWORD delta);
};

class cSwitchObject : public cNetObject
{
public:
    cSwitchObject(const char *name, cSwitchBaseDriver *driver, bool onTickList);
    ~cSwitchObject() override;

    void EntrypointMessage(cZKNetMessage &message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, ZK_NET_DATA_SCALE handle,
                         ZK_NET_DATA_SCALE destinationMethod,
                         ZK_NET_DATA_SCALE sourceMethod) override;

    // Tells the device and stores the state; publishes nothing.
    void SetSwitchState(UBYTE state);
    UBYTE GetState() const { return mState; }

private:
    UBYTE mState = 0;
    cSwitchBaseDriver *mDriver;
    bool mFirstTick = true;
};

// A meter display: levels with rise and fall limits, an optional peak hold.
class cMeterDisplayDriverBase : public cAudioDriver
{
public:
    cMeterDisplayDriverBase(const char *name, SWORD riseLimit, SWORD fallLimit, bool peakHold,
                            UBYTE holdCount);
    ~cMeterDisplayDriverBase() override = 0;

    virtual void DisplayMeterLevel(SWORD level, SWORD peak) = 0;
    virtual void SetMeterFlag(bool flag);
    virtual void SetRiseLimit(SWORD limit);
    virtual void SetFallLimit(SWORD limit);

    SWORD GetRiseLimit() const { return mRiseLimit; }
    SWORD GetFallLimit() const { return mFallLimit; }

protected:
    SWORD mRiseLimit;
    SWORD mFallLimit;
};

// Level parameters of the meter.
constexpr SWORD ZKNET_METER_FLOOR = -32767; // also: no fall limit
constexpr SWORD ZKNET_METER_NO_RISE_LIMIT = 0x7FFF;

class cMeterNet : public cNetObject
{
public:
    cMeterNet(const char *name, cMeterDisplayDriverBase *driver, SWORD riseLimit, SWORD fallLimit,
              bool peakHold, UBYTE holdCount);
    ~cMeterNet() override;

    void EntrypointMessage(cZKNetMessage &message) override;

    void SetRiseLimit(SWORD limit) { mRiseLimit = limit; }
    void SetFallLimit(SWORD limit) { mFallLimit = limit; }

    SWORD GetLevel() const { return mLevel; }
    SWORD GetPeak() const { return mPeak; }
    SWORD GetRiseLimit() const { return mRiseLimit; }
    SWORD GetFallLimit() const { return mFallLimit; }
    bool GetPeakHold() const { return mPeakHold; }
    UBYTE GetHoldCount() const { return mHoldCount; }

private:
    void MeterLevel(SWORD input, UBYTE reset);
    void ApplyBallistics(SWORD input);

    cMeterDisplayDriverBase *mDriver;
    SWORD mLevel = ZKNET_METER_FLOOR;
    SWORD mRiseLimit;
    SWORD mFallLimit;
    SWORD mPeak = ZKNET_METER_FLOOR;
    bool mPeakHold;
    UBYTE mHoldCount;
    UBYTE mHoldCountdown = 0;
    bool mFirstLevel = true;
};

// The payload of a parameter message is at least needed bytes long; otherwise
// an error line names the object and the method.
bool HasPayload(const cNetObject &object, const cZKNetMessage &message, ULONG needed);
