/*
 * Checks how messages are handed out, returned and limited by a set of three pools: two that keep
 * ready-made messages of a fixed size and one that serves long messages under a byte cap. A
 * request is placed by its length, but a return goes by the pool the message came from, whatever
 * its length has become since. The tests watch this through the free, created and handed-out
 * counters and through captured trace lines. Each test gives back what it took before its pool is
 * destroyed.
 */
#include "TraceCapture.h"
#include "ZKNetMessagePool.h"

#include <QtTest/QtTest>

#include <algorithm>
#include <vector>

// Most tests build their own pools with small initial counts, so the numbers stay easy to follow
// and the many messages of the default configuration are created in one test only.
class tst_MessagePool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void choiceByLength_data();
    void choiceByLength();
    void returnFollowsOrigin();
    void largePoolCountsWhatItHandedOut();
    void smallPoolGrowsOnceBeyondInitial();
    void staticPoolLimits_data();
    void staticPoolLimits();
    void dynamicPoolCap();
    void lastReturnedIsNextOut();
    void takeCopiesShortAndTakesOverLong_data();
    void takeCopiesShortAndTakesOverLong();
};

// The rows sit on both sides of each limit: 10 is the last small length and 1280 the last medium
// one. Length 0 is a valid request and gets a small message.
void tst_MessagePool::choiceByLength_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("pool"); // 0 small, 1 medium, 2 large

    QTest::newRow("0") << 0 << 0;
    QTest::newRow("10") << 10 << 0;
    QTest::newRow("11") << 11 << 1;
    QTest::newRow("1280") << 1280 << 1;
    QTest::newRow("1281") << 1281 << 2;
}

void tst_MessagePool::choiceByLength()
{
    QFETCH(int, length);
    QFETCH(int, pool);

    sMessagePoolConfig config;
    config.mSmallInitial = 4;
    config.mMediumInitial = 4;
    cZKNetMessagePool pools(config);
    cZKNetMessage *message = pools.GetZKNetMessage(static_cast<ULONG>(length));
    QVERIFY(message);
    const cZKNetMessPoolBase *origin = cZKNetMessPoolBase::OriginOf(message);
    // The order matches the pool numbers in the table, so the column can be used directly as an
    // index.
    const cZKNetMessPoolBase *expected[]
        = {&pools.SmallPool(), &pools.MediumPool(), &pools.LargePool()};
    QCOMPARE(origin, expected[pool]);
    // A long message is sized exactly as requested. The other pools hand out ready-made messages,
    // whose capacity is at least the pool's size and may exceed the request.
    if (pool == 2) {
        QCOMPARE(message->mCapacity, ULONG(length));
        QCOMPARE(message->mLength, ULONG(length));
    } else {
        QVERIFY(message->mCapacity
                >= (pool == 0 ? ZKNET_SMALL_MESSAGE_SIZE : ZKNET_MEDIUM_MESSAGE_SIZE));
    }
    pools.ReturnZKNetMessage(message);
    // Holds for all rows: a small or medium message was never counted here, and a long one has
    // been taken off again.
    QCOMPARE(pools.LargePool().GetBytesHandedOut(), ULONG(0));
}

void tst_MessagePool::returnFollowsOrigin()
{
    sMessagePoolConfig config;
    config.mSmallInitial = 4;
    config.mMediumInitial = 4;
    cZKNetMessagePool pools(config);

    // A medium message shortened to 4 bytes goes back to the medium pool.
    cZKNetMessage *medium = pools.GetZKNetMessage(600);
    medium->SetLength(4);
    pools.ReturnZKNetMessage(medium);
    QCOMPARE(pools.SmallPool().GetFreeCount(), ULONG(4));
    QCOMPARE(pools.MediumPool().GetFreeCount(), ULONG(4));

    // A small message that grew while out stays a small-pool message.
    cZKNetMessage *small = pools.GetZKNetMessage(3);
    // Now longer than the medium limit, so a return by length would wrongly take 2000 bytes off
    // the large pool's count.
    small->SetLength(2000);
    pools.ReturnZKNetMessage(small);
    QCOMPARE(pools.SmallPool().GetFreeCount(), ULONG(4));
    QCOMPARE(pools.LargePool().GetBytesHandedOut(), ULONG(0));
}

