/*
 * Drives control objects for faders, encoders, meters, LEDs, switches and multi-controllers
 * through fake drivers that record what they are told and report whatever a test puts in their
 * device fields. A test builds a kernel, then drivers, which create their network objects, and
 * usually lets a recording watcher subscribe to some parameters. Messages and ticks are posted and
 * the queue is drained at once, after which the driver calls, the stored state and the published
 * messages are compared. The kernel has to exist before the drivers and outlive them, and a
 * multi-controller also needs the global system builder in place first, because its constructor
 * requests a link.
 */
#include "TraceCapture.h"
#include "ZKNetContinuousController.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetSystemBuilder.h"
#include "ZKNetTestKit.h"

#include <QtTest/QtTest>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// --- fake device drivers ----------------------------------------------------------------------

class cFakeLED : public cLEDBaseDriver
{
public:
    explicit cFakeLED(const char *name)
        : cLEDBaseDriver(name)
    { }
    // The object is destroyed here, while the overrides of this class still exist. The base
    // destructor reports an error if it finds an object left over, so each driver with an object
    // of its own does the same in its destructor.
    ~cFakeLED() override { DestroyAudioObject(); }
    void SetLEDState(UBYTE state) override { mStates.push_back(state); }
    // Holds each state in the order told, repeats included, so a test can tell a repeated call
    // from a suppressed one.
    std::vector<UBYTE> mStates;
};

// Stands in for a switch that can be polled as well as told. Tests write mDevice to press or
// release it, and the vectors log what came from the network side.
class cFakeSwitch : public cSwitchBaseDriver
{
public:
    cFakeSwitch(const char *name, bool onTickList)
        : cSwitchBaseDriver(name, onTickList)
    { }
    ~cFakeSwitch() override { DestroyAudioObject(); }
    UBYTE GetSwitchState() override { return mDevice; }
    void SetSwitchState(UBYTE state) override
    {
        // A state that is told also becomes the state that is polled. Without this, the tick after
        // a received state would see a difference and publish the old device state as a change.
        mDevice = state;
        mSet.push_back(state);
    }
    void SwitchDelta(SWORD delta) override { mDeltas.push_back(delta); }
    UBYTE mDevice = 0;
    std::vector<UBYTE> mSet;
    std::vector<SWORD> mDeltas;
};

class cFakeMeter : public cMeterDisplayDriverBase
{
public:
    cFakeMeter(const char *name, SWORD rise, SWORD fall, bool peakHold, UBYTE holdCount)
        : cMeterDisplayDriverBase(name, rise, fall, peakHold, holdCount)
    { }
    ~cFakeMeter() override { DestroyAudioObject(); }
    void DisplayMeterLevel(SWORD level, SWORD peak) override { mShown.push_back({level, peak}); }
    void SetMeterFlag(bool flag) override { mFlags.push_back(flag); }
    // Level and peak of each display call, after the driver base has applied its rise, fall and
    // hold rules.
    std::vector<std::pair<SWORD, SWORD>> mShown;
    std::vector<bool> mFlags;
};

// A fader; optionally it only takes multiples of ten.
class cFakeFader : public cContinuousControllerDriver
{
public:
    // A null name or createObject set to false gives a driver without a network object, which is
    // enough for testing the range arithmetic alone.
    cFakeFader(const char *name, UWORD lower, UWORD upper, bool zeroIsOff = false,
               bool createObject = true)
        : cContinuousControllerDriver(name, lower, upper, zeroIsOff, createObject)
    { }
    ~cFakeFader() override { DestroyAudioObject(); }
    UBYTE GetTouched() override { return mTouched; }
    UWORD GetValue() override { return mDevice; }
    void SetValue(UWORD value) override
    {
        // Integer division drops the last digit: with mTens set, 457 becomes 45 * 10 = 450. This
        // lets a test tell the value sent to the device from the value the device settles on.
        mDevice = mTens ? UWORD(value / 10 * 10) : value;
        // The log keeps the value as it was asked for, before rounding.
        mSet.push_back(value);
    }
    void SetAuxiliaryFlag(bool flag) override
    {
        // The base version still runs, so recording the call does not cut out the handling behind
        // GetAuxiliaryFlag.
        cContinuousControllerDriver::SetAuxiliaryFlag(flag);
        mAux.push_back(flag);
    }
    // The position and touch state a poll reads. Tests change them directly to imitate a hand on
    // the fader.
    UWORD mDevice = 0;
    UBYTE mTouched = 0;
    bool mTens = false;
    std::vector<UWORD> mSet;
    std::vector<bool> mAux;
};

// An encoder that has movement but no position: it reads back 0 and drops values it is given, so
// only its deltas carry information.
class cFakeEncoder : public cContinuousControllerWithDeltaDriver
{
public:
    explicit cFakeEncoder(const char *name, bool createObject = true)
        : cContinuousControllerWithDeltaDriver(name, 0, 1000, false, createObject)
    { }
    ~cFakeEncoder() override { DestroyAudioObject(); }
    UBYTE GetTouched() override { return 0; }
    UWORD GetValue() override { return 0; }
    void SetValue(UWORD) override { }
    SWORD GetDelta() override
    {
        // An empty queue reads as no movement, so a test may tick more often than it has queued
        // deltas.
        if (mDeltas.empty())
            return 0;
        const SWORD delta = mDeltas.front();
        // Each read takes one delta off the queue, which ties one queued entry to one poll.
        mDeltas.pop_front();
        return delta;
    }
    void ApplyDelta(SWORD delta) override { mApplied.push_back(delta); }
    std::deque<SWORD> mDeltas;
    std::vector<SWORD> mApplied;
};

// The parent of several child controllers that share one delta source. The base class decides
// which child is selected; this class builds the children and supplies the delta.
class cFakeMulti : public cMultiContinuousControllerDriverBase
{
public:
    cFakeMulti(const char *name, UBYTE children, const char *selector)
        : cMultiContinuousControllerDriverBase(name, children, selector)
    {
        for (UBYTE i = 0; i < children; ++i) {
            const std::string child = std::string(name) + " child " + std::to_string(i);
            // The index is both the slot in mChildren and the number a selector message uses to
            // pick the child. Names come out as "Multi child 0", "Multi child 1" and so on.
            mChildren[i] = new cMultiCCDriverChild(this, i, child.c_str());
        }
    }
    ~cFakeMulti() override = default;
    SBYTE GetSelectedDelta() override
    {
        // Counting the reads lets a test prove that one tick consumes the delta once, however many
        // children are polled.
        ++mReads;
        const SBYTE delta = mDelta;
        // Reading uses the movement up. If it stayed, the next tick would apply the same delta
        // again.
        mDelta = 0;
        return delta;
    }
    SBYTE mDelta = 0;
    int mReads = 0;
};

// A driver that leaves its object behind.
class cCarelessDriver : public cAudioDriver
{
public:
    // Takes the pointer and has no destructor to destroy the object, so the base destructor finds
    // mAudioObject still set.
    explicit cCarelessDriver(cNetObject *object) { mAudioObject = object; }
};

// --- helpers
// --------------------------------------------------------------------------------------

struct sFixture
{
    // The body runs after the kernel member is built, so the watcher is created with a kernel to
    // register with.
    sFixture()
    {
        watcher.reset(new cRecordingObject("watcher", 8));
        watcher->SetPassToBase(false);
    }
    // The watcher goes while the kernel is still alive. Drivers that a test declares after the
    // fixture are destroyed before it, so their objects also go in time.
    ~sFixture() { watcher.reset(); }

