/*
 * Turns the position, touch and movement of a control into bus messages, and bus messages into
 * driver calls. A tick polls the driver and publishes what differs from the object's stored copy;
 * an arriving message is applied to the driver, read back into that copy and passed to the
 * subscribers. Posted values take the message path too, so the driver is set on the dispatch
 * thread. The delta variant adds movement to both paths, and a multi-controller lets one delta
 * source move whichever child is selected, during that child's own poll. The objects keep a bare
 * pointer to their driver, so a driver destroys its object first.
 */
#include "ZKNetContinuousController.h"

#include "ZKNetRegistryRouter.h"
#include "ZKNetTrace.h"

#include <cmath>

// --- the driver -------------------------------------------------------------------------------

cContinuousControllerDriver::cContinuousControllerDriver(const char *name, UWORD lower, UWORD upper,
                                                         bool zeroIsOff, bool createObject)
{
    // The range is in place before the object exists, because the object's handlers read it
    // through the driver. The call reaches this class's version, so a derived class that computes
    // something from the span must do so in its own constructor.
    cContinuousControllerDriver::SetRange(lower, upper, zeroIsOff);
    if (name && createObject)
        mAudioObject = new cContinuousController(name, this, 4);
}

cContinuousControllerDriver::~cContinuousControllerDriver()
{
    // Derived destructors make the same call earlier, while their overrides of the operations the
    // object calls still exist. This one covers an object that is still there.
    DestroyAudioObject();
}

cContinuousController *cContinuousControllerDriver::Controller() const
{
    // The cast holds because the constructors here store a cContinuousController or its delta
    // variant. A null pointer stays null, which the posting methods test.
    return static_cast<cContinuousController *>(mAudioObject);
}

void cContinuousControllerDriver::SetRange(UWORD lower, UWORD upper, bool zeroIsOff)
{
    mRangeLower = lower;
    mRangeUpper = upper;
    // An inverted range gets span 0 instead of a wrapped one: 10 to 5 would otherwise give 65531.
    // ValueToFraction relies on the 0 to avoid its division.
    mSpan = upper >= lower ? static_cast<UWORD>(upper - lower) : 0;
    mZeroIsOff = zeroIsOff ? 1 : 0;
}

void cContinuousControllerDriver::SetAuxiliaryFlag(bool flag)
{
    mAuxiliaryFlag = flag ? 1 : 0;
}

void cContinuousControllerDriver::LinkRangeFrom(const char *path, ZK_NET_DATA_SCALE parameter,
                                                bool remove)
{
    // In the "From" links this object is the destination and in the "To" links the source, so the
    // argument pairs swap places between them.
    if (const char *own = OwnPath("LinkRangeFrom"))
        HandLinkToSystemBuilder(path, parameter, own, M_CONTINUOUS_CONTROLLER_RANGE, true, remove,
                                false);
}

void cContinuousControllerDriver::LinkValueFrom(const char *path, ZK_NET_DATA_SCALE parameter,
                                                bool remove, bool bidirect)
{
    if (const char *own = OwnPath("LinkValueFrom"))
        HandLinkToSystemBuilder(path, parameter, own, M_CONTINUOUS_CONTROLLER_VALUE, true, remove,
                                bidirect);
}

void cContinuousControllerDriver::LinkRangeTo(const char *path, ZK_NET_DATA_SCALE parameter,
                                              bool remove)
{
    if (const char *own = OwnPath("LinkRangeTo"))
        HandLinkToSystemBuilder(own, M_CONTINUOUS_CONTROLLER_RANGE, path, parameter, true, remove,
                                false);
}

void cContinuousControllerDriver::LinkValueTo(const char *path, ZK_NET_DATA_SCALE parameter,
                                              bool remove, bool bidirect)
{
    if (const char *own = OwnPath("LinkValueTo"))
        HandLinkToSystemBuilder(own, M_CONTINUOUS_CONTROLLER_VALUE, path, parameter, true, remove,
                                bidirect);
}

