/*
 * Drives a registry router through a test kernel: a test posts messages, lets ProcessAll deliver
 * them, then compares what the objects received, what the recording hook sent and which trace
 * lines were printed. Handles come from a ring that gives out the one free longest, so tests can
 * predict them: in a new kernel the first object gets 1, the next 2. A kernel is declared before
 * its objects, because their destructors unregister with its router. Later tests cover full pools,
 * held reception and handles that wait for a peer's answer before its messages may reach a new
 * object.
 */
#include "TraceCapture.h"
#include "ZKNetNetObjectHashMap.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetTestKit.h"
#include "ZKNetTrace.h"

#include <QtTest/QtTest>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

namespace {

// The smallest well-behaved net object.
class cPlainObject : public cNetObject
{
public:
    // The last argument, tock, is fixed at false and tick is off unless asked for, so by default
    // these objects add just a name and a handle to the registry.
    explicit cPlainObject(const char *name, bool tick = false)
        : cNetObject(name, 0, tick, false)
    { }
    // Unregistering here takes the object out of the router before the base class part is
    // destroyed. A router must still exist at that point; without one Unregister prints an error,
    // as withoutRouter shows.
    ~cPlainObject() override { Unregister(); }
};

// Copies the payload for comparison. A message of length 0 gives an empty array, which is how
// failing finds match QByteArray().
QByteArray Bytes(const cZKNetMessage &message)
{
    return QByteArray(reinterpret_cast<const char *>(message.mData), int(message.mLength));
}

// Addressed to handle 0, the router itself, with the asker as source so that the answer can find
// its way back. No NUL is added: the payload goes out as given, which lets a row leave the
// terminator out.
cZKNetMessage FindRequest(UWORD connectionId, ZK_NET_DATA_SCALE asker, const QByteArray &payload)
{
    std::vector<UBYTE> bytes(payload.begin(), payload.end());
    return MakeMessage(connectionId, 0, asker, M_REG_FIND_OBJECT, bytes);
}

void ReportBuilderState()
{
    PrintErrorMessage(nullptr, 0, "", "builder state");
}

// An object that has heard from object 33 of the connection: deleted, it is
// withdrawn from there, and its handle waits for that connection's answer.
cRecordingObject *HeardFrom(cTestKernel &kernel, UWORD connectionId, const std::string &name)
{
    // The caller owns the object. The message is only posted here, so the caller has to run
    // ProcessAll before deleting the object, or the object has not yet heard from the connection.
    auto *object = new cRecordingObject(name.c_str(), 1);
    // A refused object has no valid handle, and a post to it would print invalid-destination lines
    // that the callers do not expect.
    if (object->IsRegistered())
        kernel.Router().PostLocalMessage(
            MakeMessage(connectionId, object->GetHandle(), 33, M_OBJECT_ADD_TO_DELETE_LIST));
    return object;
}

} // namespace

// Qt Test runs the slots in this order, and a slot whose name ends in _data supplies the rows for
// the one it is named after. Each test that needs a router builds its own kernel, so handle
// numbers start at 1 again for each test and each row.
class tst_RegistryRouter : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void handleRing();
    void registryFull();
    void nameLength_data();
    void nameLength();
    void duplicateName();
    void hashOfNames_data();
    void hashOfNames();
    void mapGrowth();
    void invalidDestination();
    void freeHandleDropsSilently();
    void prependGoesFirst();
    void findObject_data();
    void findObject();
    void findForwardsAlongPath();
    void tickThenTock();
    void tickListChangedDuringTick();
    void remoteSendersAreLimited_data();
    void remoteSendersAreLimited();
    void notRunningKeepsBuffer();
    void quietMethodsAndNames();
    void sendPathsReachRouter_data();
    void sendPathsReachRouter();
    void interceptor();
    void poolsFullReportedOnce();
    void receiveHeldNearTheMaximum_data();
    void receiveHeldNearTheMaximum();
    void longPayloadsTakenOver_data();
    void longPayloadsTakenOver();
    void withoutRouter();
    void destroyWithBufferedMessages();
    void connectionClosedReachesEveryObject();
    void silentPeerHoldsBoundedHandles();
    void withdrawnFromAGoneConnection();
    void lateMessageOfPublisherDropped_data();
    void lateMessageOfPublisherDropped();
};

void tst_RegistryRouter::handleRing()
{
    cTestKernel kernel;
    cRegistryRouter &router = kernel.Router();
    // Nothing is in use yet, so there is nothing to give back. The refused release leaves the ring
    // as it was: the next three takes still give 1, 2 and 3.
    QStringList lines = CaptureTraceMessages([&] { router.ReleaseHandle(7); });
    QCOMPARE(lines, QStringList {QStringLiteral("ERROR: There are no used handles to release!")});

    QCOMPARE(router.TakeHandle(), ZK_NET_DATA_SCALE(1));
    QCOMPARE(router.TakeHandle(), ZK_NET_DATA_SCALE(2));
    QCOMPARE(router.TakeHandle(), ZK_NET_DATA_SCALE(3));
    // A released handle goes to the back of the ring. With 4 to 60000 in front of it, 2 does not
    // come up in the loop below.
    router.ReleaseHandle(2);
    for (ZK_NET_DATA_SCALE expected = 4; expected <= ZKNET_MAX_HANDLE; ++expected) {
        const ZK_NET_DATA_SCALE got = router.TakeHandle();
        if (got != expected)
            QFAIL(qPrintable(QStringLiteral("handle %1 instead of %2").arg(got).arg(expected)));
    }
    // Handle 2 is the last free one: the ring never hands that out.
    ZK_NET_DATA_SCALE refused = 0;
    lines = CaptureTraceMessages([&] { refused = router.TakeHandle(); });
    QCOMPARE(refused, ZK_NET_NO_HANDLE);
    QCOMPARE(lines,
             QStringList {QStringLiteral("ERROR: Not enough handles available! *mSlotsHead = 2")});
    // The ring now holds 2 and then 5, so one handle can be taken again: 2 goes out and 5 becomes
    // the one that stays behind.
    router.ReleaseHandle(5);
    QCOMPARE(router.TakeHandle(), ZK_NET_DATA_SCALE(2));
    lines = CaptureTraceMessages([&] { refused = router.TakeHandle(); });
    QCOMPARE(refused, ZK_NET_NO_HANDLE);
    QCOMPARE(lines,
             QStringList {QStringLiteral("ERROR: Not enough handles available! *mSlotsHead = 5")});
}

void tst_RegistryRouter::registryFull()
{
    cTestKernel kernel;
    std::vector<std::unique_ptr<cPlainObject>> objects;
    objects.reserve(ZKNET_MAX_HANDLE);
    // Makes 59999 objects, one fewer than there are handles, since the ring keeps its last one.
    // Comparing each handle with i also proves that the router itself uses none of these numbers.
    for (ZK_NET_DATA_SCALE i = 1; i < ZKNET_MAX_HANDLE; ++i) {
        objects.emplace_back(new cPlainObject(("o" + std::to_string(i)).c_str()));
        if (objects.back()->GetHandle() != i)
            QFAIL("handles not given in order");
    }
    std::unique_ptr<cPlainObject> extra;
    // The constructor does not throw when the table is full. It prints two lines, one from the
    // ring and one from the registration, and leaves an object without a handle that can still be
    // destroyed.
    const QStringList lines = CaptureTraceMessages([&] { extra.reset(new cPlainObject("extra")); });
    QCOMPARE(lines,
             (QStringList {QStringLiteral("ERROR: Not enough handles available! "
                                          "*mSlotsHead = 60000"),
                           QStringLiteral("ERROR: Registry is full - Handle = -1")}));
    QVERIFY(!extra->IsRegistered());
    QCOMPARE(extra->GetHandle(), ZK_NET_NO_HANDLE);
    QCOMPARE(kernel.Router().GetHandleByName("extra"), ZK_NET_NO_HANDLE);
    QCOMPARE(kernel.Router().GetHandleByName("o59999"), ZK_NET_DATA_SCALE(59999));

    // Freeing one makes room for exactly one more.
    objects[10].reset();
    std::unique_ptr<cPlainObject> late(new cPlainObject("late"));
    QVERIFY(late->IsRegistered());
    // objects[10] had handle 11, which went behind 60000 in the ring. The new object therefore
    // gets 60000, and 11 is now the one held back.
    QCOMPARE(late->GetHandle(), ZK_NET_DATA_SCALE(60000));
    late.reset();
    extra.reset();
    objects.clear();
}

