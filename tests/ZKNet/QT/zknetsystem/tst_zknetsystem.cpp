/*
 * Tests the life of the message kernel: creation with and without a system builder, a refused
 * second creation, and teardown with messages or links still waiting. The tests share one
 * process-wide router and builder, so each test creates its own kernel and must leave none behind.
 * Where no cSyscallThread is started, messages stay buffered until the test calls
 * ProcessMessageBuffer itself, which makes the counts exact. The last test runs dispatch, ticks
 * and producer threads together and takes them down in a fixed order, with the recording objects
 * released before the kernel.
 */
#include "TraceCapture.h"
#include "ZKNetActionTickDriver.h"
#include "ZKNetNetworkHooks.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetSyscallThread.h"
#include "ZKNetSystem.h"
#include "ZKNetSystemBuilder.h"
#include "ZKNetTestKit.h"

#include <QtTest/QtTest>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr UWORD kUnit = 5;

std::atomic<int> gFactoryCalls {0};

cNetworkConnection *CountingFactory()
{
    ++gFactoryCalls;
    return nullptr;
}

// Counts deliveries; what is still buffered when the kernel goes must not
// reach it.
class cCountingObject : public cNetObject
{
public:
    explicit cCountingObject(const char *name)
        : cNetObject(name, 0, false, false)
    { }
    // The base destructor runs after this body. With the router gone it must find no registration
    // and no name, so both fields are cleared here first.
    ~cCountingObject() override
    {
        if (GetRegistryRouter()) {
            Unregister();
            return;
        }
        // The kernel went first: its registration (and the name in the
        // router's table) went with it.
        mRegistered = false;
        mName = nullptr;
    }
    void EntrypointMessage(cZKNetMessage &) override { ++mDelivered; }
    std::atomic<int> mDelivered {0};
};

sParameterLinkingCommand Link(const char *source, ZK_NET_DATA_SCALE sourceParam,
                              const char *destination, ZK_NET_DATA_SCALE destParam)
{
    sParameterLinkingCommand command;
    command.SetSourcePath(source);
    command.SetDestinationPath(destination);
    command.mSourceParam = sourceParam;
    command.mDestParam = destParam;
    command.mSync = 1;
    return command;
}

} // namespace

class tst_ZKNetSystem : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void createWithBuilder();
    void createWithoutBuilder();
    void createTwice();
    void destroyFreesBufferedMessages();
    void stopDropsPendingLinks();
    void startAndStopCycles();
};

void tst_ZKNetSystem::init()
{
    gFactoryCalls = 0;
    SetNetworkConnectionFactory(&CountingFactory);
}

void tst_ZKNetSystem::cleanup()
{
    SetNetworkConnectionFactory(nullptr);
    // A failed check must not leave a kernel behind for the next test.
    SetSystemRunning(false);
    // QVERIFY and QCOMPARE return from the test function when they fail, which skips the test's
    // own destroy call. After a passing test this is one call more, which does nothing.
    DestroyZKNetSystem();
}

void tst_ZKNetSystem::createWithBuilder()
{
    QVERIFY(CreateZKNetSystem(1, true));
    QVERIFY(GetRegistryRouter());
    cSystemBuilder *builder = GetSystemBuilder();
    QVERIFY(builder);
    QCOMPARE(gFactoryCalls.load(), 1); // the network connection comes last
    QCOMPARE(builder->GetNumberOfParameters(), ZK_NET_DATA_SCALE(0));
    QCOMPARE(QByteArray(builder->GetName()), QByteArray("ZKNet System Builder"));

    {
        // A local asker finds the builder by name.
        cRecordingObject asker("asker");
        const char name[] = "ZKNet System Builder";
        // sizeof counts the terminator, so the payload is 21 bytes: 20 characters and the zero
        // that ends the name.
        SendNetMessage(MakeMessage(0, 0, asker.GetHandle(), M_REG_FIND_OBJECT,
                                   std::vector<UBYTE>(name, name + sizeof(name))));
        // No dispatch thread runs here, so the test drains the buffer itself and the answer is in
        // place when the call returns.
        GetRegistryRouter()->ProcessMessageBuffer();
        const std::vector<cZKNetMessage> answers = asker.Messages();
        QCOMPARE(answers.size(), size_t(1));
        QCOMPARE(answers[0].mMethod, ZK_NET_DATA_SCALE(M_REPLY_OK));
        QCOMPARE(answers[0].GetULONG(0), builder->GetHandle());

        // Policy 1: closing any connection drops what is queued.
        cRecordingNetworkHook hook;
        hook.Install();
        hook.AddConnection(kUnit, "unit", true);
        // The hook has a connection for the unit but no cFakeUnit behind it, so the request gets
        // no answer and the link stays open.
        builder->AddLinkCommandToList(Link("unit/A", 4096, "asker", 4096), false);
        GetRegistryRouter()->ProcessMessageBuffer();
        QVERIFY(!builder->IsIdle());
        // The link waits on connection 5 while 7 is closed, so this passes only if a close also
        // drops links of other connections. If nothing was traced, value(0) gives an empty string
        // and the comparison simply fails.
        const QStringList lines
            = CaptureTraceMessages([] { GetRegistryRouter()->ConnectionClosed(7, false); });
        QCOMPARE(lines.value(0), QStringLiteral("ERROR: Link dropped, connection 7 closed"));
        QVERIFY(builder->IsIdle());
        QCOMPARE(builder->GetLinksFailed(), ULONG(1));
        hook.Uninstall();
    }
    DestroyZKNetSystem();
    QCOMPARE(GetRegistryRouter(), static_cast<cRegistryRouter *>(nullptr));
    QCOMPARE(GetSystemBuilder(), static_cast<cSystemBuilder *>(nullptr));
}

