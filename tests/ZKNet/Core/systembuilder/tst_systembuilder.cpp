/*
 * Drives a link builder that joins named objects, some local and some on two simulated units, and
 * checks the messages, counters and trace lines it produces. Each test queues commands with
 * AddLinkCommandToList; the builder seeks the source, then the destination, and sends a
 * subscription to the source and, for a two-way link, to the destination too. Nothing moves until
 * the test calls ProcessAll, which makes it possible to close a connection, destroy an object or
 * let a seek time out at a chosen step. The fixture keeps the kernel, units, objects and builder
 * together, and the tests read results from what objects and units recorded. A failed command goes
 * to its callback if it has one, and otherwise, in most of the cases tested, to the trace.
 */
#include "TraceCapture.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetSystemBuilder.h"
#include "ZKNetTestKit.h"

#include <QtTest/QtTest>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr UWORD kOld = 3; // unit "old", version-1 frames
constexpr UWORD kNew = 4; // unit "new", version-2 frames
// Trace reports print these two as 4097 and 4098. GetInformList counts from PARAMETER_BASE
// instead, so the list of this source parameter is number 1.
constexpr ZK_NET_DATA_SCALE kSourceParam = PARAMETER_BASE + 1;
constexpr ZK_NET_DATA_SCALE kDestParam = PARAMETER_BASE + 2;

// Selects the payload layout by the connection that receives the message. Connection 0, the local
// side, counts as wide too, so a link from "old/Src" to "Dst" has a narrow forward message and a
// wide reverse one.
bool Wide(UWORD connectionId)
{
    return connectionId != kOld;
}

// The two-way flag is missing here because AddLinkCommandToList takes it as its second argument
// and stores it in the command. The failure callback is left empty; a test that wants failures
// recorded instead of traced sets it afterwards.
sParameterLinkingCommand Command(const char *source, const char *destination, UBYTE sync = 1,
                                 UBYTE remove = 0, UBYTE datagram = 0)
{
    sParameterLinkingCommand command;
    command.SetSourcePath(source);
    command.SetDestinationPath(destination);
    command.mSourceParam = kSourceParam;
    command.mDestParam = kDestParam;
    command.mSync = sync;
    command.mRemove = remove;
    command.mDataGram = datagram;
    return command;
}

// The builder under test, with a window on its state machine.
class cTestBuilder : public cSystemBuilder
{
public:
    explicit cTestBuilder(int policy, cConnectionClosedPolicy *provider = nullptr)
        : cSystemBuilder("ZKNet System Builder", 0, 40, policy, provider)
    { }
    // Makes combinations that commands alone would not produce, such as a seeking state with an
    // empty list. The lock is taken because the state belongs to the builder's own locked data.
    void ForceState(eSystemBuilderState state)
    {
        Lock();
        mState = state;
        Unlock();
    }
    // Feeds an event straight to the state machine, with no message behind it, so a test can raise
    // one in a state where it does not belong.
    void RaiseEvent(eSystemBuilderEvent event) { ProcessEvent(event, 0, 1); }
    // Each requested link must be in exactly one place: made, failed or still queued. With four
    // requested, one made and two failed, one has to be queued. A command dropped without being
    // counted, or counted twice, breaks the sum.
    bool Consistent()
    {
        return GetLinksRequested() == GetLinksMade() + GetLinksFailed() + GetLinksQueued();
    }
};

// A kernel with hand delivery, two units (one per frame version) and local
// objects "Src", "Dst", "Src2", "Dst2".
struct sFixture
{
    // The connections must exist before units are attached to them, and the builder comes last,
    // when everything it may seek is in place. The policy decides what the builder does with
    // queued commands when a connection closes.
    explicit sFixture(int policy = 1)
        : oldUnit(kOld, false)
        , newUnit(kNew, true)
    {
        kernel.Hook().AddConnection(kOld, "old", false);
        kernel.Hook().AddConnection(kNew, "new", true);
        kernel.Hook().AttachUnit(kOld, &oldUnit);
        kernel.Hook().AttachUnit(kNew, &newUnit);
        for (const char *name : {"Src", "Dst", "Src2", "Dst2"}) {
            // The handle is the base plus the number of objects added so far, so "Dst2" becomes
            // 0x0303 here and 0x10403 on the other unit. The first fits in 16 bits and the second
            // does not, so a handle cut to 16 bits on the wide connection would show up in the
            // payload checks.
            oldHandles.push_back(
                oldUnit.AddObject(name, 4, 0x0300 + ZK_NET_DATA_SCALE(oldHandles.size())));
            newHandles.push_back(
                newUnit.AddObject(name, 4, 0x10400 + ZK_NET_DATA_SCALE(newHandles.size())));
        }
        src.reset(new cRecordingObject("Src", 4));
        dst.reset(new cRecordingObject("Dst", 4));
        src2.reset(new cRecordingObject("Src2", 4));
        dst2.reset(new cRecordingObject("Dst2", 4));
        builder.reset(new cTestBuilder(policy));
    }
    ~sFixture()
    {
        // The builder goes before the objects it links, and all of them go while the kernel and
        // units still live. A test may have reset some of these pointers already; resetting an
        // empty one does nothing.
        builder.reset();
        src.reset();
        dst.reset();
        src2.reset();
        dst2.reset();
    }

    // Where a path leads: connection id and handle.
    std::pair<UWORD, ZK_NET_DATA_SCALE> Resolve(const std::string &path) const
    {
        // The order must match the order in which the constructor added the unit objects, because
        // one index picks the name, the local object and both remote handles.
        const std::vector<std::string> local {"Src", "Dst", "Src2", "Dst2"};
        const std::vector<cRecordingObject *> objects {src.get(), dst.get(), src2.get(),
                                                       dst2.get()};
        for (size_t i = 0; i < local.size(); ++i) {
            // A local object is dereferenced only when its own name matches, so another one may
            // already be gone.
            if (path == local[i])
                return {0, objects[i]->GetHandle()};
            if (path == "old/" + local[i])
                return {kOld, oldHandles[i]};
            if (path == "new/" + local[i])
                return {kNew, newHandles[i]};
        }
        // A name no object has, such as "old/Nobody", ends here with values that fit neither a
        // connection nor a handle.
        return {ZK_NET_NO_CONNECTION, ZK_NET_NO_HANDLE};
    }

    // The subscription messages the builder sent to the object at path.
    std::vector<cZKNetMessage> LinkMessagesTo(const std::string &path) const
    {
        const auto where = Resolve(path);
        std::vector<cZKNetMessage> all;
        if (where.first == 0) {
            const std::vector<const cRecordingObject *> objects {src.get(), dst.get(), src2.get(),
                                                                 dst2.get()};
            // For a local path each of the four objects is dereferenced in turn, so none of them
            // may have been reset when this is called.
            for (const cRecordingObject *object : objects)
                if (object->GetHandle() == where.second)
                    all = object->Messages();
        } else {
            // A remote object has no recording of its own here, so the messages come from the
            // stream sent to its unit. The cast is needed because this method is const while the
            // access to the stream is not.
            all = const_cast<cTestKernel &>(kernel).Hook().StreamMessages(where.first);
        }
        std::vector<cZKNetMessage> links;
        for (const cZKNetMessage &m : all) {
            // The stream of a unit also carries finds and messages for its other objects. Matching
            // the handle matters: a subscription sent to "new/Src" by mistake must not be counted
            // for "new/Src2".
            if ((m.mMethod == M_OBJECT_ADD_TO_INFORM_LIST
                 || m.mMethod == M_OBJECT_REMOVE_FROM_INFORM_LIST)
                && m.mDestination == where.second && m.mSource == builder->GetHandle())
                links.push_back(m);
        }
        return links;
    }

    // Members are destroyed in reverse order, so the kernel, declared first, outlives the units,
    // the objects and the builder.
    cTestKernel kernel;
    cFakeUnit oldUnit;
    cFakeUnit newUnit;
    std::vector<ZK_NET_DATA_SCALE> oldHandles;
    std::vector<ZK_NET_DATA_SCALE> newHandles;
    std::unique_ptr<cRecordingObject> src, dst, src2, dst2;
    std::unique_ptr<cTestBuilder> builder;
};

// Failure callbacks record the paths of the commands they get.
struct sFailures
{
    std::function<void(sParameterLinkingCommand *)> Callback()
    {
        // The returned function keeps a pointer to this recorder, so it may be called only while
        // the recorder lives. The paths are copied into a string, which makes the record
        // independent of how long the command exists.
        return [this](sParameterLinkingCommand *command) {
            mPaths.push_back(std::string(command->mSourcePath) + " > " + command->mDestinationPath);
        };
    }
    std::vector<std::string> mPaths;
};

