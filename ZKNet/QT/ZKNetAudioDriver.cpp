/*
 * Connects LED, switch and meter drivers to the network. Each driver owns an audio object, which
 * receives the messages, checks their length, keeps the current value and calls back into the
 * driver through mDriver. Values travel on to other objects through the inform list, and for LEDs
 * and switches UpdateNewObject sends the current one to a single newcomer. Switches also work the
 * other way: ActionTick polls the device and publishes changes. Links between parameters are not
 * made here but handed to the system builder as commands.
 */
#include "ZKNetAudioDriver.h"

#include "ZKNetRegistryRouter.h"
#include "ZKNetSystemBuilder.h"
#include "ZKNetTrace.h"
#include "ZKNetValueConversions.h"

#include <algorithm>

// Must pass before any payload byte is read. The length needed is the end of the last field: a
// meter level message has a two-byte level at 0 and a reset byte at 2, so it needs 3. Longer
// messages are accepted.
bool HasPayload(const cNetObject &object, const cZKNetMessage &message, ULONG needed)
{
    if (message.mLength >= needed)
        return true;
    const char *name = object.GetName();
    ZKNET_ERROR("Parameter message 0x%X for \"%s\" too short: %d bytes, %d needed, ConnId: %d, "
                "Source: 0x%X",
                message.mMethod, name ? name : "", message.mLength, needed, message.mConnectionId,
                message.mSource);
    return false;
}

// True means only that the command was handed to the builder's list, not that the link exists.
// Without a builder, or when the command refuses one of the paths, nothing is added.
bool HandLinkToSystemBuilder(const char *sourcePath, ZK_NET_DATA_SCALE sourceParam,
                             const char *destinationPath, ZK_NET_DATA_SCALE destParam, bool sync,
                             bool remove, bool bidirect)
{
    cSystemBuilder *builder = GetSystemBuilder();
    if (!builder) {
        ZKNET_ERROR("No system builder: link of \"%s\" to \"%s\" not made",
                    sourcePath ? sourcePath : "", destinationPath ? destinationPath : "");
        return false;
    }
    sParameterLinkingCommand command;
    command.Clear();
    if (!command.SetSourcePath(sourcePath) || !command.SetDestinationPath(destinationPath))
        return false;
    command.mSourceParam = sourceParam;
    command.mDestParam = destParam;
    command.mSync = sync ? 1 : 0;
    command.mRemove = remove ? 1 : 0;
    builder->AddLinkCommandToList(command, bidirect);
    return true;
}

// --- the driver base ---------------------------------------------------------------------

cAudioDriver::cAudioDriver() = default;

// Only reports a leftover object. The audio object calls virtual methods of the concrete driver,
// so the derived destructors must call DestroyAudioObject before this one runs.
cAudioDriver::~cAudioDriver()
{
    if (mAudioObject)
        ZKNET_ERROR("ERROR - The audio object should have been destroyed by now");
}

void cAudioDriver::DestroyAudioObject()
{
    delete mAudioObject;
    // Cleared so that the check in the base destructor passes and a second call does nothing.
    mAudioObject = nullptr;
}

const char *cAudioDriver::OwnPath(const char *operation) const
{
    // The object's registered name serves as its path in links. On null the callers make no link
    // at all.
    const char *name = mAudioObject ? mAudioObject->GetName() : nullptr;
    if (!name)
        ZKNET_ERROR("%s: the audio object is missing or not registered", operation);
    return name;
}

// --- LED -----------------------------------------------------------------------------------

cLEDBaseDriver::cLEDBaseDriver(const char *name)
{
    if (!name) {
        ZKNET_ERROR("LED driver without a name: no audio object");
        return;
    }
    mAudioObject = new cLEDObject(name, this);
}

cLEDBaseDriver::~cLEDBaseDriver()
{
    DestroyAudioObject();
}