    // The watcher subscribes to parameter n of object, under the same method.
    void Watch(cNetObject *object, ZK_NET_DATA_SCALE parameter)
    {
        // The inform list is changed with the registry router locked, and the lock is released
        // again before any message is processed.
        LockRegistryRouter();
        // The same number is given as the source parameter and as the method to deliver under, so
        // the method of a recorded message tells which parameter it was published from.
        object->AddObjectToInformList(0, watcher->GetHandle(), PARAMETER_BASE + parameter,
                                      PARAMETER_BASE + parameter, 0, 0, false);
        UnlockRegistryRouter();
    }
    void Send(cNetObject *object, ZK_NET_DATA_SCALE method, const std::vector<UBYTE> &payload)
    {
        // Posts the message as if from handle 0 and drains the queue, so driver calls and
        // publications have all happened by the time Send returns.
        kernel.Router().PostLocalMessage(MakeMessage(0, object->GetHandle(), 0, method, payload));
        kernel.ProcessAll();
    }
    void Tick(int count = 1)
    {
        for (int i = 0; i < count; ++i) {
            // Each tick is processed completely before the next is posted. A polled device is
            // therefore read once per tick, and a test can change it between two calls.
            kernel.Router().PostLocalMessage(MakeMessage(0, 0, 0, M_REG_TICK));
            kernel.ProcessAll();
        }
    }
    // What the watcher got from object: (method, payload) in order.
    std::vector<std::pair<ZK_NET_DATA_SCALE, std::vector<UBYTE>>> Published(cNetObject *object)
    {
        std::vector<std::pair<ZK_NET_DATA_SCALE, std::vector<UBYTE>>> published;
        // One watcher may subscribe to several objects, so messages are sorted out by their
        // source. The list is not emptied by reading: a later call returns the earlier messages
        // too, unless the test calls Clear on the watcher in between.
        for (const cZKNetMessage &m : watcher->Messages())
            if (m.mSource == object->GetHandle())
                published.push_back({m.mMethod, PayloadOf(m)});
        return published;
    }

    // Declared before the watcher, because members are built in this order and destroyed in the
    // reverse one.
    cTestKernel kernel;
    std::unique_ptr<cRecordingObject> watcher;
};

// The same type that Published returns. QCOMPARE needs both sides to have one type, so expected
// lists are written as tPublished.
typedef std::vector<std::pair<ZK_NET_DATA_SCALE, std::vector<UBYTE>>> tPublished;

std::vector<UBYTE> Word(UWORD value)
{
    // High byte first, the order used in the payloads: 0x0123 becomes 0x01, 0x23. Signed numbers
    // are passed in as UWORD(SWORD(n)), so -7 becomes 0xFF, 0xF9.
    return {UBYTE(value >> 8), UBYTE(value & 0xFF)};
}

// Packs 16-bit values high byte first and then adds single bytes. Words({100, 900}, {0}) gives 00
// 64 03 84 00, a range payload with its flag byte.
std::vector<UBYTE> Words(std::initializer_list<UWORD> values, std::vector<UBYTE> tail = {})
{
    std::vector<UBYTE> bytes;
    for (UWORD value : values) {
        bytes.push_back(UBYTE(value >> 8));
        bytes.push_back(UBYTE(value & 0xFF));
    }
    bytes.insert(bytes.end(), tail.begin(), tail.end());
    return bytes;
}

// A process-wide builder for the link operations; gone with the fixture.
struct sGlobalBuilder
{
    // Installs the builder that link requests are queued in. Declare it after the kernel and
    // before any multi-controller.
    sGlobalBuilder() { SetSystemBuilder(new cSystemBuilder("ZKNet System Builder", 0, 40, 1)); }
    // Removes the builder at the end of the scope, so that a later test such as
    // linksWithoutBuilder starts with none installed.
    ~sGlobalBuilder() { DestroySystemBuilder(); }
    // The command at the head of the queue, then the queue emptied.
    sParameterLinkingCommand Take()
    {
        // The command is copied out before the list is cleared, so it stays valid for the checks
        // that follow.
        const sParameterLinkingCommand command = GetSystemBuilder()->CopyCurrentLink();
        GetSystemBuilder()->ClearLinkList();
        return command;
    }
};

} // namespace

// The data tables have std::string columns, and QTest can store only types known to Qt's metatype
// system.
Q_DECLARE_METATYPE(std::string)

class tst_ControlObjects : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls the private slots in the order declared here. A slot ending in _data is no
    // test itself: it fills the table, and the slot of the same name runs once per row.
    void controllerSilentWhileUnchanged();
    void controllerPublishesChanges();
    void controllerReceivesValue();
    void rangeMessages_data();
    void rangeMessages();
    void rangeUpperBelowLower();
    void touchedIsReadOnly();
    void auxiliaryFlag();
    void controllerSyncUp();
    void postValue();
    void postRangeAndValue();
    void conversions_data();
    void conversions();
    void fractionToValue_data();
    void fractionToValue();
    void deltas_data();
    void deltas();
    void receivedDelta();
    void meterBallistics_data();
    void meterBallistics();
    void meterParameters();
    void led();
    void switchOnTickList();
    void switchSyncUpBeforeFirstTick();
    void multiController();
    void multiStep_data();
    void multiStep();
    void multiIndexes();
    void linkOperations_data();
    void linkOperations();
    void linksWithoutBuilder();
    void shortPayloads_data();
    void shortPayloads();
    void driverLeavesObject();
    void driversWithoutObjects();
};

// The first poll only records the device state, so the 500 and the touch set beforehand are not
// announced. The stored 500 proves that the polls did happen and that silence was not just a
// missing tick.
void tst_ControlObjects::controllerSilentWhileUnchanged()
{
    sFixture f;
    cFakeFader fader("Fader", 0, 1000);
    fader.mDevice = 500;
    fader.mTouched = 1;
    f.Watch(fader.GetAudioObject(), 0);
    f.Watch(fader.GetAudioObject(), 1);
    f.Tick(5);
    QCOMPARE(f.Published(fader.GetAudioObject()), tPublished());
    QCOMPARE(static_cast<cContinuousController *>(fader.GetAudioObject())->GetStoredValue(),
             UWORD(500));
}

// A change is published once, by the tick that finds it, and within one tick the value goes out
// before the touch state.
void tst_ControlObjects::controllerPublishesChanges()
{
    sFixture f;
    cFakeFader fader("Fader", 0, 1000);
    f.Watch(fader.GetAudioObject(), 0);
    f.Watch(fader.GetAudioObject(), 1);
    // Takes the untouched fader at 0 as the starting point. Without this tick the change below
    // would itself become the silent first reading.
    f.Tick();
    fader.mDevice = 0x0123;
    fader.mTouched = 1;
    f.Tick();
    fader.mTouched = 0;
    // The first of the two ticks publishes the release; the second must add nothing.
    f.Tick(2);
    QCOMPARE(f.Published(fader.GetAudioObject()),
             (tPublished {{PARAMETER_BASE, Word(0x0123)},
                          {M_CONTINUOUS_CONTROLLER_TOUCHED, {1}},
                          {M_CONTINUOUS_CONTROLLER_TOUCHED, {0}}}));
}

// Subscribers get the value as it was received, 457, while the object stores what it reads back
// from the device, 450.
void tst_ControlObjects::controllerReceivesValue()
{
    sFixture f;
    cFakeFader fader("Fader", 0, 1000);
    fader.mTens = true; // the device rounds
    f.Watch(fader.GetAudioObject(), 0);
    f.Tick();
    f.Send(fader.GetAudioObject(), PARAMETER_BASE, Word(457));
    QCOMPARE(fader.mSet, std::vector<UWORD> {457});
    QCOMPARE(static_cast<cContinuousController *>(fader.GetAudioObject())->GetStoredValue(),
             UWORD(450));
    // Stored and device value are both 450, so the poll finds no difference. If 457 had been
    // stored, this tick would publish 450 and subscribers would see the value jump back.
    f.Tick(); // what the device made of it is not published again
    QCOMPARE(f.Published(fader.GetAudioObject()), (tPublished {{PARAMETER_BASE, Word(457)}}));
}

// A range payload is the lower bound, the upper bound and a zero-is-off byte, where anything but 0
// means on. Two more bytes, if both are there, carry a value; otherwise the stored value is kept
// and clamped to the new range.
void tst_ControlObjects::rangeMessages_data()
{
    QTest::addColumn<std::vector<UBYTE>>("payload");
    QTest::addColumn<UWORD>("lower");
    QTest::addColumn<UWORD>("upper");
    QTest::addColumn<bool>("zeroIsOff");
    QTest::addColumn<UWORD>("value");

    // The stored value is 800 when the range arrives.
    QTest::newRow("5 bytes keep the value")
        << Words({100, 900}, {0}) << UWORD(100) << UWORD(900) << false << UWORD(800);
    // The sixth byte, 0x55, is half a value and is ignored. The stored 800 is above 500 and
    // becomes 500.
    QTest::newRow("6 bytes clamp the value")
        << Words({100, 500}, {0xFF, 0x55}) << UWORD(100) << UWORD(500) << true << UWORD(500);
    // 0x01, 0x2C is 300, which lies in the range and replaces the stored 800.
    QTest::newRow("7 bytes carry a value")
        << Words({100, 900}, {1, 0x01, 0x2C}) << UWORD(100) << UWORD(900) << true << UWORD(300);
    QTest::newRow("7 bytes, value below")
        << Words({100, 900}, {0, 0x00, 0x05}) << UWORD(100) << UWORD(900) << false << UWORD(100);
    // The value is read as unsigned: 0xFFFF is 65535, not -1, and is clamped to the upper bound
    // rather than the lower.
    QTest::newRow("7 bytes, value above")
        << Words({100, 900}, {0, 0xFF, 0xFF}) << UWORD(100) << UWORD(900) << false << UWORD(900);
}