void cContinuousControllerDriver::PostContinuousControllerValue(UWORD value)
{
    if (cContinuousController *controller = Controller())
        controller->PostContinuousControllerValue(value);
    else
        ZKNET_ERROR("PostContinuousControllerValue: audio object not created!");
}

void cContinuousControllerDriver::PostContinuousControllerRangeAndValue(UWORD lower, UWORD upper,
                                                                        UWORD value)
{
    if (cContinuousController *controller = Controller())
        controller->PostContinuousControllerRangeAndValue(lower, upper, value);
    else
        ZKNET_ERROR("PostContinuousControllerRangeAndValue: audio object not created!");
}

// Takes an int so that a sum below 0 or above 65535 can be clamped before it is narrowed. With a
// range of 100 to 1000, -156 becomes 100 and 1200 becomes 1000.
UWORD cContinuousControllerDriver::ClampToRange(int value) const
{
    if (value > mRangeUpper)
        return mRangeUpper;
    return static_cast<UWORD>(std::max(value, static_cast<int>(mRangeLower)));
}

// Converts a position within the range to the presented value. With zero-is-off and a lower bound
// of 100, 100 becomes 0 and 101 stays 101; ZeroToMinimum goes the other way and turns 0 into 100.
UWORD cContinuousControllerDriver::MinimumToZero(const UWORD &value) const
{
    return mZeroIsOff && value == mRangeLower ? 0 : value;
}

UWORD cContinuousControllerDriver::ZeroToMinimum(const UWORD &value) const
{
    return mZeroIsOff && value == 0 ? mRangeLower : value;
}

// Values outside the range are clamped first, so the result stays within 0 to 1. With a range of
// 100 to 300, 150 gives 50 / 200 = 0.25.
float cContinuousControllerDriver::ValueToFraction(UWORD value) const
{
    if (mSpan == 0)
        return 0.0f;
    return static_cast<float>(ClampToRange(value) - mRangeLower) / static_cast<float>(mSpan);
}

// Reverses ValueToFraction with rounding: for a range of 100 to 300, 0.25 gives 100 + 50 = 150.
// With zero-is-off, a fraction of 0 or less gives 0, but a tiny positive one such as 0.001 rounds
// to the lower bound, 100.
UWORD cContinuousControllerDriver::FractionToValue(float fraction) const
{
    // NaN fails every comparison below and would reach lround, which has no defined result for it.
    if (std::isnan(fraction))
        fraction = 0.0f;
    if (fraction < 0.0f) {
        if (mZeroIsOff)
            return 0;
        fraction = 0.0f;
    }
    if (fraction > 1.0f)
        fraction = 1.0f;
    if (fraction == 0.0f && mZeroIsOff)
        return 0;
    const float scaled = static_cast<float>(mSpan) * fraction;
    // Does not overflow a UWORD: the fraction is at most 1 here, and the lower bound plus the span
    // is the upper bound.
    return static_cast<UWORD>(mRangeLower + std::lround(scaled));
}

// --- the delta driver ----------------------------------------------------------------------------

cContinuousControllerWithDeltaDriver::cContinuousControllerWithDeltaDriver(const char *name,
                                                                           UWORD lower, UWORD upper,
                                                                           bool zeroIsOff,
                                                                           bool createObject)
    : cContinuousControllerDriver(name, lower, upper, zeroIsOff, false)
{
    if (!createObject)
        return;
    if (!name) {
        ZKNET_ERROR("Continuous controller with delta needs a name for its audio object");
        return;
    }
    // The base constructor was told not to create an object, since it would have made the
    // four-parameter kind. The fifth parameter is the delta.
    mAudioObject = new cContinuousControllerWithDelta(name, this, 5);
}

cContinuousControllerWithDeltaDriver::~cContinuousControllerWithDeltaDriver()
{
    DestroyAudioObject();
}

void cContinuousControllerWithDeltaDriver::LinkDeltaTo(const char *path,
                                                       ZK_NET_DATA_SCALE parameter, bool remove,
                                                       bool bidirect)
{
    // Linked without sync, unlike range and value: a delta is a movement, not a state, and
    // UpdateNewObject has no case that could answer for it.
    if (const char *own = OwnPath("LinkDeltaTo"))
        HandLinkToSystemBuilder(own, M_CONTINUOUS_CONTROLLER_DELTA, path, parameter, false, remove,
                                bidirect);
}

