#include "NetworkTestKit.h"
#include "ZKNetLimits.h"
#include "ZKNetNetworkConnection.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetSeekObject.h"

#include <QtTest/QTest>

#include <string>
#include <thread>
#include <vector>

// Finds for "unit/object" paths through the kernel's router and the network
// connection manager, against the system's own accepting side and against
// hosts that refuse or never answer. The test thread delivers the router's
// messages itself, so a delivery that waited for a connection attempt would
// hold the test thread (and the registry lock) for as long.
namespace {

QHostAddress Address(int n)
{
    return QHostAddress(QStringLiteral("127.0.67.%1").arg(n));
}

std::string Host(int n)
{
    return Address(n).toString().toStdString();
}

void PostFind(const cNetObject &asker, const std::string &path)
{
    cZKNetMessage find(ULONG(path.size() + 1));
    find.PutString(path.c_str(), 0);
    find.mConnectionId = ZK_NET_LOCAL_CONNECTION;
    find.mDestination = ZK_NET_REGISTRY_ROUTER_HANDLE;
    find.mSource = asker.GetHandle();
    find.mMethod = M_REG_FIND_OBJECT;
    SendNetMessage(find);
}

std::vector<ZK_NET_DATA_SCALE> Methods(cMessageRecorder &recorder)
{
    std::vector<ZK_NET_DATA_SCALE> methods;
    for (const cZKNetMessage &message : recorder.Messages())
        methods.push_back(message.mMethod);
    return methods;
}

// Records every answer to its seeks.
class cSeeker : public cSeekObject
{
public:
    explicit cSeeker(const char *name)
        : cSeekObject(name, 0, false, 0)
    { }
    ~cSeeker() override { Unregister(); }
    void ObjectFound(const char *path, UWORD connectionId, ZK_NET_DATA_SCALE handle) override
    {
        mFound.push_back({path, connectionId, handle});
    }
    struct sFound
    {
        std::string mPath;
        UWORD mConnectionId;
        ZK_NET_DATA_SCALE mHandle;
    };
    std::vector<sFound> mFound;
};

} // namespace

class tst_UnitFind : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void findDoesNotHoldTheDelivery();
    void failedHostIsAnsweredAtOnceForAWhile();
    void abandonedSeekLeavesNoAnswerForTheNext();
};

void tst_UnitFind::findDoesNotHoldTheDelivery()
{
    cTestKernel kernel {cTestKernel::Bare()};
    cMessageRecorder asker("asker");
    cMessageRecorder other("other");
    cManagerScope manager(ZKNET_LOST_COMMS_TICK_MS, false);
    cBlackHole blackHole(Address(1), ZKNET_TCP_PORT);
    QVERIFY(blackHole.IsReady());
    cConnectionCountLog counts(manager.Get());

    PostFind(asker, Host(1) + "/target");
    PumpRouter();
    // The delivery has returned, and the attempt holds its id meanwhile.
    QTRY_COMPARE(NetworkGetNumberOfConnections(), UBYTE(1));
    QCOMPARE(asker.Count(), 0);
    QCOMPARE(GetRegistryRouter()->GetPendingUnitFinds(asker.GetHandle()), ULONG(1));
    // Other deliveries go on, and another thread can take the registry lock.
    SendNetMessage(MakeMessage(0, other.GetHandle(), asker.GetHandle(), PARAMETER_BASE, "x"));
    QCOMPARE(other.Count(), 1);
    bool locked = false;
    std::thread([&locked] {
        LockRegistryRouter();
        locked = true;
        UnlockRegistryRouter();
    }).join();
    QVERIFY(locked);
    QCOMPARE(NetworkGetNumberOfConnections(), UBYTE(1));

    // The attempt ends at its deadline: the local router answers the asker.
    QTRY_VERIFY_WITH_TIMEOUT(asker.Count() == 1, int(ZKNET_CONNECT_DEADLINE_MS) + 60000);
    const cZKNetMessage answer = asker.Messages().front();
    QCOMPARE(answer.mMethod, ZK_NET_DATA_SCALE(M_REPLY_FAIL));
    QCOMPARE(answer.mSource, ZK_NET_REGISTRY_ROUTER_HANDLE);
    QCOMPARE(answer.mConnectionId, ZK_NET_LOCAL_CONNECTION);
    QCOMPARE(NetworkGetNumberOfConnections(), UBYTE(0));
    QCOMPARE(GetRegistryRouter()->GetPendingUnitFinds(asker.GetHandle()), ULONG(0));
    QCOMPARE(counts.Count(), 2);
}

