// The manager-version client against version objects on the same kernel: the
// answer's layout, refusals, a missing object, and a check that ends only on the
// version object's own reply.

#include "ConfigManagerVersion.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetTestKit.h"

#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

using namespace SurfexController;

namespace {

// A version object that first sends the asker a parameter message of its own
// (as a subscription value would arrive), then its reply.
class cChattyVersionObject : public cNetObject
{
public:
    // Registers under the name the client looks for. The reply's method and bytes come from the
    // data row, so one class plays accepting, refusing and truncated answers.
    cChattyVersionObject(ZK_NET_DATA_SCALE method, const QByteArray &reply)
        : cNetObject(kManagerVersionObjectName, 0, false, false)
        , mMethod(method)
        , mReply(reply)
    { }
    // Unregisters while this class's EntrypointMessage is still in force; after this destructor, a
    // virtual call would reach the base class's.
    ~cChattyVersionObject() override { Unregister(); }

    void EntrypointMessage(cZKNetMessage &message) override
    {
        if (message.mMethod != M_REQUEST_MANAGER_VERSION) {
            cNetObject::EntrypointMessage(message);
            return;
        }
        // Goes out before the reply, to the same asker and on the same connection. Its method is a
        // parameter, not a reply, and that is what the client has to tell apart.
        cZKNetMessage chatter(2);
        chatter.PutUWORD(0x0102, 0);
        chatter.mConnectionId = message.mConnectionId;
        chatter.mDestination = message.mSource;
        chatter.mSource = mHandle;
        chatter.mMethod = PARAMETER_BASE;
        SendNetMessage(chatter);
        cZKNetMessage reply(ULONG(mReply.size()));
        // The refused row has an empty reply, for which there is nothing to copy.
        if (!mReply.isEmpty())
            memcpy(reply.mData, mReply.constData(), size_t(mReply.size()));
        reply.mConnectionId = message.mConnectionId;
        reply.mDestination = message.mSource;
        reply.mSource = mHandle;
        reply.mMethod = mMethod;
        SendNetMessage(reply);
    }

private:
    ZK_NET_DATA_SCALE mMethod;
    QByteArray mReply;
};

} // namespace

class tst_ManagerVersion : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answers_data();
    void answers();
    void builtInObject();
    void noObject();
    void packing();
};

void tst_ManagerVersion::answers_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("major");
    QTest::addColumn<QByteArray>("triple");
    // The reply is five bytes: a two-byte major, high byte first, then the three version parts. 00
    // 02 gives major 2 and 01 06 00 gives 1.6.0.
    QTest::newRow("challenge manager 1.6.0") << int(M_REPLY_OK) << QByteArray::fromHex("0002010600")
                                             << 2 << QByteArray::fromHex("010600");
    QTest::newRow("plain manager 1.5.3") << int(M_REPLY_OK) << QByteArray::fromHex("0000010503")
                                         << 0 << QByteArray::fromHex("010503");
    // The major is read as unsigned: ff ff is 65535 and stays distinct from the -1 that marks a
    // refusal.
    QTest::newRow("largest major") << int(M_REPLY_OK) << QByteArray::fromHex("ffff020000") << 65535
                                   << QByteArray::fromHex("020000");
    QTest::newRow("refused") << int(M_REPLY_FAIL) << QByteArray() << -1
                             << QByteArray::fromHex("010300");
    // Three bytes of the five needed. Although the method says OK, the client falls back to -1 and
    // 1.3.0, as for a refusal.
    QTest::newRow("too short: a refusal")
        << int(M_REPLY_OK) << QByteArray::fromHex("000201") << -1 << QByteArray::fromHex("010300");
}

void tst_ManagerVersion::answers()
{
    QFETCH(int, method);
    QFETCH(QByteArray, reply);
    QFETCH(int, major);
    QFETCH(QByteArray, triple);
    cTestKernel kernel;
    cChattyVersionObject object(ZK_NET_DATA_SCALE(method), reply);
    cConfigManagerVersionClient client("VersionClient_ManagerVersionSeek");
    // Values that no row expects, so a result left over from before the check would show.
    client.SetVersion(7, {9, 9, 9});
    QSignalSpy complete(&client, &cConfigManagerVersionClient::VersionCheckCompleteSignal);
    kernel.Router().LockRegistry();
    client.SeekManagerVersion(std::string());
    kernel.Router().UnlockRegistry();
    // A fixed number of rounds gives the request, the parameter message and the reply time to
    // pass. If the signal never comes, the count below fails and the test does not hang.
    for (int i = 0; i < 20; ++i)
        kernel.ProcessAll();
    // The parameter message before the reply does not end the check.
    QCOMPARE(complete.count(), 1);
    QCOMPARE(client.GetMajorVersion(), major);
    const tVersionTriple got = client.GetVersion();
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(got.data()), 3), triple);
    QVERIFY(!client.IsCheckRunning());
}

void tst_ManagerVersion::builtInObject()
{
    cTestKernel kernel;
    cConfigManagerVersion object(kManagerVersionObjectName);
    cRecordingObject asker("VersionAsker");
    cZKNetMessage question;
    question.mConnectionId = 0;
    question.mDestination = object.GetHandle();
    // The asker's own handle as source is what brings the reply back to it.
    question.mSource = asker.GetHandle();
    question.mMethod = M_REQUEST_MANAGER_VERSION;
    SendNetMessage(question);
    kernel.ProcessAll();
    const std::vector<cZKNetMessage> messages = asker.Messages();
    QCOMPARE(messages.size(), size_t(1));
    QCOMPARE(messages[0].mMethod, ZK_NET_DATA_SCALE(M_REPLY_OK));
    // 00 01 is major 1, and 01 03 00 is version 1.3.0.
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(messages[0].mData), 5),
             QByteArray::fromHex("0001010300"));
}

void tst_ManagerVersion::noObject()
{
    cTestKernel kernel;
    cConfigManagerVersionClient client("LonelyClient_ManagerVersionSeek");
    client.SetVersion(3, {2, 0, 0});
    QSignalSpy complete(&client, &cConfigManagerVersionClient::VersionCheckCompleteSignal);
    kernel.Router().LockRegistry();
    client.SeekManagerVersion(std::string());
    kernel.Router().UnlockRegistry();
    for (int i = 0; i < 20; ++i)
        kernel.ProcessAll();
    // With nobody to answer, the check still completes, exactly once, and replaces the preset
    // version with the refusal values.
    QCOMPARE(complete.count(), 1);
    QCOMPARE(client.GetMajorVersion(), -1);
    QVERIFY(client.GetVersion() == (tVersionTriple {1, 3, 0}));
}

void tst_ManagerVersion::packing()
{
    // One byte per part, the first highest: 1 * 65536 + 5 * 256 + 3 = 0x010503.
    QCOMPARE(PackVersion({1, 5, 3}), ULONG(0x010503));
    QVERIFY(PackVersion({1, 5, 3}) < PackVersion({1, 6, 0}));
    // The largest lower parts give 0x00ffff, still below 0x010000, so comparing packed numbers
    // compares versions.
    QVERIFY(PackVersion({0, 255, 255}) < PackVersion({1, 0, 0}));
}

QTEST_GUILESS_MAIN(tst_ManagerVersion)
#include "tst_managerversion.moc"