void tst_RegistryRouter::nameLength_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("accepted");
    // 63 characters is the longest name accepted. The 200 row shows that the error line prints a
    // refused name in full, not cut to the limit.
    QTest::newRow("63") << 63 << true;
    QTest::newRow("64") << 64 << false;
    QTest::newRow("200") << 200 << false;
}

void tst_RegistryRouter::nameLength()
{
    QFETCH(int, length);
    QFETCH(bool, accepted);

    cTestKernel kernel;
    const std::string name(size_t(length), 'n');
    std::unique_ptr<cRecordingObject> object;
    // Both tick and tock are asked for; without them the zero counts at the end would prove
    // nothing.
    const QStringList lines = CaptureTraceMessages(
        [&] { object.reset(new cRecordingObject(name.c_str(), 0, true, true)); });
    QCOMPARE(object->IsRegistered(), accepted);
    if (accepted) {
        QCOMPARE(lines, QStringList());
        QCOMPARE(kernel.Router().GetHandleByName(name.c_str()), object->GetHandle());
        return;
    }
    QCOMPARE(
        lines,
        (QStringList {QStringLiteral("ERROR: ObjectName length too long: %1").arg(length),
                      QStringLiteral("ERROR: Name: \"%1\"").arg(QString::fromStdString(name))}));
    // A refused object joins neither list.
    kernel.Router().PostLocalMessage(MakeMessage(0, 0, 0, M_REG_TICK));
    // One tick is enough to test both lists, because the router follows a tick with a tock.
    kernel.ProcessAll();
    QCOMPARE(object->Ticks(), 0);
    QCOMPARE(object->Tocks(), 0);
}

void tst_RegistryRouter::duplicateName()
{
    cTestKernel kernel;
    cRecordingObject first("twin", 0, true, true);
    std::unique_ptr<cRecordingObject> second;
    const QStringList lines
        = CaptureTraceMessages([&] { second.reset(new cRecordingObject("twin", 0, true, true)); });
    QCOMPARE(lines, QStringList {QStringLiteral("ERROR: Net object name is not unique, twin")});
    QVERIFY(first.IsRegistered());
    QVERIFY(!second->IsRegistered());
    QCOMPARE(kernel.Router().GetHandleByName("twin"), first.GetHandle());

    kernel.Router().PostLocalMessage(MakeMessage(0, 0, 0, M_REG_TICK));
    kernel.ProcessAll();
    QCOMPARE(first.Ticks(), 1);
    QCOMPARE(first.Tocks(), 1);
    QCOMPARE(second->Ticks(), 0);
    QCOMPARE(second->Tocks(), 0);

    // Destroying the refused one leaves the registered one alone.
    second.reset();
    // The refused object has the same name as the registered one, so a removal by name alone would
    // have taken the wrong entry out of the map.
    QCOMPARE(kernel.Router().GetHandleByName("twin"), first.GetHandle());
    // The handle taken for the refused name went to the back of the ring.
    cPlainObject next("next");
    // The first object took 1, and the second took 2 before its name was found to be in use. That
    // 2 was released to the back of the ring, so the next object gets 3.
    QCOMPARE(next.GetHandle(), ZK_NET_DATA_SCALE(3));
}

void tst_RegistryRouter::hashOfNames_data()
{
    // The rows follow hash = hash * 31 + character, starting at 0, with the character read as
    // signed.
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<uint>("hash");
    QTest::newRow("empty") << QByteArray() << 0u;
    QTest::newRow("a") << QByteArray("a") << 97u;
    QTest::newRow("ab") << QByteArray("ab") << 3105u; // 97 * 31 + 98
    // 0xFF counts as -1, which wraps to 0xFFFFFFFF in 32 bits. An unsigned reading would give 255.
    QTest::newRow("high byte is negative") << QByteArray("\xFF") << 0xFFFFFFFFu;
    // 97 * 31 is 3007, and less 128 that gives 2879. Taken as unsigned, the second byte would give
    // 3135. Where plain char is unsigned, this row passes only if HashName makes the sign
    // explicit.
    QTest::newRow("a then high byte") << QByteArray("a\x80") << uint(97u * 31u - 128u);
}

void tst_RegistryRouter::hashOfNames()
{
    QFETCH(QByteArray, name);
    QFETCH(uint, hash);
    QCOMPARE(uint(cNetObjectHashMap::HashName(name.constData())), hash);
}

void tst_RegistryRouter::mapGrowth()
{
    cTestKernel kernel;
    std::vector<std::unique_ptr<cPlainObject>> objects;
    for (int i = 0; i < 600; ++i)
        objects.emplace_back(new cPlainObject(("name " + std::to_string(i)).c_str()));
    // 800 buckets carry 600 entries, three quarters of their number, so the table is now at its
    // threshold and has not grown yet.
    QCOMPARE(kernel.Router().GetNameMap().GetBucketCount(), ULONG(800));
    objects.emplace_back(new cPlainObject("name 600"));
    // Entry 601 makes it grow to twice the buckets plus one, 2 * 800 + 1 = 1601. Three quarters of
    // that is 1200.75, cut to the threshold of 1200.
    QCOMPARE(kernel.Router().GetNameMap().GetBucketCount(), ULONG(1601));
    QCOMPARE(kernel.Router().GetNameMap().GetThreshold(), ULONG(1200));
    // Each name is looked up again after the growth, because the bucket of a name depends on the
    // bucket count and entries have to move.
    for (int i = 0; i <= 600; ++i) {
        const std::string name = "name " + std::to_string(i);
        if (kernel.Router().GetHandleByName(name.c_str()) != objects[size_t(i)]->GetHandle())
            QFAIL(name.c_str());
    }
    // Erasing moves the later pointers down one place and destroys just object 300, so its entry
    // is the one that goes and 600 stay.
    objects.erase(objects.begin() + 300);
    QCOMPARE(kernel.Router().GetHandleByName("name 300"), ZK_NET_NO_HANDLE);
    QCOMPARE(kernel.Router().GetNameMap().GetEntryCount(), ULONG(600));
}

void tst_RegistryRouter::invalidDestination()
{
    cTestKernel kernel;
    cRecordingObject source("sender");
    // The first message is for one past the highest handle and has a local source, so the router
    // can add the object's name. The second carries the no-handle value, printed as -1, and comes
    // from connection 2; its source belongs to the other side, so no name is printed. The two
    // calls also show that posting and prepending both check the destination before they buffer
    // anything.
    const QStringList lines = CaptureTraceMessages([&] {
        kernel.Router().PostLocalMessage(MakeMessage(0, 60001, source.GetHandle(), 4096));
        kernel.Router().PrependLocalMessage(MakeMessage(2, ZK_NET_NO_HANDLE, 70000, 4096));
    });
    QCOMPARE(lines,
             (QStringList {
                 QStringLiteral("ERROR: Message->mDestination = 60001, Invalid Handle, "
                                "Max: 60000"),
                 QStringLiteral("ERROR: Message->mConnectionId = 0, Message->mSource = 1"),
                 QStringLiteral("ERROR: If Local source, Object was \"sender\""),
                 QStringLiteral("ERROR: Message->mDestination = -1, Invalid Handle, "
                                "Max: 60000"),
                 QStringLiteral("ERROR: Message->mConnectionId = 2, Message->mSource = 70000")}));
    QCOMPARE(kernel.Router().GetNumberOfBufferedMessages(), ULONG(0));
}