void tst_ControlObjects::rangeMessages()
{
    QFETCH(std::vector<UBYTE>, payload);
    QFETCH(UWORD, lower);
    QFETCH(UWORD, upper);
    QFETCH(bool, zeroIsOff);
    QFETCH(UWORD, value);

    sFixture f;
    cFakeFader fader("Fader", 0, 1000);
    f.Watch(fader.GetAudioObject(), 2);
    f.Send(fader.GetAudioObject(), PARAMETER_BASE, Word(800));
    // Forgets the call made for the 800, so that the check below counts only what the range
    // message causes.
    fader.mSet.clear();
    f.Send(fader.GetAudioObject(), M_CONTINUOUS_CONTROLLER_RANGE, payload);
    QCOMPARE(fader.GetRangeLower(), lower);
    QCOMPARE(fader.GetRangeUpper(), upper);
    QCOMPARE(fader.GetSpan(), UWORD(upper - lower));
    QCOMPARE(fader.GetZeroIsOff(), zeroIsOff);
    // The device is told exactly once for each range message, even in the row where the value
    // remains 800.
    QCOMPARE(fader.mSet, std::vector<UWORD> {value});
    QCOMPARE(static_cast<cContinuousController *>(fader.GetAudioObject())->GetStoredValue(), value);
    // The payload is passed on byte for byte as received: a stray sixth byte is kept, and a value
    // outside the range is not replaced by the clamped one.
    QCOMPARE(f.Published(fader.GetAudioObject()),
             (tPublished {{M_CONTINUOUS_CONTROLLER_RANGE, payload}}));
}

// A range whose upper bound is below its lower one is refused as a whole: neither the bounds nor
// the value that came with it are taken over. It is reported once.
void tst_ControlObjects::rangeUpperBelowLower()
{
    sFixture f;
    cFakeFader fader("Fader", 0, 1000);
    f.Watch(fader.GetAudioObject(), 2);
    f.Send(fader.GetAudioObject(), PARAMETER_BASE, Word(700));
    // Seven bytes, so the message also carries the value 1. The stored 700 must survive it.
    const std::vector<UBYTE> payload = Words({600, 500}, {0, 0, 1});
    const QStringList lines = CaptureTraceMessages(
        [&] { f.Send(fader.GetAudioObject(), M_CONTINUOUS_CONTROLLER_RANGE, payload); });
    QCOMPARE(lines,
             QStringList {QStringLiteral("ERROR: ControllerRangeUpper = 500, is lower than "
                                         "ControllerRangeLower = 600")});
    QCOMPARE(fader.GetRangeLower(), UWORD(0));
    QCOMPARE(fader.GetRangeUpper(), UWORD(1000));
    QCOMPARE(static_cast<cContinuousController *>(fader.GetAudioObject())->GetStoredValue(),
             UWORD(700));
    // The message still reaches the subscribers although this object did not apply it.
    QCOMPARE(f.Published(fader.GetAudioObject()),
             (tPublished {{M_CONTINUOUS_CONTROLLER_RANGE, payload}}));
}

// A touch state comes from the device alone. One that arrives as a message is reported and, unlike
// a refused range, is not passed on.
void tst_ControlObjects::touchedIsReadOnly()
{
    sFixture f;
    cFakeFader fader("Fader", 0, 1000);
    f.Watch(fader.GetAudioObject(), 1);
    const QStringList lines = CaptureTraceMessages(
        [&] { f.Send(fader.GetAudioObject(), M_CONTINUOUS_CONTROLLER_TOUCHED, {1}); });
    QCOMPARE(lines,
             QStringList {QStringLiteral("ERROR: M_CONTINUOUS_CONTROLLER_TOUCHED - is read "
                                         "only")});
    QCOMPARE(f.Published(fader.GetAudioObject()), tPublished());
}

void tst_ControlObjects::auxiliaryFlag()
{
    sFixture f;
    cFakeFader fader("Fader", 0, 1000);
    f.Watch(fader.GetAudioObject(), 3);
    QVERIFY(!fader.GetAuxiliaryFlag());
    // Any byte other than 0 counts as set, so 7 reaches the driver as true.
    f.Send(fader.GetAudioObject(), M_CONTINUOUS_CONTROLLER_AUXILIARY, {7});
    f.Send(fader.GetAudioObject(), M_CONTINUOUS_CONTROLLER_AUXILIARY, {0});
    QCOMPARE(fader.mAux, (std::vector<bool> {true, false}));
    QCOMPARE(f.Published(fader.GetAudioObject()).size(), size_t(2));
}

// UpdateNewObject sends the current state of one parameter to a single receiver, under a method
// number the caller chooses. The watcher has no subscription here, and the numbers 5000 to 5002
// show which request each answer belongs to.
void tst_ControlObjects::controllerSyncUp()
{
    sFixture f;
    cFakeFader fader("Fader", 10, 900, true);
    fader.mDevice = 321;
    fader.mTouched = 1;
    // The tick brings 321 and the touch state from the device into the object before they are
    // asked for.
    f.Tick();
    cNetObject *object = fader.GetAudioObject();
    object->UpdateNewObject(0, f.watcher->GetHandle(), 5000, PARAMETER_BASE);
    object->UpdateNewObject(0, f.watcher->GetHandle(), 5001, M_CONTINUOUS_CONTROLLER_TOUCHED);
    object->UpdateNewObject(0, f.watcher->GetHandle(), 5002, M_CONTINUOUS_CONTROLLER_RANGE);
    f.kernel.ProcessAll();
    QCOMPARE(f.Published(object),
             (tPublished {{5000, Word(321)}, {5001, {1}}, {5002, Words({10, 900}, {0xFF})}}));
    // Parameter 3, the auxiliary flag, has no sync-up and the request ends in a report.
    const QStringList lines = CaptureTraceMessages(
        [&] { object->UpdateNewObject(0, f.watcher->GetHandle(), 5003, PARAMETER_BASE + 3); });
    QCOMPARE(lines.value(0),
             QStringLiteral("ERROR: UpdateNewObject needs overloading to enable "
                            "sync-up"));
}

void tst_ControlObjects::postValue()
{
    sFixture f;
    cFakeFader fader("CC", 0, 1000);
    f.Watch(fader.GetAudioObject(), 0);
    fader.PostContinuousControllerValue(640);
    // Posting only queues a message, so the driver has heard nothing yet.
    QCOMPARE(fader.mSet, std::vector<UWORD>()); // applied on the dispatch thread
    f.kernel.ProcessAll();
    QCOMPARE(fader.mSet, std::vector<UWORD> {640});
    QCOMPARE(f.Published(fader.GetAudioObject()), (tPublished {{PARAMETER_BASE, Word(640)}}));

    // Called directly, SetRange accepts bounds in the wrong order, which a range message would
    // not. That makes both clamping steps visible in one post.
    fader.SetRange(10, 5, false);
    const QStringList lines = CaptureTraceMessages([&] {
        fader.PostContinuousControllerValue(20);
        f.kernel.ProcessAll();
    });
    // The upper bound is checked first: 20 is above 5 and becomes 5. Then 5 is below 10 and
    // becomes 10. Hence two reports, the second with Val:5, and 10 as the value that reaches the
    // device.
    QCOMPARE(lines,
             QStringList({QStringLiteral("ERROR: PostCCValue provided out of range value. Min:10, "
                                         "Max:5, Val:20, \"CC\""),
                          QStringLiteral("ERROR: PostCCValue provided out of range value. Min:10, "
                                         "Max:5, Val:5, \"CC\"")}));
    QCOMPARE(fader.mSet.back(), UWORD(10));
}

