#pragma once

#include "ZKNetAudioDriver.h"

class cContinuousController;
class cContinuousControllerWithDelta;
class cMultiContinuousControllerDriverBase;

// Parameters of a continuous controller: 0 value, 1 touched (read only),
// 2 range (lower, upper, zero-is-off and optionally a value), 3 auxiliary
// flag; the delta variant adds 4, movement deltas.
constexpr ZK_NET_DATA_SCALE M_CONTINUOUS_CONTROLLER_VALUE = PARAMETER_BASE + 0;
constexpr ZK_NET_DATA_SCALE M_CONTINUOUS_CONTROLLER_RANGE = PARAMETER_BASE + 2;
constexpr ZK_NET_DATA_SCALE M_CONTINUOUS_CONTROLLER_AUXILIARY = PARAMETER_BASE + 3;
constexpr ZK_NET_DATA_SCALE M_CONTINUOUS_CONTROLLER_DELTA = PARAMETER_BASE + 4;

// A fader or rotary: its position within a range, and its touch state. When
// zero-is-off is set, the range's lower bound is presented as 0 (off).
class cContinuousControllerDriver : public cAudioDriver
{
public:
    cContinuousControllerDriver(const char *name, UWORD lower, UWORD upper, bool zeroIsOff,
                                bool createObject);
    ~cContinuousControllerDriver() override = 0;

    virtual void LinkRangeFrom(const char *path, ZK_NET_DATA_SCALE parameter, bool remove);
    virtual void LinkValueFrom(const char *path, ZK_NET_DATA_SCALE parameter, bool remove,
                               bool bidirect);
    virtual void LinkRangeTo(const char *path, ZK_NET_DATA_SCALE parameter, bool remove);
    virtual void LinkValueTo(const char *path, ZK_NET_DATA_SCALE parameter, bool remove,
                             bool bidirect);
    virtual UBYTE GetTouched() = 0;
    virtual UWORD GetValue() = 0;
    virtual void SetValue(UWORD value) = 0;
    virtual void SetRange(UWORD lower, UWORD upper, bool zeroIsOff);
    virtual void SetAuxiliaryFlag(bool flag);

    // Forwarded to the audio object (reported when there is none).
    void PostContinuousControllerValue(UWORD value);
    void PostContinuousControllerRangeAndValue(UWORD lower, UWORD upper, UWORD value);

    UWORD ClampToRange(int value) const;
    UWORD MinimumToZero(const UWORD &value) const;
    UWORD ZeroToMinimum(const UWORD &value) const;
    float ValueToFraction(UWORD value) const;
    UWORD FractionToValue(float fraction) const;

    UWORD GetRangeLower() const { return mRangeLower; }
    UWORD GetRangeUpper() const { return mRangeUpper; }
    UWORD GetSpan() const { return mSpan; }
    bool GetZeroIsOff() const { return mZeroIsOff != 0; }
    bool GetAuxiliaryFlag() const { return mAuxiliaryFlag != 0; }

protected:
    cContinuousController *Controller() const;

    UWORD mRangeLower = 0;
    UWORD mRangeUpper = 0;
    UWORD mSpan = 0;
    UBYTE mZeroIsOff = 0;
    UBYTE mAuxiliaryFlag = 0;
};

// A controller that also sends movement deltas (parameter 4).
class cContinuousControllerWithDeltaDriver : public cContinuousControllerDriver
{
public:
    cContinuousControllerWithDeltaDriver(const char *name, UWORD lower, UWORD upper, bool zeroIsOff,
                                         bool createObject);
    ~cContinuousControllerWithDeltaDriver() override = 0;

    // Movement since the previous call.
    virtual SWORD GetDelta() = 0;
    virtual void ApplyDelta(SWORD delta) = 0;

    void LinkDeltaTo(const char *path, ZK_NET_DATA_SCALE parameter, bool remove, bool bidirect);
    // From now on at most every second tick carries a delta (there is no way back).
    void UseSlowDeltaGeneration();
};

// One of the controllers a multi-controller steers: its value moves by the
// shared delta source while it is selected and enabled.
class cMultiCCDriverChild : public cContinuousControllerDriver
{
public:
    cMultiCCDriverChild(cMultiContinuousControllerDriverBase *parent, UBYTE index,
                        const char *name);
    ~cMultiCCDriverChild() override;