cLEDObject::cLEDObject(const char *name, cLEDBaseDriver *driver)
    : cNetObject(name, 1, false, false)
    , mDriver(driver)
{ }

cLEDObject::~cLEDObject()
{
    // Done here and not left to the base destructor, while virtual calls still reach this class.
    Unregister();
}

void cLEDObject::EntrypointMessage(cZKNetMessage &message)
{
    if (message.mMethod != PARAMETER_BASE) {
        cNetObject::EntrypointMessage(message);
        return;
    }
    if (!HasPayload(*this, message, 1))
        return;
    const UBYTE state = message.GetUBYTE(0);
    // Listeners hear changes only. If the state is 0 and two messages with 1 arrive, the inform
    // list gets the first one and the device gets both.
    if (state != mLEDState) {
        SendToInformList(message);
        mLEDState = state;
    }
    // The device hears every state message, changed or not.
    if (mDriver)
        mDriver->SetLEDState(state);
}

void cLEDObject::UpdateNewObject(UWORD connectionId, ZK_NET_DATA_SCALE handle,
                                 ZK_NET_DATA_SCALE destinationMethod,
                                 ZK_NET_DATA_SCALE sourceMethod)
{
    if (sourceMethod != PARAMETER_BASE) {
        ZKNET_ERROR("Method undefined at this level");
        return;
    }
    // mControlMessage is reused for each send, so all its fields are set again. The value goes to
    // the one object given, under the method that object asked for.
    mControlMessage.SetLength(1);
    mControlMessage.PutUBYTE(mLEDState, 0);
    mControlMessage.mConnectionId = connectionId;
    mControlMessage.mDestination = handle;
    mControlMessage.mSource = mHandle;
    mControlMessage.mMethod = destinationMethod;
    SendNetMessage(mControlMessage);
}

// --- switch ---------------------------------------------------------------------------------

cSwitchBaseDriver::cSwitchBaseDriver(const char *name, bool onTickList)
{
    if (name)
        mAudioObject = new cSwitchObject(name, this, onTickList);
}

cSwitchBaseDriver::~cSwitchBaseDriver()
{
    DestroyAudioObject();
}

void cSwitchBaseDriver::LinkStateFrom(const char *path, ZK_NET_DATA_SCALE parameter, bool remove,
                                      bool sync, bool bidirect)
{
    // Here the switch is the destination of the link; in LinkStateTo it is the source.
    // PARAMETER_BASE is the switch state in both.
    if (const char *own = OwnPath("LinkStateFrom"))
        HandLinkToSystemBuilder(path, parameter, own, PARAMETER_BASE, sync, remove, bidirect);
}

void cSwitchBaseDriver::LinkStateTo(const char *path, ZK_NET_DATA_SCALE parameter, bool remove,
                                    bool sync, bool bidirect)
{
    if (const char *own = OwnPath("LinkStateTo"))
        HandLinkToSystemBuilder(own, PARAMETER_BASE, path, parameter, sync, remove, bidirect);
}

void cSwitchBaseDriver::SwitchDelta(SWORD) { }

cSwitchObject::cSwitchObject(const char *name, cSwitchBaseDriver *driver, bool onTickList)
    : cNetObject(name, 2, onTickList, false)
    , mDriver(driver)
{ }

cSwitchObject::~cSwitchObject()
{
    Unregister();
}

void cSwitchObject::SetSwitchState(UBYTE state)
{
    if (mDriver)
        mDriver->SetSwitchState(state);
    // Remembered so that the next poll, reading the same state back from the device, sees no
    // change and does not publish it a second time.
    mState = state;
}

void cSwitchObject::EntrypointMessage(cZKNetMessage &message)
{
    if (message.mMethod == PARAMETER_BASE) {
        if (!HasPayload(*this, message, 1))
            return;
        SetSwitchState(message.GetUBYTE(0));
        SendToInformList(message);
        return;
    }
    if (message.mMethod == M_SWITCH_DELTA) {
        // A delta goes to the driver alone. It neither touches mState nor reaches the inform list;
        // a resulting change of state is published when ActionTick finds it.
        if (HasPayload(*this, message, 2) && mDriver)
            mDriver->SwitchDelta(message.GetSWORD(0));
        return;
    }
    cNetObject::EntrypointMessage(message);
}

