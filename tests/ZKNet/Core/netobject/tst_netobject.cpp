/*
 * Checks how cNetObject keeps publishers and subscribers in step, by posting messages through a
 * test kernel and looking at the objects' lists, the messages sent and the trace text. A publisher
 * holds one inform list per parameter, and a subscriber holds a delete list that counts its
 * subscriptions at each publisher. Adding or removing an inform entry can send a confirmation that
 * moves that count, and M_OBJECT_DELETED clears what an ended object left behind. Posted messages
 * take effect in ProcessAll, whereas values published to a remote connection appear in the hook's
 * records at once. The fixture has to exist before the objects, which register with its router.
 */
#include "TraceCapture.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetTestKit.h"

#include <QtTest/QtTest>

#include <memory>
#include <vector>

namespace {

// Connections of the fixture: 3 carries 16-bit fields, 4 carries 32-bit ones.
constexpr UWORD kOld = 3;
constexpr UWORD kNew = 4;

// A copy of the fields of one inform list entry without its link, so that a test can compare a
// whole list, order included, in one step.
struct sEntry
{
    UWORD mConnectionId;
    ZK_NET_DATA_SCALE mHandle;
    ZK_NET_DATA_SCALE mMethod;
    UBYTE mDatagram;
    bool operator==(const sEntry &o) const
    {
        return mConnectionId == o.mConnectionId && mHandle == o.mHandle && mMethod == o.mMethod
            && mDatagram == o.mDatagram;
    }
};

// Takes the index of the parameter, counted from 0, not its method number: method 4098 is index 2.
// Entries come from head to tail, which is newest subscription first.
std::vector<sEntry> Entries(const cNetObject &object, ZK_NET_DATA_SCALE parameter)
{
    std::vector<sEntry> entries;
    for (const sInformListEntry *e = object.GetInformList(parameter); e; e = e->mNext)
        entries.push_back({e->mConnectionId, e->mHandle, e->mDestinationMethod, e->mDatagram});
    return entries;
}

// Leaves out the connection, so two publishers with the same handle on different connections look
// alike here. A test that cares must read mConnectionId from the list itself.
std::vector<std::pair<ZK_NET_DATA_SCALE, ULONG>> DeleteEntries(const cNetObject &object)
{
    std::vector<std::pair<ZK_NET_DATA_SCALE, ULONG>> entries;
    for (const sDeleteListEntry *e = object.GetDeleteList(); e; e = e->mNext)
        entries.push_back({e->mHandle, e->mCount});
    return entries;
}

// A kernel with two remote connections and hand delivery.
struct sFixture
{
    // Declare the fixture before the objects of a test: locals are destroyed in reverse order, so
    // the kernel is then still alive when the objects unregister.
    sFixture()
    {
        kernel.Hook().AddConnection(kOld, "old", false);
        kernel.Hook().AddConnection(kNew, "new", true);
    }
    cTestKernel kernel;
};

} // namespace

// Lets QtTest carry byte vectors in a data column. It must stand at global scope and before the
// first addColumn or QFETCH that uses the type.
Q_DECLARE_METATYPE(std::vector<UBYTE>)

class tst_NetObject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void subscribeConfirmsAndSyncs();
    void subscribeLayouts_data();
    void subscribeLayouts();
    void subscribeOutOfRange_data();
    void subscribeOutOfRange();
    void shortPayloads_data();
    void shortPayloads();
    void unsubscribe();
    void sameSubscriberTwoMethods();
    void publishSkipsItsSender();
    void publishPaths();
    void publishSourceOnly();
    void deleteListCounts();
    void objectDeleted();
    void connectionClosed();
    void unregisterTellsPublishers();
    void unregisteredObjectStaysQuiet();
    void notImplementedMethods_data();
    void notImplementedMethods();
    void baseReports();
    void destroyedWhileRegistered();
    void tooManyParameters();
};

// Follows one local subscription all the way: message to the publisher, inform entry and sync-up
// there, confirmation back, count in the subscriber's delete list.
void tst_NetObject::subscribeConfirmsAndSyncs()
{
    sFixture f;
    cRecordingObject publisher("publisher", 3);
    cRecordingObject subscriber("subscriber", 1);
    // The first argument selects the 32-bit layout, which local messages on connection 0 use as
    // well. Of the last two, the first is the datagram flag and the second asks for a sync-up.
    const cZKNetMessage subscribe
        = MakeMessage(0, publisher.GetHandle(), subscriber.GetHandle(), M_OBJECT_ADD_TO_INFORM_LIST,
                      SubscribePayload(true, 0, subscriber.GetHandle(), 4096, 4096 + 2, 0, 1));
    f.kernel.Router().PostLocalMessage(subscribe);
    f.kernel.ProcessAll();

    // Source method 4098 is index 4098 - 4096 = 2, the last of three parameters.
    QCOMPARE(Entries(publisher, 2), (std::vector<sEntry> {{0, subscriber.GetHandle(), 4096, 0}}));
    QCOMPARE(publisher.SyncUps().size(), size_t(1));
    QCOMPARE(publisher.SyncUps()[0].mSourceMethod, ZK_NET_DATA_SCALE(4098));
    // The confirmation reached the subscriber, which now knows its publisher.
    const std::vector<cZKNetMessage> got = subscriber.Messages();
    QCOMPARE(got.size(), size_t(1));
    QCOMPARE(got[0].mMethod, ZK_NET_DATA_SCALE(M_OBJECT_ADD_TO_DELETE_LIST));
    QCOMPARE(got[0].mSource, publisher.GetHandle());
    // The confirmation needs no payload: the subscriber takes the publisher's handle from the
    // source of the message.
    QCOMPARE(got[0].mLength, ULONG(0));
    QCOMPARE(DeleteEntries(subscriber),
             (std::vector<std::pair<ZK_NET_DATA_SCALE, ULONG>> {{publisher.GetHandle(), 1}}));

    // The same subscription again changes nothing and sends nothing.
    subscriber.Clear();
    // Both records are emptied, so the zeros below speak for the repeated subscription alone.
    publisher.Clear();
    f.kernel.Router().PostLocalMessage(subscribe);
    f.kernel.ProcessAll();
    QCOMPARE(Entries(publisher, 2).size(), size_t(1));
    QCOMPARE(publisher.SyncUps().size(), size_t(0));
    // A second confirmation would raise the subscriber's count to 2 for a single inform entry, and
    // one removal could then no longer bring it to zero.
    QCOMPARE(subscriber.MessageCount(), size_t(0));
}

