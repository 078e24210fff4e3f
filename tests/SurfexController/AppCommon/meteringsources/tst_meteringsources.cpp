// The metering-sources client, the meter repeater and the describer on one
// kernel: the describer plays the unit's metering-sources object.

#include "MeteringSources.h"
#include "TraceCapture.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetSystemBuilder.h"
#include "ZKNetTestKit.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

using namespace SurfexController;

namespace {

// The last three arguments place a source's channels within its message and matter where a test
// sends readings. The look-up results follow from name, count and stereo alone.
sMeteringSourceDescription Source(const char *name, ULONG parameter, UBYTE count, bool stereo,
                                  UBYTE first = 0, UBYTE stride = 2, UBYTE offset = 0)
{
    sMeteringSourceDescription d;
    d.mName = name;
    d.mSourceParameter = parameter;
    d.mCount = count;
    d.mStereo = stereo;
    d.mFirst = first;
    d.mStride = stride;
    d.mOffset = offset;
    return d;
}

// The answer a unit gives for "metering-sources" with n descriptions.
tNameParamList Answer(const char *object, int n)
{
    // Two entries on PARAMETER_BASE come first, then one per description from PARAMETER_BASE + 1
    // on. For n = 2 that makes four entries, the last on PARAMETER_BASE + 2.
    tNameParamList entries = {{object, PARAMETER_BASE}, {object, PARAMETER_BASE}};
    for (int k = 0; k < n; ++k)
        entries.emplace_back(object, PARAMETER_BASE + 1 + ULONG(k));
    return entries;
}

// A kernel with a system builder, delivering on the test thread.
struct sKernel
{
    // Members are constructed before this body runs and destroyed after the destructor's body, so
    // the kernel exists for the whole life of the builder.
    sKernel() { SetSystemBuilder(new cSystemBuilder("ZKNet System Builder", 0, 40, 1)); }
    ~sKernel() { DestroySystemBuilder(); }
    // Delivers until the builder has nothing more to do.
    void Settle()
    {
        // Net messages and queued Qt events can each give rise to the other, so both are served in
        // turn. The fixed count keeps a set-up that never finishes from hanging the test.
        for (int i = 0; i < 50; ++i) {
            mKernel.ProcessAll();
            QCoreApplication::processEvents();
        }
    }
    cTestKernel mKernel;
};

} // namespace

// Each test declares its kernel before the objects that live on it; locals are destroyed in
// reverse order, so the kernel goes last.
class tst_MeteringSources : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void ballistics_data();
    void ballistics();
    void lookUp_data();
    void lookUp();
    void meterNames_data();
    void meterNames();
    void shortSourceMessageKeepsReadings();
    void setUpWithoutSources_data();
    void setUpWithoutSources();
    void setUpAndRelink();
    void largerSetUpRecreatesRepeater();
    void answerOfTooManySources_data();
    void answerOfTooManySources();
};

void tst_MeteringSources::ballistics_data()
{
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("target");
    QTest::addColumn<QList<int>>("steps");
    // A rise moves at most 10240 per tick: -32768, -22528, -12288, -2048. The next step would
    // reach 8192 and is held at the target 0, where it stays.
    QTest::newRow("rise from the bottom")
        << -32768 << 0 << QList<int> {-22528, -12288, -2048, 0, 0};
    QList<int> fall;
    // A fall is slower, 384 per tick, and reaches -3840 on the tenth.
    for (int i = 1; i <= 10; ++i)
        fall.append(-384 * i);
    // One tick more than the fall needs, to show that the value rests on its target.
    fall.append(-3840);
    QTest::newRow("fall of 10 ticks") << 0 << -3840 << fall;
    QTest::newRow("rise capped at the target") << 100 << 200 << QList<int> {200};
    QTest::newRow("fall capped at the target") << 100 << 0 << QList<int> {0};
    // 32000 + 10240 = 42240 does not fit a signed 16-bit value, so the step has to be limited
    // before it is narrowed; otherwise it would wrap to a negative reading.
    QTest::newRow("top end") << 32000 << 32767 << QList<int> {32767};
    QTest::newRow("no change") << 5 << 5 << QList<int> {5};
}