// Takes the process-wide builder down however the test ends.
struct sGlobalBuilderGuard
{
    // Declare it after the kernel, so that it runs before the kernel is destroyed. QVERIFY and
    // QCOMPARE leave the test function on failure, and without this guard the builder would then
    // remain for the next test.
    ~sGlobalBuilderGuard() { DestroySystemBuilder(); }
};

// A net object that only counts what reaches it (cheap enough to fill the
// registry with).
class cFiller : public cNetObject
{
public:
    explicit cFiller(const std::string &name)
        : cNetObject(name.c_str(), 1, false, false)
    { }
    // Unregisters while the object is still a cFiller. In the base destructor the override of
    // EntrypointMessage would no longer be in effect.
    ~cFiller() override { Unregister(); }
    void EntrypointMessage(cZKNetMessage &) override { ++mReceived; }
    int mReceived = 0;
};

// Puts a clock tick for connection 0 and handle 0 in the buffer. It takes effect when ProcessAll
// delivers it, so the tests decide exactly when a time limit is looked at.
void Tick(sFixture &f)
{
    f.kernel.Router().PostLocalMessage(MakeMessage(0, 0, 0, M_REG_TICK));
}

} // namespace

// Lets std::string be used as the type of a test data column. It has to stand outside the unnamed
// namespace, since it specializes a Qt template.
Q_DECLARE_METATYPE(std::string)

class tst_SystemBuilder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Qt Test runs these slots in the order declared. A slot whose name ends in _data fills the
    // table for the test it is named after and is not run as a test itself.
    void oneLink_data();
    void oneLink();
    void removeLink_data();
    void removeLink();
    void removeWithMissingEndIsSilent();
    void missingSourceWithCallback();
    void missingDestinationReported();
    void commandsInOrder();
    void burstSeeksAfresh();
    void policyZeroFailsCommandsNamingTheUnit();
    void policyZeroLoopIsNotARecursion();
    void policyOneDropsWithCallbacks();
    void hostNamesComparedWhole_data();
    void hostNamesComparedWhole();
    void closingWhileIdle_data();
    void closingWhileIdle();
    void policyProvider();
    void lateAnswerAfterClearedList();
    void answerBufferedBeforeUnitClosed();
    void seekTimeLimit();
    void timeLimitDefault();
    void twoRemoteEndsFail_data();
    void twoRemoteEndsFail();
    void emptyListButNotIdle();
    void eventWhileIdle();
    void callbackAddsCommand();
    void callbackClearsList();
    void malformedCommand();
    void clearLinkList();
    void reports();
    void poolsFullReport();
    void processWideBuilder();
    void subscriberGoneWithLinkOnTheWay_data();
    void subscriberGoneWithLinkOnTheWay();
    void cachedEndGoneIsNotLinked();
    void localEndReplacedInBurstLinksTheNewObject();
};

void tst_SystemBuilder::oneLink_data()
{
    QTest::addColumn<std::string>("source");
    QTest::addColumn<std::string>("destination");
    QTest::addColumn<bool>("bidirect");
    QTest::addColumn<UBYTE>("datagram");

    // At most one end of each pair is remote, because a link between two remote ends is refused.
    // Five pairs in both directions and the datagram row below give eleven runs.
    const std::vector<std::pair<std::string, std::string>> ends {
        {"Src", "Dst"},     {"Src", "old/Dst"}, {"Src", "new/Dst"},
        {"old/Src", "Dst"}, {"new/Src", "Dst"},
    };
    for (const auto &end : ends) {
        for (bool bidirect : {false, true}) {
            const std::string name
                = end.first + " to " + end.second + (bidirect ? ", two-way" : ", one-way");
            QTest::newRow(name.c_str()) << end.first << end.second << bidirect << UBYTE(0);
        }
    }
    QTest::newRow("datagram, two-way, version 1")
        << std::string("old/Src") << std::string("Dst") << true << UBYTE(1);
}

// Checks one link from the command to the entry the publisher ends up with. The message to the
// source names the destination as subscriber; with a two-way link the destination gets the
// mirrored message.
void tst_SystemBuilder::oneLink()
{
    QFETCH(std::string, source);
    QFETCH(std::string, destination);
    QFETCH(bool, bidirect);
    QFETCH(UBYTE, datagram);

    sFixture f;
    const auto from = f.Resolve(source);
    const auto to = f.Resolve(destination);
    f.builder->AddLinkCommandToList(Command(source.c_str(), destination.c_str(), 1, 0, datagram),
                                    bidirect);
    // The builder is busy as soon as the command is queued, even when both ends are local, since
    // the link is completed by ProcessAll.
    QVERIFY(f.builder->IsBusy());
    f.kernel.ProcessAll();

    const std::vector<cZKNetMessage> forward = f.LinkMessagesTo(source);
    // The size is checked first because a failing QCOMPARE returns from the test, which keeps the
    // index below from reaching into an empty vector.
    QCOMPARE(forward.size(), size_t(1));
    QCOMPARE(forward[0].mMethod, ZK_NET_DATA_SCALE(M_OBJECT_ADD_TO_INFORM_LIST));
    QCOMPARE(forward[0].mConnectionId, from.first);
    // The layout follows the receiver, the source's connection, while the content names the other
    // end. For "old/Src" to "Dst" the payload is narrow and holds connection 0 and the handle of
    // the local Dst.
    QCOMPARE(PayloadOf(forward[0]),
             SubscribePayload(Wide(from.first), to.first, to.second, kDestParam, kSourceParam,
                              datagram, 1));
    const std::vector<cZKNetMessage> reverse = f.LinkMessagesTo(destination);
    QCOMPARE(reverse.size(), size_t(bidirect ? 1 : 0));
    if (bidirect) {
        QCOMPARE(reverse[0].mConnectionId, to.first);
        // Ends and parameters are swapped, and the last argument, the sync flag, is 0 although the
        // command asked for sync: only the forward direction carries it.
        QCOMPARE(PayloadOf(reverse[0]),
                 SubscribePayload(Wide(to.first), from.first, from.second, kSourceParam, kDestParam,
                                  datagram, 0));
    }
    QVERIFY(f.builder->IsIdle());
    QVERIFY(!f.builder->IsBusy());
    QCOMPARE(f.builder->GetLinksRequested(), ULONG(1));
    // A two-way link sends two subscriptions but counts as one link, both in the requests and in
    // the links made.
    QCOMPARE(f.builder->GetLinksMade(), ULONG(1));
    QCOMPARE(f.builder->GetLinksQueued(), ULONG(0));
    QCOMPARE(f.builder->GetLinksFailed(), ULONG(0));

    // The link works: the source's subscriber is the destination.
    if (from.first == 0) {
        // The pointer is null when nobody subscribed to the parameter, so it is verified before
        // use. The handle and method in the entry are where the source will send its changes.
        const sInformListEntry *entry = (source == "Src" ? f.src : f.src2)->GetInformList(1);
        QVERIFY(entry);
        QCOMPARE(entry->mConnectionId, to.first);
        QCOMPARE(entry->mHandle, to.second);
        QCOMPARE(entry->mDestinationMethod, kDestParam);
    } else {
        const cFakeUnit &unit = from.first == kOld ? f.oldUnit : f.newUnit;
        // One subscription is right for two-way links too: the reverse one goes to the local
        // destination and not to this unit.
        QCOMPARE(unit.Subscriptions().size(), size_t(1));
        QCOMPARE(unit.Subscriptions()[0].mSubscriber, to.second);
        QCOMPARE(unit.Subscriptions()[0].mDestinationMethod, kDestParam);
    }
}

void tst_SystemBuilder::removeLink_data()
{
    QTest::addColumn<std::string>("source");
    QTest::addColumn<std::string>("destination");
    QTest::newRow("local to version 1") << std::string("Src") << std::string("old/Dst");
    QTest::newRow("version 1 to local") << std::string("old/Src") << std::string("Dst");
    QTest::newRow("version 2 to local") << std::string("new/Src") << std::string("Dst");
}

