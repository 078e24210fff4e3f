/*
 * Checks the global network functions in three states: no hook installed, a recording hook
 * installed, and a router running with no hook. The hook, the connection factory and the
 * availability flag are process-wide, so a test that changes one puts it back before it ends and
 * the next test starts from the default. withoutNetwork relies on that default, and the last test
 * lets a router deliver local messages with the network left out.
 */
#include "TraceCapture.h"
#include "ZKNetNetObject.h"
#include "ZKNetNetworkHooks.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetTestKit.h"

#include <QtTest/QtTest>

class cNetworkConnection
{
public:
    int mTag = 7;
};

namespace {

cNetworkConnection gManager;
int gFactoryCalls = 0;
cNetworkConnection *Factory()
{
    ++gFactoryCalls;
    return &gManager;
}

} // namespace

class tst_NetworkHooks : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void withoutNetwork();
    void throughAHook();
    void connectionFactory();
    void availability();
    void localIsWideWithoutNetwork();
};

void tst_NetworkHooks::withoutNetwork()
{
    QCOMPARE(GetNetworkHook(), static_cast<cNetworkHook *>(nullptr));
    const QStringList lines = CaptureTraceMessages([] {
        NetworkSendMessageTCP(MakeMessage(3, 1, 2, 300));
        NetworkSendMessageUDP(MakeMessage(3, 1, 2, 300));
    });
    QCOMPARE(lines, QStringList());
    QCOMPARE(NetworkConnectToHost("unit"), ZK_NET_NO_CONNECTION);
    QCOMPARE(NetworkGetHostName(3), std::string());
    QVERIFY(!NetworkIsConnectedToHost("unit"));
    QCOMPARE(NetworkGetNumberOfConnections(), UBYTE(0));
    // Connection 0 counts as version 2 only with a hook: the same call gives true in throughAHook,
    // although no connection 0 is added there.
    QVERIFY(!NetworkConnectionUsesV2Messages(0));
    QVERIFY(!NetworkConnectionUsesV2Messages(3));
    QCOMPARE(NetworkGetConnection(), static_cast<cNetworkConnection *>(nullptr));
}