void tst_RegistryRouter::freeHandleDropsSilently()
{
    cTestKernel kernel;
    // 123 is in range but unused, so the post accepts the message and the missing object is
    // noticed at delivery. The free count of the small pool is taken here to show afterwards that
    // the dropped message gave its block back.
    const ULONG freeBefore = kernel.Router().GetMessagePool().SmallPool().GetFreeCount();
    const QStringList lines = CaptureTraceMessages([&] {
        kernel.Router().PostLocalMessage(MakeMessage(0, 123, 0, 4096, {1, 2}));
        QCOMPARE(kernel.Router().GetNumberOfBufferedMessages(), ULONG(1));
        kernel.ProcessAll();
    });
    QCOMPARE(lines, QStringList());
    QCOMPARE(kernel.Router().GetNumberOfBufferedMessages(), ULONG(0));
    QCOMPARE(kernel.Router().GetMessagePool().SmallPool().GetFreeCount(), freeBefore);
}

void tst_RegistryRouter::prependGoesFirst()
{
    cTestKernel kernel;
    cRecordingObject target("target");
    const ZK_NET_DATA_SCALE h = target.GetHandle();
    kernel.Router().PostLocalMessage(MakeMessage(0, h, 0, 300));
    kernel.Router().PostLocalMessage(MakeMessage(0, h, 0, 301));
    kernel.Router().PrependLocalMessage(MakeMessage(0, h, 0, 302));
    kernel.ProcessAll();
    const std::vector<cZKNetMessage> got = target.Messages();
    QCOMPARE(got.size(), size_t(3));
    QCOMPARE(got[0].mMethod, ZK_NET_DATA_SCALE(302));
    QCOMPARE(got[1].mMethod, ZK_NET_DATA_SCALE(300));
    QCOMPARE(got[2].mMethod, ZK_NET_DATA_SCALE(301));
}

void tst_RegistryRouter::findObject_data()
{
    QTest::addColumn<int>("askerConnection"); // 0 local, 3 version 1, 4 version 2
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<int>("method");
    QTest::addColumn<QByteArray>("answer"); // with the wanted object at handle 0xABCD
    QTest::addColumn<QStringList>("lines");

    const QByteArray wanted("wanted\0", 7);
    QTest::newRow("local asker") << 0 << wanted << int(M_REPLY_OK)
                                 << QByteArray("\x00\x00\xAB\xCD", 4) << QStringList();
    // A version 1 connection has 16-bit handles, so the answer shrinks from four bytes to two; the
    // high byte still comes first.
    QTest::newRow("16-bit asker") << 3 << wanted << int(M_REPLY_OK) << QByteArray("\xAB\xCD", 2)
                                  << QStringList();
    QTest::newRow("32-bit asker") << 4 << wanted << int(M_REPLY_OK)
                                  << QByteArray("\x00\x00\xAB\xCD", 4) << QStringList();
    QTest::newRow("unknown name") << 0 << QByteArray("nobody\0", 7) << int(M_REPLY_FAIL)
                                  << QByteArray() << QStringList();
    QTest::newRow("unknown name, remote")
        << 3 << QByteArray("nobody\0", 7) << int(M_REPLY_FAIL) << QByteArray() << QStringList();
    QTest::newRow("text after the NUL is ignored")
        << 0 << QByteArray("wanted\0junk", 11) << int(M_REPLY_OK)
        << QByteArray("\x00\x00\xAB\xCD", 4) << QStringList();
    // Six characters with no terminator are refused, not taken as a name. The asker still gets a
    // failure reply, so it is not left waiting.
    QTest::newRow("no NUL") << 0 << QByteArray("wanted") << int(M_REPLY_FAIL) << QByteArray()
                            << QStringList {QStringLiteral(
                                   "ERROR: Reg M_REG_FIND_OBJECT without a terminated path, "
                                   "Length: 6, Message->mSource = 0x1, "
                                   "Message->mConnectionId = 0x0")};
    QTest::newRow("empty payload, remote")
        << 4 << QByteArray() << int(M_REPLY_FAIL) << QByteArray()
        << QStringList {QStringLiteral("ERROR: Reg M_REG_FIND_OBJECT without a terminated path, "
                                       "Length: 0, Message->mSource = 0x1, "
                                       "Message->mConnectionId = 0x4")};
    // unitA is connected in this test, so the refusal comes from the asker being remote, not from
    // the unit being out of reach. A peer cannot have this process search a third one for it.
    QTest::newRow("unit path from a remote asker")
        << 3 << QByteArray("unitA/wanted\0", 13) << int(M_REPLY_FAIL) << QByteArray()
        << QStringList {QStringLiteral("ERROR: Reg M_REG_FIND_OBJECT for \"unitA/wanted\" from "
                                       "remote connection 3 refused")};
    // A local asker may search another unit. No connection to "nowhere" can be made, and that ends
    // as a plain failure reply without a trace line.
    QTest::newRow("unreachable unit") << 0 << QByteArray("nowhere/wanted\0", 15)
                                      << int(M_REPLY_FAIL) << QByteArray() << QStringList();
}

void tst_RegistryRouter::findObject()
{
    QFETCH(int, askerConnection);
    QFETCH(QByteArray, payload);
    QFETCH(int, method);
    QFETCH(QByteArray, answer);
    QFETCH(QStringList, lines);

    cTestKernel kernel;
    kernel.Hook().AddConnection(3, "old", false);
    kernel.Hook().AddConnection(4, "new", true);
    kernel.Hook().AddConnection(7, "unitA", true);
    cRecordingObject asker("asker"); // handle 1
    // Put the wanted object at a handle whose bytes are easy to tell apart.
    for (ZK_NET_DATA_SCALE i = 2; i < 0xABCD; ++i)
        kernel.Router().TakeHandle();
    // The asker has handle 1 and the loop used up 2 to 0xABCC, so this object gets 0xABCD. Its two
    // low bytes differ and neither is 0, which shows up a wrong byte order or a wrong width.
    cRecordingObject wanted("wanted");
    QCOMPARE(wanted.GetHandle(), ZK_NET_DATA_SCALE(0xABCD));

    const QStringList printed = CaptureTraceMessages([&] {
        kernel.Router().PostLocalMessage(
            FindRequest(UWORD(askerConnection), asker.GetHandle(), payload));
        kernel.ProcessAll();
    });
    QCOMPARE(printed, lines);

    std::vector<cZKNetMessage> replies;
    if (askerConnection == 0) {
        // A local answer goes through the buffer; nothing leaves the process.
        QCOMPARE(kernel.Hook().AllSent().size(), size_t(0));
        replies = asker.Messages();
    } else {
        // In a remote row the source handle 1 is a handle on the other side. It equals the local
        // asker's number, and the empty local inbox shows that the reply goes by connection, not
        // to the local object with that number.
        replies = kernel.Hook().StreamMessages(UWORD(askerConnection));
        QCOMPARE(asker.MessageCount(), size_t(0));
    }
    QCOMPARE(replies.size(), size_t(1));
    const cZKNetMessage &reply = replies.front();
    QCOMPARE(reply.mConnectionId, UWORD(askerConnection));
    QCOMPARE(reply.mDestination, asker.GetHandle());
    QCOMPARE(reply.mSource, ZK_NET_DATA_SCALE(0));
    QCOMPARE(reply.mMethod, ZK_NET_DATA_SCALE(method));
    QCOMPARE(Bytes(reply), answer);
    // Only the local search for a unit path may open a connection.
    QCOMPARE(kernel.Hook().ConnectCalls().size(), size_t(payload.startsWith("nowhere") ? 1 : 0));
}