// The links removed here were never made. The builder does not look into that; it finds both ends
// and sends the removal to each of them.
void tst_SystemBuilder::removeLink()
{
    QFETCH(std::string, source);
    QFETCH(std::string, destination);

    sFixture f;
    const auto from = f.Resolve(source);
    const auto to = f.Resolve(destination);
    f.builder->AddLinkCommandToList(Command(source.c_str(), destination.c_str(), 1, 1), true);
    f.kernel.ProcessAll();
    const std::vector<cZKNetMessage> forward = f.LinkMessagesTo(source);
    const std::vector<cZKNetMessage> reverse = f.LinkMessagesTo(destination);
    QCOMPARE(forward.size(), size_t(1));
    QCOMPARE(reverse.size(), size_t(1));
    QCOMPARE(forward[0].mMethod, ZK_NET_DATA_SCALE(M_OBJECT_REMOVE_FROM_INFORM_LIST));
    // The length shows which layout was used: 8 bytes for "old/Src", 14 for "Src" and "new/Src".
    // The removal payload has no place for the sync and datagram flags.
    QCOMPARE(forward[0].mLength, ULONG(Wide(from.first) ? 14 : 8));
    QCOMPARE(PayloadOf(forward[0]),
             UnsubscribePayload(Wide(from.first), to.first, to.second, kDestParam, kSourceParam));
    QCOMPARE(reverse[0].mMethod, ZK_NET_DATA_SCALE(M_OBJECT_REMOVE_FROM_INFORM_LIST));
    QCOMPARE(PayloadOf(reverse[0]),
             UnsubscribePayload(Wide(to.first), from.first, from.second, kSourceParam, kDestParam));
    // A removal that was sent counts as a link made, so this counter is the number of commands
    // carried out and not of links in existence.
    QCOMPARE(f.builder->GetLinksMade(), ULONG(1));
}

// An end that cannot be found fails a removal without a trace line, even with no callback set. The
// counter is the one sign of it; the same miss when adding a link is reported, as
// missingDestinationReported shows.
void tst_SystemBuilder::removeWithMissingEndIsSilent()
{
    sFixture f;
    // Delivery happens inside the capture because the failure comes with the unit's answer to the
    // find, well after the command was queued.
    QStringList lines = CaptureTraceMessages([&] {
        f.builder->AddLinkCommandToList(Command("Src", "old/Nobody", 0, 1), false);
        f.kernel.ProcessAll();
    });
    QCOMPARE(lines, QStringList());
    QCOMPARE(f.builder->GetLinksFailed(), ULONG(1));
    QCOMPARE(f.builder->GetLinksMade(), ULONG(0));
    QVERIFY(f.builder->IsIdle());
}

// A callback takes the place of the trace report, so no line may appear. The failure ends only its
// own command, and the next one in the list is still linked.
void tst_SystemBuilder::missingSourceWithCallback()
{
    sFixture f;
    sFailures failures;
    sParameterLinkingCommand missing = Command("new/Nobody", "Dst");
    missing.mFailureCallback = failures.Callback();
    QStringList lines = CaptureTraceMessages([&] {
        f.builder->AddLinkCommandToList(missing, false);
        f.builder->AddLinkCommandToList(Command("Src", "Dst"), false);
        f.kernel.ProcessAll();
    });
    QCOMPARE(lines, QStringList());
    QCOMPARE(failures.mPaths, std::vector<std::string> {"new/Nobody > Dst"});
    QCOMPARE(f.LinkMessagesTo("Src").size(), size_t(1));
    QCOMPARE(f.builder->GetLinksRequested(), ULONG(2));
    QCOMPARE(f.builder->GetLinksMade(), ULONG(1));
    QCOMPARE(f.builder->GetLinksFailed(), ULONG(1));
    QVERIFY(f.builder->IsIdle());
}

void tst_SystemBuilder::missingDestinationReported()
{
    sFixture f;
    QStringList lines = CaptureTraceMessages([&] {
        f.builder->AddLinkCommandToList(Command("Src", "old/Nobody"), false);
        f.kernel.ProcessAll();
    });
    // A report has three lines: the reason, the two paths, and the parameters with the flags. The
    // comparison is exact, spaces and the final comma included.
    QCOMPARE(lines,
             QStringList({QStringLiteral("ERROR: Can't find = \"old/Nobody\""),
                          QStringLiteral("ERROR: mSourcePath = \"Src\", mDestinationPath = "
                                         "\"old/Nobody\""),
                          QStringLiteral("ERROR: SourceParam: 4097,  DestParam: 4098,  Remove: "
                                         "False,  Sync: True,  Bidirect: False,  DataGram: "
                                         "False,")}));
    QCOMPARE(f.builder->GetLinksFailed(), ULONG(1));
    // The source was found first, yet it gets nothing: no subscription goes out before both ends
    // are known.
    QCOMPARE(f.LinkMessagesTo("Src").size(), size_t(0));
}

void tst_SystemBuilder::commandsInOrder()
{
    sFixture f;
    f.builder->AddLinkCommandToList(Command("Src", "new/Dst"), false);
    f.builder->AddLinkCommandToList(Command("old/Src", "Dst2"), false);
    f.builder->AddLinkCommandToList(Command("Src2", "old/Dst2"), false);
    f.builder->AddLinkCommandToList(Command("new/Src2", "Dst"), false);
    QCOMPARE(f.builder->GetLinksQueued(), ULONG(4));
    // Four commands are queued but one message is buffered. A later seek starts only when the
    // command before it is finished, so an answer can belong to just one seek.
    QCOMPARE(f.kernel.Router().GetNumberOfBufferedMessages(), ULONG(1)); // one seek at a time
    f.kernel.ProcessAll();

    // Every find and every link, in the order they went out.
    std::vector<std::string> order;
    // These are the messages sent out to the units. Subscriptions handed to local objects are
    // absent, which is why the first command, "Src" to "new/Dst", shows a find and no link. A
    // connection other than old is labelled new.
    for (const auto &sent : f.kernel.Hook().AllSent()) {
        const cZKNetMessage &m = sent.mMessage;
        if (m.mMethod == M_REG_FIND_OBJECT)
            order.push_back((m.mConnectionId == kOld ? "find old/" : "find new/")
                            + std::string(m.GetString(0)));
        else if (m.mMethod == M_OBJECT_ADD_TO_INFORM_LIST)
            order.push_back(m.mConnectionId == kOld ? "link old" : "link new");
    }
    // The four commands in turn give find; find and link; find; find and link. A find of one
    // command must not appear before the link of the previous one.
    QCOMPARE(order,
             (std::vector<std::string> {"find new/Dst", "find old/Src", "link old", "find old/Dst2",
                                        "find new/Src2", "link new"}));
    QCOMPARE(f.LinkMessagesTo("Src").size(), size_t(1));
    QCOMPARE(f.LinkMessagesTo("Src2").size(), size_t(1));
    QCOMPARE(f.builder->GetLinksMade(), ULONG(4));
    QVERIFY(f.builder->IsIdle());
}

// Found handles are kept while commands follow one another, and asked for again after the builder
// has been idle. Both commands have to be queued before ProcessAll to belong to the same burst.
void tst_SystemBuilder::burstSeeksAfresh()
{
    sFixture f;
    f.builder->AddLinkCommandToList(Command("new/Src", "Dst"), false);
    f.builder->AddLinkCommandToList(Command("new/Src", "Dst2"), false);
    f.kernel.ProcessAll();
    // Within the burst the second seek of new/Src came from the cache.
    QCOMPARE(f.newUnit.Received().size(), size_t(1 + 2));
    // A new burst asks again.
    f.builder->AddLinkCommandToList(Command("new/Src", "Dst"), false);
    f.kernel.ProcessAll();
    size_t finds = 0;
    // The unit also received three subscriptions by now, so the finds are counted apart: one for
    // each of the two bursts.
    for (const auto &received : f.newUnit.Received())
        finds += received.mMessage.mMethod == M_REG_FIND_OBJECT ? 1 : 0;
    QCOMPARE(finds, size_t(2));
    QCOMPARE(f.builder->GetLinksMade(), ULONG(3));
}