void cSwitchObject::ActionTick()
{
    if (!mDriver)
        return;
    const UBYTE state = mDriver->GetSwitchState();
    // The first poll only sets the baseline. Without it, a switch already on at start would be
    // published as if it had just been operated.
    if (mFirstTick) {
        mFirstTick = false;
        mState = state;
        return;
    }
    if (state == mState)
        return;
    mState = state;
    mControlMessage.SetLength(1);
    mControlMessage.PutUBYTE(state, 0);
    mControlMessage.mConnectionId = ZK_NET_NO_CONNECTION;
    mControlMessage.mDestination = ZK_NET_NO_HANDLE;
    mControlMessage.mSource = mHandle;
    mControlMessage.mMethod = PARAMETER_BASE;
    SendToInformList(mControlMessage);
}

void cSwitchObject::UpdateNewObject(UWORD connectionId, ZK_NET_DATA_SCALE handle,
                                    ZK_NET_DATA_SCALE destinationMethod,
                                    ZK_NET_DATA_SCALE sourceMethod)
{
    if (sourceMethod != PARAMETER_BASE) {
        cNetObject::UpdateNewObject(connectionId, handle, destinationMethod, sourceMethod);
        return;
    }
    // Not polled yet: capture the device's state first (nothing is published).
    if (mFirstTick)
        ActionTick();
    mControlMessage.SetLength(1);
    mControlMessage.PutUBYTE(mState, 0);
    mControlMessage.mConnectionId = connectionId;
    mControlMessage.mDestination = handle;
    mControlMessage.mSource = mHandle;
    mControlMessage.mMethod = destinationMethod;
    SendNetMessage(mControlMessage);
}

// --- meter ----------------------------------------------------------------------------------

cMeterDisplayDriverBase::cMeterDisplayDriverBase(const char *name, SWORD riseLimit, SWORD fallLimit,
                                                 bool peakHold, UBYTE holdCount)
    : mRiseLimit(riseLimit)
    , mFallLimit(fallLimit)
{
    if (name)
        mAudioObject = new cMeterNet(name, this, riseLimit, fallLimit, peakHold, holdCount);
}

cMeterDisplayDriverBase::~cMeterDisplayDriverBase()
{
    DestroyAudioObject();
}

void cMeterDisplayDriverBase::SetMeterFlag(bool) { }

void cMeterDisplayDriverBase::SetRiseLimit(SWORD limit)
{
    // This is the driver's own copy. The ballistics work with the limits held in cMeterNet, which
    // a call here does not change.
    mRiseLimit = limit;
}

void cMeterDisplayDriverBase::SetFallLimit(SWORD limit)
{
    mFallLimit = limit;
}

cMeterNet::cMeterNet(const char *name, cMeterDisplayDriverBase *driver, SWORD riseLimit,
                     SWORD fallLimit, bool peakHold, UBYTE holdCount)
    : cNetObject(name, 7, false, false)
    , mDriver(driver)
    , mRiseLimit(riseLimit)
    , mFallLimit(fallLimit)
    , mPeakHold(peakHold)
    , mHoldCount(holdCount)
{ }

cMeterNet::~cMeterNet()
{
    Unregister();
}