void tst_UnitFind::failedHostIsAnsweredAtOnceForAWhile()
{
    cTestKernel kernel {cTestKernel::Bare()};
    cMessageRecorder asker("asker");
    cMessageRecorder target("target");
    cManagerScope manager(ZKNET_LOST_COMMS_TICK_MS, false);
    cConnectionCountLog counts(manager.Get());

    // Nothing listens: refused.
    PostFind(asker, Host(2) + "/target");
    PumpRouter();
    QTRY_COMPARE(asker.Count(), 1);
    QCOMPARE(Methods(asker).back(), ZK_NET_DATA_SCALE(M_REPLY_FAIL));
    QCOMPARE(counts.Count(), 2);

    // Now a unit listens there, but the failure is still held: the next finds
    // are answered within their delivery, without an attempt.
    cServerThread server(Address(2));
    QVERIFY(server.IsListening());
    for (int i = 0; i < 3; ++i)
        PostFind(asker, Host(2) + "/target");
    PumpRouter();
    QCOMPARE(asker.Count(), 4);
    QCOMPARE(Methods(asker), std::vector<ZK_NET_DATA_SCALE>(4, M_REPLY_FAIL));
    QCOMPARE(counts.Count(), 2);

    // After the hold a find tries again, reaches the unit and its router
    // answers. One find at a time: the next only once the last was answered.
    int asked = 4;
    QVERIFY(WaitFor(
        [&] {
            const std::vector<ZK_NET_DATA_SCALE> answers = Methods(asker);
            if (int(answers.size()) == asked && answers.back() == M_REPLY_FAIL) {
                PostFind(asker, Host(2) + "/target");
                ++asked;
            }
            return answers.back() == M_REPLY_OK;
        },
        ZKNET_FIND_FAILURE_HOLD_MS + 60000));
    QCOMPARE(asker.Count(), asked);
    const cZKNetMessage found = asker.Messages().back();
    const UWORD id = manager->FindConnectionIDForHost(Host(2));
    QVERIFY(id != ZK_NET_NO_CONNECTION);
    QCOMPARE(found.mConnectionId, id);
    QCOMPARE(found.mSource, ZK_NET_REGISTRY_ROUTER_HANDLE);
    const ZK_NET_DATA_SCALE handle = found.mLength == 4 ? found.GetULONG(0) : found.GetUWORD(0);
    QCOMPARE(handle, target.GetHandle());

    // Established: the next find is forwarded within its delivery.
    const int before = asker.Count();
    PostFind(asker, Host(2) + "/target");
    PumpRouter();
    QCOMPARE(GetRegistryRouter()->GetPendingUnitFinds(asker.GetHandle()), ULONG(0));
    QTRY_COMPARE(asker.Count(), before + 1);
    QCOMPARE(Methods(asker).back(), ZK_NET_DATA_SCALE(M_REPLY_OK));
}

void tst_UnitFind::abandonedSeekLeavesNoAnswerForTheNext()
{
    cTestKernel kernel {cTestKernel::Bare()};
    cSeeker seeker("seeker");
    cMessageRecorder target("target");
    cManagerScope manager(ZKNET_LOST_COMMS_TICK_MS, false);
    cBlackHole blackHole(Address(3), ZKNET_TCP_PORT);
    QVERIFY(blackHole.IsReady());
    cServerThread server(Address(4));
    QVERIFY(server.IsListening());

    // A seek to a unit that never answers is given up for one to a unit that
    // does. The first one's failure, answered by the local router when its
    // attempt ends, must not be taken for the second's answer.
    seeker.StartSeek((Host(3) + "/target").c_str());
    PumpRouter();
    QTRY_COMPARE(NetworkGetNumberOfConnections(), UBYTE(1));
    const std::string second = Host(4) + "/target";
    seeker.StartSeek(second.c_str());
    QVERIFY(WaitFor(
        [&] {
            PumpRouter();
            return !seeker.mFound.empty();
        },
        int(ZKNET_CONNECT_DEADLINE_MS) * 2 + 5000));
    QCOMPARE(seeker.mFound.size(), size_t(1));
    QCOMPARE(seeker.mFound.front().mPath, second);
    QCOMPARE(seeker.mFound.front().mConnectionId, manager->FindConnectionIDForHost(Host(4)));
    QCOMPARE(seeker.mFound.front().mHandle, target.GetHandle());
    QVERIFY(!seeker.IsSeekOutstanding());
}

QTEST_GUILESS_MAIN(tst_UnitFind)
#include "tst_unitfind.moc"