// Under policy 0 a closing connection fails the current command if it names that unit, then looks
// at the next one in the same way, and stops at the first that does not.
void tst_SystemBuilder::policyZeroFailsCommandsNamingTheUnit()
{
    sFixture f(0);
    // The connection stays open without a unit behind it, so finds are sent and never answered.
    f.kernel.Hook().AttachUnit(kOld, nullptr); // "old" stays silent
    sFailures failures;
    const std::vector<std::pair<const char *, const char *>> commands {
        {"Src", "old/Dst"}, // being sought when old closes
        {"old/Src", "Src2"}, // next in line, names old
        {"Src", "Dst"}, // local: goes on
        {"old/Src2", "Dst"}, // further back: not affected
    };
    for (const auto &c : commands) {
        sParameterLinkingCommand command = Command(c.first, c.second);
        command.mFailureCallback = failures.Callback();
        f.builder->AddLinkCommandToList(command, false);
    }
    f.kernel.ProcessAll();
    // "Src" is local and was found at once, so the first command waits for the answer about
    // "old/Dst".
    QCOMPARE(f.builder->GetState(), cSystemBuilder::STATE_SEEKING_DESTINATION);

    QStringList lines
        = CaptureTraceMessages([&] { f.kernel.Router().ConnectionClosed(kOld, false); });
    QCOMPARE(lines, QStringList());
    // "old/Src2" is missing because "Src" to "Dst" stands before it and names no closed unit. The
    // failures have callbacks, so nothing is traced.
    QCOMPARE(failures.mPaths, (std::vector<std::string> {"Src > old/Dst", "old/Src > Src2"}));
    f.kernel.ProcessAll();
    QCOMPARE(f.LinkMessagesTo("Src").size(), size_t(1)); // the local link
    // With the local link made, the last command becomes the current one and starts its seek at
    // old even though old has been closed. It waits there until old is reported closed once more.
    QCOMPARE(f.builder->GetState(), cSystemBuilder::STATE_SEEKING_SOURCE); // old/Src2
    QCOMPARE(f.builder->GetLinksFailed(), ULONG(2));
    QCOMPARE(f.builder->GetLinksMade(), ULONG(1));
    QCOMPARE(f.builder->GetLinksQueued(), ULONG(1));

    // Closing another connection leaves it alone; closing old again fails it.
    f.kernel.Router().ConnectionClosed(kNew, false);
    QCOMPARE(failures.mPaths.size(), size_t(2));
    f.kernel.Router().ConnectionClosed(kOld, true);
    QCOMPARE(failures.mPaths.size(), size_t(3));
    QCOMPARE(failures.mPaths[2], std::string("old/Src2 > Dst"));
    QVERIFY(f.builder->IsIdle());
    // Four requested, one made, three failed, none queued.
    QVERIFY(f.builder->Consistent());
}

// One call has to fail 20000 commands in a row. If each failure started the next command by a
// nested call, the stack would grow with the length of the list.
void tst_SystemBuilder::policyZeroLoopIsNotARecursion()
{
    sFixture f(0);
    f.kernel.Hook().AttachUnit(kOld, nullptr);
    int failed = 0;
    constexpr int kCommands = 20000;
    for (int i = 0; i < kCommands; ++i) {
        sParameterLinkingCommand command = Command("old/Src", "Dst");
        command.mFailureCallback = [&failed](sParameterLinkingCommand *) { ++failed; };
        f.builder->AddLinkCommandToList(command, false);
    }
    f.kernel.ProcessAll();
    f.kernel.Router().ConnectionClosed(kOld, false);
    QCOMPARE(failed, kCommands);
    QVERIFY(f.builder->IsIdle());
    QCOMPARE(f.builder->GetLinksFailed(), ULONG(kCommands));
    // Delivers what the seeks left in the buffer, now that no command waits for it.
    f.kernel.ProcessAll();
}

// Under policy 1 the whole list goes, whichever connection closed. Its four commands cover the
// ways a drop is told: by callback, in silence when the command names the closed connection, or in
// the trace.
void tst_SystemBuilder::policyOneDropsWithCallbacks()
{
    sFixture f(1);
    f.oldUnit.SetReplyDelay(std::chrono::milliseconds(100)); // the first command waits for old
    sFailures failures;
    sParameterLinkingCommand waiting = Command("Src", "old/Dst");
    waiting.mFailureCallback = failures.Callback();
    sParameterLinkingCommand withCallback = Command("Src2", "Dst2");
    withCallback.mFailureCallback = failures.Callback();
    f.builder->AddLinkCommandToList(waiting, false);
    f.builder->AddLinkCommandToList(Command("new/Src", "Dst"), false); // names new: silent
    f.builder->AddLinkCommandToList(Command("Src", "Dst2"), false); // reported
    f.builder->AddLinkCommandToList(withCallback, true);
    f.kernel.ProcessAll();

    // Any connection closing drops every queued command.
    QStringList lines
        = CaptureTraceMessages([&] { f.kernel.Router().ConnectionClosed(kNew, false); });
    QCOMPARE(failures.mPaths, (std::vector<std::string> {"Src > old/Dst", "Src2 > Dst2"}));
    QCOMPARE(lines,
             QStringList({QStringLiteral("ERROR: Link dropped, connection 4 closed"),
                          QStringLiteral("ERROR: mSourcePath = \"Src\", mDestinationPath = "
                                         "\"Dst2\""),
                          QStringLiteral("ERROR: SourceParam: 4097,  DestParam: 4098,  Remove: "
                                         "False,  Sync: True,  Bidirect: False,  DataGram: "
                                         "False,")}));
    QVERIFY(f.builder->IsIdle());
    QCOMPARE(f.builder->GetLinksQueued(), ULONG(0));
    // Two failures went to callbacks, one was traced, and the one naming new was silent; the
    // counter includes that one as well.
    QCOMPARE(f.builder->GetLinksFailed(), ULONG(4));
    QVERIFY(f.builder->Consistent());

    // The builder goes on with what comes next (old answers the dropped
    // command's seek first, and that answer is not taken for this one).
    f.builder->AddLinkCommandToList(Command("Src2", "old/Dst2"), false);
    // The comma expression delivers messages on each retry before looking at the result. Without
    // it the delayed answers would stay in the buffer and the wait would run to its 5000 ms end.
    QTRY_VERIFY_WITH_TIMEOUT((f.kernel.ProcessAll(), f.builder->IsIdle()), 5000);
    const std::vector<cZKNetMessage> links = f.LinkMessagesTo("Src2");
    QCOMPARE(links.size(), size_t(1));
    // The handle must be that of "Dst2", 0x0303. Had the late answer for the dropped command been
    // accepted, it would be 0x0301, the handle of "Dst".
    QCOMPARE(PayloadOf(links[0]),
             SubscribePayload(true, kOld, f.oldHandles[3], kDestParam, kSourceParam, 0, 1));
    QCOMPARE(f.builder->GetLinksMade(), ULONG(1));
}

void tst_SystemBuilder::hostNamesComparedWhole_data()
{
    QTest::addColumn<std::string>("source");
    QTest::addColumn<std::string>("destination");
    QTest::addColumn<bool>("fails");
    QTest::newRow("names the unit") << std::string("Src") << std::string("old/Dst") << true;
    QTest::newRow("source on the unit") << std::string("old/Src") << std::string("Dst") << true;
    // This and the next row catch a comparison that stops at the shorter name: "old2" begins with
    // "old", and "old" begins with "ol". The last row has the right letters but no slash, so it
    // names a local object.
    QTest::newRow("longer unit name") << std::string("Src") << std::string("old2/Dst") << false;
    QTest::newRow("shorter unit name") << std::string("Src") << std::string("ol/Dst") << false;
    QTest::newRow("local name equal to the unit")
        << std::string("old") << std::string("Dst") << false;
}

void tst_SystemBuilder::hostNamesComparedWhole()
{
    QFETCH(std::string, source);
    QFETCH(std::string, destination);
    QFETCH(bool, fails);

    // Policy 0 is needed here, since policy 1 would drop the command whatever names it holds.
    sFixture f(0);
    // Nothing answers: every command stays at its first seek.
    f.kernel.Hook().AttachUnit(kOld, nullptr);
    // These connections give the similar names a real host to be sought on. No unit is attached,
    // so nothing answers for them.
    f.kernel.Hook().AddConnection(9, "old2", true);
    f.kernel.Hook().AddConnection(10, "ol", true);
    cRecordingObject localOld("old", 4);
    sFailures failures;
    sParameterLinkingCommand command = Command(source.c_str(), destination.c_str());
    command.mFailureCallback = failures.Callback();
    f.builder->AddLinkCommandToList(command, false);
    // Closed before anything is delivered: the seek is still outstanding.
    f.kernel.Router().ConnectionClosed(kOld, false);
    QCOMPARE(failures.mPaths.size(), size_t(fails ? 1 : 0));
    f.kernel.ProcessAll();
}

void tst_SystemBuilder::closingWhileIdle_data()
{
    QTest::addColumn<int>("policy");
    QTest::newRow("policy 0") << 0;
    QTest::newRow("policy 1") << 1;
    // A value other than the two tested elsewhere; with an empty list it must make no difference
    // either.
    QTest::newRow("policy 7") << 7;
}