// A value outside the range posted with it is reported and clamped before sending: 250 with bounds
// 100 and 200 goes out as 200. The zero-is-off setting is not an argument, so the one from the
// constructor is sent, as 0xFF.
void tst_ControlObjects::postRangeAndValue()
{
    sFixture f;
    cFakeFader fader("CC", 0, 1000, true);
    f.Watch(fader.GetAudioObject(), 0);
    f.Watch(fader.GetAudioObject(), 2);
    const QStringList lines = CaptureTraceMessages([&] {
        fader.PostContinuousControllerRangeAndValue(100, 200, 250);
        f.kernel.ProcessAll();
    });
    QCOMPARE(lines,
             QStringList {QStringLiteral("ERROR: PostContinuousControllerRangeAndValue "
                                         "provided out of range values. Min:100, Max:200, "
                                         "Val:250")});
    // The range is published first and the value after it, so a subscriber to both knows the new
    // bounds when the value arrives. Subscribers to the value alone hear of the change as well.
    QCOMPARE(f.Published(fader.GetAudioObject()),
             (tPublished {{M_CONTINUOUS_CONTROLLER_RANGE, Words({100, 200}, {0xFF, 0, 200})},
                          {PARAMETER_BASE, Word(200)}}));
    QCOMPARE(fader.GetRangeLower(), UWORD(100));
    QCOMPARE(fader.mDevice, UWORD(200));
}

// Each row feeds one input to four conversions. MinimumToZero and ZeroToMinimum exchange the lower
// bound and 0 only when zero-is-off is set; they do not clamp, so 50 stays 50.
void tst_ControlObjects::conversions_data()
{
    QTest::addColumn<bool>("zeroIsOff");
    QTest::addColumn<int>("input");
    QTest::addColumn<int>("clamped");
    QTest::addColumn<int>("minimumToZero");
    QTest::addColumn<int>("zeroToMinimum");
    QTest::addColumn<float>("fraction");

    // Range 100 to 300.
    QTest::newRow("below") << false << 50 << 100 << 50 << 50 << 0.0f;
    QTest::newRow("lower bound") << false << 100 << 100 << 100 << 100 << 0.0f;
    QTest::newRow("lower bound, off") << true << 100 << 100 << 0 << 100 << 0.0f;
    QTest::newRow("zero, off") << true << 0 << 100 << 0 << 100 << 0.0f;
    // The fraction is the distance from the lower bound over the span: (200 - 100) / 200 = 0.5.
    QTest::newRow("middle") << false << 200 << 200 << 200 << 200 << 0.5f;
    // ClampToRange gets the full integer 70000. The others take a 16-bit word, in which 70000
    // wraps to 4464; that is still above 300, so the fraction is 1.
    QTest::newRow("above") << true << 70000 << 300 << 70000 - 65536 << 70000 - 65536 << 1.0f;
    // As an integer, -5 is below the range and clamps to 100. As a word it is 65531, which is
    // above the range, so the fraction is 1 and not 0.
    QTest::newRow("negative") << false << -5 << 100 << 65531 << 65531 << 1.0f;
}

void tst_ControlObjects::conversions()
{
    QFETCH(bool, zeroIsOff);
    QFETCH(int, input);
    QFETCH(int, clamped);
    QFETCH(int, minimumToZero);
    QFETCH(int, zeroToMinimum);
    QFETCH(float, fraction);

    cTestKernel kernel;
    // Built without a name, so there is no network object and nothing needs to be processed. The
    // conversions depend only on the range and the flag.
    cFakeFader fader(nullptr, 100, 300, zeroIsOff);
    const UWORD word = UWORD(input);
    QCOMPARE(int(fader.ClampToRange(input)), clamped);
    QCOMPARE(int(fader.MinimumToZero(word)), minimumToZero);
    QCOMPARE(int(fader.ZeroToMinimum(word)), zeroToMinimum);
    QCOMPARE(fader.ValueToFraction(word), fraction);
}

// The fraction is limited to 0 to 1, multiplied by the span, rounded and added to the lower bound.
// With zero-is-off set, a fraction of 0 or less gives 0 instead of the lower bound.
void tst_ControlObjects::fractionToValue_data()
{
    QTest::addColumn<bool>("zeroIsOff");
    QTest::addColumn<float>("fraction");
    QTest::addColumn<int>("value");

    // Range 100 to 301 (span 201).
    QTest::newRow("below 0") << false << -0.5f << 100;
    QTest::newRow("below 0, off") << true << -0.5f << 0;
    QTest::newRow("0") << false << 0.0f << 100;
    QTest::newRow("0, off") << true << 0.0f << 0;
    QTest::newRow("half rounds away from zero") << false << 0.5f << 201; // 100.5 -> 101
    // 0.001 * 201 is 0.201 and rounds to 0, but the fraction itself is above 0, so the result is
    // the lower bound 100 and not off.
    QTest::newRow("a little") << true << 0.001f << 100;
    QTest::newRow("1") << false << 1.0f << 301;
    QTest::newRow("above 1") << true << 7.0f << 301;
    // Comparisons with NaN are false, so a plain limit to 0 and 1 could let it through. The lower
    // bound is the required result.
    QTest::newRow("not a number") << false << std::numeric_limits<float>::quiet_NaN() << 100;
}

void tst_ControlObjects::fractionToValue()
{
    QFETCH(bool, zeroIsOff);
    QFETCH(float, fraction);
    QFETCH(int, value);
    cTestKernel kernel;
    cFakeFader fader(nullptr, 100, 301, zeroIsOff);
    QCOMPARE(int(fader.FractionToValue(fraction)), value);
    // A range of one value has a span of 0. The fraction must come out as 0 and not as a division
    // by zero.
    cFakeFader flat(nullptr, 5, 5, false);
    QCOMPARE(flat.ValueToFraction(5), 0.0f);
    // 5 - 9 would wrap to 65532 as an unsigned word; the span of such a range is 0 instead.
    cFakeFader inverted(nullptr, 9, 5, false);
    QCOMPARE(inverted.GetSpan(), UWORD(0));
}

// In slow mode the first delta other than 0 is held, the next poll's delta is added to it, and the
// sum is published unless it is 0. In normal mode each delta other than 0 is published by its own
// tick.
void tst_ControlObjects::deltas_data()
{
    QTest::addColumn<bool>("slow");
    QTest::addColumn<std::vector<int>>("device"); // one per tick
    QTest::addColumn<std::vector<int>>("published");

    QTest::newRow("normal") << false << std::vector<int> {3, 0, -2, 5}
                            << std::vector<int> {3, -2, 5};
    QTest::newRow("slow: 3 then 0") << true << std::vector<int> {3, 0} << std::vector<int> {3};
    // The movement cancels out within the pair, so there is nothing to publish.
    QTest::newRow("slow: 2 then -2") << true << std::vector<int> {2, -2} << std::vector<int> {};
    // Zeros do not start a pair. The first held delta is 4, and the 1 after it completes the pair
    // to 5.
    QTest::newRow("slow: zero holds nothing")
        << true << std::vector<int> {0, 0, 4, 1} << std::vector<int> {5};
    // 1 + 2 and 3 + 4 are published. The 5 starts a third pair and is still held when the ticks
    // end.
    QTest::newRow("slow: pairs") << true << std::vector<int> {1, 2, 3, 4, 5}
                                 << std::vector<int> {3, 7};
    // The sum is kept in 16 bits: 60000 wraps to 60000 - 65536 = -5536.
    QTest::newRow("slow: 16-bit sum")
        << true << std::vector<int> {30000, 30000} << std::vector<int> {-5536};
}

void tst_ControlObjects::deltas()
{
    QFETCH(bool, slow);
    QFETCH(std::vector<int>, device);
    QFETCH(std::vector<int>, published);

    sFixture f;
    cFakeEncoder encoder("Encoder");
    // The mode is chosen before the first tick, so no delta has been handled in the other one.
    if (slow)
        encoder.UseSlowDeltaGeneration();
    f.Watch(encoder.GetAudioObject(), 4);
    // There is no preparatory tick here: unlike a value, a delta needs no earlier reading to
    // compare with, and the first poll already publishes.
    for (int delta : device) {
        encoder.mDeltas.push_back(SWORD(delta));
        f.Tick();
    }
    tPublished expected;
    for (int delta : published)
        expected.push_back({M_CONTINUOUS_CONTROLLER_DELTA, Word(UWORD(SWORD(delta)))});
    QCOMPARE(f.Published(encoder.GetAudioObject()), expected);
}