// The connection a message arrives on decides how its payload is read. The fields are big-endian:
// connection, handle, destination method, source method, then two flag bytes. The connection is
// two bytes wide in both layouts, which gives 2 + 3 * 2 + 2 = 10 bytes for 16-bit fields and 2 + 3
// * 4 + 2 = 16 for 32-bit ones.
void tst_NetObject::subscribeLayouts_data()
{
    QTest::addColumn<int>("connection");
    QTest::addColumn<std::vector<UBYTE>>("payload");
    QTest::addColumn<int>("handle");
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("datagram");

    // 16-bit fields are zero-extended; anything after the layout is ignored.
    QTest::newRow("16-bit") << int(kOld)
                            << std::vector<UBYTE> {0, 3, 0xFF, 0xFE, 0x10, 0x05, 0x10, 0x01, 1, 0}
                            << 0xFFFE << 0x1005 << 1;
    QTest::newRow("16-bit with extra bytes")
        << int(kOld) << std::vector<UBYTE> {0, 3, 0, 9, 0x10, 0x00, 0x10, 0x01, 0, 0, 0xAA, 0xBB}
        << 9 << 0x1000 << 0;
    // The handle 0x10002 needs more than 16 bits, so a reader that took the short layout or
    // dropped the upper half would fail here.
    QTest::newRow("32-bit") << int(kNew) << std::vector<UBYTE> {0,    4,    0, 1, 0,    2,    0, 0,
                                                                0x10, 0x07, 0, 0, 0x10, 0x01, 0, 0}
                            << 0x10002 << 0x1007 << 0;
}

void tst_NetObject::subscribeLayouts()
{
    QFETCH(int, connection);
    QFETCH(std::vector<UBYTE>, payload);
    QFETCH(int, handle);
    QFETCH(int, method);
    QFETCH(int, datagram);

    sFixture f;
    cRecordingObject publisher("publisher", 2);
    // The message comes from handle 77, which differs from the handle in each payload. The checks
    // below thus show that both the entry and the confirmation go by the payload and not by the
    // sender.
    f.kernel.Router().PostLocalMessage(MakeMessage(UWORD(connection), publisher.GetHandle(), 77,
                                                   M_OBJECT_ADD_TO_INFORM_LIST, payload));
    f.kernel.ProcessAll();
    // The rows subscribe to source method 0x1001, which is index 1.
    QCOMPARE(Entries(publisher, 1),
             (std::vector<sEntry> {{UWORD(connection), ZK_NET_DATA_SCALE(handle),
                                    ZK_NET_DATA_SCALE(method), UBYTE(datagram)}}));
    // Confirmed to the subscriber over its connection.
    const std::vector<cZKNetMessage> sent = f.kernel.Hook().StreamMessages(UWORD(connection));
    QCOMPARE(sent.size(), size_t(1));
    QCOMPARE(sent[0].mMethod, ZK_NET_DATA_SCALE(M_OBJECT_ADD_TO_DELETE_LIST));
    QCOMPARE(sent[0].mDestination, ZK_NET_DATA_SCALE(handle));
    QCOMPARE(sent[0].mSource, publisher.GetHandle());
}

// Three parameters allow the indices 0 to 2. Method 4099 gives 3, one too many, and method 5 lies
// below the base and is printed as 5 - 4096 = -4091. Handle 2 in the text is the subscriber, the
// second object to register.
void tst_NetObject::subscribeOutOfRange_data()
{
    QTest::addColumn<int>("sourceMethod");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("parameter 3 of 3")
        << 4096 + 3
        << QStringList {QStringLiteral("ERROR: Add Parameter out of range Object Name: "
                                       "\"publisher\" Parameter: 3, mNumberOfParameters: 3"),
                        QStringLiteral("ERROR: ConnectionId: 0, Handle: 2, DestinationMethod: "
                                       "0x1000, SourceMethod: 0x1003")};
    QTest::newRow("method 5")
        << 5
        << QStringList {QStringLiteral("ERROR: Add Parameter out of range Object Name: "
                                       "\"publisher\" Parameter: -4091, mNumberOfParameters: 3"),
                        QStringLiteral("ERROR: ConnectionId: 0, Handle: 2, DestinationMethod: "
                                       "0x1000, SourceMethod: 0x5")};
}