void tst_ZKNetSystem::createWithoutBuilder()
{
    QVERIFY(CreateZKNetSystem(1, false));
    QVERIFY(GetRegistryRouter());
    QCOMPARE(GetSystemBuilder(), static_cast<cSystemBuilder *>(nullptr));
    QCOMPARE(GetRegistryRouter()->GetHandleByName("ZKNet System Builder"), ZK_NET_NO_HANDLE);
    QCOMPARE(gFactoryCalls.load(), 1);
    // Stopping a dispatch thread without a builder is harmless.
    cSyscallThread dispatch;
    dispatch.Start();
    dispatch.Stop();
    DestroyZKNetSystem();
    QCOMPARE(GetRegistryRouter(), static_cast<cRegistryRouter *>(nullptr));
}

void tst_ZKNetSystem::createTwice()
{
    QVERIFY(CreateZKNetSystem(1, true));
    cRegistryRouter *router = GetRegistryRouter();
    cSystemBuilder *builder = GetSystemBuilder();
    bool created = true;
    const QStringList lines = CaptureTraceMessages([&] { created = CreateZKNetSystem(0, true); });
    QVERIFY(!created);
    QCOMPARE(lines, QStringList {QStringLiteral("ERROR: The registry router exists already")});
    QCOMPARE(GetRegistryRouter(), router);
    QCOMPARE(GetSystemBuilder(), builder);
    DestroyZKNetSystem();
    DestroyZKNetSystem(); // nothing left: nothing happens
}

void tst_ZKNetSystem::destroyFreesBufferedMessages()
{
    QVERIFY(CreateZKNetSystem(1, true));
    // On the heap because it has to outlive the kernel: the delivery count is read after the
    // destroy, and the delete then takes the destructor's path for a missing router.
    cCountingObject *object = new cCountingObject("counted");
    // Payloads grow from 0 to 343 bytes (49 * 7), so empty and larger messages are both covered.
    // With nothing processing the buffer, these 50 and the one message for the link make the 51
    // checked below.
    for (int i = 0; i < 50; ++i)
        SendNetMessage(MakeMessage(0, object->GetHandle(), 0, 300, std::vector<UBYTE>(i * 7, 1)));
    GetSystemBuilder()->AddLinkCommandToList(Link("counted", 4096, "nobody", 4096), false);
    QCOMPARE(GetNumberOfBufferedMessages(), ULONG(51));
    DestroyZKNetSystem();
    QCOMPARE(object->mDelivered.load(), 0);
    delete object;
}

void tst_ZKNetSystem::stopDropsPendingLinks()
{
    QVERIFY(CreateZKNetSystem(1, true));
    cRecordingNetworkHook hook;
    hook.Install();
    hook.AddConnection(kUnit, "unit", true); // a unit that never answers
    cSystemBuilder *builder = GetSystemBuilder();
    {
        cRecordingObject local("local", 1);
        std::unique_ptr<cSyscallThread> dispatch(new cSyscallThread);
        dispatch->Start();
        builder->AddLinkCommandToList(Link("local", 4096, "unit/A", 4096), false);
        builder->AddLinkCommandToList(Link("local", 4096, "unit/B", 4096), false);
        // Two links are queued but only one request goes out: the second link waits until the
        // first is settled. Stop must therefore fail both the open link and the queued one, which
        // gives 2 failed and 0 queued.
        QTRY_VERIFY(hook.StreamMessages(kUnit).size() == 1);
        QVERIFY(!builder->IsIdle());
        dispatch->Stop();
        QVERIFY(builder->IsIdle());
        QCOMPARE(builder->GetLinksFailed(), ULONG(2));
        QCOMPARE(builder->GetLinksQueued(), ULONG(0));
    }
    hook.Uninstall();
    DestroyZKNetSystem();
}