void tst_SystemBuilder::closingWhileIdle()
{
    QFETCH(int, policy);
    sFixture f(policy);
    // A finished link leaves "new/Src" in the cache, which gives the check at the end something
    // that has to disappear.
    f.builder->AddLinkCommandToList(Command("new/Src", "Dst"), false);
    f.kernel.ProcessAll();
    QStringList lines = CaptureTraceMessages([&] {
        f.kernel.Router().ConnectionClosed(kNew, true);
        f.kernel.Router().ConnectionClosed(kOld, false);
    });
    QCOMPARE(lines, QStringList());
    QVERIFY(f.builder->IsIdle());
    QCOMPARE(f.builder->GetLinksMade(), ULONG(1));
    QCOMPARE(f.builder->GetLinksFailed(), ULONG(0));
    // The closed connection's entries are gone from the cache.
    QVERIFY(!f.builder->LookUpSeekCache("new/Src", nullptr, nullptr));
}

// A provider is asked for the policy of the connection that closed, and its answer is used instead
// of the number given to the builder. The provider is declared before the builder and so outlives
// it.
void tst_SystemBuilder::policyProvider()
{
    struct cProvider : cConnectionClosedPolicy
    {
        SLONG GetConnectionClosedPolicy(UWORD connectionId) override
        {
            asked.push_back(connectionId);
            return connectionId == kOld ? 1 : 0;
        }
        std::vector<UWORD> asked;
    } provider;

    cTestKernel kernel;
    kernel.Hook().AddConnection(kOld, "old", false);
    kernel.Hook().AddConnection(kNew, "new", true);
    cRecordingObject src("Src", 4);
    cTestBuilder builder(7, &provider);
    sFailures failures;
    for (const char *destination : {"new/Dst", "old/Dst"}) {
        sParameterLinkingCommand command = Command("Src", destination);
        command.mFailureCallback = failures.Callback();
        builder.AddLinkCommandToList(command, false);
    }
    kernel.ProcessAll(); // nobody answers the units
    // The current command names new. Policy 0 would leave it alone when old closes, so two
    // failures prove that the provider's 1 was used.
    kernel.Router().ConnectionClosed(kOld, false); // policy 1: both dropped
    QCOMPARE(provider.asked, std::vector<UWORD> {kOld});
    QCOMPARE(failures.mPaths.size(), size_t(2));

    sParameterLinkingCommand command = Command("Src", "new/Dst");
    command.mFailureCallback = failures.Callback();
    builder.AddLinkCommandToList(command, false);
    kernel.ProcessAll();
    // Now the answer is 0, and the command fails because it names the connection that closed.
    kernel.Router().ConnectionClosed(kNew, false); // policy 0: it names new
    QCOMPARE(failures.mPaths.size(), size_t(3));
    QVERIFY(builder.IsIdle());
}

// A dropped command leaves its find under way. The unit is still connected and answers, while the
// builder already waits for another object on the same unit.
void tst_SystemBuilder::lateAnswerAfterClearedList()
{
    sFixture f(1);
    f.newUnit.SetReplyDelay(std::chrono::milliseconds(30));
    sFailures failures;
    sParameterLinkingCommand first = Command("new/Src", "Dst");
    first.mFailureCallback = failures.Callback();
    f.builder->AddLinkCommandToList(first, false);
    f.kernel.ProcessAll(); // the find for new/Src is on its way
    QCOMPARE(f.newUnit.Received().size(), size_t(1));
    f.kernel.Router().ConnectionClosed(kOld, false); // any connection: the list is dropped
    QCOMPARE(failures.mPaths.size(), size_t(1));

    // The next command seeks on the same unit; the first answer must not be
    // taken for its own.
    f.builder->AddLinkCommandToList(Command("new/Src2", "Dst2"), false);
    QTRY_VERIFY_WITH_TIMEOUT((f.kernel.ProcessAll(), f.builder->IsIdle()), 5000);
    // The handle sorts this out: "new/Src2" is 0x10402 and "new/Src" is 0x10400. A subscription
    // built from the first answer would be found under "new/Src", where none is expected.
    const std::vector<cZKNetMessage> links = f.LinkMessagesTo("new/Src2");
    QCOMPARE(links.size(), size_t(1));
    QCOMPARE(f.LinkMessagesTo("new/Src").size(), size_t(0));
    QCOMPARE(PayloadOf(links[0]),
             SubscribePayload(true, 0, f.dst2->GetHandle(), kDestParam, kSourceParam, 0, 1));
    QCOMPARE(f.builder->GetLinksMade(), ULONG(1));
    QVERIFY(f.builder->Consistent());
}

// Here the old answer has already arrived but was not delivered when its command fails. It is
// delivered together with the traffic of the next command and must be passed over.
void tst_SystemBuilder::answerBufferedBeforeUnitClosed()
{
    sFixture f(0);
    f.newUnit.SetReplyDelay(std::chrono::milliseconds(5));
    sFailures failures;
    sParameterLinkingCommand first = Command("new/Src", "Dst");
    first.mFailureCallback = failures.Callback();
    f.builder->AddLinkCommandToList(first, false);
    f.kernel.ProcessAll(); // forwarded
    // The answer has arrived and waits in the buffer when the unit closes.
    QTRY_COMPARE(f.kernel.Router().GetNumberOfBufferedMessages(), ULONG(1));
    f.kernel.Router().ConnectionClosed(kNew, false);
    QCOMPARE(failures.mPaths, std::vector<std::string> {"new/Src > Dst"});

    // Without a delay the second answer comes during ProcessAll, so no waiting is needed below.
    f.newUnit.SetReplyDelay(std::chrono::milliseconds(0));
    f.builder->AddLinkCommandToList(Command("new/Src2", "Dst2"), false);
    f.kernel.ProcessAll();
    const std::vector<cZKNetMessage> links = f.LinkMessagesTo("new/Src2");
    QCOMPARE(links.size(), size_t(1));
    QCOMPARE(PayloadOf(links[0]),
             SubscribePayload(true, 0, f.dst2->GetHandle(), kDestParam, kSourceParam, 0, 1));
    QCOMPARE(f.LinkMessagesTo("new/Src").size(), size_t(0));
    QVERIFY(f.builder->IsIdle());
}

// A seek is given up when a tick finds it older than the limit. The builder then goes on with its
// list, and an answer that comes later must not disturb the next seek on that unit.
void tst_SystemBuilder::seekTimeLimit()
{
    sFixture f(1);
    f.kernel.Hook().AttachUnit(kOld, nullptr); // silent
    // With a limit of 0 ms the first tick delivered ends the seek, so the test does not depend on
    // real time.
    f.builder->SetSeekTimeLimit(std::chrono::milliseconds(0));
    sFailures failures;
    sParameterLinkingCommand silent = Command("Src", "old/Dst");
    silent.mFailureCallback = failures.Callback();
    f.builder->AddLinkCommandToList(silent, false);
    f.builder->AddLinkCommandToList(Command("Src2", "Dst2"), false);
    f.kernel.ProcessAll();
    // Delivering messages does not end the seek by itself, even with a limit of zero; that takes a
    // tick.
    QCOMPARE(f.builder->GetState(), cSystemBuilder::STATE_SEEKING_DESTINATION);
    // The kernel's clock runs for the outstanding seek's time limit only.
    QVERIFY(f.builder->WantsTicks());

    Tick(f);
    f.kernel.ProcessAll();
    QCOMPARE(failures.mPaths, std::vector<std::string> {"Src > old/Dst"});
    QCOMPARE(f.LinkMessagesTo("Src2").size(), size_t(1)); // the builder went on
    QVERIFY(f.builder->IsIdle());
    QVERIFY(!f.builder->WantsTicks());

    // The unit answers at last: the answer is dropped, and the next seek on
    // the unit gets its own.
    f.kernel.Router().PostLocalMessage(
        MakeMessage(kOld, f.builder->GetHandle(), 0, M_REPLY_OK, {0x03, 0x01}));
    f.kernel.ProcessAll();
    // The limit goes back up before the unit is attached again, so the next seek can end with an
    // answer.
    f.builder->SetSeekTimeLimit(std::chrono::milliseconds(5000));
    f.kernel.Hook().AttachUnit(kOld, &f.oldUnit);
    f.builder->AddLinkCommandToList(Command("Src", "old/Dst2"), false);
    f.kernel.ProcessAll();
    const std::vector<cZKNetMessage> links = f.LinkMessagesTo("Src");
    QCOMPARE(links.size(), size_t(1));
    // Index 3 is "Dst2". The handle 0x0301 from the late answer here would mean that it was taken
    // for the new seek.
    QCOMPARE(PayloadOf(links[0]),
             SubscribePayload(true, kOld, f.oldHandles[3], kDestParam, kSourceParam, 0, 1));

    // Without a callback the time-out is reported.
    f.kernel.Hook().AttachUnit(kOld, nullptr);
    f.builder->SetSeekTimeLimit(std::chrono::milliseconds(0));
    f.builder->AddLinkCommandToList(Command("old/Src", "Dst"), false);
    f.kernel.ProcessAll();
    QStringList lines = CaptureTraceMessages([&] {
        Tick(f);
        f.kernel.ProcessAll();
    });
    QCOMPARE(lines.size(), 3);
    // The reason names the path being sought and the limit in force. The other two lines are the
    // usual description of the command.
    QCOMPARE(lines[0], QStringLiteral("ERROR: No answer within 0 ms to the seek of \"old/Src\""));
    QVERIFY(f.builder->Consistent());
    QCOMPARE(f.builder->GetLinksFailed(), ULONG(2));
}