void tst_NetObject::subscribeOutOfRange()
{
    QFETCH(int, sourceMethod);
    QFETCH(QStringList, lines);

    sFixture f;
    cRecordingObject publisher("publisher", 3);
    cRecordingObject subscriber("subscriber");
    const QStringList printed = CaptureTraceMessages([&] {
        f.kernel.Router().PostLocalMessage(MakeMessage(
            0, publisher.GetHandle(), subscriber.GetHandle(), M_OBJECT_ADD_TO_INFORM_LIST,
            SubscribePayload(true, 0, subscriber.GetHandle(), 4096, ZK_NET_DATA_SCALE(sourceMethod),
                             0, 1)));
        f.kernel.ProcessAll();
    });
    QCOMPARE(printed, lines);
    // A refusal leaves no trace in the lists and sends no answer, not even a failure: the
    // subscriber receives nothing and the publisher is not asked to sync.
    for (ZK_NET_DATA_SCALE p = 0; p < 3; ++p)
        QCOMPARE(Entries(publisher, p).size(), size_t(0));
    QCOMPARE(subscriber.MessageCount(), size_t(0));
    QCOMPARE(publisher.SyncUps().size(), size_t(0));
}

// The length needed depends on the connection: 16 bytes to subscribe and 14 to unsubscribe with
// 32-bit fields, 10 and 8 with 16-bit ones. An unsubscribe is two bytes shorter because it carries
// no flags. Source 0x4D is the handle 77 that the test sends from.
void tst_NetObject::shortPayloads_data()
{
    QTest::addColumn<int>("connection");
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("line");

    const QString add = QStringLiteral(
        "ERROR: M_OBJECT_ADD_TO_INFORM_LIST for \"publisher\" too short: %1 bytes, %2 needed, "
        "ConnId: %3, Source: 0x4D");
    const QString remove = QStringLiteral(
        "ERROR: M_OBJECT_REMOVE_FROM_INFORM_LIST for \"publisher\" too short: %1 bytes, %2 "
        "needed, ConnId: %3, Source: 0x4D");
    QTest::newRow("subscribe 15 local")
        << 0 << int(M_OBJECT_ADD_TO_INFORM_LIST) << 15 << add.arg(15).arg(16).arg(0);
    // Ten bytes would be a complete 16-bit subscription. It is still refused, as the layout
    // follows from the connection and is not inferred from the length.
    QTest::newRow("subscribe 10 on a 32-bit connection")
        << int(kNew) << int(M_OBJECT_ADD_TO_INFORM_LIST) << 10 << add.arg(10).arg(16).arg(4);
    QTest::newRow("subscribe 9 on a 16-bit connection")
        << int(kOld) << int(M_OBJECT_ADD_TO_INFORM_LIST) << 9 << add.arg(9).arg(10).arg(3);
    QTest::newRow("subscribe empty")
        << 0 << int(M_OBJECT_ADD_TO_INFORM_LIST) << 0 << add.arg(0).arg(16).arg(0);
    // One byte short of the limit, like the 15 above: the nearest length that must still be
    // refused.
    QTest::newRow("unsubscribe 13 local")
        << 0 << int(M_OBJECT_REMOVE_FROM_INFORM_LIST) << 13 << remove.arg(13).arg(14).arg(0);
    QTest::newRow("unsubscribe 7 on a 16-bit connection")
        << int(kOld) << int(M_OBJECT_REMOVE_FROM_INFORM_LIST) << 7 << remove.arg(7).arg(8).arg(3);
}

void tst_NetObject::shortPayloads()
{
    QFETCH(int, connection);
    QFETCH(int, method);
    QFETCH(int, length);
    QFETCH(QString, line);

    sFixture f;
    cRecordingObject publisher("publisher", 2);
    // One subscription exists beforehand on parameter 0, while the cut subscribe message aims at
    // parameter 1, so a wrong removal and a wrong addition show up in different lists. The final
    // false suppresses the confirmation, which would otherwise count as sent below.
    publisher.AddObjectToInformList(0, 9, 4096, 4096, 0, 0, false);
    // A full payload that would remove that subscription, cut short.
    std::vector<UBYTE> payload = method == M_OBJECT_ADD_TO_INFORM_LIST
        ? SubscribePayload(true, 0, 9, 4096, 4097, 0, 0)
        : UnsubscribePayload(true, 0, 9, 4096, 4096);
    // The bytes stay in the 32-bit layout even for the rows on the 16-bit connection. That does no
    // harm, because the length is refused before the fields matter.
    payload.resize(size_t(length));
    const QStringList printed = CaptureTraceMessages([&] {
        f.kernel.Router().PostLocalMessage(MakeMessage(UWORD(connection), publisher.GetHandle(), 77,
                                                       ZK_NET_DATA_SCALE(method), payload));
        f.kernel.ProcessAll();
    });
    QCOMPARE(printed, QStringList {line});
    QCOMPARE(Entries(publisher, 0).size(), size_t(1));
    QCOMPARE(Entries(publisher, 1).size(), size_t(0));
    // The sender gets no reply to a short message; the trace line is the whole reaction.
    QCOMPARE(f.kernel.Hook().AllSent().size(), size_t(0));
}