void tst_RegistryRouter::findForwardsAlongPath()
{
    cTestKernel kernel;
    // The last argument leaves unitA known but not connected, so the first forwarded search has to
    // open the connection.
    kernel.Hook().AddConnection(7, "unitA", true, false);
    cRecordingObject asker("asker");
    cRecordingObject wanted("wanted");

    // The method is the reply expected for a path answered here. It is 0 and not read when the
    // request is forwarded.
    struct sCase
    {
        QByteArray path;
        QByteArray forwarded; // empty: answered locally
        int method;
    };
    // Forwarding takes off the first part of the path with its slash and leaves the rest to the
    // next unit: unitA/sub/obj arrives there as sub/obj, still with its NUL.
    const sCase cases[] = {
        {QByteArray("wanted\0", 7), QByteArray(), M_REPLY_OK},
        {QByteArray("unitA/wanted\0", 13), QByteArray("wanted\0", 7), 0},
        {QByteArray("unitA/sub/obj\0", 14), QByteArray("sub/obj\0", 8), 0},
        {QByteArray("unitB/wanted\0", 13), QByteArray(), M_REPLY_FAIL},
    };
    for (const sCase &c : cases) {
        // The records are cleared for each case but an open connection stays open, so the counts
        // below belong to one search.
        kernel.Hook().ClearRecords();
        asker.Clear();
        kernel.Router().PostLocalMessage(FindRequest(0, asker.GetHandle(), c.path));
        kernel.ProcessAll();
        const std::vector<cZKNetMessage> sent = kernel.Hook().StreamMessages(7);
        if (c.forwarded.isEmpty()) {
            QCOMPARE(sent.size(), size_t(0));
            const std::vector<cZKNetMessage> answers = asker.Messages();
            QCOMPARE(answers.size(), size_t(1));
            QCOMPARE(answers[0].mMethod, ZK_NET_DATA_SCALE(c.method));
            QCOMPARE(answers[0].mSource, ZK_NET_DATA_SCALE(0));
            QCOMPARE(answers[0].mConnectionId, UWORD(0));
            // The wanted object was made second, so its handle is 2.
            if (c.method == M_REPLY_OK)
                QCOMPARE(Bytes(answers[0]), QByteArray("\x00\x00\x00\x02", 4));
            else
                QCOMPARE(answers[0].mLength, ULONG(0));
            continue;
        }
        QCOMPARE(sent.size(), size_t(1));
        QCOMPARE(sent[0].mConnectionId, UWORD(7));
        QCOMPARE(sent[0].mDestination, ZK_NET_DATA_SCALE(0));
        // The asker's own handle stays as the source, so the other unit can answer it directly,
        // and this router sends the asker nothing for now.
        QCOMPARE(sent[0].mSource, asker.GetHandle());
        QCOMPARE(sent[0].mMethod, ZK_NET_DATA_SCALE(M_REG_FIND_OBJECT));
        QCOMPARE(Bytes(sent[0]), c.forwarded);
        QCOMPARE(asker.MessageCount(), size_t(0));
        // The attempt is bounded.
        const auto calls = kernel.Hook().ConnectCalls();
        // There is one call for the second unitA path too, although the connection is open by
        // then: the router asks to connect on each search and gets the existing connection back.
        QCOMPARE(calls.size(), size_t(1));
        QCOMPARE(calls[0].mHost, std::string("unitA"));
        QCOMPARE(calls[0].mDeadlineMs, ZKNET_CONNECT_DEADLINE_MS);
    }
    // The unit path's connection was opened by the first search and reused.
    QVERIFY(kernel.Hook().IsConnectedToHost("unitA"));
}

void tst_RegistryRouter::tickThenTock()
{
    cTestKernel kernel;
    std::vector<std::string> order;
    cRecordingObject a("a", 0, true, false);
    cRecordingObject b("b", 0, true, true);
    cRecordingObject c("c", 0, false, true);
    cRecordingObject target("target");
    a.SetTickHandler([&] {
        order.push_back("tick a");
        SendNetMessage(MakeMessage(0, target.GetHandle(), a.GetHandle(), 300));
    });
    b.SetTickHandler([&] { order.push_back("tick b"); });
    b.SetTockHandler([&] { order.push_back("tock b"); });
    c.SetTockHandler([&] { order.push_back("tock c"); });
    target.SetHandler([&](cZKNetMessage &) { order.push_back("message"); });

    kernel.Router().PostLocalMessage(MakeMessage(0, 0, ZK_NET_NO_HANDLE, M_REG_TICK));
    kernel.ProcessAll();
    // Both ticks run before anything else is delivered. The message buffered during the first tick
    // comes next and the tocks come after it, so an object can handle in its tock what others sent
    // during the tick. An object that asked for just one of the two is not called for the other.
    QCOMPARE(order, (std::vector<std::string> {"tick a", "tick b", "message", "tock b", "tock c"}));
    QCOMPARE(c.Ticks(), 0);
    QCOMPARE(a.Tocks(), 0);
}

void tst_RegistryRouter::tickListChangedDuringTick()
{
    cTestKernel kernel;
    std::unique_ptr<cRecordingObject> first(new cRecordingObject("first", 0, true, true));
    std::unique_ptr<cRecordingObject> second(new cRecordingObject("second", 0, true, true));
    std::unique_ptr<cRecordingObject> third(new cRecordingObject("third", 0, true, true));
    std::unique_ptr<cRecordingObject> joined;
    // The first object's tick removes the second and a new object joins.
    first->SetTickHandler([&] {
        second.reset();
        if (!joined)
            joined.reset(new cRecordingObject("joined", 0, true, true));
    });
    // The first object is behind the walk when the third one's tock removes it, so this tests the
    // removal of an entry already visited.
    third->SetTockHandler([&] { first.reset(); });

    kernel.Router().PostLocalMessage(MakeMessage(0, 0, 0, M_REG_TICK));
    kernel.ProcessAll();
    QVERIFY(!second);
    QVERIFY(!first);
    QCOMPARE(third->Ticks(), 1);
    QCOMPARE(joined->Ticks(), 0); // it joined during the walk: ticks from the next one on
    QCOMPARE(joined->Tocks(), 1); // the tock list was walked later

    // The first object is gone, so its tick handler no longer runs and the list holds the third
    // object and the one that joined.
    kernel.Router().PostLocalMessage(MakeMessage(0, 0, 0, M_REG_TICK));
    kernel.ProcessAll();
    QCOMPARE(third->Ticks(), 2);
    QCOMPARE(joined->Ticks(), 1);
}

void tst_RegistryRouter::remoteSendersAreLimited_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QString>("hex");
    // The hex text is the method as the error line prints it, so the tock method shows as 0x10.
    QTest::newRow("tick") << int(M_REG_TICK) << QStringLiteral("1");
    QTest::newRow("tock") << int(M_REG_TOCK) << QStringLiteral("10");
    QTest::newRow("pool report") << int(M_TEST_PRINT_MESS_POOLS) << QStringLiteral("11");
}

void tst_RegistryRouter::remoteSendersAreLimited()
{
    QFETCH(int, method);
    QFETCH(QString, hex);
    cTestKernel kernel;
    cRecordingObject ticking("ticking", 0, true, true);
    QTemporaryDir dir;
    const QString previous = QDir::currentPath();
    // The pool report would be written to Messpools.txt in the current directory. A new temporary
    // directory makes it certain that a file found there came from this test.
    QDir::setCurrent(dir.path());

    const QStringList lines = CaptureTraceMessages([&] {
        kernel.Router().PostLocalMessage(MakeMessage(5, 0, 44, ZK_NET_DATA_SCALE(method)));
        kernel.ProcessAll();
    });
    // Put back before the first check, because a failing QCOMPARE returns from the test at once
    // and later tests would run in a directory that has been removed.
    QDir::setCurrent(previous);
    QCOMPARE(lines,
             QStringList {QStringLiteral("ERROR: Reg EntrypointMessage refused method 0x%1 "
                                         "from remote connection 5, Message->mSource = 0x2C")
                              .arg(hex)});
    QCOMPARE(ticking.Ticks(), 0);
    QCOMPARE(ticking.Tocks(), 0);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("Messpools.txt"))));
}