// A delta from the network goes to ApplyDelta with its sign intact and is passed on to subscribers
// once.
void tst_ControlObjects::receivedDelta()
{
    sFixture f;
    cFakeEncoder encoder("Encoder");
    f.Watch(encoder.GetAudioObject(), 4);
    f.Send(encoder.GetAudioObject(), M_CONTINUOUS_CONTROLLER_DELTA, Word(UWORD(SWORD(-7))));
    QCOMPARE(encoder.mApplied, std::vector<SWORD> {-7});
    QCOMPARE(f.Published(encoder.GetAudioObject()).size(), size_t(1));
    // The value parameter still works as in the plain controller.
    f.Send(encoder.GetAudioObject(), PARAMETER_BASE, Word(5));
    // The object stores what the driver reads back after being told, and this fake encoder reads 0
    // whatever it is given. A stored 5 would mean the read-back was left out.
    QCOMPARE(static_cast<cContinuousController *>(encoder.GetAudioObject())->GetStoredValue(),
             UWORD(0));
}

// Rise is the largest step up per message and fall, a negative number, the largest step down.
// 0x7FFF and -32767 switch the limits off. Without peak hold, the peak shown is simply the
// displayed level.
void tst_ControlObjects::meterBallistics_data()
{
    QTest::addColumn<int>("rise");
    QTest::addColumn<int>("fall");
    QTest::addColumn<bool>("peakHold");
    QTest::addColumn<int>("holdCount");
    QTest::addColumn<std::vector<int>>("inputs"); // level, reset byte pairs
    QTest::addColumn<std::vector<int>>("shown"); // level, peak pairs

    // The second message asks for 0 but may rise by only 100: -32767 + 100 = -32667.
    QTest::newRow("rise limit from the floor")
        << 100 << -32767 << false << 0 << std::vector<int> {-32767, 0, 0, 0}
        << std::vector<int> {-32767, -32767, -32667, -32667};
    QTest::newRow("no rise limit")
        << 0x7FFF << -32767 << false << 0 << std::vector<int> {-100, 0, 500, 0}
        << std::vector<int> {-100, -100, 500, 500};
    // From 0 towards -200 the level moves by 50 per message, to -50 and then -100. The last input,
    // -20, is a rise, which has no limit here, and is shown at once.
    QTest::newRow("fall limit") << 0x7FFF << -50 << false << 0
                                << std::vector<int> {0, 0, -200, 0, -200, 0, -20, 0}
                                << std::vector<int> {0, 0, -50, -50, -100, -100, -20, -20};
    // With the reset byte set, the level jumps straight to 1000 and then to -1000 although both
    // limits are 10.
    QTest::newRow("reset skips the limits")
        << 10 << -10 << false << 0 << std::vector<int> {0, 0, 1000, 1, -1000, 1}
        << std::vector<int> {0, 0, 1000, 1000, -1000, -1000};
    // With a hold count of 0 the 300 does not expire. It ends only with the reset in the last
    // message, which brings the peak down to the level 20.
    QTest::newRow("peak held forever with hold count 0")
        << 0x7FFF << -32767 << true << 0 << std::vector<int> {0, 0, 300, 0, 100, 0, 50, 0, 20, 1}
        << std::vector<int> {0, 0, 300, 300, 100, 300, 50, 300, 20, 20};
    // The count includes the message that set the peak: 300 is shown with 300 and 100, then the
    // next input, 90, takes over. It lasts through 80 and gives way to 70.
    QTest::newRow("peak held for two messages")
        << 0x7FFF << -32767 << true << 2
        << std::vector<int> {0, 0, 300, 0, 100, 0, 90, 0, 80, 0, 70, 0}
        << std::vector<int> {0, 0, 300, 300, 100, 300, 90, 90, 80, 90, 70, 70};
    // The level climbs by 10 per message while the peak takes the input before limiting, so 500 is
    // shown as the peak beside a level of 10. With a count of 1 the 400 replaces it at once.
    QTest::newRow("peak follows the raw input")
        << 10 << -32767 << true << 1 << std::vector<int> {0, 0, 500, 0, 400, 0}
        << std::vector<int> {0, 0, 10, 500, 20, 400};
}

void tst_ControlObjects::meterBallistics()
{
    QFETCH(int, rise);
    QFETCH(int, fall);
    QFETCH(bool, peakHold);
    QFETCH(int, holdCount);
    QFETCH(std::vector<int>, inputs);
    QFETCH(std::vector<int>, shown);

    sFixture f;
    cFakeMeter meter("Meter", SWORD(rise), SWORD(fall), peakHold, UBYTE(holdCount));
    f.Watch(meter.GetAudioObject(), 0);
    // Takes the inputs two at a time and builds the three-byte level payload: the level as a word,
    // then the reset byte.
    for (size_t i = 0; i + 1 < inputs.size(); i += 2) {
        std::vector<UBYTE> payload = Word(UWORD(SWORD(inputs[i])));
        payload.push_back(UBYTE(inputs[i + 1]));
        f.Send(meter.GetAudioObject(), PARAMETER_BASE, payload);
    }
    std::vector<int> got;
    for (const auto &levelPeak : meter.mShown) {
        got.push_back(levelPeak.first);
        got.push_back(levelPeak.second);
    }
    QCOMPARE(got, shown);
    // Each level message is published once, whatever the limits made of it on the display.
    QCOMPARE(f.Published(meter.GetAudioObject()).size(), inputs.size() / 2);
}

// Walks through parameters 1 to 6 on one meter. Limits received as messages must reach both the
// network object and the driver, so both are asked.
void tst_ControlObjects::meterParameters()
{
    sFixture f;
    cFakeMeter meter("Meter", 100, -100, false, 3);
    cMeterNet *net = static_cast<cMeterNet *>(meter.GetAudioObject());
    for (ZK_NET_DATA_SCALE n = 0; n < 7; ++n)
        f.Watch(net, n);

    // Parameter 1 sets level and peak directly. The jump to -300 ignores the fall limit of -100,
    // and the peak of 200 is shown although peak hold is off.
    f.Send(net, PARAMETER_BASE + 1, Words({UWORD(SWORD(-300)), 200}));
    QCOMPARE(meter.mShown.back(), (std::pair<SWORD, SWORD>(-300, 200)));
    QCOMPARE(net->GetLevel(), SWORD(-300));
    // Still the first level message for the ballistics.
    f.Send(net, PARAMETER_BASE, Words({5000}, {0}));
    // The first level message is exempt from the limits, and the direct setting above does not
    // count as one. Otherwise the rise limit of 100 would stop the level at -300 + 100 = -200.
    QCOMPARE(net->GetLevel(), SWORD(5000));

    f.Send(net, PARAMETER_BASE + 2, Word(0xFFFF)); // no rise limit
    QCOMPARE(net->GetRiseLimit(), SWORD(0x7FFF));
    QCOMPARE(meter.GetRiseLimit(), SWORD(0x7FFF));
    f.Send(net, PARAMETER_BASE + 3, Word(0)); // no fall limit
    QCOMPARE(net->GetFallLimit(), SWORD(-32767));
    QCOMPARE(meter.GetFallLimit(), SWORD(-32767));
    // The fall limit travels with 0x8000 added: 0x7FEC stands for -20. The 0 sent before would be
    // -32768 by that rule and is held at -32767.
    f.Send(net, PARAMETER_BASE + 3, Word(0x8000 - 20));
    QCOMPARE(net->GetFallLimit(), SWORD(-20));
    f.Send(net, PARAMETER_BASE + 4, {9});
    QCOMPARE(net->GetHoldCount(), UBYTE(9));
    f.Send(net, PARAMETER_BASE + 5, {1});
    QVERIFY(net->GetPeakHold());
    f.Send(net, PARAMETER_BASE + 5, {0});
    QVERIFY(!net->GetPeakHold());
    // A flag byte should be 0 or 1. A 2 is reported but still taken as true and passed on, as
    // mFlags and the message count below confirm.
    QStringList lines = CaptureTraceMessages([&] { f.Send(net, PARAMETER_BASE + 6, {2}); });
    QCOMPARE(lines,
             QStringList {QStringLiteral("ERROR: Bad conversion to boolean for UBYTE with "
                                         "value 0x2")});
    f.Send(net, PARAMETER_BASE + 6, {0});
    QCOMPARE(meter.mFlags, (std::vector<bool> {true, false}));
    // Everything is passed on, each to its own parameter's subscribers.
    const tPublished published = f.Published(net);
    // Ten messages were sent to the meter above, and the one with the bad flag byte is among those
    // counted.
    QCOMPARE(published.size(), size_t(10));
    QCOMPARE(published[0].first, PARAMETER_BASE + 1);
    QCOMPARE(published[9].first, PARAMETER_BASE + 6);
    // The limit setters change the object's limit only.
    net->SetRiseLimit(7);
    QCOMPARE(net->GetRiseLimit(), SWORD(7));
    QCOMPARE(meter.GetRiseLimit(), SWORD(0x7FFF));
}