void tst_SystemBuilder::timeLimitDefault()
{
    sFixture f(1);
    QCOMPARE(f.builder->GetSeekTimeLimit(), std::chrono::milliseconds(5000));
    f.kernel.Hook().AttachUnit(kOld, nullptr);
    f.builder->AddLinkCommandToList(Command("Src", "old/Dst"), false);
    f.kernel.ProcessAll();
    // The number of ticks does not matter. Two of them within five seconds leave the seek waiting,
    // because elapsed time is compared with the limit.
    Tick(f);
    Tick(f);
    f.kernel.ProcessAll();
    QCOMPARE(f.builder->GetState(), cSystemBuilder::STATE_SEEKING_DESTINATION);
    QCOMPARE(f.builder->GetLinksFailed(), ULONG(0));
    // A real wait past a short limit.
    f.builder->SetSeekTimeLimit(std::chrono::milliseconds(40));
    QTRY_VERIFY_WITH_TIMEOUT((Tick(f), f.kernel.ProcessAll(), f.builder->GetLinksFailed() == 1),
                             5000);
    QVERIFY(f.builder->IsIdle());
}

void tst_SystemBuilder::twoRemoteEndsFail_data()
{
    QTest::addColumn<std::string>("source");
    QTest::addColumn<std::string>("destination");
    QTest::newRow("two units") << std::string("old/Src") << std::string("new/Dst");
    QTest::newRow("one unit") << std::string("new/Src") << std::string("new/Dst");
}

// The builder refuses a link unless one end is local, also when both ends are on the same unit.
// The same pair is sent once with a callback and once without, to see both ways of telling.
void tst_SystemBuilder::twoRemoteEndsFail()
{
    QFETCH(std::string, source);
    QFETCH(std::string, destination);
    sFixture f;
    sFailures failures;
    sParameterLinkingCommand command = Command(source.c_str(), destination.c_str());
    command.mFailureCallback = failures.Callback();
    f.builder->AddLinkCommandToList(command, true);
    f.builder->AddLinkCommandToList(Command(source.c_str(), destination.c_str()), false);
    QStringList lines = CaptureTraceMessages([&] { f.kernel.ProcessAll(); });
    QCOMPARE(failures.mPaths, std::vector<std::string> {source + " > " + destination});
    // Both objects exist, so it is not a missing end that fails the command; neither of them may
    // get a subscription.
    QCOMPARE(f.LinkMessagesTo(source).size(), size_t(0));
    QCOMPARE(f.LinkMessagesTo(destination).size(), size_t(0));
    const auto from = f.Resolve(source);
    const auto to = f.Resolve(destination);
    QCOMPARE(lines.size(), 3);
    // The two rows give "3 and 4" and "4 and 4". The three lines belong to the second command
    // alone, since the first went to its callback.
    QCOMPARE(lines[0],
             QStringLiteral("ERROR: Can't link objects on two remote connections, %1 "
                            "and %2")
                 .arg(from.first)
                 .arg(to.first));
    QCOMPARE(f.builder->GetLinksFailed(), ULONG(2));
    QVERIFY(f.builder->IsIdle());
}

// An empty list and a state other than idle contradict each other. When a command is added, the
// builder reports this once, starts again from idle and still makes the link.
void tst_SystemBuilder::emptyListButNotIdle()
{
    sFixture f;
    f.builder->ForceState(cSystemBuilder::STATE_SEEKING_DESTINATION);
    QStringList lines = CaptureTraceMessages([&] {
        f.builder->AddLinkCommandToList(Command("Src", "Dst"), false);
        f.kernel.ProcessAll();
    });
    QCOMPARE(lines, QStringList {QStringLiteral("ERROR: Empty linking list but not idle")});
    QCOMPARE(f.LinkMessagesTo("Src").size(), size_t(1));
    QCOMPARE(f.builder->GetLinksMade(), ULONG(1));
    QVERIFY(f.builder->IsIdle());
}

// An event without a command to apply it to is reported and leaves the state as it was, so each of
// the two gives one line.
void tst_SystemBuilder::eventWhileIdle()
{
    sFixture f;
    QStringList lines = CaptureTraceMessages([&] {
        f.builder->RaiseEvent(cSystemBuilder::EVENT_OBJECT_FOUND);
        f.builder->RaiseEvent(cSystemBuilder::EVENT_RETRY);
    });
    QCOMPARE(lines,
             QStringList(
                 {QStringLiteral("ERROR: ACTION_ERROR"), QStringLiteral("ERROR: ACTION_ERROR")}));
    QCOMPARE(f.builder->GetState(), cSystemBuilder::STATE_IDLE);
    // An answer that comes while idle is no event at all.
    f.kernel.Router().PostLocalMessage(
        MakeMessage(0, f.builder->GetHandle(), 0, M_REPLY_OK, {0, 0, 0, 1}));
    lines = CaptureTraceMessages([&] { f.kernel.ProcessAll(); });
    QCOMPARE(lines, QStringList());
}

// The callback adds to the list in the middle of the builder's failure handling. A builder that
// held on to its old view of the list, or kept its lock during the callback, could lose the new
// command or block.
void tst_SystemBuilder::callbackAddsCommand()
{
    sFixture f;
    sParameterLinkingCommand missing = Command("Nobody", "Dst");
    missing.mFailureCallback = [&f](sParameterLinkingCommand *) {
        f.builder->AddLinkCommandToList(Command("Src2", "Dst2"), false);
    };
    f.builder->AddLinkCommandToList(missing, false);
    f.kernel.ProcessAll();
    QCOMPARE(f.LinkMessagesTo("Src2").size(), size_t(1));
    QVERIFY(f.builder->IsIdle());

    // The same while more commands wait: the added one goes to the back.
    f.builder->AddLinkCommandToList(missing, false);
    f.builder->AddLinkCommandToList(Command("Src", "Dst"), false);
    f.kernel.ProcessAll();
    QCOMPARE(f.LinkMessagesTo("Src").size(), size_t(1));
    QCOMPARE(f.LinkMessagesTo("Src2").size(), size_t(2));
    // Five commands in all: "Nobody" was queued twice and failed twice, each failure added one
    // link, and "Src" to "Dst" is the third link made.
    QCOMPARE(f.builder->GetLinksMade(), ULONG(3));
    QCOMPARE(f.builder->GetLinksFailed(), ULONG(2));
    QVERIFY(f.builder->Consistent());
}

// The callback empties the list while the command at its head is being failed. That command must
// be counted once, by the failure or by the clearing, but not by both.
void tst_SystemBuilder::callbackClearsList()
{
    sFixture f;
    sParameterLinkingCommand missing = Command("Nobody", "Dst");
    missing.mFailureCallback = [&f](sParameterLinkingCommand *) { f.builder->ClearLinkList(); };
    f.builder->AddLinkCommandToList(missing, false);
    f.builder->AddLinkCommandToList(Command("Src", "Dst"), false);
    f.builder->AddLinkCommandToList(Command("Src2", "Dst2"), false);
    f.kernel.ProcessAll();
    QCOMPARE(f.LinkMessagesTo("Src").size(), size_t(0));
    QVERIFY(f.builder->IsIdle());
    // The failed command and the two that were cleared behind it.
    QCOMPARE(f.builder->GetLinksFailed(), ULONG(3));
    QVERIFY(f.builder->Consistent());
}