void tst_RegistryRouter::notRunningKeepsBuffer()
{
    cTestKernel kernel;
    cRecordingObject target("target");
    kernel.Router().PostLocalMessage(MakeMessage(0, target.GetHandle(), 0, 300));
    kernel.Router().PostLocalMessage(MakeMessage(0, target.GetHandle(), 0, 301));
    // While the router is stopped, ProcessAll returns without delivering and the messages stay
    // buffered. The method and the free function give the same count.
    kernel.Router().SetRunning(false);
    kernel.ProcessAll();
    QCOMPARE(target.MessageCount(), size_t(0));
    QCOMPARE(kernel.Router().GetNumberOfBufferedMessages(), ULONG(2));
    QCOMPARE(GetNumberOfBufferedMessages(), ULONG(2));
    kernel.Router().SetRunning(true);
    kernel.ProcessAll();
    QCOMPARE(target.MessageCount(), size_t(2));
}

void tst_RegistryRouter::quietMethodsAndNames()
{
    cTestKernel kernel;
    cRecordingObject named("named");
    const char *name = nullptr;
    // Starts as an arbitrary non-null value, so that a null at the end proves GetObjectName
    // returned it. It is compared and not dereferenced.
    const char *none = reinterpret_cast<const char *>(1);
    const QStringList lines = CaptureTraceMessages([&] {
        // The router handles both requests without a trace line, so the one line captured belongs
        // to the name lookup for handle 0.
        SendNetMessage(MakeMessage(0, 0, 3, M_TEST_PRINT_REGISTRY));
        SendNetMessage(MakeMessage(0, 0, 3, M_REG_DO_WORK));
        kernel.ProcessAll();
        name = kernel.Router().GetObjectName(named.GetHandle());
        none = kernel.Router().GetObjectName(0);
    });
    QCOMPARE(lines, QStringList {QStringLiteral("ERROR: Invalid Handle 0")});
    QCOMPARE(QByteArray(name), QByteArray("named"));
    QCOMPARE(none, static_cast<const char *>(nullptr));
}

void tst_RegistryRouter::sendPathsReachRouter_data()
{
    QTest::addColumn<bool>("datagram");
    QTest::newRow("stream") << false;
    QTest::newRow("datagram") << true;
}

void tst_RegistryRouter::sendPathsReachRouter()
{
    QFETCH(bool, datagram);
    cTestKernel kernel;
    kernel.Hook().AddConnection(3, "unit", true);
    // Handle 0 is the router, and it does not know method 99. The line it prints, with 99 as 0x63
    // and source 12 as 0xC, proves that the local message arrived.
    const cZKNetMessage local = MakeMessage(0, 0, 12, 99);
    const cZKNetMessage remote = MakeMessage(3, 40, 12, 4100, {7});
    const QStringList lines = CaptureTraceMessages([&] {
        if (datagram) {
            SendNetDatagram(local);
            SendNetDatagram(remote);
        } else {
            SendNetMessage(local);
            SendNetMessage(remote);
        }
        // One message and not two: the one for connection 3 goes straight to the hook and does not
        // enter the router's buffer.
        QCOMPARE(kernel.Router().GetNumberOfBufferedMessages(), ULONG(1));
        kernel.ProcessAll();
    });
    QCOMPARE(lines,
             QStringList {QStringLiteral("ERROR: Reg EntrypointMessage unknown method 0x63, "
                                         "Message->mSource = 0xC, "
                                         "Message->mConnectionId = 0x0")});
    QCOMPARE(kernel.Hook().StreamMessages(3).size(), size_t(datagram ? 0 : 1));
    QCOMPARE(kernel.Hook().DatagramMessages(3).size(), size_t(datagram ? 1 : 0));
}

void tst_RegistryRouter::interceptor()
{
    class cTestInterceptor : public cMessageInterceptor
    {
    public:
        // Returning true consumes the message and false lets it go on. The counter goes up either
        // way, so it shows which sends ask the interceptor at all.
        bool InterceptMessage(const cZKNetMessage &message) override
        {
            ++mOffered;
            return message.mMethod == 300;
        }
        int mOffered = 0;
    };

    cTestKernel kernel;
    kernel.Hook().AddConnection(3, "unit", true);
    cRecordingObject target("target");
    cTestInterceptor interceptor;
    SetMessageInterceptor(&interceptor);
    SendNetMessage(MakeMessage(0, target.GetHandle(), 0, 300)); // consumed
    SendNetMessage(MakeMessage(3, 5, 0, 300)); // consumed
    SendNetMessage(MakeMessage(0, target.GetHandle(), 0, 301)); // passes
    SendNetMessage(MakeMessage(3, 5, 0, 301)); // passes
    SendNetDatagram(MakeMessage(0, target.GetHandle(), 0, 300)); // never offered
    SendNetDatagram(MakeMessage(3, 5, 0, 300));
    // The interceptor is a local object and is taken out before it goes out of scope. The send
    // that follows, with the method that was consumed before, now passes.
    SetMessageInterceptor(nullptr);
    SendNetMessage(MakeMessage(3, 5, 0, 300));
    kernel.ProcessAll();

    QCOMPARE(interceptor.mOffered, 4);
    // The target gets the 301 that passed and then the datagram 300 that was not offered. On
    // connection 3 the two stream messages are 301 and the 300 sent after the removal.
    const std::vector<cZKNetMessage> local = target.Messages();
    QCOMPARE(local.size(), size_t(2));
    QCOMPARE(local[0].mMethod, ZK_NET_DATA_SCALE(301));
    QCOMPARE(local[1].mMethod, ZK_NET_DATA_SCALE(300));
    QCOMPARE(kernel.Hook().StreamMessages(3).size(), size_t(2));
    QCOMPARE(kernel.Hook().DatagramMessages(3).size(), size_t(1));
}

void tst_RegistryRouter::poolsFullReportedOnce()
{
    cTestKernel::sOptions options;
    // Initial and maximum are equal, so the pool cannot grow and the third buffered message finds
    // no block.
    options.mPools.mSmallInitial = 2;
    options.mPools.mSmallMaximum = 2;
    options.mPools.mSmallGrowth = 1;
    cTestKernel kernel(options);
    cRecordingObject source("src");
    cRecordingObject destination("dst");
    // The report is set on the class and not on this router, so it would stay in place for later
    // tests; it is cleared again below.
    cRegistryRouter::SetPoolsFullReport(&ReportBuilderState);

    const cZKNetMessage message = MakeMessage(0, destination.GetHandle(), source.GetHandle(), 300);
    QStringList lines = CaptureTraceMessages([&] {
        for (int i = 0; i < 3; ++i)
            kernel.Router().PostLocalMessage(message);
    });
    // The first failure prints who sent the message and who was to get it, then calls the report.
    // The source is handle 1 and the destination handle 2, and their names can be added because
    // both are registered here.
    QCOMPARE(lines,
             (QStringList {QStringLiteral("ERROR: Mess Pools Full"),
                           QStringLiteral("ERROR: Message Pools Full, Length: 0,  CID:0, "
                                          "S:1, D:2, M:300"),
                           QStringLiteral("ERROR: Possible Local Source = 0x1 :- \"src\""),
                           QStringLiteral("ERROR: Possible Local Destination = 0x2 :- "
                                          "\"dst\""),
                           QStringLiteral("ERROR: builder state")}));
    // A fourth post fails in the same way but prints only the short line, so repeated failures do
    // not repeat the long report.
    lines = CaptureTraceMessages([&] { kernel.Router().PostLocalMessage(message); });
    QCOMPARE(lines, QStringList {QStringLiteral("ERROR: Mess Pools Full")});
    cRegistryRouter::SetPoolsFullReport(nullptr);

    // Delivery gives the two blocks back, after which a post succeeds again. The two refused
    // messages are gone: the count is 2 here and 3 after the next post.
    kernel.ProcessAll();
    QCOMPARE(destination.MessageCount(), size_t(2));
    kernel.Router().PostLocalMessage(message);
    kernel.ProcessAll();
    QCOMPARE(destination.MessageCount(), size_t(3));
}