void tst_MeteringSources::ballistics()
{
    QFETCH(int, shown);
    QFETCH(int, target);
    QFETCH(QList<int>, steps);
    cTestKernel kernel;
    cMeterRepeater repeater("BallisticsRepeater", 1);
    repeater.AddMeteringSource(Source("a/b", PARAMETER_BASE + 9, 1, false));
    // The target comes first, then the value currently shown.
    repeater.SetReading(0, SWORD(target), SWORD(shown));
    QList<int> seen;
    // Each call returns the new shown value and starts from the one before, so the list is the
    // path of the meter.
    for (int i = 0; i < steps.size(); ++i)
        seen.append(repeater.ApplyBallistics(0));
    QCOMPARE(seen, steps);
}

void tst_MeteringSources::lookUp_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("right");
    QTest::addColumn<int>("parameter"); // 0: none
    // mono/1 (2 readings) comes first, so stereo/1 starts at 4098.
    QTest::newRow("stereo left") << "st/1" << 2 << false << 4098 + 4;
    // A stereo channel takes two neighbouring readings, left then right: channel 2 has 4098 + 2 *
    // 2 and, for the right side, one more.
    QTest::newRow("stereo right") << "st/1" << 2 << true << 4098 + 5;
    QTest::newRow("mono ignores right") << "mono/1" << 1 << true << 4097;
    // Four channels are numbered 0 to 3. Without the bound, channel 4 would give 4098 + 8 = 4106,
    // the first reading of the description added after this one.
    QTest::newRow("channel equal to count") << "st/1" << 4 << false << 0;
    QTest::newRow("unknown name") << "st/2" << 0 << false << 0;
    // The second mono/1 has its readings from 4106 on, but a look-up by name finds the earlier one
    // at 4096.
    QTest::newRow("repeated name keeps the first") << "mono/1" << 0 << false << 4096;
}

void tst_MeteringSources::lookUp()
{
    QFETCH(QString, name);
    QFETCH(int, channel);
    QFETCH(bool, right);
    QFETCH(int, parameter);
    cTestKernel kernel;
    cMeterRepeater repeater("LookUpRepeater", 20);
    repeater.AddMeteringSource(Source("mono/1", PARAMETER_BASE + 30, 2, false));
    repeater.AddMeteringSource(Source("st/1", PARAMETER_BASE + 31, 4, true));
    repeater.AddMeteringSource(Source("mono/1", PARAMETER_BASE + 32, 3, false));
    // Stereo counts double, so st/1 adds 8. The repeated name still takes up its 3 readings,
    // although no look-up reaches them.
    QCOMPARE(repeater.ReadingCount(), size_t(2 + 8 + 3));
    QCOMPARE(int(repeater.LookUpParameter(name.toStdString(), UBYTE(channel), right)), parameter);
}

void tst_MeteringSources::meterNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("parameter"); // 0: refused
    QTest::addColumn<QString>("error"); // expected error line, or empty for none
    // The first part is the kind of meter, the next two form the source name st/1, the fourth is
    // the channel and the fifth picks the right side: 4098 + 2 * 2 + 1.
    QTest::newRow("stereo right") << "meter/st/1/2/righths" << 4098 + 5 << QString();
    QTest::newRow("stereo left") << "meter/st/1/2" << 4098 + 4 << QString();
    QTest::newRow("grmeter names the same reading") << "grmeter/st/1/2" << 4098 + 4 << QString();
    QTest::newRow("parts after the fifth ignored")
        << "meter/st/1/2/righths/x" << 4098 + 5 << QString();
    // The channel is read as a leading number: blanks before it are skipped and reading stops at
    // the first other character, so " 3abc" is channel 3, at 4098 + 2 * 3.
    QTest::newRow("leading blank and trailing text") << "meter/st/1/ 3abc" << 4098 + 6 << QString();
    // Refused without an error line: the channel is a valid number that this source just does not
    // have. Channel 256 in the next row does not fit a byte and is reported.
    QTest::newRow("channel equal to count") << "meter/st/1/4" << 0 << QString();
    QTest::newRow("channel 256") << "meter/st/1/256" << 0
                                 << QStringLiteral("ChannelNumber out of range: 256");
    QTest::newRow("negative channel refused")
        << "meter/mono/1/-1" << 0 << QStringLiteral("ChannelNumber out of range: -1");
    QTest::newRow("three parts") << "meter/st/1" << 0
                                 << QStringLiteral("Expected at least 4 ObjectParts, got 3");
    QTest::newRow("first part")
        << "fader/st/1/0" << 0
        << QStringLiteral("Expected ObjectParts[0] to be 'meter' or 'grmeter', got 'fader'");
    // An empty name has a message of its own and is not reported as having too few parts.
    QTest::newRow("empty") << "" << 0 << QStringLiteral("Unexpected empty ObjectName");
    QTest::newRow("no number") << "meter/st/1/x" << 0
                               << QStringLiteral("ChannelNumber is not a number: 'x'");
}

