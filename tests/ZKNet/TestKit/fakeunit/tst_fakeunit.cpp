/*
 * Checks the fake unit against the real router, in both message versions and with or without the
 * frame codec. The tests attach a unit to connection kUnit through the recording hook and mostly
 * deliver by hand: messages wait until ProcessAll runs them on the test's own thread. The kernel
 * is declared before the unit and the recording objects so that it is destroyed after them. The
 * delayed-answer test uses a dispatch thread instead and waits for its reply.
 */
#include "TraceCapture.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetTestKit.h"

#include <QtTest/QtTest>

namespace {

constexpr UWORD kUnit = 9;

// The payload is the path with its terminating zero, so "console/Fader" takes 14 bytes. The asker
// goes in as the source, which is where the reply returns.
cZKNetMessage Find(ZK_NET_DATA_SCALE asker, const char *path)
{
    std::vector<UBYTE> bytes(path, path + std::strlen(path) + 1);
    return MakeMessage(0, 0, asker, M_REG_FIND_OBJECT, bytes);
}

} // namespace

class tst_FakeUnit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findThroughTheRouter_data();
    void findThroughTheRouter();
    void subscribeAndPublish_data();
    void subscribeAndPublish();
    void unitSubscribesToLocal_data();
    void unitSubscribesToLocal();
    void codecRefusesWhatVersion1CannotCarry();
    void delayedAnswers();
};

// These four rows also serve the two subscription tests, which fetch the same columns.
void tst_FakeUnit::findThroughTheRouter_data()
{
    QTest::addColumn<bool>("v2");
    QTest::addColumn<bool>("codec");
    QTest::newRow("version 1") << false << false;
    QTest::newRow("version 2") << true << false;
    QTest::newRow("version 1 framed") << false << true;
    QTest::newRow("version 2 framed") << true << true;
}

void tst_FakeUnit::findThroughTheRouter()
{
    QFETCH(bool, v2);
    QFETCH(bool, codec);

    cTestKernel kernel;
    cFakeUnit unit(kUnit, v2);
    unit.SetUseFrameCodec(codec);
    // The host text is the part of the searched path before the slash; the hook compares it
    // exactly.
    kernel.Hook().AddConnection(kUnit, "console", v2);
    kernel.Hook().AttachUnit(kUnit, &unit);
    const ZK_NET_DATA_SCALE fader = unit.AddObject("Fader 1", 4, 0x1234);
    cRecordingObject asker("asker");

    kernel.Router().PostLocalMessage(Find(asker.GetHandle(), "console/Fader 1"));
    // No object has this name, so the second answer must be a failure with an empty payload.
    kernel.Router().PostLocalMessage(Find(asker.GetHandle(), "console/Fader 2"));
    kernel.ProcessAll();
    const std::vector<cZKNetMessage> answers = asker.Messages();
    QCOMPARE(answers.size(), size_t(2));
    QCOMPARE(answers[0].mMethod, ZK_NET_DATA_SCALE(M_REPLY_OK));
    QCOMPARE(answers[0].mConnectionId, kUnit);
    QCOMPARE(answers[0].mSource, ZK_NET_DATA_SCALE(0));
    // The found handle comes back as a 32-bit number in version 2 and a 16-bit one in version 1,
    // hence 4 or 2 bytes and the matching getter.
    QCOMPARE(answers[0].mLength, ULONG(v2 ? 4 : 2));
    QCOMPARE(v2 ? answers[0].GetULONG(0) : answers[0].GetUWORD(0), fader);
    QCOMPARE(answers[1].mMethod, ZK_NET_DATA_SCALE(M_REPLY_FAIL));
    QCOMPARE(answers[1].mLength, ULONG(0));
}

void tst_FakeUnit::subscribeAndPublish_data()
{
    findThroughTheRouter_data();
}