namespace {
// Atomic, so the count is sound whichever thread runs the hook.
std::atomic<int> gResumes {0};
void CountResume()
{
    ++gResumes;
}
} // namespace

void tst_RegistryRouter::receiveHeldNearTheMaximum_data()
{
    // Each pool holds 8 messages of the row's length: the hold starts with
    // the 6th (75 %), a 9th is refused.
    QTest::addColumn<int>("length");
    QTest::newRow("small pool") << 4;
    QTest::newRow("medium pool") << 100;
    QTest::newRow("large pool") << 2000;
}

void tst_RegistryRouter::receiveHeldNearTheMaximum()
{
    QFETCH(int, length);
    cTestKernel::sOptions options;
    options.mPools.mSmallInitial = options.mPools.mSmallMaximum = 8;
    options.mPools.mMediumInitial = options.mPools.mMediumMaximum = 8;
    // The large pool is limited in bytes and not in messages: 16000 bytes make room for 8 of the
    // 2000-byte row.
    options.mPools.mLargeByteCap = 8 * 2000;
    cTestKernel kernel(options);
    cRecordingObject destination("dst");
    cRegistryRouter &router = kernel.Router();
    // The counter is shared by the rows, so each row starts it at 0.
    gResumes = 0;
    cRegistryRouter::SetReceiveResumedHook(&CountResume);
    // Runs on each way out, also when a failing check returns early, so later tests do not call
    // this hook.
    auto restore = qScopeGuard([] { cRegistryRouter::SetReceiveResumedHook(nullptr); });

    std::vector<cZKNetMessage> messages;
    // Each message carries its index in the method, 300 to 311, which later shows order and loss.
    for (int i = 0; i < 12; ++i)
        messages.push_back(MakeMessage(7, destination.GetHandle(), 1, ZK_NET_DATA_SCALE(300 + i),
                                       std::vector<UBYTE>(size_t(length), UBYTE(i))));
    // Five of eight is 62.5 %, under the mark. The sixth makes 75 % and sets the hold.
    QCOMPARE(router.PostLocalMessagesUntilRefused(messages.data(), 5), size_t(5));
    QVERIFY(!router.IsReceiveHeld());
    QCOMPARE(router.PostLocalMessagesUntilRefused(messages.data() + 5, 1), size_t(1));
    QVERIFY(router.IsReceiveHeld());
    // Refused messages stay with the caller, unreported and not counted as dropped.
    size_t taken = 0;
    const QStringList quiet = CaptureTraceMessages(
        [&] { taken = router.PostLocalMessagesUntilRefused(messages.data() + 6, 4); });
    // The hold asks the receiver to pause but does not bar posts: two more messages still fit,
    // which fills the pool at 8. Messages 8 and 9 are refused, and the return value tells the
    // caller where to start again.
    QCOMPARE(taken, size_t(2));
    QCOMPARE(quiet, QStringList());
    QCOMPARE(router.GetDroppedMessageCount(destination.GetHandle()), 0ull);
    // A plain post is dropped and counted for its destination.
    CaptureTraceMessages([&] { QVERIFY(!router.PostLocalMessage(messages[11])); });
    // Message 11 is lost for good and counts against its own destination, not against the next
    // handle.
    QCOMPARE(router.GetDroppedMessageCount(destination.GetHandle()), 1ull);
    QCOMPARE(router.GetDroppedMessageCount(destination.GetHandle() + 1), 0ull);
    QCOMPARE(gResumes.load(), 0);

    kernel.ProcessAll();
    // Draining the pool ends the hold and calls the hook once, not once for each message
    // delivered.
    QVERIFY(!router.IsReceiveHeld());
    QCOMPARE(gResumes.load(), 1);
    // Starts at index 8, the first one refused above. Three of eight stays under the mark, so no
    // hold begins and no resume follows.
    QCOMPARE(router.PostLocalMessagesUntilRefused(messages.data() + 8, 3), size_t(3));
    kernel.ProcessAll();
    QCOMPARE(gResumes.load(), 1); // no hold, no resume
    const std::vector<cZKNetMessage> delivered = destination.Messages();
    // Eight came before the drain and three after it. Methods 300 to 310 in order show that the
    // refused messages were neither lost nor doubled; 311 is the dropped one.
    QCOMPARE(delivered.size(), size_t(11));
    for (size_t i = 0; i < delivered.size(); ++i) {
        QCOMPARE(delivered[i].mMethod, ZK_NET_DATA_SCALE(300 + i));
        QCOMPARE(int(delivered[i].mLength), length);
    }
}

void tst_RegistryRouter::longPayloadsTakenOver_data()
{
    QTest::addColumn<int>("length");
    // One byte over the medium size is the shortest payload that no longer fits a medium message.
    QTest::newRow("just over a medium message") << int(ZKNET_MEDIUM_MESSAGE_SIZE) + 1;
    QTest::newRow("a layout's worth") << 17590;
    QTest::newRow("longest version-1 payload") << 65535;
}

// A connection decodes each read into the same records and posts them
// together; a long message comes at another place in each read. The records
// must not end up holding a buffer of that length at every place.
void tst_RegistryRouter::longPayloadsTakenOver()
{
    QFETCH(int, length);
    cTestKernel kernel;
    cRecordingObject destination("dst");
    cRegistryRouter &router = kernel.Router();
    constexpr int kRecords = 8;
    std::vector<cZKNetMessage> records(kRecords);
    // Sums the capacity and not the length, since a record may keep a buffer after its message has
    // been posted.
    const auto held = [&records] {
        size_t bytes = 0;
        for (const cZKNetMessage &record : records)
            bytes += record.mCapacity;
        return bytes;
    };

    size_t heldAfterFirst = 0;
    for (int read = 0; read < kRecords; ++read) {
        for (int i = 0; i < kRecords; ++i) {
            // The long payload moves one place on with each read: record 0 in the first, record 7
            // in the last. The others carry 4 bytes.
            const size_t size = i == read ? size_t(length) : 4;
            records[size_t(i)] = MakeMessage(7, destination.GetHandle(), 1,
                                             ZK_NET_DATA_SCALE(300 + kRecords * read + i),
                                             std::vector<UBYTE>(size, UBYTE(read + i)));
        }
        QCOMPARE(router.PostLocalMessages(records.data(), kRecords), size_t(kRecords));
        // The long payload went with the message; its record has no buffer left.
        QCOMPARE(records[size_t(read)].mData, nullptr);
        QCOMPARE(records[size_t(read)].mLength, ULONG(0));
        kernel.ProcessAll();
        const std::vector<cZKNetMessage> delivered = destination.Messages();
        QCOMPARE(delivered.size(), size_t(kRecords * (read + 1)));
        // For read 3 this is entry 8 * 3 + 3 = 27, method 327. Its bytes are read + i = 6, which
        // is the 2 * read compared below.
        const cZKNetMessage &taken = delivered[size_t(kRecords * read + read)];
        QCOMPARE(taken.mMethod, ZK_NET_DATA_SCALE(300 + kRecords * read + read));
        QCOMPARE(Bytes(taken), QByteArray(length, char(2 * read)));
        if (read == 0)
            heldAfterFirst = held();
    }
    // If each place kept its long buffer, the longest row would end with about 8 * 65535 = 524280
    // bytes. The total after the first read, when one record has already given its buffer away, is
    // therefore the limit.
    QVERIFY2(held() <= heldAfterFirst,
             qPrintable(QStringLiteral("the records hold %1 bytes after %2 reads, %3 after the "
                                       "first")
                            .arg(held())
                            .arg(kRecords)
                            .arg(heldAfterFirst)));
}