void tst_MessagePool::largePoolCountsWhatItHandedOut()
{
    sMessagePoolConfig config;
    config.mSmallInitial = 1;
    config.mMediumInitial = 1;
    config.mLargeByteCap = 4000;
    cZKNetMessagePool pools(config);

    cZKNetMessage *first = pools.GetZKNetMessage(2000);
    cZKNetMessage *second = pools.GetZKNetMessage(1500);
    // 3500 stays below the cap of 4000, so both requests are granted.
    QCOMPARE(pools.LargePool().GetBytesHandedOut(), ULONG(3500));
    // Lengths changed while out must not unbalance the count.
    first->SetLength(10);
    second->SetLength(9000);
    pools.ReturnZKNetMessage(first);
    pools.ReturnZKNetMessage(second);
    QCOMPARE(pools.LargePool().GetBytesHandedOut(), ULONG(0));
}

void tst_MessagePool::smallPoolGrowsOnceBeyondInitial()
{
    cZKNetMessagePool pools; // the system's own sizes
    QCOMPARE(pools.SmallPool().GetCreatedCount(), ULONG(25000));
    QCOMPARE(pools.MediumPool().GetCreatedCount(), ULONG(1000));

    std::vector<cZKNetMessage *> taken;
    // One more than the initial 25000. The last request finds the pool empty and adds a whole step
    // of 1000 messages, not just the one needed.
    for (int i = 0; i < 25001; ++i)
        taken.push_back(pools.GetZKNetMessage(1));
    QCOMPARE(pools.SmallPool().GetCreatedCount(), ULONG(26000));
    for (cZKNetMessage *message : taken)
        pools.ReturnZKNetMessage(message);
    QCOMPARE(pools.SmallPool().GetFreeCount(), ULONG(26000));
}

void tst_MessagePool::staticPoolLimits_data()
{
    QTest::addColumn<int>("initial");
    QTest::addColumn<int>("maximum");
    QTest::addColumn<int>("growth");
    QTest::addColumn<QStringList>("constructionLines");
    // Created count after each take beyond the initial ones, until refused.
    QTest::addColumn<QList<int>>("createdAfterGrowth");

    // Growth goes in full steps and isn't trimmed to the maximum: with 10 created and a maximum of
    // 25, the steps lead to 20 and then 30, after which the pool refuses. The reported 5 is what
    // remains of 25 in steps of 10.
    QTest::newRow("remainder 5")
        << 10 << 25 << 10
        << QStringList {QStringLiteral(
               "ERROR: GrowthIncrement set, but not a modulo of the Max! 5")}
        << QList<int> {20, 30};
    // Without an increment the pool never reaches its maximum of 20 and is full after the first
    // 10.
    QTest::newRow("no growth")
        << 10 << 20 << 0
        << QStringList {QStringLiteral(
               "ERROR: No GrowthIncrement set, but Initial != Max, so growth expected!")}
        << QList<int> {};
    QTest::newRow("exact steps") << 10 << 30 << 10 << QStringList() << QList<int> {20, 30};
    QTest::newRow("fixed size") << 5 << 5 << 0 << QStringList() << QList<int> {};
}