void cContinuousControllerWithDeltaDriver::UseSlowDeltaGeneration()
{
    if (!mAudioObject) {
        ZKNET_ERROR("Audio object not created!");
        return;
    }
    // Valid because this class's constructor stores the delta variant, not the plain controller.
    static_cast<cContinuousControllerWithDelta *>(mAudioObject)->SetSlowDelta();
}

// --- the multi-controller child
// ----------------------------------------------------------------------

cMultiCCDriverChild::cMultiCCDriverChild(cMultiContinuousControllerDriverBase *parent, UBYTE index,
                                         const char *name)
    : cContinuousControllerDriver(name, 0, 0xFFFF, false, true)
    , mParent(parent)
    , mIndex(index)
{
    // Only reported: the child is still built, and GetValue then falls back to the child's own
    // value because the parent has no matching slot.
    if (!parent || index >= parent->GetNumberOfChildren())
        ZKNET_ERROR("Multi-controller child \"%s\": index %d outside its parent's %d children",
                    name ? name : "", index, parent ? parent->GetNumberOfChildren() : 0);
    // The base constructor ran the base SetRange, not the override, so the step for the full range
    // is still missing here.
    UpdateStep();
}

cMultiCCDriverChild::~cMultiCCDriverChild()
{
    DestroyAudioObject();
}

UBYTE cMultiCCDriverChild::GetTouched()
{
    return 0;
}

// A poll goes through the parent, which may first move this child. Each call on the selected child
// uses up shared movement, so an extra caller takes it away from the tick. The slot must hold this
// very child; until the derived class has filled it in, the child's own value is used.
UWORD cMultiCCDriverChild::GetValue()
{
    if (mParent && mIndex < mParent->GetNumberOfChildren() && mParent->GetChild(mIndex) == this)
        return mParent->GetChildValue(mIndex);
    return MinimumToZero(mValue);
}

// The stored value stays within the range, so 0 is stored as the lower bound. With zero-is-off
// GetValue turns it back into 0.
void cMultiCCDriverChild::SetValue(UWORD value)
{
    mValue = ClampToRange(value);
}

// The step depends on the span, so it must follow each range change. The stored value is left as
// it is; the next SetValue or movement clamps it.
void cMultiCCDriverChild::SetRange(UWORD lower, UWORD upper, bool zeroIsOff)
{
    cContinuousControllerDriver::SetRange(lower, upper, zeroIsOff);
    UpdateStep();
}

void cMultiCCDriverChild::ApplyRange(UWORD lower, UWORD upper, bool zeroIsOff)
{
    SetRange(lower, upper, zeroIsOff);
}

void cMultiCCDriverChild::UpdateStep()
{
    // About 85 delta units cross a range, at most 256 cross the full one.
    const double step = static_cast<double>(mSpan) / 256.0 * 3.0 + 0.5;
    // A span of 1000 gives 12.2, so a step of 12. A span of 10 gives 0.6 and is raised to 1, as a
    // step of 0 would never move the child. The full span gives 768 and is cut to 256.
    const int whole = static_cast<int>(step);
    mStep = static_cast<UWORD>(whole < 1 ? 1 : (whole > 256 ? 256 : whole));
}

// --- the controller object
// -----------------------------------------------------------------------------

cContinuousController::cContinuousController(const char *name, cContinuousControllerDriver *driver,
                                             ZK_NET_DATA_SCALE numberOfParameters)
    : cNetObject(name, numberOfParameters, true, false)
    , mDriver(driver)
{ }

cContinuousController::~cContinuousController()
{
    Unregister();
}