void tst_SystemBuilder::malformedCommand()
{
    sFixture f;
    sParameterLinkingCommand command = Command("Src", "Dst");
    // Fills the whole field and so overwrites its terminator. Code that treats the path as a
    // string would read on past its end.
    std::memset(command.mDestinationPath, 'x', sizeof(command.mDestinationPath));
    // The command is refused inside the call, with no ProcessAll needed. It still counts as
    // requested and failed, which keeps the sum of the counters right.
    QStringList lines
        = CaptureTraceMessages([&] { f.builder->AddLinkCommandToList(command, false); });
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0],
             QStringLiteral("ERROR: Link command refused: a path is not terminated "
                            "within 128 characters"));
    QCOMPARE(f.builder->GetLinksFailed(), ULONG(1));
    sFailures failures;
    command.mFailureCallback = failures.Callback();
    f.builder->AddLinkCommandToList(command, false);
    QCOMPARE(failures.mPaths.size(), size_t(1));
    // The callback gets a path it can read as a string: 127 characters and a terminator fill the
    // field of 128.
    QCOMPARE(failures.mPaths[0], "Src > " + std::string(127, 'x'));
    QVERIFY(f.builder->IsIdle());
    QVERIFY(f.builder->Consistent());
    // Too long for the field: refused by the setter.
    lines = CaptureTraceMessages(
        [&] { QVERIFY(!command.SetSourcePath(std::string(128, 'y').c_str())); });
    QCOMPARE(lines.size(), 1);
    QCOMPARE(QByteArray(command.mSourcePath), QByteArray("Src"));
}

// Clearing on request differs from a failure: callbacks are not run and nothing is reported, yet
// the commands move from queued to failed. The first of them has its find under way at that
// moment.
void tst_SystemBuilder::clearLinkList()
{
    sFixture f;
    f.kernel.Hook().AttachUnit(kNew, nullptr);
    sFailures failures;
    sParameterLinkingCommand command = Command("new/Src", "Dst");
    command.mFailureCallback = failures.Callback();
    f.builder->AddLinkCommandToList(command, false);
    f.builder->AddLinkCommandToList(command, false);
    f.kernel.ProcessAll();
    f.builder->ClearLinkList();
    QCOMPARE(failures.mPaths.size(), size_t(0)); // callbacks destroyed, not called
    QVERIFY(f.builder->IsIdle());
    // The counter of requests is not reset by clearing.
    QCOMPARE(f.builder->GetLinksRequested(), ULONG(2));
    QCOMPARE(f.builder->GetLinksFailed(), ULONG(2));
    QVERIFY(f.builder->Consistent());
    f.kernel.ProcessAll();
    QVERIFY(!f.builder->IsSeekOutstanding());
}

void tst_SystemBuilder::reports()
{
    sFixture f;
    f.kernel.Hook().AttachUnit(kNew, nullptr);
    QStringList lines = CaptureTraceMessages([&] { f.builder->ReportCurrentLinkAsAnError(); });
    QCOMPARE(lines,
             QStringList {QStringLiteral("ERROR: System builder has no current link to report")});
    // No message is delivered, so the command is still the current one when it is reported. Each
    // flag is the opposite of the default of Command, and the two-way flag comes from the second
    // argument.
    f.builder->AddLinkCommandToList(Command("new/Src", "Dst", 0, 1, 1), true);
    lines = CaptureTraceMessages([&] { f.builder->ReportCurrentLinkAsAnError(); });
    QCOMPARE(
        lines,
        QStringList({QStringLiteral("ERROR: mSourcePath = \"new/Src\", mDestinationPath = "
                                    "\"Dst\""),
                     QStringLiteral("ERROR: SourceParam: 4097,  DestParam: 4098,  Remove: "
                                    "True,  Sync: False,  Bidirect: True,  DataGram: True,")}));
    const sParameterLinkingCommand copy = f.builder->CopyCurrentLink();
    QCOMPARE(QByteArray(copy.mSourcePath), QByteArray("new/Src"));
    QCOMPARE(copy.mBidirect, UBYTE(1));
    // The copy stands by itself: it has no link to the list, which may change or be cleared while
    // the copy is in use.
    QCOMPARE(copy.mNext, static_cast<sParameterLinkingCommand *>(nullptr));
    f.builder->ClearLinkList();
    // With no current link the copy is an empty command, so the caller can look at its path
    // without a check first.
    QCOMPARE(QByteArray(f.builder->CopyCurrentLink().mSourcePath), QByteArray());
}

// When messages can no longer be stored, the trace also tells what the process-wide builder is
// doing. The builder therefore has to be set with SetSystemBuilder, which the fixture's own
// builder is not.
void tst_SystemBuilder::poolsFullReport()
{
    cTestKernel::sOptions options;
    // Initial and maximum sizes are equal, so the pools cannot grow and a few undelivered messages
    // use them up.
    options.mPools.mSmallInitial = 4;
    options.mPools.mSmallMaximum = 4;
    options.mPools.mSmallGrowth = 1;
    options.mPools.mMediumInitial = 2;
    options.mPools.mMediumMaximum = 2;
    options.mPools.mMediumGrowth = 1;
    cTestKernel kernel(options);
    sGlobalBuilderGuard guard;
    kernel.Hook().AddConnection(kNew, "new", true);
    cSystemBuilder *builder = new cSystemBuilder("ZKNet System Builder", 0, 40, 1);
    SetSystemBuilder(builder);
    // More than 65535, the most that 16 bits hold, so the report has to print the counters in
    // full.
    constexpr int kQueued = 70000;
    for (int i = 0; i < kQueued; ++i)
        builder->AddLinkCommandToList(Command("new/Src", "Dst"), false);
    kernel.ProcessAll(); // the first one waits for new, which is silent
    cRecordingObject sink("sink");
    const QStringList lines = CaptureTraceMessages([&] {
        // No delivery takes place in this loop, so the messages pile up until there is no room for
        // the next one.
        for (int i = 0; i < 10; ++i)
            kernel.Router().PostLocalMessage(MakeMessage(0, sink.GetHandle(), 0, 300));
    });
    QVERIFY(lines.size() >= 6);
    const int busy = lines.indexOf(QStringLiteral("ERROR: SysBuild is busy. Current link is:"));
    // At least one line about the pools comes first. The builder adds five: the heading, the
    // paths, the parameters, the performance and the failures, which makes the six lines required
    // above.
    QVERIFY(busy > 0);
    QCOMPARE(lines[busy + 1],
             QStringLiteral("ERROR: mSourcePath = \"new/Src\", mDestinationPath = \"Dst\""));
    // The command being sought is counted as queued as well, so nothing has left the queue yet.
    QCOMPARE(lines[busy + 3],
             QStringLiteral("ERROR: SysBuild LinkPerformance:-  Requested: 70000   Made: 0   "
                            "Queued: 70000"));
    QCOMPARE(lines[busy + 4], QStringLiteral("ERROR: SysBuild LinkFailures:-  Failed: 0"));
}

// Follows the process-wide builder from unset to destroyed. It is created with new and handed over
// by SetSystemBuilder; the test does not delete it but calls DestroySystemBuilder.
void tst_SystemBuilder::processWideBuilder()
{
    cTestKernel kernel;
    sGlobalBuilderGuard guard;
    QCOMPARE(GetSystemBuilder(), static_cast<cSystemBuilder *>(nullptr));
    // Must be harmless while no builder is set.
    ClearSystemBuilderLinks(); // nothing to clear
    cSystemBuilder *builder = new cSystemBuilder("ZKNet System Builder", 0, 40, 1);
    SetSystemBuilder(builder);
    QCOMPARE(GetSystemBuilder(), builder);
    cSystemBuilder other("Other Builder", 0, 0, 1);
    // A second builder is refused and the first stays in place. It lives on the stack, so it must
    // not end up in the hands of DestroySystemBuilder.
    QStringList lines = CaptureTraceMessages([&] { SetSystemBuilder(&other); });
    QCOMPARE(lines, QStringList {QStringLiteral("ERROR: SystemBuilder allready set!")});
    QCOMPARE(GetSystemBuilder(), builder);
    kernel.Hook().AddConnection(kNew, "new", true);
    builder->AddLinkCommandToList(Command("new/Src", "Dst"), false);
    ClearSystemBuilderLinks();
    QVERIFY(builder->IsIdle());
    // The guard calls this again at the end of the test, then with no builder set.
    DestroySystemBuilder();
    QCOMPARE(GetSystemBuilder(), static_cast<cSystemBuilder *>(nullptr));
}