void tst_MessagePool::staticPoolLimits()
{
    QFETCH(int, initial);
    QFETCH(int, maximum);
    QFETCH(int, growth);
    QFETCH(QStringList, constructionLines);
    QFETCH(QList<int>, createdAfterGrowth);

    cStaticZKNetMessPool *pool = nullptr;
    // The pool is created on the heap so that the constructor's own trace lines can be captured
    // while the object outlives the lambda.
    const QStringList built = CaptureTraceMessages([&] {
        pool = new cStaticZKNetMessPool(16, ULONG(initial), ULONG(maximum), ULONG(growth));
    });
    QCOMPARE(built, constructionLines);
    QCOMPARE(pool->GetCreatedCount(), ULONG(initial));

    std::vector<cZKNetMessage *> taken;
    for (int i = 0; i < initial; ++i)
        taken.push_back(pool->GetZKNetMessage());
    // Handing out the last initial message does not yet grow the pool. Growth waits for a request
    // that finds nothing free.
    QCOMPARE(pool->GetCreatedCount(), ULONG(initial));
    for (int created : createdAfterGrowth) {
        const int before = int(taken.size());
        // The first take of each round triggers the growth, and the rest use up the new messages,
        // so the next round starts with an empty pool again.
        while (int(taken.size()) < created)
            taken.push_back(pool->GetZKNetMessage());
        QVERIFY(taken.back());
        QCOMPARE(pool->GetCreatedCount(), ULONG(created));
        QVERIFY(before < created);
    }
    // Starts as a non-null marker that is never dereferenced, so the null seen below must have
    // come from the call.
    cZKNetMessage *refused = reinterpret_cast<cZKNetMessage *>(1);
    const QStringList full = CaptureTraceMessages([&] { refused = pool->GetZKNetMessage(); });
    QCOMPARE(refused, static_cast<cZKNetMessage *>(nullptr));
    QCOMPARE(full, QStringList {QStringLiteral("ERROR: Mess Pools Full")});

    // A returned message makes the full pool usable again.
    pool->ReturnZKNetMessage(taken.back());
    // The same pointer comes back, so taken still lists each message once and the loop below
    // returns none of them twice.
    QCOMPARE(pool->GetZKNetMessage(), taken.back());
    for (cZKNetMessage *message : taken)
        pool->ReturnZKNetMessage(message);
    delete pool;
}

void tst_MessagePool::dynamicPoolCap()
{
    cDynamicZKNetMessPool pool(1000);
    // Twice the cap, yet granted, because nothing is out at this point. The cap limits further
    // requests and not the size of a single one.
    cZKNetMessage *big = pool.GetZKNetMessage(2000);
    QVERIFY(big);
    QCOMPARE(big->mLength, ULONG(2000));
    QCOMPARE(pool.GetBytesHandedOut(), ULONG(2000));

    cZKNetMessage *refused = nullptr;
    // With 2000 bytes out against a cap of 1000, even a single byte is refused.
    const QStringList lines = CaptureTraceMessages([&] { refused = pool.GetZKNetMessage(1); });
    QVERIFY(!refused);
    QCOMPARE(lines, QStringList {QStringLiteral("ERROR: Heap Memory Cap Reached")});

    pool.ReturnZKNetMessage(big);
    QCOMPARE(pool.GetBytesHandedOut(), ULONG(0));
    // The return brought the count down to 0, so a request above the cap succeeds once more.
    cZKNetMessage *again = pool.GetZKNetMessage(1500);
    QVERIFY(again);
    pool.ReturnZKNetMessage(again);
}

// Free messages are reused in stack order: after a and b are returned, b comes out first and then
// a, ahead of the third message, which was never taken.
void tst_MessagePool::lastReturnedIsNextOut()
{
    cStaticZKNetMessPool pool(10, 3, 0, 1);
    cZKNetMessage *a = pool.GetZKNetMessage();
    cZKNetMessage *b = pool.GetZKNetMessage();
    pool.ReturnZKNetMessage(a);
    pool.ReturnZKNetMessage(b);
    QCOMPARE(pool.GetZKNetMessage(), b);
    QCOMPARE(pool.GetZKNetMessage(), a);
    pool.ReturnZKNetMessage(a);
    pool.ReturnZKNetMessage(b);
}