// An inform entry is identified by connection, handle, destination method and source method
// together, so one subscriber can hold several entries on one parameter.
void tst_NetObject::unsubscribe()
{
    sFixture f;
    cRecordingObject publisher("publisher", 2);
    publisher.AddObjectToInformList(kOld, 9, 4100, 4097, 0, 0, false);
    publisher.AddObjectToInformList(kOld, 9, 4101, 4097, 0, 0, false);

    // A 16-bit unsubscribe for one of the two methods.
    f.kernel.Router().PostLocalMessage(MakeMessage(kOld, publisher.GetHandle(), 9,
                                                   M_OBJECT_REMOVE_FROM_INFORM_LIST,
                                                   UnsubscribePayload(false, kOld, 9, 4100, 4097)));
    f.kernel.ProcessAll();
    // The two entries differed in nothing but the destination method, and 4101 must survive the
    // removal of 4100.
    QCOMPARE(Entries(publisher, 1), (std::vector<sEntry> {{kOld, 9, 4101, 0}}));
    std::vector<cZKNetMessage> sent = f.kernel.Hook().StreamMessages(kOld);
    // One entry removed means one M_OBJECT_REMOVE_FROM_DELETE_LIST, which takes one off the
    // subscriber's count.
    QCOMPARE(sent.size(), size_t(1));
    QCOMPARE(sent[0].mMethod, ZK_NET_DATA_SCALE(M_OBJECT_REMOVE_FROM_DELETE_LIST));
    QCOMPARE(sent[0].mDestination, ZK_NET_DATA_SCALE(9));

    // A removal that matches nothing is silent and sends nothing.
    f.kernel.Hook().ClearRecords();
    // The entry is already gone. Although the last argument asks for the subscriber to be told,
    // nothing may be sent, or its count would drop for a subscription that was not removed.
    const QStringList printed = CaptureTraceMessages(
        [&] { QVERIFY(!publisher.RemoveObjectFromInformList(kOld, 9, 4100, 4097, true)); });
    QCOMPARE(printed, QStringList());
    QCOMPARE(f.kernel.Hook().AllSent().size(), size_t(0));

    // Method 4098 gives index 2, but two parameters end at index 1. Unlike a removal without a
    // match, a parameter out of range is reported, and the call still returns false.
    const QStringList outOfRange = CaptureTraceMessages(
        [&] { QVERIFY(!publisher.RemoveObjectFromInformList(kOld, 9, 4100, 4098, true)); });
    QCOMPARE(outOfRange,
             (QStringList {QStringLiteral("ERROR: Remove Parameter out of range Object Name: "
                                          "\"publisher\" Parameter: 4098 Adjusted: 2, "
                                          "mNumberOfParameters: 2"),
                           QStringLiteral("ERROR: ConnectionId: 3, Handle: 9, Method: 4100")}));
}

void tst_NetObject::sameSubscriberTwoMethods()
{
    sFixture f;
    cRecordingObject publisher("publisher", 1);
    cRecordingObject subscriber("subscriber", 2);
    // The final true makes the publisher confirm each subscription. The confirmations wait in the
    // queue until ProcessAll, and the two together give the count of 2 checked below.
    QVERIFY(publisher.AddObjectToInformList(0, subscriber.GetHandle(), 4096, 4096, 0, 0, true));
    QVERIFY(publisher.AddObjectToInformList(0, subscriber.GetHandle(), 4097, 4096, 0, 0, true));
    // Expects the method number 4096 here, where GetInformList takes the index 0.
    QCOMPARE(publisher.GetNumberOfInformListItems(4096), ZK_NET_DATA_SCALE(2));
    f.kernel.ProcessAll();
    QCOMPARE(DeleteEntries(subscriber),
             (std::vector<std::pair<ZK_NET_DATA_SCALE, ULONG>> {{publisher.GetHandle(), 2}}));

    // Drops the two confirmations, leaving just the published values to count.
    subscriber.Clear();
    // Method 4096 picks the inform list. On the way out each copy gets the handle and destination
    // method of its entry, so one value arrives twice, as 4097 and as 4096.
    publisher.SendToInformList(MakeMessage(0, 0, publisher.GetHandle(), 4096, {42}));
    f.kernel.ProcessAll();
    const std::vector<cZKNetMessage> got = subscriber.Messages();
    QCOMPARE(got.size(), size_t(2));
    QCOMPARE(got[0].mMethod, ZK_NET_DATA_SCALE(4097)); // newest subscription first
    QCOMPARE(got[1].mMethod, ZK_NET_DATA_SCALE(4096));
    for (const cZKNetMessage &m : got) {
        QCOMPARE(m.mSource, publisher.GetHandle());
        QCOMPARE(PayloadOf(m), std::vector<UBYTE> {42});
    }
}

void tst_NetObject::publishSkipsItsSender()
{
    sFixture f;
    cRecordingObject publisher("publisher", 1);
    // The three subscribers share a connection or a handle with each other but never both.
    // Skipping by handle alone would also lose (4, 17), and skipping by connection alone would
    // lose (3, 18).
    publisher.AddObjectToInformList(kOld, 17, 4200, 4096, 0, 0, false);
    publisher.AddObjectToInformList(kNew, 17, 4200, 4096, 0, 0, false);
    publisher.AddObjectToInformList(kOld, 18, 4200, 4096, 0, 0, false);

    // A value that came from (3, 17) goes everywhere but back.
    publisher.SendToInformList(MakeMessage(kOld, publisher.GetHandle(), 17, 4096, {1, 2}));
    std::vector<cZKNetMessage> toOld = f.kernel.Hook().StreamMessages(kOld);
    QCOMPARE(toOld.size(), size_t(1));
    QCOMPARE(toOld[0].mDestination, ZK_NET_DATA_SCALE(18));
    QCOMPARE(toOld[0].mMethod, ZK_NET_DATA_SCALE(4200));
    QCOMPARE(toOld[0].mSource, publisher.GetHandle());
    QCOMPARE(f.kernel.Hook().StreamMessages(kNew).size(), size_t(1));

    // A value made here goes to all three.
    f.kernel.Hook().ClearRecords();
    // The source is now the publisher itself on connection 0, which matches no entry, so nobody is
    // skipped: two messages go to connection 3 and one to connection 4.
    publisher.SendToInformList(MakeMessage(0, 0, publisher.GetHandle(), 4096, {3}));
    QCOMPARE(f.kernel.Hook().StreamMessages(kOld).size(), size_t(2));
    QCOMPARE(f.kernel.Hook().StreamMessages(kNew).size(), size_t(1));

    // Methods that are not parameters of the object publish nothing, silently.
    f.kernel.Hook().ClearRecords();
    // Method 4097 is index 1 of an object with one parameter, and 300 lies below the parameter
    // range. Publishing ignores both without a word, whereas adding or removing a subscription out
    // of range prints an error.
    const QStringList lines = CaptureTraceMessages([&] {
        publisher.SendToInformList(MakeMessage(0, 0, 0, 4097));
        publisher.SendToInformList(MakeMessage(0, 0, 0, 300));
    });
    QCOMPARE(lines, QStringList());
    QCOMPARE(f.kernel.Hook().AllSent().size(), size_t(0));
}