void tst_SystemBuilder::subscriberGoneWithLinkOnTheWay_data()
{
    QTest::addColumn<std::string>("publisher");
    QTest::newRow("local publisher") << std::string("Src");
    QTest::newRow("unit, 16-bit handles") << std::string("old/Src");
    QTest::newRow("unit, 32-bit handles") << std::string("new/Src");
}

// A subscriber that goes after its subscription was sent and before the
// answer came is withdrawn from the publisher all the same, and its handle
// goes to no other object while what the publisher sent to it is on the way.
void tst_SystemBuilder::subscriberGoneWithLinkOnTheWay()
{
    QFETCH(std::string, publisher);
    sFixture f;
    const auto where = f.Resolve(publisher);
    // Stays null for the local publisher, and the test takes a different way from there on.
    cFakeUnit *unit = where.first == kOld ? &f.oldUnit : where.first == kNew ? &f.newUnit : nullptr;
    std::unique_ptr<cRecordingObject> gone(new cRecordingObject("Gone", 4));
    std::unique_ptr<cRecordingObject> spare(new cRecordingObject("Spare", 4));
    // Noted now because the object will be gone when the handle is checked.
    const ZK_NET_DATA_SCALE handle = gone->GetHandle();
    if (unit) {
        unit->Publish(where.second, kSourceParam - PARAMETER_BASE, {7}); // the sync's value
        // The unit takes the subscription but keeps back what it would send in return. This holds
        // open the interval in which the subscriber can disappear.
        unit->HoldSubscriptionAnswers();
    } else {
        // The subscriber goes while the publisher is being handed the
        // subscription, before it takes it.
        f.src->SetHandler([&gone](cZKNetMessage &message) {
            if (message.mMethod == M_OBJECT_ADD_TO_INFORM_LIST)
                gone.reset();
        });
    }
    f.builder->AddLinkCommandToList(Command(publisher.c_str(), "Gone"), false);
    f.kernel.ProcessAll();
    // A link counts as made once its subscription is sent. The publisher's answer is not waited
    // for, and a subscriber that goes meanwhile does not change the count.
    QCOMPARE(f.builder->GetLinksMade(), ULONG(1));
    if (unit) {
        // The unit has taken the subscription; its answer is on the way.
        QCOMPARE(unit->Subscriptions().size(), size_t(1));
        QCOMPARE(gone->GetSubscriptionsOnTheWay(where.first, where.second), ULONG(1));
        // Destroying the object starts the withdrawal, which the following ProcessAll carries to
        // the unit.
        gone.reset();
        spare.reset(); // the ring keeps its last free handle back: not the one under test
        f.kernel.ProcessAll();
        QCOMPARE(unit->Subscriptions().size(), size_t(0));
    } else {
        QVERIFY(!gone);
        QCOMPARE(f.src->GetNumberOfInformListItems(kSourceParam), ZK_NET_DATA_SCALE(0));
        // Nothing is under way to a local subscriber once delivery is finished, so its handle need
        // not be held back.
        QVERIFY(!f.kernel.Router().IsHandleWithdrawn(handle));
        return;
    }

    // Every other handle is taken before this one could be: the registry
    // fills up without it.
    std::vector<std::unique_ptr<cFiller>> fillers;
    CaptureTraceMessages([&] {
        for (;;) {
            // The loop ends when the registry takes no more objects. It also ends if a filler gets
            // the handle under test, which would be the error looked for; the comparison with the
            // last filler below finds it. The capture keeps the message about the full registry
            // out of the output.
            std::unique_ptr<cFiller> filler(
                new cFiller("filler " + std::to_string(fillers.size())));
            if (!filler->IsRegistered())
                break;
            fillers.push_back(std::move(filler));
            if (fillers.back()->GetHandle() == handle)
                break;
        }
    });
    QVERIFY(f.kernel.Router().IsHandleWithdrawn(handle));

    // The unit's answer, its value and its answer to the find behind the
    // withdrawal arrive: nothing reaches an object, and the handle is free.
    const size_t released = unit->ReleaseSubscriptionAnswers();
    f.kernel.ProcessAll();
    // Had the handle gone to a filler, the unit's late value would have been delivered to that
    // filler.
    for (const auto &filler : fillers)
        QCOMPARE(filler->mReceived, 0);
    QVERIFY(fillers.back()->GetHandle() != handle);
    // Three messages were held: the answer to the subscription, the value 7 and the answer to the
    // find.
    QCOMPARE(released, size_t(3));
    QVERIFY(!f.kernel.Router().IsHandleWithdrawn(handle));
    QCOMPARE(unit->Subscriptions().size(), size_t(0));
    // Free again: after the one handle the full ring kept back, it comes next.
    fillers.pop_back();
    cFiller keptBack("kept back");
    cFiller next("next");
    QCOMPARE(next.GetHandle(), handle);
}

// A link whose local end was found (and cached) for an earlier command of the
// same burst and has gone since is not made.
void tst_SystemBuilder::cachedEndGoneIsNotLinked()
{
    sFixture f;
    sFailures failures;
    std::unique_ptr<cRecordingObject> gone(new cRecordingObject("Gone", 4));
    // The object disappears while the first subscription is being delivered, after both ends were
    // found and before the second command has its turn.
    f.src->SetHandler([&gone](cZKNetMessage &message) {
        if (message.mMethod == M_OBJECT_ADD_TO_INFORM_LIST)
            gone.reset();
    });
    sParameterLinkingCommand second = Command("Src", "Gone");
    // A different parameter gives the second command a list of its own, so each command's effect
    // on the source can be checked separately.
    second.mSourceParam = kSourceParam + 1;
    second.mFailureCallback = failures.Callback();
    f.builder->AddLinkCommandToList(Command("Src", "Gone"), false);
    f.builder->AddLinkCommandToList(second, false);
    f.kernel.ProcessAll();
    QVERIFY(!gone);
    QCOMPARE(f.src->GetNumberOfInformListItems(kSourceParam), ZK_NET_DATA_SCALE(0));
    QCOMPARE(f.src->GetNumberOfInformListItems(kSourceParam + 1), ZK_NET_DATA_SCALE(0));
    // Only the second command has a callback. Its single entry shows that the remembered handle
    // was checked again before use instead of being linked unseen.
    QCOMPARE(failures.mPaths, (std::vector<std::string> {"Src > Gone"}));
    QVERIFY(f.builder->IsIdle());
    QVERIFY(f.builder->Consistent());
}

// A local end replaced by a new object of the same name between two commands
// of one burst: the second command links the new object, found as the
// registry stands when its turn comes.
void tst_SystemBuilder::localEndReplacedInBurstLinksTheNewObject()
{
    sFixture f;
    sFailures failures;
    std::unique_ptr<cRecordingObject> replacement;
    f.src->SetHandler([&f, &replacement](cZKNetMessage &message) {
        // The second subscription reaches this handler too. The test for an existing replacement
        // makes the exchange happen once.
        if (message.mMethod == M_OBJECT_ADD_TO_INFORM_LIST && !replacement) {
            // The old object has to go first, so that the name "Dst" is free when the new one is
            // created.
            f.dst.reset();
            replacement.reset(new cRecordingObject("Dst", 4));
        }
    });
    sParameterLinkingCommand first = Command("Src", "Dst");
    first.mFailureCallback = failures.Callback();
    // The copy includes the callback, so a failure of either command would be recorded.
    sParameterLinkingCommand second = first;
    second.mSourceParam = kSourceParam + 1;
    f.builder->AddLinkCommandToList(first, false);
    f.builder->AddLinkCommandToList(second, false);
    f.kernel.ProcessAll();
    QVERIFY(replacement);
    QCOMPARE(failures.mPaths, std::vector<std::string>());
    // This is list number 2, filled by the second command alone. Its one entry must hold the new
    // object's handle; a remembered handle of the old "Dst" would appear here instead.
    const sInformListEntry *entry = f.src->GetInformList(kSourceParam + 1 - PARAMETER_BASE);
    QVERIFY(entry);
    QCOMPARE(entry->mHandle, replacement->GetHandle());
    QVERIFY(!entry->mNext);
    QCOMPARE(f.builder->GetLinksMade(), ULONG(2));
    QVERIFY(f.builder->IsIdle());
    QVERIFY(f.builder->Consistent());
}

// Runs the tests without creating an application object. Messages are delivered by ProcessAll, so
// the kernel does not depend on a running event loop here.
QTEST_APPLESS_MAIN(tst_SystemBuilder)
#include "tst_systembuilder.moc"