void tst_MessagePool::takeCopiesShortAndTakesOverLong_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("pool"); // 0 small, 1 medium, 2 large

    QTest::newRow("10") << 10 << 0;
    QTest::newRow("1280") << 1280 << 1;
    QTest::newRow("1281") << 1281 << 2;
    QTest::newRow("20000") << 20000 << 2;
}

void tst_MessagePool::takeCopiesShortAndTakesOverLong()
{
    QFETCH(int, length);
    QFETCH(int, pool);

    sMessagePoolConfig config;
    config.mSmallInitial = 2;
    config.mMediumInitial = 2;
    config.mLargeByteCap = 30000;
    cZKNetMessagePool pools(config);
    cZKNetMessage message(static_cast<ULONG>(length));
    // Multiplying by 7 gives a pattern that repeats only every 256 bytes, so shifted or partly
    // copied data would show in the comparison.
    for (int i = 0; i < length; ++i)
        message.PutUBYTE(UBYTE(i * 7), ULONG(i));
    message.mConnectionId = 3;
    message.mDestination = 40;
    message.mSource = 50;
    message.mMethod = 600;
    // Copied before the call, because a takeover empties the caller's message and would leave
    // nothing to compare with.
    const cZKNetMessage original(message);
    const UBYTE *buffer = message.mData;

    cZKNetMessage *pooled = pools.TakeZKNetMessage(message);
    QVERIFY(pooled);
    const cZKNetMessPoolBase *expected[]
        = {&pools.SmallPool(), &pools.MediumPool(), &pools.LargePool()};
    QCOMPARE(cZKNetMessPoolBase::OriginOf(pooled), expected[pool]);
    QCOMPARE(pooled->mLength, original.mLength);
    QCOMPARE(pooled->mConnectionId, original.mConnectionId);
    QCOMPARE(pooled->mDestination, original.mDestination);
    QCOMPARE(pooled->mSource, original.mSource);
    QCOMPARE(pooled->mMethod, original.mMethod);
    QVERIFY(std::equal(pooled->mData, pooled->mData + pooled->mLength, original.mData));
    if (pool == 2) {
        // Taken over: the same buffer, nothing left with (or allocated for) the caller.
        QCOMPARE(pooled->mData, buffer);
        QCOMPARE(message.mData, nullptr);
        QCOMPARE(message.mCapacity, ULONG(0));
        QCOMPARE(message.mLength, ULONG(0));
        // A buffer that is taken over counts against the cap just like one the pool allocated
        // itself.
        QCOMPARE(pools.LargePool().GetBytesHandedOut(), ULONG(length));
    } else {
        // Copied: the caller's message is as it was.
        QVERIFY(pooled->mData != buffer);
        QCOMPARE(message.mData, buffer);
        QCOMPARE(message.mLength, original.mLength);
        QVERIFY(std::equal(message.mData, message.mData + message.mLength, original.mData));
    }
    pools.ReturnZKNetMessage(pooled);
    QCOMPARE(pools.LargePool().GetBytesHandedOut(), ULONG(0));

    // At the large pool's cap a long message is refused and stays with the caller.
    if (pool == 2) {
        // Uses up the whole cap of 30000 in one message, so the next long message has to be
        // refused.
        cZKNetMessage *filler = pools.GetZKNetMessage(30000);
        QVERIFY(filler);
        cZKNetMessage again(original);
        const UBYTE *againBuffer = again.mData;
        cZKNetMessage *refused = nullptr;
        CaptureTraceMessages([&] { refused = pools.TakeZKNetMessage(again); });
        QVERIFY(!refused);
        // The refused message keeps its own buffer and length, so the caller still owns the data
        // and can try again later.
        QCOMPARE(again.mData, againBuffer);
        QCOMPARE(again.mLength, original.mLength);
        pools.ReturnZKNetMessage(filler);
    }
}

QTEST_APPLESS_MAIN(tst_MessagePool)
#include "tst_messagepool.moc"