// Cases that break pass the received message on to the subscribers unchanged; those that return do
// not. The handlers therefore only update the driver and the stored copy, and must not publish
// themselves.
void cContinuousController::EntrypointMessage(cZKNetMessage &message)
{
    switch (message.mMethod) {
    case M_CONTINUOUS_CONTROLLER_VALUE:
        if (!HasPayload(*this, message, 2))
            return;
        ContinuousControllerValue(message.GetUWORD(0));
        break;
    case M_CONTINUOUS_CONTROLLER_TOUCHED:
        // Touch comes from polling the driver in ActionTick, so nothing on the bus can set it.
        ZKNET_ERROR("M_CONTINUOUS_CONTROLLER_TOUCHED - is read only");
        return;
    case M_CONTINUOUS_CONTROLLER_RANGE:
        // Layout: lower bound at byte 0, upper at 2, zero-is-off at 4. A value at bytes 5 and 6 is
        // optional, so it is not demanded here.
        if (!HasPayload(*this, message, 5))
            return;
        ContinuousControllerRange(message);
        break;
    case M_CONTINUOUS_CONTROLLER_AUXILIARY:
        if (!HasPayload(*this, message, 1))
            return;
        if (mDriver)
            mDriver->SetAuxiliaryFlag(message.GetUBYTE(0) != 0);
        break;
    default:
        cNetObject::EntrypointMessage(message);
        return;
    }
    SendToInformList(message);
}

void cContinuousController::ContinuousControllerValue(UWORD value)
{
    if (!mDriver)
        return;
    mDriver->SetValue(value);
    // What the device made of it, so the next tick does not publish it again.
    mValue = mDriver->GetValue();
}

void cContinuousController::ContinuousControllerRange(const cZKNetMessage &message)
{
    const UWORD lower = message.GetUWORD(0);
    const UWORD upper = message.GetUWORD(2);
    if (upper < lower) {
        ZKNET_ERROR("ControllerRangeUpper = %d, is lower than ControllerRangeLower = %d", upper,
                    lower);
        return;
    }
    if (!mDriver)
        return;
    // The new range must be set before the clamp below, which reads the driver's bounds.
    mDriver->SetRange(lower, upper, message.GetUBYTE(4) != 0);
    // Only a length of 7 or more holds both value bytes. Otherwise the present value is fitted to
    // the new range: a stored 900 becomes 500 when the range shrinks to 0 to 500.
    const UWORD value = message.mLength > 6 ? message.GetUWORD(5) : mValue;
    mDriver->SetValue(mDriver->ClampToRange(value));
    mValue = mDriver->GetValue();
}

void cContinuousController::ActionTick()
{
    if (!mDriver)
        return;
    const UWORD value = mDriver->GetValue();
    const UBYTE touched = mDriver->GetTouched();
    // The first poll only sets the baseline, so a control's resting position is not announced as a
    // change. Subscribers that want it get it through UpdateNewObject.
    if (mFirstTick) {
        mFirstTick = false;
        mValue = value;
        mTouched = touched;
        return;
    }
    if (value != mValue) {
        // Stored before publishing, because PublishValue sends the member.
        mValue = value;
        PublishValue();
    }
    if (touched != mTouched) {
        mTouched = touched;
        PublishTouched();
    }
}

// Fills the object's one reusable message, which UpdateNewObject shares, so both must stay on the
// dispatch thread. The length is set before the bytes are written.
void cContinuousController::Publish(ZK_NET_DATA_SCALE method, const UBYTE *payload, ULONG length)
{
    mControlMessage.SetLength(length);
    for (ULONG i = 0; i < length; ++i)
        mControlMessage.PutUBYTE(payload[i], i);
    mControlMessage.mConnectionId = ZK_NET_NO_CONNECTION;
    mControlMessage.mDestination = ZK_NET_NO_HANDLE;
    mControlMessage.mSource = mHandle;
    mControlMessage.mMethod = method;
    SendToInformList(mControlMessage);
}

void cContinuousController::PublishValue()
{
    // High byte first: 0x1234 goes out as 0x12, 0x34.
    const UBYTE payload[2] = {static_cast<UBYTE>(mValue >> 8), static_cast<UBYTE>(mValue & 0xFF)};
    Publish(M_CONTINUOUS_CONTROLLER_VALUE, payload, 2);
}