void tst_MeteringSources::meterNames()
{
    QFETCH(QString, name);
    QFETCH(int, parameter);
    QFETCH(QString, error);
    sKernel kernel;
    // The arguments after the name match the number of descriptions and the sum of their readings:
    // 2 for mono/1 and 2 * 4 for st/1.
    cMeteringDescriberBase unit("metering-sources", 2, 2 + 8);
    unit.AddDescription(Source("mono/1", PARAMETER_BASE + 3, 2, false));
    unit.AddDescription(Source("st/1", PARAMETER_BASE + 4, 4, true));
    cMeteringSourcesClient client("NamesMeteringClient");
    QSignalSpy complete(&client, &cMeteringSourcesClient::SetupCompleteSignal);
    // Hands the client its answer directly, as if the name request had succeeded. The links it
    // then asks for are made while Settle runs, and names can be resolved after that.
    client.NetObjectNamesAndParametersReceived(eRequestNameParamSuccess,
                                               Answer("metering-sources", 2));
    kernel.Settle();
    QCOMPARE(complete.count(), 1);
    QCOMPARE(complete.first().first().toBool(), true);

    std::string repeater;
    UWORD found = 0;
    bool ok = false;
    const QStringList trace = CaptureTraceMessages(
        [&] { ok = client.GetRepeatedMeterNameAndParameter(name.toStdString(), repeater, found); });
    // A parameter of 0 in the row means refusal. The two outputs are looked at just after a
    // success.
    QCOMPARE(ok, parameter != 0);
    if (ok) {
        QCOMPARE(int(found), parameter);
        QCOMPARE(repeater, std::string("NamesMeteringClient_Repeater"));
    }
    // Without an expected error the trace must be empty, which also holds the quiet refusal to its
    // silence.
    if (error.isEmpty())
        QVERIFY2(trace.isEmpty(), qPrintable(trace.join(QLatin1Char('\n'))));
    else
        QCOMPARE(trace, QStringList {QStringLiteral("ERROR: ") + error});
}

void tst_MeteringSources::shortSourceMessageKeepsReadings()
{
    sKernel kernel;
    cMeterRepeater repeater("ShortRepeater", 4);
    repeater.AddMeteringSource(Source("a/b", PARAMETER_BASE + 7, 2, true, 0, 2, 0));
    // Activated by hand, as this test has no client to do it.
    repeater.SetActive(true);
    cZKNetMessage message(8);
    // Four 16-bit readings, 100 to 400, at byte offsets 0, 2, 4 and 6. Two stereo channels take
    // them in that order.
    for (int i = 0; i < 4; ++i)
        message.PutSWORD(SWORD(100 * (i + 1)), ULONG(2 * i));
    message.mConnectionId = 0;
    message.mDestination = repeater.GetHandle();
    message.mSource = ZK_NET_NO_HANDLE;
    message.mMethod = PARAMETER_BASE + 7;
    // Called directly, so the message is handled on the spot and no delivery round is needed.
    repeater.EntrypointMessage(message);
    QCOMPARE(repeater.Reading(3).first, SWORD(400));
    // Five bytes: the first two readings only; the others keep their targets.
    message.SetLength(5);
    message.PutSWORD(-5, 0);
    message.PutSWORD(-6, 2);
    repeater.EntrypointMessage(message);
    QCOMPARE(repeater.Reading(0).first, SWORD(-5));
    QCOMPARE(repeater.Reading(1).first, SWORD(-6));
    // The third reading would occupy bytes 4 and 5, and the message ends after byte 4. A
    // half-present reading is dropped, so 300 from the first message stays.
    QCOMPARE(repeater.Reading(2).first, SWORD(300));
    QCOMPARE(repeater.Reading(3).first, SWORD(400));
}

void tst_MeteringSources::setUpWithoutSources_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("entries");
    // The list is complete with its four entries, so the status alone must turn metering off.
    QTest::newRow("failed answer") << 1 << 4;
    QTest::newRow("one entry") << 0 << 1;
    QTest::newRow("two entries: no description") << 0 << 2;
}