// The datagram flag belongs to the inform entry, so one published value can leave by datagram for
// one subscriber and by stream for another. Each counter is also checked for zero on the other
// path, to catch a value sent both ways.
void tst_NetObject::publishPaths()
{
    sFixture f;
    cRecordingObject publisher("publisher", 1);
    publisher.AddObjectToInformList(kOld, 5, 4096, 4096, 1, 0, false);
    publisher.AddObjectToInformList(kNew, 6, 4096, 4096, 0, 0, false);
    publisher.SendToInformList(MakeMessage(0, 0, publisher.GetHandle(), 4096, {9}));
    QCOMPARE(f.kernel.Hook().DatagramMessages(kOld).size(), size_t(1));
    QCOMPARE(f.kernel.Hook().StreamMessages(kOld).size(), size_t(0));
    QCOMPARE(f.kernel.Hook().StreamMessages(kNew).size(), size_t(1));
    QCOMPARE(f.kernel.Hook().DatagramMessages(kNew).size(), size_t(0));
}

// The counterpart of the skipping in SendToInformList: here a value goes back just to the
// subscriber it came from. Handle 17 has two entries and gets two messages, and 18 on the same
// connection gets none.
void tst_NetObject::publishSourceOnly()
{
    sFixture f;
    cRecordingObject publisher("publisher", 1);
    publisher.AddObjectToInformList(kOld, 17, 4200, 4096, 0, 0, false);
    publisher.AddObjectToInformList(kOld, 17, 4201, 4096, 0, 0, false);
    publisher.AddObjectToInformList(kOld, 18, 4200, 4096, 0, 0, false);
    publisher.SendToInformListSource(MakeMessage(kOld, publisher.GetHandle(), 17, 4096, {1}));
    const std::vector<cZKNetMessage> sent = f.kernel.Hook().StreamMessages(kOld);
    QCOMPARE(sent.size(), size_t(2));
    for (const cZKNetMessage &m : sent)
        QCOMPARE(m.mDestination, ZK_NET_DATA_SCALE(17));
}

// Walks one delete list entry up and down: two confirmations make a single entry with count 2, a
// removal leaves 1, and the next one takes the entry out of the list.
void tst_NetObject::deleteListCounts()
{
    sFixture f;
    cRecordingObject subscriber("subscriber");
    const cZKNetMessage confirmation
        = MakeMessage(kNew, subscriber.GetHandle(), 30, M_OBJECT_ADD_TO_DELETE_LIST);
    f.kernel.Router().PostLocalMessage(confirmation);
    f.kernel.Router().PostLocalMessage(confirmation);
    f.kernel.ProcessAll();
    QCOMPARE(DeleteEntries(subscriber),
             (std::vector<std::pair<ZK_NET_DATA_SCALE, ULONG>> {{30, 2}}));
    const cZKNetMessage removal
        = MakeMessage(kNew, subscriber.GetHandle(), 30, M_OBJECT_REMOVE_FROM_DELETE_LIST);
    f.kernel.Router().PostLocalMessage(removal);
    f.kernel.ProcessAll();
    QCOMPARE(DeleteEntries(subscriber),
             (std::vector<std::pair<ZK_NET_DATA_SCALE, ULONG>> {{30, 1}}));
    // Of these two removals the first brings the count from 1 to 0. The second finds no entry; the
    // count is unsigned, so taking one off zero would wrap round to a huge value.
    f.kernel.Router().PostLocalMessage(removal);
    f.kernel.Router().PostLocalMessage(removal); // nothing left: nothing happens
    f.kernel.ProcessAll();
    QCOMPARE(DeleteEntries(subscriber).size(), size_t(0));
}