void tst_RegistryRouter::withoutRouter()
{
    const cZKNetMessage message = MakeMessage(0, 1, 2, 300);
    std::unique_ptr<cRecordingObject> orphan;
    // Without a kernel there is no router, and these calls have to report that and return. Asking
    // for the number of buffered messages is the exception: it gives 0 and prints nothing, so
    // seven calls make six lines.
    const QStringList lines = CaptureTraceMessages([&] {
        SendNetMessage(message);
        SendNetDatagram(MakeMessage(4, 1, 2, 301));
        LockRegistryRouter();
        UnlockRegistryRouter();
        QCOMPARE(GetNumberOfBufferedMessages(), ULONG(0));
        orphan.reset(new cRecordingObject("orphan"));
        orphan.reset();
    });
    // The datagram for connection 4 is dropped as well: a router is needed even for a message that
    // would leave the process. The last line prints an empty name for the orphan, which was not
    // registered.
    QCOMPARE(lines,
             (QStringList {QStringLiteral("ERROR: SendNetMessage without a registry router: "
                                          "message dropped, CID:0, S:2, D:1, M:300"),
                           QStringLiteral("ERROR: SendNetDatagram without a registry router: "
                                          "message dropped, CID:4, S:2, D:1, M:301"),
                           QStringLiteral("ERROR: LockRegistryRouter without a registry router"),
                           QStringLiteral("ERROR: UnlockRegistryRouter without a registry router"),
                           QStringLiteral("ERROR: Net object \"orphan\" created without a "
                                          "registry router"),
                           QStringLiteral("ERROR: Unregister of \"\" without a registry router")}));
}

void tst_RegistryRouter::destroyWithBufferedMessages()
{
    // Buffered messages of every pool are freed, not delivered (the leak
    // checker of the sanitizer build watches the freeing).
    int delivered = 0;
    {
        // Two scopes fix the order: the target goes first, then the kernel, which still holds the
        // three messages for its handle.
        cTestKernel kernel;
        {
            cRecordingObject target("target");
            target.SetHandler([&](cZKNetMessage &) { ++delivered; });
            for (ULONG length : {ULONG(0), ULONG(500), ULONG(5000)}) {
                cZKNetMessage message = MakeMessage(0, target.GetHandle(), 0, 300);
                message.SetLength(length);
                kernel.Router().PostLocalMessage(message);
            }
            QCOMPARE(kernel.Router().GetNumberOfBufferedMessages(), ULONG(3));
        }
    }
    QCOMPARE(delivered, 0);
    // The global router pointer is cleared along with the kernel. withoutRouter depends on the
    // same thing after the tests that run before it.
    QCOMPARE(GetRegistryRouter(), static_cast<cRegistryRouter *>(nullptr));
}

void tst_RegistryRouter::connectionClosedReachesEveryObject()
{
    cTestKernel kernel;
    cRecordingObject a("a", 2);
    cRecordingObject b("b", 1);
    a.AddObjectToInformList(5, 10, 4096, 4096, 0, 0, false);
    // The subscriber handle is 10 as above, but on connection 6 and in list 4097. This entry has
    // to survive, which shows that entries are removed by connection and not by handle.
    a.AddObjectToInformList(6, 10, 4096, 4097, 0, 0, false);
    b.AddObjectToInformList(5, 11, 4096, 4096, 0, 0, false);
    kernel.Router().ConnectionClosed(5, true);
    QCOMPARE(a.GetNumberOfInformListItems(4096), ZK_NET_DATA_SCALE(0));
    QCOMPARE(a.GetNumberOfInformListItems(4097), ZK_NET_DATA_SCALE(1));
    QCOMPARE(b.GetNumberOfInformListItems(4096), ZK_NET_DATA_SCALE(0));
}

// A console that stays connected and never answers the finds sent behind the
// withdrawals: objects heard from it are made and deleted, in rounds, many
// more of them than the table has handles (as a source selector whose count
// swings makes and deletes its drivers). Every one registers, and the handles
// held for the console's answers stay within their bound. A handle given out
// again before the answer came still drops what the console sent to the
// objects before, until the console has answered.
void tst_RegistryRouter::silentPeerHoldsBoundedHandles()
{
    constexpr UWORD kSilent = 5;
    constexpr UWORD kOther = 6;
    constexpr int kRound = 500;
    cTestKernel kernel;
    cRegistryRouter &router = kernel.Router();
    kernel.Hook().AddConnection(kSilent, "silent", true);
    // 60000 / 500 + 40 is 160 rounds, or 80000 objects. That is more than the table has handles,
    // so if each withdrawn handle stayed held for the silent peer, the ring would run dry before
    // the end.
    const int rounds = int(ZKNET_MAX_HANDLE) / kRound + 40;
    int unregistered = 0;
    size_t mostHeld = 0;
    const QStringList lines = CaptureTraceMessages([&] {
        for (int round = 0; round < rounds && unregistered == 0; ++round) {
            std::vector<std::unique_ptr<cRecordingObject>> objects;
            for (int i = 0; i < kRound; ++i) {
                objects.emplace_back(HeardFrom(kernel, kSilent, "o" + std::to_string(i)));
                unregistered += objects.back()->IsRegistered() ? 0 : 1;
            }
            // The objects must have heard from the console before they are deleted; otherwise
            // nothing is withdrawn and no handle waits.
            kernel.ProcessAll();
            objects.clear();
            kernel.ProcessAll();
            mostHeld = std::max(mostHeld, router.GetNumberOfHeldHandles());
            // Drops what the hook recorded, which would otherwise pile up over the rounds.
            kernel.Hook().ClearRecords();
        }
    });
    QCOMPARE(unregistered, 0);
    QCOMPARE(lines, QStringList());
    // Equality and not just a limit: the bound is reached, so the test has in fact driven the
    // router into giving handles out early.
    QCOMPARE(mostHeld, size_t(ZKNET_MAX_HELD_WITHDRAWN_HANDLES));
    // More handles wait for an answer than are held. The others have gone back to the ring and can
    // belong to new objects while the wait goes on.
    QVERIFY(router.GetNumberOfWithdrawnHandles() > size_t(ZKNET_MAX_HELD_WITHDRAWN_HANDLES));

    // A new object under a handle still waiting for the console.
    std::vector<std::unique_ptr<cRecordingObject>> live;
    live.emplace_back(new cRecordingObject("live", 1));
    const ZK_NET_DATA_SCALE handle = live.back()->GetHandle();
    // The rest of the test needs this: the new object has received one of the handles still
    // waiting.
    QVERIFY(router.IsHandleWithdrawn(handle));
    cRecordingObject &object = *live.back();
    // What the console sent to the earlier objects is dropped; another
    // connection's message reaches the object.
    router.PostLocalMessage(MakeMessage(kSilent, handle, 33, PARAMETER_BASE, {1}));
    router.PostLocalMessage(MakeMessage(kOther, handle, 44, PARAMETER_BASE, {2}));
    kernel.ProcessAll();
    QCOMPARE(object.MessageCount(), size_t(1));
    QCOMPARE(object.Messages()[0].mConnectionId, kOther);
    // The console's answers, one for each withdrawal under the handle, are
    // the router's and reach no object; after them its messages do.
    int answers = 0;
    // The handle may have been used and withdrawn more than once in 160 rounds, and each
    // withdrawal needs its own answer. The limit of 100 ends the loop if the wait does not end.
    while (router.IsHandleWithdrawn(handle) && answers < 100) {
        router.PostLocalMessage(
            MakeMessage(kSilent, handle, ZK_NET_REGISTRY_ROUTER_HANDLE, M_REPLY_FAIL));
        kernel.ProcessAll();
        ++answers;
    }
    QVERIFY(answers >= 1);
    QVERIFY(!router.IsHandleWithdrawn(handle));
    QCOMPARE(object.MessageCount(), size_t(1));
    router.PostLocalMessage(MakeMessage(kSilent, handle, 33, PARAMETER_BASE, {3}));
    kernel.ProcessAll();
    QCOMPARE(object.MessageCount(), size_t(2));
    QCOMPARE(PayloadOf(object.Messages()[1]), std::vector<UBYTE> {3});

    // The console closes: every handle waiting for it is free once what it
    // sent before has been delivered.
    router.ConnectionClosed(kSilent, true);
    kernel.ProcessAll();
    QCOMPARE(router.GetNumberOfWithdrawnHandles(), size_t(0));
    QCOMPARE(router.GetNumberOfHeldHandles(), size_t(0));
}