void tst_MeteringSources::setUpWithoutSources()
{
    QFETCH(int, status);
    QFETCH(int, entries);
    sKernel kernel;
    cMeteringSourcesClient client("EmptyMeteringClient");
    QSignalSpy complete(&client, &cMeteringSourcesClient::SetupCompleteSignal);
    tNameParamList answer = Answer("metering-sources", 2);
    // Cuts a full four-entry answer to the length in the row.
    answer.resize(size_t(entries));
    client.NetObjectNamesAndParametersReceived(eRequestNameParamStatusCode(status), answer);
    // No Settle before this: with nothing to link, the client completes inside the call. The false
    // it signals means set up without meters.
    QCOMPARE(complete.count(), 1);
    QCOMPARE(complete.first().first().toBool(), false);
    QVERIFY(client.IsSetupComplete());
    QVERIFY(!client.HasRepeater());
    std::string repeater;
    UWORD parameter = 0;
    const QStringList trace = CaptureTraceMessages([&] {
        QVERIFY(!client.GetRepeatedMeterNameAndParameter("meter/a/b/0", repeater, parameter));
    });
    QCOMPARE(trace, QStringList {QStringLiteral("ERROR: MeterRepeater not connected")});
}

void tst_MeteringSources::setUpAndRelink()
{
    sKernel kernel;
    // Two descriptions share one source parameter: both read every message of it.
    cMeteringDescriberBase unit("metering-sources", 2, 4, 1);
    unit.AddDescription(Source("a/1", PARAMETER_BASE + 3, 1, true, 0, 2, 0));
    // Starts one reading later than a/1, so the two overlap: the second word of the message is
    // both the right side of a/1 and channel 0 of a/2.
    unit.AddDescription(Source("a/2", PARAMETER_BASE + 3, 2, false, 1, 2, 0));
    cMeteringSourcesClient client("RelinkMeteringClient");
    QSignalSpy complete(&client, &cMeteringSourcesClient::SetupCompleteSignal);
    QSignalSpy relink(&client, &cMeteringSourcesClient::ReLinkRequiredSignal);
    client.NetObjectNamesAndParametersReceived(eRequestNameParamSuccess,
                                               Answer("metering-sources", 2));
    kernel.Settle();
    QCOMPARE(complete.count(), 1);
    // Used again after the descriptions are republished, which relies on an unchanged set keeping
    // the same repeater.
    cMeterRepeater *repeater = client.Repeater();
    QVERIFY(repeater);
    QVERIFY(repeater->IsActive());
    // a/1 is one stereo channel and a/2 two mono channels: 2 + 2 readings.
    QCOMPARE(repeater->ReadingCount(), size_t(4));

    // One source message feeds both descriptions.
    LockRegistryRouter();
    // Carries 10, 20, 30 and 40, one distinct value per position, so each reading shows which word
    // it was taken from.
    cZKNetMessage readings(8);
    for (int i = 0; i < 4; ++i)
        readings.PutSWORD(SWORD(10 * (i + 1)), ULONG(2 * i));
    readings.mConnectionId = ZK_NET_NO_CONNECTION;
    readings.mSource = ZK_NET_NO_HANDLE;
    readings.mMethod = PARAMETER_BASE + 3;
    // The message has no destination of its own; it goes to the objects subscribed to its
    // parameter.
    unit.SendToInformList(readings);
    UnlockRegistryRouter();
    kernel.Settle();
    QCOMPARE(repeater->Reading(0).first, SWORD(10)); // a/1 left: grid 0
    QCOMPARE(repeater->Reading(1).first, SWORD(20)); // a/1 right: grid 1
    QCOMPARE(repeater->Reading(2).first, SWORD(20)); // a/2 channel 0: grid 1
    QCOMPARE(repeater->Reading(3).first, SWORD(30)); // a/2 channel 1: grid 2

    // The unit's descriptions change: publishing stops until the whole set is
    // in again, then the client asks for a relink once.
    LockRegistryRouter();
    unit.PublishDescriptions();
    UnlockRegistryRouter();
    kernel.mKernel.ProcessAll();
    kernel.Settle();
    // Two descriptions arrive again but one relink is asked for, and set-up completion is not
    // signalled a second time.
    QCOMPARE(relink.count(), 1);
    QCOMPARE(complete.count(), 1);
    QVERIFY(repeater->IsActive());
    QVERIFY(client.IsSetupComplete());
}