void tst_NetObject::objectDeleted()
{
    sFixture f;
    cRecordingObject object("object", 3);
    // Subscriber (0, 40) has three entries over two parameters. (0, 41) shares its connection and
    // (3, 40) its handle, so both must outlive it.
    object.AddObjectToInformList(0, 40, 4096, 4096, 0, 0, false);
    object.AddObjectToInformList(0, 40, 4099, 4096, 0, 0, false);
    object.AddObjectToInformList(0, 40, 4096, 4098, 0, 0, false);
    object.AddObjectToInformList(0, 41, 4096, 4098, 0, 0, false);
    object.AddObjectToInformList(kOld, 40, 4096, 4098, 0, 0, false);
    f.kernel.Router().PostLocalMessage(
        MakeMessage(0, object.GetHandle(), 40, M_OBJECT_ADD_TO_DELETE_LIST));
    f.kernel.Router().PostLocalMessage(
        MakeMessage(0, object.GetHandle(), 41, M_OBJECT_ADD_TO_DELETE_LIST));
    // The deleted object is named by the connection and source of the message, not by a payload.
    f.kernel.Router().PostLocalMessage(MakeMessage(0, object.GetHandle(), 40, M_OBJECT_DELETED));
    f.kernel.ProcessAll();
    QCOMPARE(Entries(object, 0).size(), size_t(0));
    // The survivors keep their order, newest first: (3, 40) was added after (0, 41).
    QCOMPARE(Entries(object, 2), (std::vector<sEntry> {{kOld, 40, 4096, 0}, {0, 41, 4096, 0}}));
    // The same message clears the delete list, since the ended object may have been a publisher
    // too. The entry for 41 stays.
    QCOMPARE(DeleteEntries(object), (std::vector<std::pair<ZK_NET_DATA_SCALE, ULONG>> {{41, 1}}));

    // Nothing of the deleted subscriber is left behind: the same handle (a new
    // object) subscribes afresh, and duplicates are still refused.
    QVERIFY(object.AddObjectToInformList(0, 40, 4096, 4098, 0, 0, false));
    QVERIFY(object.AddObjectToInformList(0, 40, 4099, 4096, 0, 0, false));
    QVERIFY(!object.AddObjectToInformList(0, 40, 4099, 4096, 0, 0, false));
    // The survivors must still be recognised as duplicates, so removing their neighbour may not
    // have disturbed what the duplicate check relies on.
    QVERIFY(!object.AddObjectToInformList(0, 41, 4096, 4098, 0, 0, false));
    QVERIFY(!object.AddObjectToInformList(kOld, 40, 4096, 4098, 0, 0, false));
    QCOMPARE(Entries(object, 0), (std::vector<sEntry> {{0, 40, 4099, 0}}));
    // The handle that subscribed again sits at the front, as a new entry does, and not in its
    // former place.
    QCOMPARE(Entries(object, 2),
             (std::vector<sEntry> {{0, 40, 4096, 0}, {kOld, 40, 4096, 0}, {0, 41, 4096, 0}}));

    // A subscriber with no entries and a second deletion change nothing.
    f.kernel.Router().PostLocalMessage(MakeMessage(0, object.GetHandle(), 42, M_OBJECT_DELETED));
    f.kernel.Router().PostLocalMessage(MakeMessage(0, object.GetHandle(), 40, M_OBJECT_DELETED));
    f.kernel.Router().PostLocalMessage(MakeMessage(0, object.GetHandle(), 40, M_OBJECT_DELETED));
    f.kernel.ProcessAll();
    QCOMPARE(Entries(object, 0).size(), size_t(0));
    QCOMPARE(Entries(object, 2), (std::vector<sEntry> {{kOld, 40, 4096, 0}, {0, 41, 4096, 0}}));
}

void tst_NetObject::connectionClosed()
{
    sFixture f;
    cRecordingObject object("object", 2);
    // Connections 5 and 6 are not set up in the fixture. Entries can be made for them because no
    // confirmation is requested, so nothing has to be sent.
    object.AddObjectToInformList(5, 1, 4096, 4096, 0, 0, false);
    object.AddObjectToInformList(6, 1, 4096, 4096, 0, 0, false);
    object.AddObjectToInformList(5, 2, 4096, 4097, 0, 0, false);
    // Two publishers share the handle 8 and differ in connection, so a cleanup that went by handle
    // would remove too much or too little.
    f.kernel.Router().PostLocalMessage(
        MakeMessage(5, object.GetHandle(), 8, M_OBJECT_ADD_TO_DELETE_LIST));
    f.kernel.Router().PostLocalMessage(
        MakeMessage(6, object.GetHandle(), 8, M_OBJECT_ADD_TO_DELETE_LIST));
    f.kernel.ProcessAll();
    // Takes effect within the call, without ProcessAll: both lists are already cleaned when it
    // returns. Entries of connection 5 go from each parameter, and those of 6 stay.
    f.kernel.Router().ConnectionClosed(5, false);
    QCOMPARE(Entries(object, 0), (std::vector<sEntry> {{6, 1, 4096, 0}}));
    QCOMPARE(Entries(object, 1).size(), size_t(0));
    QCOMPARE(DeleteEntries(object).size(), size_t(1));
    // The list length alone would not tell which of the two equal handles is left.
    QCOMPARE(object.GetDeleteList()->mConnectionId, UWORD(6));
}