void tst_NetworkHooks::throughAHook()
{
    cRecordingNetworkHook hook;
    hook.AddConnection(3, "unit one", false);
    // The last argument leaves connection 5 known but not established, so it is not counted and
    // has no host name until NetworkConnectToHost opens it.
    hook.AddConnection(5, "10.0.0.9", true, false);
    QCOMPARE(SetNetworkHook(&hook), static_cast<cNetworkHook *>(nullptr));

    QVERIFY(NetworkConnectionUsesV2Messages(0));
    QVERIFY(!NetworkConnectionUsesV2Messages(3));
    QVERIFY(NetworkConnectionUsesV2Messages(5));
    QVERIFY(NetworkIsConnectedToHost("unit one"));
    QVERIFY(!NetworkIsConnectedToHost("unit"));
    QVERIFY(!NetworkIsConnectedToHost("10.0.0.9"));
    QCOMPARE(NetworkGetNumberOfConnections(), UBYTE(1));
    QCOMPARE(NetworkGetHostName(3), std::string("unit one"));
    QCOMPARE(NetworkGetHostName(5), std::string()); // not established yet

    QCOMPARE(NetworkConnectToHost("unit one"), UWORD(3));
    QCOMPARE(NetworkConnectToHost("10.0.0.9", 250), UWORD(5));
    QCOMPARE(NetworkGetHostName(5), std::string("10.0.0.9"));
    QCOMPARE(NetworkConnectToHost("nobody"), ZK_NET_NO_CONNECTION);
    // The failed attempt for "nobody" is recorded too, which makes three calls, and a call without
    // a deadline carries the default one.
    const auto calls = hook.ConnectCalls();
    QCOMPARE(calls.size(), size_t(3));
    QCOMPARE(calls[0].mDeadlineMs, ZKNET_CONNECT_DEADLINE_MS);
    QCOMPARE(calls[1].mDeadlineMs, ULONG(250));

    NetworkSendMessageTCP(MakeMessage(3, 1, 2, 300));
    NetworkSendMessageUDP(MakeMessage(5, 1, 2, 301));
    QCOMPARE(hook.StreamMessages(3).size(), size_t(1));
    QCOMPARE(hook.DatagramMessages(5).size(), size_t(1));
    QCOMPARE(hook.DatagramMessages(5)[0].mMethod, ZK_NET_DATA_SCALE(301));

    // An attempt that would outlast its deadline fails within it. The attempt
    // would take a minute: ending in less than half of that tells the deadline
    // from the attempt's own length on a machine however busy.
    hook.AddConnection(6, "slow", true, false);
    hook.SetConnectDuration(std::chrono::milliseconds(60000));
    QElapsedTimer timer;
    timer.start();
    QCOMPARE(NetworkConnectToHost("slow", 50), ZK_NET_NO_CONNECTION);
    QVERIFY2(timer.elapsed() < 30000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(hook.ConnectCalls().back().mDeadlineMs, ULONG(50));

    // Setting a hook returns the one before. The hook is a local object, so it has to be taken out
    // before the test returns, or the global pointer would outlive it.
    QCOMPARE(SetNetworkHook(nullptr), static_cast<cNetworkHook *>(&hook));
}

void tst_NetworkHooks::connectionFactory()
{
    SetNetworkConnectionFactory(&Factory);
    QCOMPARE(NetworkGetConnection(), &gManager);
    // The counter is not reset anywhere, so 1 holds because this is the single lookup made while
    // the factory is set.
    QCOMPARE(gFactoryCalls, 1);
    SetNetworkConnectionFactory(nullptr);
    QCOMPARE(NetworkGetConnection(), static_cast<cNetworkConnection *>(nullptr));
}

void tst_NetworkHooks::availability()
{
    QVERIFY(IsNetworkConnectionAvailable());
    SetNetworkConnectionAvailable(false);
    QVERIFY(!IsNetworkConnectionAvailable());
    SetNetworkConnectionAvailable(true);
    QVERIFY(IsNetworkConnectionAvailable());
}

void tst_NetworkHooks::localIsWideWithoutNetwork()
{
    // Local delivery needs no network: a 16-byte subscription and a 4-byte find
    // answer work with no hook installed at all.
    cTestKernel::sOptions options;
    options.mInstallHook = false;
    cTestKernel kernel(options);
    QVERIFY(ConnectionUses32BitHandles(0));
    QVERIFY(!ConnectionUses32BitHandles(3));
    cRecordingObject publisher("publisher", 1);
    cRecordingObject subscriber("subscriber");
    kernel.Router().PostLocalMessage(
        MakeMessage(0, publisher.GetHandle(), subscriber.GetHandle(), M_OBJECT_ADD_TO_INFORM_LIST,
                    SubscribePayload(true, 0, subscriber.GetHandle(), 4096, 4096, 0, 0)));
    kernel.Router().PostLocalMessage(MakeMessage(0, 0, subscriber.GetHandle(), M_REG_FIND_OBJECT,
                                                 {'p', 'u', 'b', 'l', 'i', 's', 'h', 'e', 'r', 0}));
    kernel.ProcessAll();
    QCOMPARE(publisher.GetNumberOfInformListItems(4096), ZK_NET_DATA_SCALE(1));
    const std::vector<cZKNetMessage> got = subscriber.Messages();
    // The subscription is handled first, and what it sent back is message 0. The find was posted
    // second, so its answer is message 1, and the 4-byte payload shows that the local handle was
    // sent at full width.
    QCOMPARE(got.size(), size_t(2));
    QCOMPARE(got[1].mMethod, ZK_NET_DATA_SCALE(M_REPLY_OK));
    QCOMPARE(got[1].mLength, ULONG(4));
    QCOMPARE(got[1].GetULONG(0), publisher.GetHandle());
}

QTEST_APPLESS_MAIN(tst_NetworkHooks)
#include "tst_networkhooks.moc"