void tst_MeteringSources::largerSetUpRecreatesRepeater()
{
    sKernel kernel;
    cMeteringDescriberBase small("metering-small", 1, 2);
    small.AddDescription(Source("s/1", PARAMETER_BASE + 2, 2, false));
    cMeteringDescriberBase large("metering-large", 2, 6);
    large.AddDescription(Source("s/1", PARAMETER_BASE + 3, 2, false));
    large.AddDescription(Source("l/1", PARAMETER_BASE + 4, 2, true));
    cMeteringSourcesClient client("GrowingMeteringClient");
    QSignalSpy complete(&client, &cMeteringSourcesClient::SetupCompleteSignal);
    client.NetObjectNamesAndParametersReceived(eRequestNameParamSuccess,
                                               Answer("metering-small", 1));
    kernel.Settle();
    QCOMPARE(complete.count(), 1);
    // The first repeater has room for the two readings of the small unit and no more, so the
    // second answer cannot be served by it.
    QCOMPARE(client.Repeater()->GetNumberOfParameters(), ZK_NET_DATA_SCALE(2));
    // The same client now gets an answer naming the larger unit, with 2 + 2 * 2 = 6 readings.
    client.NetObjectNamesAndParametersReceived(eRequestNameParamSuccess,
                                               Answer("metering-large", 2));
    kernel.Settle();
    // Fetched from the client again, because a pointer to the first repeater would no longer be
    // valid.
    QVERIFY(client.Repeater());
    // Every one of the six readings has a parameter to be published under.
    QCOMPARE(client.Repeater()->GetNumberOfParameters(), ZK_NET_DATA_SCALE(6));
    QCOMPARE(client.Repeater()->ReadingCount(), size_t(6));
    std::string name;
    UWORD parameter = 0;
    QVERIFY(client.GetRepeatedMeterNameAndParameter("meter/l/1/1/righths", name, parameter));
    // s/1 takes the first two parameters. Channel 1 of l/1, right side, is 2 * 1 + 1 = 3 further
    // on, which gives 4101.
    QCOMPARE(int(parameter), 4096 + 2 + 3);
}

void tst_MeteringSources::answerOfTooManySources_data()
{
    QTest::addColumn<int>("sources");
    QTest::addColumn<bool>("refused");
    // Taken from the client's own limit, so the rows stay on either side of the boundary if it
    // changes.
    const int most = cMeteringSourcesClient::kMaximumSources;
    QTest::newRow("at the maximum") << most << false;
    QTest::newRow("one past the maximum") << most + 1 << true;
    QTest::newRow("60000 sources") << 60000 << true;
}

void tst_MeteringSources::answerOfTooManySources()
{
    QFETCH(int, sources);
    QFETCH(bool, refused);
    sKernel kernel;
    cMeteringSourcesClient client("CrowdedMeteringClient");
    QSignalSpy complete(&client, &cMeteringSourcesClient::SetupCompleteSignal);
    // The builder counts links from its start, so the difference from this value is what the
    // answer alone asked for.
    const ULONG before = GetSystemBuilder()->GetLinksRequested();
    const QStringList trace = CaptureTraceMessages([&] {
        client.NetObjectNamesAndParametersReceived(eRequestNameParamSuccess,
                                                   Answer("metering-sources", sources));
    });
    const ULONG links = GetSystemBuilder()->GetLinksRequested() - before;
    if (refused) {
        // One line for the whole answer; the unit counts as set up, unmetered.
        QCOMPARE(trace,
                 QStringList {QStringLiteral("ERROR: The metering-sources answer names %1 "
                                             "sources, more than the %2 taken: metering is off")
                                  .arg(sources)
                                  .arg(cMeteringSourcesClient::kMaximumSources)});
        // The refusal comes before the first link is requested, not after part of the answer has
        // been linked.
        QCOMPARE(links, ULONG(0));
        QCOMPARE(complete.count(), 1);
        QCOMPARE(complete.first().first().toBool(), false);
        QVERIFY(client.IsSetupComplete());
        QVERIFY(!client.HasRepeater());
    } else {
        // The value count and every description are linked.
        QCOMPARE(trace, QStringList());
        // One link for each description and one for the value count.
        QCOMPARE(links, ULONG(sources + 1));
        // Nothing has been delivered yet, so the set-up is still waiting for its descriptions.
        QCOMPARE(complete.count(), 0);
        QVERIFY(!client.IsSetupComplete());
    }
}

QTEST_GUILESS_MAIN(tst_MeteringSources)
#include "tst_meteringsources.moc"