// The driver is told each received state, but subscribers hear only of changes: 1, 1, 0 makes
// three driver calls and two publications.
void tst_ControlObjects::led()
{
    sFixture f;
    cFakeLED led("LED");
    cNetObject *object = led.GetAudioObject();
    f.Watch(object, 0);
    f.Send(object, PARAMETER_BASE, {1});
    f.Send(object, PARAMETER_BASE, {1});
    f.Send(object, PARAMETER_BASE, {0});
    QCOMPARE(led.mStates, (std::vector<UBYTE> {1, 1, 0}));
    QCOMPARE(f.Published(object), (tPublished {{PARAMETER_BASE, {1}}, {PARAMETER_BASE, {0}}}));
    // Starts the watcher's record afresh, so that the final list holds only the new state and the
    // sync-up.
    f.watcher->Clear();
    f.Send(object, PARAMETER_BASE, {5});
    object->UpdateNewObject(0, f.watcher->GetHandle(), 6000, PARAMETER_BASE);
    // An LED has no parameter 1. The request is reported and sends nothing, so no message 6001
    // turns up below.
    const QStringList lines = CaptureTraceMessages(
        [&] { object->UpdateNewObject(0, f.watcher->GetHandle(), 6001, PARAMETER_BASE + 1); });
    f.kernel.ProcessAll();
    QCOMPARE(lines, QStringList {QStringLiteral("ERROR: Method undefined at this level")});
    QCOMPARE(f.Published(object), (tPublished {{PARAMETER_BASE, {5}}, {6000, {5}}}));
}

// Polled changes are published only when the state differs, whereas received states are passed on
// even when they repeat. A change made by a direct call is not published at all.
void tst_ControlObjects::switchOnTickList()
{
    sFixture f;
    cFakeSwitch button("Button", true);
    cSwitchObject *object = static_cast<cSwitchObject *>(button.GetAudioObject());
    f.Watch(object, 0);
    f.Watch(object, 1);
    button.mDevice = 1;
    f.Tick(); // recorded, not published
    QCOMPARE(object->GetState(), UBYTE(1));
    f.Tick();
    button.mDevice = 0;
    // The first tick finds and publishes the release, the second finds nothing new.
    f.Tick(2);
    QCOMPARE(f.Published(object), (tPublished {{PARAMETER_BASE, {0}}}));

    // Received: told to the device, stored and passed on, changed or not.
    f.Send(object, PARAMETER_BASE, {0});
    // The 0 sent before equals the stored state and is still passed on; this is where the switch
    // differs from the LED.
    f.Send(object, PARAMETER_BASE, {3});
    QCOMPARE(button.mSet, (std::vector<UBYTE> {0, 3}));
    QCOMPARE(object->GetState(), UBYTE(3));
    f.Tick(); // the device now says 3 as well
    // A switch delta ends at the driver. The watcher subscribes to parameter 1 too, yet nothing
    // arrives from it.
    f.Send(object, M_SWITCH_DELTA, Word(UWORD(SWORD(-4))));
    QCOMPARE(button.mDeltas, std::vector<SWORD> {-4});
    QCOMPARE(f.Published(object),
             (tPublished {{PARAMETER_BASE, {0}}, {PARAMETER_BASE, {0}}, {PARAMETER_BASE, {3}}}));
    // The direct call updates the device and the stored state without a message, so the number of
    // publications stays at 3.
    object->SetSwitchState(9);
    QCOMPARE(button.mSet.back(), UBYTE(9));
    QCOMPARE(object->GetState(), UBYTE(9));
    f.kernel.ProcessAll();
    QCOMPARE(f.Published(object).size(), size_t(3));
}

// If nothing has been stored yet, a sync-up reads the device, here 7, and keeps the result. After
// that the stored state is sent, which is why the device's 8 does not show up in the second
// answer.
void tst_ControlObjects::switchSyncUpBeforeFirstTick()
{
    sFixture f;
    cFakeSwitch button("Button", false);
    cNetObject *object = button.GetAudioObject();
    button.mDevice = 7;
    object->UpdateNewObject(0, f.watcher->GetHandle(), 6000, PARAMETER_BASE);
    button.mDevice = 8; // not polled: later sync-ups send what is stored
    object->UpdateNewObject(0, f.watcher->GetHandle(), 6000, PARAMETER_BASE);
    f.Tick(3); // not on the tick list
    f.kernel.ProcessAll();
    QCOMPARE(f.Published(object), (tPublished {{6000, {7}}, {6000, {7}}}));
}

// Follows one delta source through enabling, clamping and a change of selection. A child moves by
// delta times step, and only if it is both selected and enabled.
void tst_ControlObjects::multiController()
{
    sFixture f;
    sGlobalBuilder builder;
    // Must carry the name given to the multi-controller, because the builder finds the source of
    // the selector link by that name.
    cRecordingObject selector("Selector", 1);
    cFakeMulti multi("Multi", 3, "Selector");
    QCOMPARE(multi.GetNumberOfChildren(), UBYTE(3));
    cMultiCCDriverChild *child0 = multi.GetChild(0);
    cMultiCCDriverChild *child1 = multi.GetChild(1);
    QVERIFY(child0 && child1);
    // Until a range is set, the step is 256, the same as for a range of 0 to 65535.
    QCOMPARE(child0->GetStep(), UWORD(256));
    f.kernel.ProcessAll(); // the selector link is made
    QCOMPARE(GetSystemBuilder()->GetLinksMade(), ULONG(1));
    QCOMPARE(selector.GetNumberOfInformListItems(PARAMETER_BASE), ZK_NET_DATA_SCALE(1));

    multi.SetChildRange(0, 0, 1000, false); // step 12
    multi.SetChildRange(1, 0, 1000, true);
    QCOMPARE(child0->GetStep(), UWORD(12));
    f.Watch(child0->GetAudioObject(), 0);
    f.Watch(child1->GetAudioObject(), 0);
    // Takes the starting values silently, so that the first move below is published as a change.
    f.Tick(); // first poll

    // Child 0 is selected but not enabled: nothing moves.
    multi.mDelta = 5;
    f.Tick();
    QCOMPARE(child0->GetStoredValue(), UWORD(0));
    multi.SetChildEnabled(0, 1);
    // The delta is set anew, so the result does not depend on whether the tick with the disabled
    // child used up the last one.
    multi.mDelta = 5;
    f.Tick();
    // 5 * 12 = 60.
    QCOMPARE(child0->GetStoredValue(), UWORD(60));
    multi.mDelta = -100; // past the lower bound
    f.Tick();
    // 60 - 1200 is clamped to 0 and must not wrap round to a large unsigned value.
    QCOMPARE(child0->GetStoredValue(), UWORD(0));
    multi.mDelta = 63;
    f.Tick();
    // 63 * 12 = 756. The same delta again would make 1512, which is cut to 1000.
    QCOMPARE(child0->GetStoredValue(), UWORD(756));
    multi.mDelta = 63;
    f.Tick();
    QCOMPARE(child0->GetStoredValue(), UWORD(1000)); // past the upper bound

    // The selector moves the delta to child 1; child 0 stays.
    multi.SetChildRange(1, 100, 1000, true); // step 11, its lower bound presented as 0
    // The value is sent as the selector's own publication, so it reaches the multi-controller over
    // the link made earlier and not by its handle. Sending to the inform list is done under the
    // router lock.
    LockRegistryRouter();
    selector.SendToInformList(MakeMessage(0, 0, selector.GetHandle(), PARAMETER_BASE, {1}));
    UnlockRegistryRouter();
    f.kernel.ProcessAll();
    QCOMPARE(multi.GetSelectedChild(), UBYTE(1));
    multi.SetChildEnabled(1, 1);
    multi.mDelta = 3;
    // Remembered so that the check does not depend on how often the earlier ticks read the delta.
    const int reads = multi.mReads;
    f.Tick();
    QCOMPARE(multi.mReads, reads + 1); // read once per tick, by the selected child
    QCOMPARE(child1->GetStoredValue(), UWORD(100)); // 0 + 33, up to the lower bound
    multi.mDelta = 10;
    f.Tick();
    // 100 + 10 * 11 = 210.
    QCOMPARE(child1->GetStoredValue(), UWORD(210));
    multi.mDelta = -20;
    f.Tick();
    // 210 - 220 is below the range and stops at 100.
    QCOMPARE(child1->GetStoredValue(), UWORD(100));
    QCOMPARE(child0->GetStoredValue(), UWORD(1000));
    QCOMPARE(f.Published(child0->GetAudioObject()),
             (tPublished {{PARAMETER_BASE, Word(60)},
                          {PARAMETER_BASE, Word(0)},
                          {PARAMETER_BASE, Word(756)},
                          {PARAMETER_BASE, Word(1000)}}));
    // Child 1 has zero-is-off set, so its lower bound of 100 is published as 0. The step from 0 up
    // to 100 therefore looked like no change and left no message, while the return from 210 to 100
    // appears as 0.
    QCOMPARE(f.Published(child1->GetAudioObject()),
             (tPublished {{PARAMETER_BASE, Word(210)}, {PARAMETER_BASE, Word(0)}}));
    // A value set directly is clamped as well.
    child1->SetValue(5000);
    QCOMPARE(child1->GetStoredValue(), UWORD(1000));
    QCOMPARE(child1->GetTouched(), UBYTE(0));
}