void cMeterNet::EntrypointMessage(cZKNetMessage &message)
{
    // Cases that break are forwarded to the inform list below. A message that is too short returns
    // early and is not forwarded, nor is one left to the base class.
    switch (message.mMethod) {
    case PARAMETER_BASE + 0:
        if (!HasPayload(*this, message, 3))
            return;
        MeterLevel(message.GetSWORD(0), message.GetUBYTE(2));
        break;
    case PARAMETER_BASE + 1:
        if (!HasPayload(*this, message, 4))
            return;
        // Level and peak are taken as given, bypassing the ballistics; the rise and fall limits
        // are not applied to them.
        mLevel = message.GetSWORD(0);
        mPeak = message.GetSWORD(2);
        if (mDriver)
            mDriver->DisplayMeterLevel(mLevel, mPeak);
        break;
    case PARAMETER_BASE + 2:
        if (!HasPayload(*this, message, 2))
            return;
        mRiseLimit = UWORDToInt(message.GetUWORD(0));
        if (mDriver)
            mDriver->SetRiseLimit(mRiseLimit);
        break;
    case PARAMETER_BASE + 3:
        if (!HasPayload(*this, message, 2))
            return;
        mFallLimit = UWORDToInt(message.GetUWORD(0));
        if (mDriver)
            mDriver->SetFallLimit(mFallLimit);
        break;
    case PARAMETER_BASE + 4:
        if (!HasPayload(*this, message, 1))
            return;
        // A countdown already running keeps its old length; the new count is used when the
        // countdown is next loaded.
        mHoldCount = message.GetUBYTE(0);
        break;
    case PARAMETER_BASE + 5:
        if (!HasPayload(*this, message, 1))
            return;
        mPeakHold = UBYTEToBool(message.GetUBYTE(0));
        break;
    case PARAMETER_BASE + 6: {
        if (!HasPayload(*this, message, 1))
            return;
        const bool flag = UBYTEToBool(message.GetUBYTE(0));
        if (mDriver)
            mDriver->SetMeterFlag(flag);
        break;
    }
    default:
        cNetObject::EntrypointMessage(message);
        return;
    }
    SendToInformList(message);
}

void cMeterNet::MeterLevel(SWORD input, UBYTE reset)
{
    // A reset or the very first level jumps straight to the input, since there is no earlier level
    // worth moving from.
    if (reset != 0 || mFirstLevel) {
        mLevel = input;
        mPeak = input;
        mFirstLevel = false;
    } else {
        ApplyBallistics(input);
    }
    if (mDriver)
        mDriver->DisplayMeterLevel(mLevel, mPeak);
}

// Moves the level towards the input by at most one limit per message, so the speed of the meter
// depends on how often levels arrive. The sums are formed in int because they may leave the range
// of SWORD.
void cMeterNet::ApplyBallistics(SWORD input)
{
    const int level = mLevel;
    if (input > level) {
        // With level 100 and rise limit 50, an input of 300 gives 150, while an input of 120 is
        // reached at once.
        mLevel = mRiseLimit == ZKNET_METER_NO_RISE_LIMIT
            ? input
            : static_cast<SWORD>(
                std::min(level + static_cast<int>(mRiseLimit), static_cast<int>(input)));
    } else {
        // The limit is added, so a falling step is a negative number: level 100, limit -20 and
        // input 0 give 80, and input 90 gives 90.
        mLevel = mFallLimit == ZKNET_METER_FLOOR
            ? input
            : static_cast<SWORD>(
                std::max(level + static_cast<int>(mFallLimit), static_cast<int>(input)));
    }
    if (!mPeakHold) {
        mPeak = mLevel;
        return;
    }
    // The peak follows the raw input; the hold is counted in level messages.
    if (input > mPeak) {
        // The raw input may be ahead of the limited level: in the rise example the level shows 150
        // but the peak 300.
        mPeak = input;
        mHoldCountdown = mHoldCount;
    } else if (mHoldCountdown > 0) {
        // With a hold count of 3, the third message in a row that does not exceed the peak drops
        // it to that message's input, and the count starts anew. An input equal to the peak counts
        // down too.
        if (--mHoldCountdown == 0) {
            mPeak = input;
            mHoldCountdown = mHoldCount;
        }
    }
}