void tst_ZKNetSystem::startAndStopCycles()
{
    constexpr int kCycles = 100;
    constexpr int kProducers = 3;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        // Start-up in its order (the unit finder and the lost-communication
        // threads belong to the transport and are not part of this kernel).
        SetNetworkConnectionAvailable(true);
        QVERIFY(CreateZKNetSystem(1, true));
        cRecordingNetworkHook hook;
        hook.Install();
        // Even cycles use the V2 width and odd ones V1; the hook and the unit get the same value
        // because they must agree.
        hook.AddConnection(kUnit, "unit", cycle % 2 == 0);
        cFakeUnit unit(kUnit, cycle % 2 == 0);
        unit.AddObject("Fader", 2);
        hook.AttachUnit(kUnit, &unit);
        std::unique_ptr<cRecordingObject> ticked(new cRecordingObject("ticked", 2, true));
        std::unique_ptr<cRecordingObject> sink(new cRecordingObject("sink", 2));
        cSyscallThread *dispatch = new cSyscallThread;
        cActionTickDriver *ticks = new cActionTickDriver;
        dispatch->Start();
        ticks->StartThread();
        SetSystemRunning(true);
        QVERIFY(IsSystemRunning());

        // Producers: links from every side, messages and publishing.
        cSystemBuilder *builder = GetSystemBuilder();
        const ZK_NET_DATA_SCALE sinkHandle = sink->GetHandle();
        std::atomic<bool> stop {false};
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p) {
            // p is copied because the loop changes it while the thread runs; the rest is captured
            // by reference and stays alive until the joins below.
            producers.emplace_back([&, p] {
                for (int i = 0; !stop.load(); ++i) {
                    // Each producer cycles through all three kinds, and p shifts the start so that
                    // they differ at equal i. For p = 0, links from "ticked" come at i = 0, 3, 6,
                    // 9, which covers all four pairs of parameter and flag.
                    switch ((p + i) % 3) {
                    case 0:
                        builder->AddLinkCommandToList(
                            Link("ticked", PARAMETER_BASE + (i & 1), "sink", PARAMETER_BASE),
                            (i & 2) != 0);
                        break;
                    case 1:
                        builder->AddLinkCommandToList(
                            Link("unit/Fader", PARAMETER_BASE + 1, "sink", PARAMETER_BASE + 1),
                            false);
                        break;
                    default:
                        SendNetMessage(MakeMessage(0, sinkHandle, 0, PARAMETER_BASE, {UBYTE(i)}));
                        break;
                    }
                    if (i % 16 == 0)
                        std::this_thread::sleep_for(std::chrono::microseconds(200));
                }
            });
        }
        QTRY_VERIFY(ticked->Ticks() >= 1);
        QTRY_VERIFY(builder->GetLinksMade() >= 3);

        // Shutdown in its order, the producers still at work until the
        // dispatch thread has gone.
        SetSystemRunning(false);
        dispatch->Stop();
        delete ticks;
        delete dispatch;
        stop = true;
        for (std::thread &producer : producers)
            producer.join();
        // Checked only after the joins, since a producer adding a link between these calls would
        // upset the sum. Links added after the dispatch thread stopped must be accounted for as
        // well.
        QVERIFY(builder->GetLinksRequested()
                == builder->GetLinksMade() + builder->GetLinksFailed() + builder->GetLinksQueued());
        ticked.reset();
        sink.reset();
        // unit is declared after hook and so destroyed before it; detaching leaves the hook no
        // pointer to a dead unit.
        hook.AttachUnit(kUnit, nullptr);
        hook.Uninstall();
        DestroyZKNetSystem();
        QVERIFY(!GetRegistryRouter());
        QVERIFY(!GetSystemBuilder());
    }
}

QTEST_GUILESS_MAIN(tst_ZKNetSystem)
#include "tst_zknetsystem.moc"