// The step grows with the range but is at least 1, so that small ranges, even an empty one, can
// still be moved. An upper bound of 170 gives 2 and 1000 gives 12.
void tst_ControlObjects::multiStep_data()
{
    QTest::addColumn<int>("upper");
    QTest::addColumn<int>("step");
    QTest::newRow("0") << 0 << 1;
    QTest::newRow("42") << 42 << 1;
    QTest::newRow("43") << 43 << 1;
    QTest::newRow("170") << 170 << 2;
    QTest::newRow("256") << 256 << 3;
    QTest::newRow("1000") << 1000 << 12;
    QTest::newRow("65535") << 65535 << 256;
}

void tst_ControlObjects::multiStep()
{
    QFETCH(int, upper);
    QFETCH(int, step);
    cTestKernel kernel;
    // Needed although no link is tested: the multi-controller's constructor requests its selector
    // link. The kernel is not run here, so the request just stays queued.
    sGlobalBuilder builder;
    cFakeMulti multi("Multi", 1, "Selector");
    multi.SetChildRange(0, 0, UWORD(upper), false);
    QCOMPARE(int(multi.GetChild(0)->GetStep()), step);
}

// With two children the valid indexes are 0 and 1. Enabling or reading a child outside them is
// reported, while setting a range or fetching a child is ignored quietly, which gives three
// reports for five calls.
void tst_ControlObjects::multiIndexes()
{
    cTestKernel kernel;
    sGlobalBuilder builder;
    cRecordingObject selector("Selector", 1);
    cFakeMulti multi("Multi", 2, "Selector");
    QStringList lines = CaptureTraceMessages([&] {
        multi.SetChildEnabled(2, 1);
        // Inside the lambda a failing QCOMPARE leaves only the lambda. The failure is recorded,
        // but the checks after the capture still run.
        QCOMPARE(multi.GetChildValue(2), UWORD(0));
        QCOMPARE(multi.GetChildValue(255), UWORD(0));
        multi.SetChildRange(2, 0, 10, false); // ignored without a report
        QCOMPARE(multi.GetChild(2), static_cast<cMultiCCDriverChild *>(nullptr));
    });
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines[0].startsWith(QLatin1String("ERROR: SetChildEnabled: index 2 outside the 2 "
                                              "children")));
    QVERIFY(lines[1].startsWith(QLatin1String("ERROR: GetChildValue: no child 2")));

    // A selector value beyond the children moves none of them.
    lines = CaptureTraceMessages([&] {
        // Index 9 is reported once and leaves no child selected.
        kernel.Router().PostLocalMessage(MakeMessage(0, multi.GetHandle(), 0, PARAMETER_BASE, {9}));
        kernel.ProcessAll();
    });
    QCOMPARE(lines.size(), 1);
    multi.SetChildEnabled(0, 1);
    multi.SetChildEnabled(1, 1);
    multi.mDelta = 4;
    QCOMPARE(multi.GetChildValue(0), UWORD(0));
    QCOMPARE(multi.GetChildValue(1), UWORD(0));
    // Both children are enabled and a delta is waiting, so a selected child would have fetched it.
    // No read at all shows that neither is selected.
    QCOMPARE(multi.mReads, 0);

    // A child built with an index its parent does not have.
    lines = CaptureTraceMessages([&] {
        // The wrong index is reported during construction. The child can still be used, and it
        // reads 0.
        cMultiCCDriverChild stray(&multi, 5, "stray");
        QCOMPARE(stray.GetValue(), UWORD(0));
    });
    QVERIFY(lines.value(0).startsWith(QLatin1String("ERROR: Multi-controller child \"stray\": "
                                                    "index 5")));
}

// Each row names a link method and the command it should queue. Paths starting with "unit/" are
// the far end and the others the local object; 4096 is parameter 0, 4098 the range and 4100 the
// delta. Where a method has no argument for sync or bidirect, the row holds the value it fixes
// itself.
void tst_ControlObjects::linkOperations_data()
{
    QTest::addColumn<std::string>("operation");
    QTest::addColumn<std::string>("source");
    QTest::addColumn<uint>("sourceParam");
    QTest::addColumn<std::string>("destination");
    QTest::addColumn<uint>("destParam");
    QTest::addColumn<int>("sync");
    QTest::addColumn<int>("remove");
    QTest::addColumn<int>("bidirect");

    QTest::newRow("LinkRangeFrom") << std::string("LinkRangeFrom") << std::string("unit/Range")
                                   << 4200u << std::string("Fader") << 4098u << 1 << 1 << 0;
    QTest::newRow("LinkValueFrom") << std::string("LinkValueFrom") << std::string("unit/Value")
                                   << 4201u << std::string("Fader") << 4096u << 1 << 0 << 1;
    QTest::newRow("LinkRangeTo") << std::string("LinkRangeTo") << std::string("Fader") << 4098u
                                 << std::string("unit/Range") << 4202u << 1 << 1 << 0;
    QTest::newRow("LinkValueTo") << std::string("LinkValueTo") << std::string("Fader") << 4096u
                                 << std::string("unit/Value") << 4203u << 1 << 0 << 1;
    // Sync is 0 here: a delta is a movement, so there is no current value to send to a newly
    // linked object.
    QTest::newRow("LinkDeltaTo") << std::string("LinkDeltaTo") << std::string("Encoder") << 4100u
                                 << std::string("unit/Delta") << 4204u << 0 << 1 << 1;
    QTest::newRow("LinkStateFrom") << std::string("LinkStateFrom") << std::string("unit/State")
                                   << 4205u << std::string("Button") << 4096u << 0 << 1 << 1;
    QTest::newRow("LinkStateTo") << std::string("LinkStateTo") << std::string("Button") << 4096u
                                 << std::string("unit/State") << 4206u << 1 << 0 << 0;
    QTest::newRow("LinkSelectorFrom")
        << std::string("LinkSelectorFrom") << std::string("unit/Selector") << 4096u
        << std::string("Multi") << 4096u << 1 << 0 << 0;
}