void cContinuousController::PublishTouched()
{
    Publish(M_CONTINUOUS_CONTROLLER_TOUCHED, &mTouched, 1);
}

// Answers a single subscriber: sourceMethod picks the parameter to read here, destinationMethod is
// the one it arrives as over there. Value and touch come from the stored copy rather than a fresh
// poll, which for a multi-controller child could use up movement.
void cContinuousController::UpdateNewObject(UWORD connectionId, ZK_NET_DATA_SCALE handle,
                                            ZK_NET_DATA_SCALE destinationMethod,
                                            ZK_NET_DATA_SCALE sourceMethod)
{
    cZKNetMessage &message = mControlMessage;
    switch (sourceMethod) {
    case M_CONTINUOUS_CONTROLLER_VALUE:
        message.SetLength(2);
        message.PutUWORD(mValue, 0);
        break;
    case M_CONTINUOUS_CONTROLLER_TOUCHED:
        message.SetLength(1);
        message.PutUBYTE(mTouched, 0);
        break;
    case M_CONTINUOUS_CONTROLLER_RANGE:
        message.SetLength(5);
        message.PutUWORD(mDriver ? mDriver->GetRangeLower() : 0, 0);
        message.PutUWORD(mDriver ? mDriver->GetRangeUpper() : 0, 2);
        message.PutUBYTE(mDriver && mDriver->GetZeroIsOff() ? 0xFF : 0, 4);
        break;
    default:
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    message.mConnectionId = connectionId;
    message.mDestination = handle;
    message.mSource = mHandle;
    message.mMethod = destinationMethod;
    SendNetMessage(message);
}

// Sends the value to this object instead of calling the driver, so EntrypointMessage applies it,
// stores it and informs the subscribers in one place. Without a driver the limits are 0 to 0xFFFF
// and nothing is clamped.
void cContinuousController::PostContinuousControllerValue(UWORD value)
{
    // The range changes on the dispatch thread: read it under the registry.
    LockRegistryRouter();
    const UWORD lower = mDriver ? mDriver->GetRangeLower() : 0;
    const UWORD upper = mDriver ? mDriver->GetRangeUpper() : 0xFFFF;
    const ZK_NET_DATA_SCALE handle = mHandle;
    if (value > upper) {
        ZKNET_ERROR("PostCCValue provided out of range value. Min:%d, Max:%d, Val:%d, \"%s\"",
                    lower, upper, value, NameText());
        value = upper;
    }
    if (value < lower) {
        ZKNET_ERROR("PostCCValue provided out of range value. Min:%d, Max:%d, Val:%d, \"%s\"",
                    lower, upper, value, NameText());
        value = lower;
    }
    UnlockRegistryRouter();
    // A message of its own, since mControlMessage belongs to the dispatch thread and this may run
    // on another.
    cZKNetMessage message(2);
    message.PutUWORD(value, 0);
    message.mConnectionId = ZK_NET_LOCAL_CONNECTION;
    message.mDestination = handle;
    message.mSource = handle;
    message.mMethod = M_CONTINUOUS_CONTROLLER_VALUE;
    SendNetMessage(message);
}

// Clamps against the new bounds, not the driver's present ones, which change only once the message
// is handled. The zero-is-off setting is carried over from the driver, because the range message
// always includes it.
void cContinuousController::PostContinuousControllerRangeAndValue(UWORD lower, UWORD upper,
                                                                  UWORD value)
{
    if (value > upper) {
        ZKNET_ERROR("PostContinuousControllerRangeAndValue provided out of range values. Min:%d, "
                    "Max:%d, Val:%d",
                    lower, upper, value);
        value = upper;
    }
    if (value < lower) {
        ZKNET_ERROR("PostContinuousControllerRangeAndValue provided out of range values. Min:%d, "
                    "Max:%d, Val:%d",
                    lower, upper, value);
        value = lower;
    }
    LockRegistryRouter();
    const bool zeroIsOff = mDriver && mDriver->GetZeroIsOff();
    const ZK_NET_DATA_SCALE handle = mHandle;
    UnlockRegistryRouter();
    cZKNetMessage range(7);
    range.PutUWORD(lower, 0);
    range.PutUWORD(upper, 2);
    range.PutUBYTE(zeroIsOff ? 0xFF : 0, 4);
    // The value travels with the range, so the device goes straight to its new position rather
    // than to the old one fitted to the new range.
    range.PutUWORD(value, 5);
    range.mConnectionId = ZK_NET_LOCAL_CONNECTION;
    range.mDestination = handle;
    range.mSource = handle;
    range.mMethod = M_CONTINUOUS_CONTROLLER_RANGE;
    SendNetMessage(range);
    // The range message goes out as the range parameter, so the position is repeated as the value
    // parameter that LinkValueTo uses. It has to come second: going from 0..100 to 0..1000 with
    // 800, a child given the value first would clamp it to 100.
    cZKNetMessage position(2);
    position.PutUWORD(value, 0);
    position.mConnectionId = ZK_NET_LOCAL_CONNECTION;
    position.mDestination = handle;
    position.mSource = handle;
    position.mMethod = M_CONTINUOUS_CONTROLLER_VALUE;
    SendNetMessage(position);
}

// --- the delta variant
// ------------------------------------------------------------------------------------

cContinuousControllerWithDelta::cContinuousControllerWithDelta(
    const char *name, cContinuousControllerWithDeltaDriver *driver,
    ZK_NET_DATA_SCALE numberOfParameters)
    : cContinuousController(name, driver, numberOfParameters)
    , mDeltaDriver(driver)
{ }

// A delta is applied and passed on but not stored. If it moves the device's value, the next tick
// finds the difference and publishes it.
void cContinuousControllerWithDelta::EntrypointMessage(cZKNetMessage &message)
{
    if (message.mMethod != M_CONTINUOUS_CONTROLLER_DELTA) {
        cContinuousController::EntrypointMessage(message);
        return;
    }
    if (!HasPayload(*this, message, 2))
        return;
    if (mDeltaDriver)
        mDeltaDriver->ApplyDelta(message.GetSWORD(0));
    SendToInformList(message);
}

// Movement goes out before the value that results from it. Deltas have no baseline, so even the
// first tick can publish one.
void cContinuousControllerWithDelta::ActionTick()
{
    GenerateDelta();
    cContinuousController::ActionTick();
}

void cContinuousControllerWithDelta::PublishDelta(SWORD delta)
{
    // Sent as two's complement, so -2 becomes the bytes 0xFF, 0xFE.
    const UWORD raw = static_cast<UWORD>(delta);
    const UBYTE payload[2] = {static_cast<UBYTE>(raw >> 8), static_cast<UBYTE>(raw & 0xFF)};
    Publish(M_CONTINUOUS_CONTROLLER_DELTA, payload, 2);
}

void cContinuousControllerWithDelta::GenerateDelta()
{
    if (!mDeltaDriver)
        return;
    // Read on every tick, in slow mode too, because each call returns the movement since the one
    // before.
    const SWORD delta = mDeltaDriver->GetDelta();
    if (!mSlowDelta) {
        if (delta != 0)
            PublishDelta(delta);
        return;
    }
    // Slow mode holds the first movement for one tick and sends it with the next. Deltas 3, 4, 0,
    // 5, -5 send 7 on the second tick and nothing on the fifth, where the sum is 0.
    if (!mDeltaHeld) {
        if (delta != 0) {
            mHeldDelta = delta;
            mDeltaHeld = true;
        }
        return;
    }
    mDeltaHeld = false;
    // Added as unsigned values and cut back to 16 bits, which keeps the sign right: -1 and 3 give
    // 65535 + 3 = 65538, which becomes 2.
    const SWORD sum
        = static_cast<SWORD>(static_cast<UWORD>(mHeldDelta) + static_cast<UWORD>(delta));
    mHeldDelta = 0;
    if (sum != 0)
        PublishDelta(sum);
}

// --- the multi-controller
// ----------------------------------------------------------------------------------

cMultiContinuousControllerDriverBase::cMultiContinuousControllerDriverBase(const char *name,
                                                                           UBYTE children,
                                                                           const char *selectorPath)
    : cNetObject(name, 1, false, false)
    , mNumberOfChildren(children)
    , mChildren(new cMultiCCDriverChild *[children]())
    , mEnabled(new UBYTE[children]())
{
    // Both arrays start zeroed: the slots are empty until the derived class fills them, and every
    // child is disabled until its flag is set.
    LinkSelectorFrom(selectorPath);
}

cMultiContinuousControllerDriverBase::~cMultiContinuousControllerDriverBase()
{
    // Leaves the bus before the children and arrays that its handlers and lookups use are
    // released.
    Unregister();
    for (UBYTE i = 0; i < mNumberOfChildren; ++i) {
        delete mChildren[i];
        mChildren[i] = nullptr;
    }
    // Freed after the children, because a child's GetValue looks up its slot in this array.
    delete[] mChildren;
    delete[] mEnabled;
}

void cMultiContinuousControllerDriverBase::LinkSelectorFrom(const char *selectorPath)
{
    if (!GetName()) {
        ZKNET_ERROR("LinkSelectorFrom: the multi-controller is not registered");
        return;
    }
    HandLinkToSystemBuilder(selectorPath, PARAMETER_BASE, GetName(), PARAMETER_BASE, true, false,
                            false);
}

void cMultiContinuousControllerDriverBase::EntrypointMessage(cZKNetMessage &message)
{
    if (message.mMethod != PARAMETER_BASE) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    if (!HasPayload(*this, message, 1))
        return;
    // An index out of range is kept, not refused: GetChildValue compares against it, so with 4
    // children a 7 matches none and all hold still. The selection is not passed on to subscribers.
    mSelectedChild = message.GetUBYTE(0);
    if (mSelectedChild >= mNumberOfChildren)
        ZKNET_ERROR("Multi-controller \"%s\": child %d selected, it has %d: none moves", NameText(),
                    mSelectedChild, mNumberOfChildren);
}

cMultiCCDriverChild *cMultiContinuousControllerDriverBase::GetChild(UBYTE index) const
{
    return index < mNumberOfChildren ? mChildren[index] : nullptr;
}

void cMultiContinuousControllerDriverBase::SetChildRange(UBYTE index, UWORD lower, UWORD upper,
                                                         bool zeroIsOff)
{
    // An index out of range or an empty slot is ignored without an error line.
    if (cMultiCCDriverChild *child = GetChild(index))
        child->ApplyRange(lower, upper, zeroIsOff);
}

void cMultiContinuousControllerDriverBase::SetChildEnabled(UBYTE index, UBYTE value)
{
    if (index >= mNumberOfChildren) {
        ZKNET_ERROR("SetChildEnabled: index %d outside the %d children of \"%s\"", index,
                    mNumberOfChildren, NameText());
        return;
    }
    mEnabled[index] = value;
}

UWORD cMultiContinuousControllerDriverBase::GetChildValue(UBYTE index)
{
    cMultiCCDriverChild *child = GetChild(index);
    if (!child) {
        ZKNET_ERROR("GetChildValue: no child %d in \"%s\" (%d children)", index, NameText(),
                    mNumberOfChildren);
        return 0;
    }
    if (index == mSelectedChild) {
        // Read once per tick, by the poll of the selected child.
        const SBYTE delta = GetSelectedDelta();
        // The delta has been read even if the child is disabled, so that movement is dropped and
        // does not make the child jump when it is enabled. With step 12, a stored 500 and delta -3
        // give 464; the sum is an int, so it can leave the range before the clamp.
        if (mEnabled[index] != 0 && delta != 0)
            child->StoreValue(child->ClampToRange(static_cast<int>(child->GetStoredValue())
                                                  + static_cast<int>(delta) * child->GetStep()));
    }
    // The stored value keeps the real lower bound and only the result shows 0, so later movement
    // starts from the right position.
    return child->MinimumToZero(child->GetStoredValue());
}