void tst_FakeUnit::subscribeAndPublish()
{
    QFETCH(bool, v2);
    QFETCH(bool, codec);

    cTestKernel kernel;
    cFakeUnit unit(kUnit, v2);
    unit.SetUseFrameCodec(codec);
    kernel.Hook().AddConnection(kUnit, "console", v2);
    kernel.Hook().AttachUnit(kUnit, &unit);
    const ZK_NET_DATA_SCALE gain = unit.AddObject("Gain", 2);
    // Published before there is a subscriber, so the unit has a value to return when the
    // subscription asks for sync.
    unit.Publish(gain, 1, {0x7F});
    cRecordingObject driver("driver", 1);

    // A local object subscribes to the unit object's parameter 1, with sync.
    SendNetMessage(MakeMessage(kUnit, gain, driver.GetHandle(), M_OBJECT_ADD_TO_INFORM_LIST,
                               SubscribePayload(v2, 0, driver.GetHandle(), 4096, 4097, 0, 1)));
    kernel.ProcessAll();
    const std::vector<cFakeUnit::sSubscription> subscriptions = unit.Subscriptions();
    QCOMPARE(subscriptions.size(), size_t(1));
    QCOMPARE(subscriptions[0].mSubscriber, driver.GetHandle());
    QCOMPARE(subscriptions[0].mSourceMethod, ZK_NET_DATA_SCALE(4097));
    QCOMPARE(subscriptions[0].mSync, UBYTE(1));
    std::vector<cZKNetMessage> got = driver.Messages();
    QCOMPARE(got.size(), size_t(2)); // confirmation, then the current value
    QCOMPARE(got[0].mMethod, ZK_NET_DATA_SCALE(M_OBJECT_ADD_TO_DELETE_LIST));
    QCOMPARE(got[1].mMethod, ZK_NET_DATA_SCALE(4096));
    QCOMPARE(PayloadOf(got[1]), std::vector<UBYTE> {0x7F});
    // The recording object passed the confirmation on to the base class, which is what fills the
    // delete list.
    QCOMPARE(driver.GetDeleteList()->mConnectionId, kUnit);
    QCOMPARE(driver.GetDeleteList()->mHandle, gain);

    // Drops the confirmation and the first value so that the next count covers the new publishes
    // alone.
    driver.Clear();
    unit.Publish(gain, 1, {1, 2, 3});
    unit.Publish(gain, 0, {4}); // nobody listens to parameter 0
    kernel.ProcessAll();
    got = driver.Messages();
    QCOMPARE(got.size(), size_t(1));
    QCOMPARE(got[0].mSource, gain);
    QCOMPARE(got[0].mConnectionId, kUnit);
    QCOMPARE(PayloadOf(got[0]), (std::vector<UBYTE> {1, 2, 3}));

    // Values sent to the unit are kept; an unsubscribe is recorded and confirmed.
    SendNetMessage(MakeMessage(kUnit, gain, driver.GetHandle(), 4096, {9, 9}));
    SendNetMessage(MakeMessage(kUnit, gain, driver.GetHandle(), M_OBJECT_REMOVE_FROM_INFORM_LIST,
                               UnsubscribePayload(v2, 0, driver.GetHandle(), 4096, 4097)));
    kernel.ProcessAll();
    // Method 4096 addresses parameter 0 and 4097 parameter 1, so {9, 9} lands in parameter 0.
    QCOMPARE(unit.ParameterValue(gain, 0), (std::vector<UBYTE> {9, 9}));
    QCOMPARE(unit.Subscriptions().size(), size_t(0));
    QCOMPARE(unit.Unsubscriptions().size(), size_t(1));
    QCOMPARE(driver.GetDeleteList(), static_cast<const sDeleteListEntry *>(nullptr));
}

void tst_FakeUnit::unitSubscribesToLocal_data()
{
    findThroughTheRouter_data();
}

void tst_FakeUnit::unitSubscribesToLocal()
{
    QFETCH(bool, v2);
    QFETCH(bool, codec);

    cTestKernel kernel;
    cFakeUnit unit(kUnit, v2);
    unit.SetUseFrameCodec(codec);
    kernel.Hook().AddConnection(kUnit, "console", v2);
    kernel.Hook().AttachUnit(kUnit, &unit);
    const ZK_NET_DATA_SCALE meter = unit.AddObject("Meter", 1);
    cRecordingObject local("local", 2);

    // Asks for local parameter 1 to be sent to the meter's method 4096, with datagram 1 and sync
    // 0.
    unit.SubscribeToLocal(local.GetHandle(), 1, meter, 4096, 1, 0);
    kernel.ProcessAll();
    // The connection id in the payload is the one the message arrived on.
    QCOMPARE(local.GetNumberOfInformListItems(4097), ZK_NET_DATA_SCALE(1));
    QCOMPARE(local.GetInformList(1)->mConnectionId, kUnit);
    QCOMPARE(local.GetInformList(1)->mHandle, meter);
    QCOMPARE(local.GetInformList(1)->mDatagram, UBYTE(1));

    // The lock is released before the checks, because a failing QCOMPARE returns from the function
    // and would leave it held.
    LockRegistryRouter();
    local.SendToInformList(MakeMessage(0, 0, local.GetHandle(), 4097, {0x42}));
    UnlockRegistryRouter();
    QCOMPARE(kernel.Hook().DatagramMessages(kUnit).size(), size_t(1));
    QCOMPARE(unit.ParameterValue(meter, 0), std::vector<UBYTE> {0x42});
}

void tst_FakeUnit::codecRefusesWhatVersion1CannotCarry()
{
    cTestKernel kernel;
    cFakeUnit unit(kUnit, false);
    unit.SetUseFrameCodec(true);
    kernel.Hook().AddConnection(kUnit, "console", false);
    kernel.Hook().AttachUnit(kUnit, &unit);
    unit.AddObject("Big", 1);
    // 0x12345 needs 17 bits, one more than a 16-bit method field holds. The error appears in the
    // trace output and the unit receives nothing.
    const QStringList lines
        = CaptureTraceMessages([&] { SendNetMessage(MakeMessage(kUnit, 1, 2, 0x12345)); });
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines[0].startsWith(QLatin1String("ERROR: Message does not fit a version-1 frame")));
    QCOMPARE(unit.Received().size(), size_t(0));
}

void tst_FakeUnit::delayedAnswers()
{
    cTestKernel::sOptions options;
    options.mDispatchThread = true;
    cTestKernel kernel(options);
    cFakeUnit unit(kUnit, true);
    unit.SetReplyDelay(std::chrono::milliseconds(30));
    kernel.Hook().AddConnection(kUnit, "console", true);
    kernel.Hook().AttachUnit(kUnit, &unit);
    unit.AddObject("Fader", 1);
    cRecordingObject asker("asker");

    QElapsedTimer timer;
    timer.start();
    SendNetMessage(Find(asker.GetHandle(), "console/Fader"));
    QVERIFY(asker.WaitForMessages(1, std::chrono::seconds(5)));
    // The limit is 5 ms below the set delay of 30 ms, which leaves room for timer rounding.
    QVERIFY(timer.elapsed() >= 25);
    QCOMPARE(asker.Messages()[0].mMethod, ZK_NET_DATA_SCALE(M_REPLY_OK));
}

QTEST_APPLESS_MAIN(tst_FakeUnit)
#include "tst_fakeunit.moc"