// Shows the end of an object that subscribes elsewhere: its publishers are told, and its handle is
// held back until a remote publisher's unit can no longer send to it.
void tst_NetObject::unregisterTellsPublishers()
{
    sFixture f;
    cRecordingObject localPublisher("local publisher");
    // Held by pointer so that the test chooses the moment of destruction. The handle is copied
    // first, as it is needed after the object is gone.
    std::unique_ptr<cRecordingObject> subscriber(new cRecordingObject("subscriber", 1));
    const ZK_NET_DATA_SCALE handle = subscriber->GetHandle();
    // Gives the object a subscriber of its own, for the check that subscribers are not informed.
    subscriber->AddObjectToInformList(0, 50, 4096, 4096, 0, 0, false);
    // These confirmations fill the delete list with one remote and one local publisher, and that
    // list decides who is told later.
    f.kernel.Router().PostLocalMessage(MakeMessage(kNew, handle, 33, M_OBJECT_ADD_TO_DELETE_LIST));
    f.kernel.Router().PostLocalMessage(
        MakeMessage(0, handle, localPublisher.GetHandle(), M_OBJECT_ADD_TO_DELETE_LIST));
    f.kernel.ProcessAll();

    subscriber.reset();
    f.kernel.ProcessAll();
    // Then a find behind it, whose answer frees the handle: until then what
    // the unit sent to the old subscriber cannot reach a new object.
    const std::vector<cZKNetMessage> remote = f.kernel.Hook().StreamMessages(kNew);
    // The order of the two is essential. The find follows the deletion on the same stream, so its
    // answer comes after whatever the unit sent before it learned of the deletion.
    QCOMPARE(remote.size(), size_t(2));
    QCOMPARE(remote[0].mMethod, ZK_NET_DATA_SCALE(M_OBJECT_DELETED));
    QCOMPARE(remote[0].mDestination, ZK_NET_DATA_SCALE(33));
    QCOMPARE(remote[0].mSource, handle);
    QCOMPARE(remote[1].mMethod, ZK_NET_DATA_SCALE(M_REG_FIND_OBJECT));
    QCOMPARE(remote[1].mDestination, ZK_NET_DATA_SCALE(ZK_NET_REGISTRY_ROUTER_HANDLE));
    QCOMPARE(remote[1].mSource, handle);
    // Withdrawn means that the object is gone while its handle is not yet free for another one.
    QVERIFY(f.kernel.Router().IsHandleWithdrawn(handle));
    f.kernel.Router().PostLocalMessage(MakeMessage(kNew, handle, 33, PARAMETER_BASE, {1}));
    f.kernel.ProcessAll();
    QVERIFY(f.kernel.Router().IsHandleWithdrawn(handle)); // a late value changes nothing
    // The find went to the remote registry, and this is its failure reply, from the registry's
    // handle on the same connection. It is the answer that was awaited, and it releases the
    // handle.
    f.kernel.Router().PostLocalMessage(
        MakeMessage(kNew, handle, ZK_NET_REGISTRY_ROUTER_HANDLE, M_REPLY_FAIL));
    f.kernel.ProcessAll();
    QVERIFY(!f.kernel.Router().IsHandleWithdrawn(handle));
    const std::vector<cZKNetMessage> local = localPublisher.Messages();
    // A local publisher gets the deletion alone, without a find.
    QCOMPARE(local.size(), size_t(1));
    QCOMPARE(local[0].mMethod, ZK_NET_DATA_SCALE(M_OBJECT_DELETED));
    QCOMPARE(local[0].mSource, handle);
    QCOMPARE(f.kernel.Router().GetHandleByName("subscriber"), ZK_NET_NO_HANDLE);
    // Its subscribers are not told.
    QCOMPARE(f.kernel.Hook().StreamMessages(0).size(), size_t(0));
}

// A name can be registered once. The second object with that name exists, but without a handle or
// a name, and the router does not call it.
void tst_NetObject::unregisteredObjectStaysQuiet()
{
    sFixture f;
    cRecordingObject first("same", 1, true, true);
    std::unique_ptr<cRecordingObject> second;
    // Captured so that whatever the refused registration prints stays out of the test output; the
    // lines are not checked here.
    CaptureTraceMessages([&] { second.reset(new cRecordingObject("same", 1, true, true)); });
    QVERIFY(!second->IsRegistered());
    QCOMPARE(second->GetHandle(), ZK_NET_NO_HANDLE);
    QCOMPARE(second->GetName(), static_cast<const char *>(nullptr));
    // A tick is an ordinary message to the registry, which passes it on to the registered objects
    // that asked for it.
    f.kernel.Router().PostLocalMessage(MakeMessage(0, 0, 0, M_REG_TICK));
    f.kernel.ProcessAll();
    QCOMPARE(second->Ticks(), 0);
    QCOMPARE(second->Tocks(), 0);
    // Its destruction prints nothing and leaves the registered twin alone.
    const QStringList lines = CaptureTraceMessages([&] { second.reset(); });
    QCOMPARE(lines, QStringList());
    // Both objects were made with the same name. If the second one's destruction unregistered by
    // name, it would take the first out of the router.
    QCOMPARE(f.kernel.Router().GetHandleByName("same"), first.GetHandle());
}

void tst_NetObject::notImplementedMethods_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("line");
    QTest::newRow("absolute") << int(M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE)
                              << QStringLiteral("ERROR: NYI - M_ALL_ABSOLUTE_UPDATE_CURRENT_STORE "
                                                "for object on 15");
    QTest::newRow("relative") << int(M_ALL_RELATIVE_UPDATE_CURRENT_STORE)
                              << QStringLiteral("ERROR: NYI - M_ALL_RELATIVE_UPDATE_CURRENT_STORE "
                                                "for object on 19");
}

// Beyond the trace line, the sender gets M_REPLY_FAIL without a payload on the connection it used.
// The reply swaps the two handles: it goes to 61 and comes from the object.
void tst_NetObject::notImplementedMethods()
{
    QFETCH(int, method);
    QFETCH(QString, line);
    sFixture f;
    cRecordingObject object("object");
    const QStringList lines = CaptureTraceMessages([&] {
        f.kernel.Router().PostLocalMessage(
            MakeMessage(kNew, object.GetHandle(), 61, ZK_NET_DATA_SCALE(method), {1, 2, 3}));
        f.kernel.ProcessAll();
    });
    QCOMPARE(lines, QStringList {line});
    const std::vector<cZKNetMessage> sent = f.kernel.Hook().StreamMessages(kNew);
    QCOMPARE(sent.size(), size_t(1));
    QCOMPARE(sent[0].mMethod, ZK_NET_DATA_SCALE(M_REPLY_FAIL));
    QCOMPARE(sent[0].mDestination, ZK_NET_DATA_SCALE(61));
    QCOMPARE(sent[0].mSource, object.GetHandle());
    QCOMPARE(sent[0].mLength, ULONG(0));
}