    UBYTE GetTouched() override;
    UWORD GetValue() override;
    void SetValue(UWORD value) override;
    void SetRange(UWORD lower, UWORD upper, bool zeroIsOff) override;

    void ApplyRange(UWORD lower, UWORD upper, bool zeroIsOff);
    void SetChildSetting(UBYTE setting) { mChildSetting = setting; }

    UBYTE GetIndex() const { return mIndex; }
    UWORD GetStep() const { return mStep; }
    UWORD GetStoredValue() const { return mValue; }
    void StoreValue(UWORD value) { mValue = value; }

private:
    void UpdateStep();

    cMultiContinuousControllerDriverBase *mParent;
    UBYTE mIndex;
    UWORD mValue = 0;
    UWORD mStep = 1;
    UWORD mChildSetting = 0;
};

// The net object of a controller.
class cContinuousController : public cNetObject
{
public:
    cContinuousController(const char *name, cContinuousControllerDriver *driver,
                          ZK_NET_DATA_SCALE numberOfParameters);
    ~cContinuousController() override;

    void EntrypointMessage(cZKNetMessage &message) override;
    void ActionTick() override;
    void UpdateNewObject(UWORD connectionId, ZK_NET_DATA_SCALE handle,
                         ZK_NET_DATA_SCALE destinationMethod,
                         ZK_NET_DATA_SCALE sourceMethod) override;

    // Any thread: the value (clamped into the range, and reported when it was
    // outside) goes to the object itself as a local message, and from there
    // to every subscriber.
    void PostContinuousControllerValue(UWORD value);
    void PostContinuousControllerRangeAndValue(UWORD lower, UWORD upper, UWORD value);

    UWORD GetStoredValue() const { return mValue; }
    UBYTE GetStoredTouched() const { return mTouched; }

protected:
    void ContinuousControllerValue(UWORD value);
    void ContinuousControllerRange(const cZKNetMessage &message);
    void PublishValue();
    void PublishTouched();
    void Publish(ZK_NET_DATA_SCALE method, const UBYTE *payload, ULONG length);

    UWORD mValue = 0;
    UBYTE mTouched = 0;
    bool mFirstTick = true;
    cContinuousControllerDriver *mDriver;
};

class cContinuousControllerWithDelta : public cContinuousController
{
public:
    cContinuousControllerWithDelta(const char *name, cContinuousControllerWithDeltaDriver *driver,
                                   ZK_NET_DATA_SCALE numberOfParameters);

    void EntrypointMessage(cZKNetMessage &message) override;
    void ActionTick() override;

    void SetSlowDelta() { mSlowDelta = true; }

private:
    void GenerateDelta();
    void PublishDelta(SWORD delta);

    cContinuousControllerWithDeltaDriver *mDeltaDriver;
    bool mSlowDelta = false;
    SWORD mHeldDelta = 0;
    bool mDeltaHeld = false;
};

// Steers one shared delta source to one of several children (parameter 0 of
// this object selects the child; it follows the selector object it is linked
// from). A derived class provides the delta source and fills the child slots.
class cMultiContinuousControllerDriverBase : public cNetObject
{
public:
    cMultiContinuousControllerDriverBase(const char *name, UBYTE children,
                                         const char *selectorPath);
    ~cMultiContinuousControllerDriverBase() override = 0;

    void EntrypointMessage(cZKNetMessage &message) override;
    // Movement of the shared source since the previous call.
    virtual SBYTE GetSelectedDelta() = 0;

    void LinkSelectorFrom(const char *selectorPath);
    void SetChildRange(UBYTE index, UWORD lower, UWORD upper, bool zeroIsOff);
    void SetChildEnabled(UBYTE index, UBYTE value);
    // The child's value, moved first by the delta source when it is the
    // selected and enabled child.
    UWORD GetChildValue(UBYTE index);

    UBYTE GetNumberOfChildren() const { return mNumberOfChildren; }
    UBYTE GetSelectedChild() const { return mSelectedChild; }
    cMultiCCDriverChild *GetChild(UBYTE index) const;

protected:
    UBYTE mNumberOfChildren;
    cMultiCCDriverChild **mChildren; // owned, filled by the derived class
    UBYTE mSelectedChild = 0;
    UBYTE *mEnabled;
};