// Calls the method named in the row and compares the queued command field by field. The kernel is
// not run, so the command stays in the queue until it is taken.
void tst_ControlObjects::linkOperations()
{
    QFETCH(std::string, operation);
    QFETCH(std::string, source);
    QFETCH(uint, sourceParam);
    QFETCH(std::string, destination);
    QFETCH(uint, destParam);
    QFETCH(int, sync);
    QFETCH(int, remove);
    QFETCH(int, bidirect);

    cTestKernel kernel;
    sGlobalBuilder builder;
    cFakeFader fader("Fader", 0, 100);
    cFakeEncoder encoder("Encoder");
    cFakeSwitch button("Button", false);
    cFakeMulti multi("Multi", 1, "Nothing");
    // Take returns the head of the queue, which would otherwise be this earlier request and not
    // the link under test.
    builder.Take(); // the multi-controller's own selector link

    // rfind with position 0 can match only at the start, so it tests for the "unit/" prefix. The
    // end with the prefix is the one passed to the method; the driver has to fill in its own end.
    const std::string unit = source.rfind("unit/", 0) == 0 ? source : destination;
    // Points into unit, which therefore has to live until the link call is done.
    const char *path = unit.c_str();
    const ZK_NET_DATA_SCALE parameter = source.rfind("unit/", 0) == 0 ? sourceParam : destParam;
    if (operation == "LinkRangeFrom")
        fader.LinkRangeFrom(path, parameter, remove != 0);
    else if (operation == "LinkValueFrom")
        fader.LinkValueFrom(path, parameter, remove != 0, bidirect != 0);
    else if (operation == "LinkRangeTo")
        fader.LinkRangeTo(path, parameter, remove != 0);
    else if (operation == "LinkValueTo")
        fader.LinkValueTo(path, parameter, remove != 0, bidirect != 0);
    else if (operation == "LinkDeltaTo")
        encoder.LinkDeltaTo(path, parameter, remove != 0, bidirect != 0);
    else if (operation == "LinkStateFrom")
        button.LinkStateFrom(path, parameter, remove != 0, sync != 0, bidirect != 0);
    else if (operation == "LinkStateTo")
        button.LinkStateTo(path, parameter, remove != 0, sync != 0, bidirect != 0);
    else
        multi.LinkSelectorFrom(path);

    const sParameterLinkingCommand command = builder.Take();
    QCOMPARE(std::string(command.mSourcePath), source);
    QCOMPARE(command.mSourceParam, ZK_NET_DATA_SCALE(sourceParam));
    QCOMPARE(std::string(command.mDestinationPath), destination);
    QCOMPARE(command.mDestParam, ZK_NET_DATA_SCALE(destParam));
    QCOMPARE(int(command.mSync), sync);
    QCOMPARE(int(command.mRemove), remove);
    QCOMPARE(int(command.mBidirect), bidirect);
    QCOMPARE(int(command.mDataGram), 0);
    QVERIFY(!command.mFailureCallback);
}

// A link that cannot be queued ends in a report and nothing else. The first case has no builder,
// the second a path that is too long.
void tst_ControlObjects::linksWithoutBuilder()
{
    cTestKernel kernel;
    cFakeFader fader("Fader", 0, 100);
    QStringList lines
        = CaptureTraceMessages([&] { fader.LinkValueTo("unit/Value", 4096, false, false); });
    QCOMPARE(lines,
             QStringList {QStringLiteral("ERROR: No system builder: link of \"Fader\" to "
                                         "\"unit/Value\" not made")});
    // Created only now, because the first half depends on there being none.
    sGlobalBuilder builder;
    lines = CaptureTraceMessages(
        [&] { fader.LinkValueTo(std::string(200, 'p').c_str(), 4096, false, false); });
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines[0].startsWith(QLatin1String("ERROR: Link path longer than 127 characters")));
    // The 200 characters exceed the limit of 127. The request is refused before it is queued, not
    // shortened to fit.
    QCOMPARE(GetSystemBuilder()->GetLinksRequested(), ULONG(0));
}

// Each length is one byte less than the shortest payload the method accepts, for example 4 where a
// range needs 5, or 2 where a meter level needs a word and a reset byte.
void tst_ControlObjects::shortPayloads_data()
{
    QTest::addColumn<std::string>("object");
    QTest::addColumn<uint>("method");
    QTest::addColumn<int>("length");
    QTest::newRow("fader value") << std::string("fader") << 4096u << 1;
    QTest::newRow("fader range") << std::string("fader") << 4098u << 4;
    QTest::newRow("fader auxiliary") << std::string("fader") << 4099u << 0;
    QTest::newRow("encoder delta") << std::string("encoder") << 4100u << 1;
    QTest::newRow("meter level") << std::string("meter") << 4096u << 2;
    QTest::newRow("meter level and peak") << std::string("meter") << 4097u << 3;
    QTest::newRow("meter hold count") << std::string("meter") << 4100u << 0;
    QTest::newRow("led") << std::string("led") << 4096u << 0;
    QTest::newRow("switch state") << std::string("switch") << 4096u << 0;
    QTest::newRow("switch delta") << std::string("switch") << 4097u << 1;
    QTest::newRow("multi selector") << std::string("multi") << 4096u << 0;
}

// A payload that is too short must be dropped before anything is read from it: one report, no
// driver call and no publication.
void tst_ControlObjects::shortPayloads()
{
    QFETCH(std::string, object);
    QFETCH(uint, method);
    QFETCH(int, length);

    sFixture f;
    sGlobalBuilder builder;
    cFakeFader fader("fader", 0, 100);
    cFakeEncoder encoder("encoder");
    cFakeMeter meter("meter", 1, -1, false, 0);
    cFakeLED led("led");
    cFakeSwitch button("switch", false);
    // Gives the multi-controller's selector link a source to find. The link is processed during
    // the captured Send, where a failed one could add a second report.
    cRecordingObject selector("Nothing", 1);
    cFakeMulti multi("multi", 1, "Nothing");
    // The object column serves twice: it picks the target here and is the name expected in the
    // report. The multi-controller is itself the network object, so it is used directly and not
    // through a driver.
    cNetObject *target = object == "fader" ? fader.GetAudioObject()
        : object == "encoder"              ? encoder.GetAudioObject()
        : object == "meter"                ? meter.GetAudioObject()
        : object == "led"                  ? led.GetAudioObject()
        : object == "switch"               ? button.GetAudioObject()
                                           : static_cast<cNetObject *>(&multi);
    // Turns the method number back into a parameter index, for example 4098 - 4096 = 2.
    f.Watch(target, method - PARAMETER_BASE);
    const QStringList lines = CaptureTraceMessages(
        [&] { f.Send(target, method, std::vector<UBYTE>(size_t(length), 0x11)); });
    QCOMPARE(lines.size(), 1);
    // The report gives the method in hexadecimal, so 4098 appears as 0x1002.
    QVERIFY(lines[0].startsWith(QStringLiteral("ERROR: Parameter message 0x%1 for \"%2\" too short")
                                    .arg(method, 0, 16)
                                    .arg(QString::fromStdString(object))));
    QCOMPARE(f.Published(target), tPublished());
    QVERIFY(fader.mSet.empty() && encoder.mApplied.empty() && meter.mShown.empty()
            && led.mStates.empty() && button.mSet.empty() && button.mDeltas.empty());
}

// The base destructor reports an object that is still attached but does not delete it: its name
// can still be looked up afterwards.
void tst_ControlObjects::driverLeavesObject()
{
    cTestKernel kernel;
    cNetObject *object = new cNetObject("left behind", 0, false, false);
    QStringList lines = CaptureTraceMessages([&] { delete new cCarelessDriver(object); });
    QCOMPARE(lines,
             QStringList {QStringLiteral("ERROR: ERROR - The audio object should have been "
                                         "destroyed by now")});
    QCOMPARE(kernel.Router().GetHandleByName("left behind"), object->GetHandle());
    // The test owns the object again and has to take it off the router before deleting it, or the
    // router would keep an entry for an object that is gone.
    object->Unregister();
    delete object;
}

// Drivers can exist without a network object, either through a null name or by asking for none.
// Calls that would need the object are reported and do nothing else, so the three calls below give
// three reports.
void tst_ControlObjects::driversWithoutObjects()
{
    cTestKernel kernel;
    cFakeEncoder encoder("Encoder", false);
    cFakeFader fader(nullptr, 0, 100);
    cFakeSwitch button(nullptr, true);
    cFakeMeter meter(nullptr, 0, 0, false, 0);
    QStringList lines = CaptureTraceMessages([&] {
        encoder.UseSlowDeltaGeneration();
        fader.PostContinuousControllerValue(5);
        fader.LinkValueTo("unit/Value", 4096, false, false);
    });
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("ERROR: Audio object not created!"));
    QVERIFY(!encoder.GetAudioObject() && !fader.GetAudioObject() && !button.GetAudioObject()
            && !meter.GetAudioObject());
    // Covers the whole life of the LED driver, which is destroyed inside the lambda. Its
    // construction and destruction together may give one report only.
    lines = CaptureTraceMessages([&] { cFakeLED nameless(nullptr); });
    QCOMPARE(lines.size(), 1);
}

// No QCoreApplication is created, since messages are delivered by ProcessAll and not by an event
// loop. The moc output is included afterwards because the Q_OBJECT class is defined in a source
// file and not in a header.
QTEST_APPLESS_MAIN(tst_ControlObjects)
#include "tst_controlobjects.moc"