void tst_NetObject::baseReports()
{
    // Overrides none of the handlers, so the base class answers for it with its own reports. Both
    // flags are true to have it ticked and tocked.
    class cBare : public cNetObject
    {
    public:
        cBare()
            : cNetObject("bare", 2, true, true)
        { }
        // Unregistering belongs in the destructor of the derived class. Left to the base class, it
        // is reported as an error, as destroyedWhileRegistered shows.
        ~cBare() override { Unregister(); }
    };

    sFixture f;
    cBare bare;
    const QStringList lines = CaptureTraceMessages([&] {
        // The tock is not posted separately: one tick message leads to both calls. The expected
        // lines place the tock after the message posted behind the tick.
        f.kernel.Router().PostLocalMessage(MakeMessage(0, 0, 0, M_REG_TICK));
        f.kernel.Router().PostLocalMessage(MakeMessage(kOld, bare.GetHandle(), 0x22, 300));
        f.kernel.ProcessAll();
        // The source method decides the closing line: 4097 is parameter 1, 300 is 300 - 256 = 44
        // in the object's own range, and 5 is in neither range and gets no adjusted line.
        bare.UpdateNewObject(kOld, 0x1F, 4096, 4097);
        bare.UpdateNewObject(0, 0x20, 4096, 300);
        bare.UpdateNewObject(0, 0x21, 4096, 5);
        // Index 2 is out of range for two parameters: the count is 0, and the last expected line
        // reports it.
        QCOMPARE(bare.GetNumberOfInformListItems(4098), ZK_NET_DATA_SCALE(0));
    });
    // The lines are compared as one list, so their order counts: 3 from the queue, then 3, 3 and 2
    // from the UpdateNewObject calls, and 1 from the item count.
    QCOMPARE(lines,
             (QStringList {
                 QStringLiteral("ERROR: Object bare, scanned with no ActionTick?"),
                 QStringLiteral("ERROR: Unknown Method: 0x12C  Source: 0x22, ConnId: 3 "
                                "ObjectName: \"bare\", mHandle = 0x1"),
                 QStringLiteral("ERROR: Object bare, tock scanned with no ActionTock?"),
                 QStringLiteral("ERROR: UpdateNewObject needs overloading to enable sync-up"),
                 QStringLiteral("ERROR: Object Name: \"bare\" SourceMethod: 0x1001, Destination "
                                "Handle: 0x1F  ConnectionId: 3"),
                 QStringLiteral("ERROR: PARAMETER_BASE Adjusted SourceMethod: 1,"),
                 QStringLiteral("ERROR: UpdateNewObject needs overloading to enable sync-up"),
                 QStringLiteral("ERROR: Object Name: \"bare\" SourceMethod: 0x12C, Destination "
                                "Handle: 0x20  ConnectionId: 0"),
                 QStringLiteral("ERROR: NON_PARAMETER_BASE Adjusted SourceMethod: 44,"),
                 QStringLiteral("ERROR: UpdateNewObject needs overloading to enable sync-up"),
                 QStringLiteral("ERROR: Object Name: \"bare\" SourceMethod: 0x5, Destination "
                                "Handle: 0x21  ConnectionId: 0"),
                 QStringLiteral("ERROR: Parameter out of range Object Name: \"bare\" "
                                "Parameter: 2")}));
}

void tst_NetObject::destroyedWhileRegistered()
{
    // Has no destructor that unregisters, so it is still known to the router when the base class
    // destructor runs.
    class cCareless : public cNetObject
    {
    public:
        cCareless()
            : cNetObject("careless", 0, true, false)
        { }
        // Empty, but needed: the default would print a line of its own for a tick.
        void ActionTick() override { }
    };

    sFixture f;
    std::unique_ptr<cCareless> careless(new cCareless);
    const ZK_NET_DATA_SCALE handle = careless->GetHandle();
    // The base class destructor prints the complaint and also takes the object out of the router,
    // so the mistake does not leave a dangling pointer.
    const QStringList lines = CaptureTraceMessages([&] { careless.reset(); });
    QCOMPARE(lines,
             QStringList {QStringLiteral(
                 "ERROR: This object (careless) should have been unregistered by now")});
    // The router does not keep a pointer to it: ticks and messages find nothing.
    QCOMPARE(f.kernel.Router().GetObject(handle), static_cast<cNetObject *>(nullptr));
    // Both would call into freed memory if the router had kept the object: the tick through the
    // list of ticked objects, the other message through its handle.
    f.kernel.Router().PostLocalMessage(MakeMessage(0, 0, 0, M_REG_TICK));
    f.kernel.Router().PostLocalMessage(MakeMessage(0, handle, 0, 300));
    f.kernel.ProcessAll();
}

void tst_NetObject::tooManyParameters()
{
    sFixture f;
    std::unique_ptr<cRecordingObject> object;
    // In 32 bits this count wraps when added to the parameter base: 0x1000 + 0xFFFFF000 = 0. A
    // range check built on that sum would be meaningless.
    const QStringList lines
        = CaptureTraceMessages([&] { object.reset(new cRecordingObject("huge", 0xFFFFF000)); });
    QCOMPARE(lines,
             QStringList {QStringLiteral(
                 "ERROR: huge - mNumberOfParameters  = 0xFFFFF000, exceeds maximum")});
    // The excessive count costs the object its parameters but not its registration.
    QVERIFY(object->IsRegistered());
    // It has no inform lists: subscriptions are refused instead of crashing.
    const QStringList refused = CaptureTraceMessages(
        [&] { QVERIFY(!object->AddObjectToInformList(0, 5, 4096, 4096, 0, 0, false)); });
    // The usual two lines for a parameter out of range. Even 4096, the first parameter, is
    // refused, because there is no list to hold the entry.
    QCOMPARE(refused.size(), 2);
}

QTEST_APPLESS_MAIN(tst_NetObject)
#include "tst_netobject.moc"