// Objects heard from a connection that has gone (no find reaches it) are
// deleted: their handles are free at once, with one line for the connection,
// not one for each handle.
void tst_RegistryRouter::withdrawnFromAGoneConnection()
{
    constexpr UWORD kGone = 9;
    cTestKernel kernel(cTestKernel::Bare()); // no network: nothing reaches a connection
    std::vector<std::unique_ptr<cRecordingObject>> objects;
    for (int i = 0; i < 50; ++i)
        objects.emplace_back(HeardFrom(kernel, kGone, "o" + std::to_string(i)));
    // Lets the objects hear from connection 9 first, outside the capture, so that the single line
    // compared comes from the deletions.
    kernel.ProcessAll();
    const QStringList lines = CaptureTraceMessages([&] {
        objects.clear();
        kernel.ProcessAll();
    });
    QCOMPARE(lines,
             QStringList {QStringLiteral("ERROR: Connection 9 takes no finds: handles "
                                         "withdrawn from it are freed without its answer")});
    QCOMPARE(kernel.Router().GetNumberOfWithdrawnHandles(), size_t(0));
}

void tst_RegistryRouter::lateMessageOfPublisherDropped_data()
{
    QTest::addColumn<UWORD>("connection");
    QTest::addColumn<bool>("atFront");
    QTest::newRow("local publisher, posted at the back") << ZK_NET_LOCAL_CONNECTION << false;
    QTest::newRow("local publisher, posted at the front") << ZK_NET_LOCAL_CONNECTION << true;
    QTest::newRow("remote publisher") << UWORD(5) << false;
}

// A publisher sends a value to its subscriber after the subscriber was
// deleted and before it has handled the withdrawal. Every other handle is
// taken, and two are given back before each pair of new objects is made, so
// one of the pair gets the subscriber's handle if it is free then (the ring
// keeps one free handle in front of it). Made when the publisher handles the
// withdrawal, or later, no new object receives that value; once the handle
// is free a new object gets it and receives what the publisher sends it.
void tst_RegistryRouter::lateMessageOfPublisherDropped()
{
    QFETCH(UWORD, connection);
    QFETCH(bool, atFront);
    constexpr ZK_NET_DATA_SCALE kTrigger = PARAMETER_BASE + 7; // sends the value
    constexpr ZK_NET_DATA_SCALE kMake = PARAMETER_BASE + 8; // makes two objects
    constexpr ZK_NET_DATA_SCALE kRemotePublisher = 33;
    const bool local = connection == ZK_NET_LOCAL_CONNECTION;
    cTestKernel kernel;
    cRegistryRouter &router = kernel.Router();
    kernel.Hook().AddConnection(5, "peer", true);
    cRecordingObject publisher("publisher");
    std::unique_ptr<cRecordingObject> subscriber(new cRecordingObject("subscriber", 1));
    const ZK_NET_DATA_SCALE handle = subscriber->GetHandle();
    const ZK_NET_DATA_SCALE publisherHandle = local ? publisher.GetHandle() : kRemotePublisher;
    // Makes the subscriber remember the publisher, so that deleting the subscriber sends a
    // withdrawal there.
    router.PostLocalMessage(
        MakeMessage(connection, handle, publisherHandle, M_OBJECT_ADD_TO_DELETE_LIST));
    kernel.ProcessAll();

    std::vector<std::unique_ptr<cRecordingObject>> newcomers;
    std::vector<ZK_NET_DATA_SCALE> taken;
    // Each step gives one handle to the back of the ring and takes the front one. With 60000 as
    // the lone free handle, and 59999 and 59998 given back, the pair gets 60000 and 59999. Had the
    // subscriber's handle 2 been free behind 60000, the second of the pair would have got it.
    const auto makeNewcomers = [&] {
        for (int i = 0; i < 2; ++i) {
            router.ReleaseHandle(taken.back());
            taken.pop_back();
            newcomers.emplace_back(
                new cRecordingObject(("newcomer " + std::to_string(newcomers.size())).c_str(), 1));
        }
    };
    const cZKNetMessage value
        = MakeMessage(connection, handle, publisherHandle, PARAMETER_BASE, {1});
    bool withdrawalSeen = false;
    // The publisher acts from inside the delivery of its messages, so the buffer order decides
    // what happens before what. M_OBJECT_DELETED from the subscriber's handle is the withdrawal.
    publisher.SetHandler([&](cZKNetMessage &message) {
        if (message.mMethod == kTrigger) {
            if (atFront)
                router.PrependLocalMessage(value);
            else
                router.PostLocalMessage(value);
        } else if (message.mMethod == kMake) {
            makeNewcomers();
        } else if (message.mMethod == M_OBJECT_DELETED && message.mSource == handle) {
            withdrawalSeen = true;
        }
    });
    const QStringList lines = CaptureTraceMessages([&] {
        // Takes handles until the ring refuses. That last call prints the one line checked below.
        for (ZK_NET_DATA_SCALE h = router.TakeHandle(); h != ZK_NET_NO_HANDLE;
             h = router.TakeHandle())
            taken.push_back(h);
        // Buffered before the deletion, so the publisher handles it first and sends the value
        // while the withdrawal already waits behind it.
        if (local)
            router.PostLocalMessage(MakeMessage(0, publisher.GetHandle(), 1, kTrigger));
        subscriber.reset();
        // Behind the withdrawal and before the value when that is put at
        // the back.
        if (local)
            router.PostLocalMessage(MakeMessage(0, publisher.GetHandle(), 1, kMake));
        if (!local) {
            // The peer's value, then its handling of the withdrawal, then
            // its answer to the find behind it.
            router.PostLocalMessage(value);
            kernel.ProcessAll();
            // Made while the peer's answer is still out, so neither of the two may be given the
            // subscriber's handle.
            makeNewcomers();
            router.PostLocalMessage(
                MakeMessage(connection, handle, ZK_NET_REGISTRY_ROUTER_HANDLE, M_REPLY_FAIL));
        }
        kernel.ProcessAll();
    });
    QCOMPARE(lines.size(), 1); // the table is full, once
    // In the remote row the withdrawal goes out to the peer, and the local publisher object does
    // not see it.
    QCOMPARE(withdrawalSeen, local);
    QVERIFY(!router.IsHandleWithdrawn(handle));
    QCOMPARE(newcomers.size(), size_t(2));
    for (const auto &newcomer : newcomers) {
        QVERIFY(newcomer->IsRegistered());
        QCOMPARE(newcomer->MessageCount(), size_t(0));
        QVERIFY(newcomer->GetHandle() != handle);
    }
    // Free now: the next pair has it, and what the publisher sends it now
    // arrives.
    makeNewcomers();
    cRecordingObject &newcomer = *newcomers.back();
    // The pair before left 59998 in the ring, and the freed handle came behind it. The first of
    // the new pair takes 59998 and the second takes the old handle, so the last newcomer is the
    // one to check.
    QCOMPARE(newcomer.GetHandle(), handle);
    router.PostLocalMessage(MakeMessage(connection, handle, publisherHandle, PARAMETER_BASE, {2}));
    kernel.ProcessAll();
    QCOMPARE(newcomer.MessageCount(), size_t(1));
    QCOMPARE(PayloadOf(newcomer.Messages()[0]), std::vector<UBYTE> {2});
}

// Runs the tests without an application object. The class is declared in this source file, so the
// code that moc makes for Q_OBJECT is included below.
QTEST_APPLESS_MAIN(tst_RegistryRouter)
#include "tst_registryrouter.moc"
