/*
 * Tests how a seek object resolves a path such as "new/Fader" to a connection id and a handle. A
 * test typically builds a fixture with two fake units, starts a seek, delivers the waiting
 * messages with ProcessAll, and compares the recorded answers with the objects it set up. Nothing
 * is answered inside the call that asks, so checks before and after ProcessAll mean different
 * things. The seeker subclass and the find counter collect what the checks read: answers, cache
 * additions and requests to the router. Three tests drive the seek cache alone, without a kernel.
 */
#include "TraceCapture.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetSeekObject.h"
#include "ZKNetTestKit.h"

#include <QtTest/QtTest>

#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr UWORD kOld = 3; // a unit on version-1 frames
constexpr UWORD kNew = 4; // a unit on version-2 frames

struct sFound
{
    // A copy, so it stays readable after the pointer given to ObjectFound is gone.
    std::string mPath;
    UWORD mConnectionId;
    ZK_NET_DATA_SCALE mHandle;
};

// Records every answer; counts what goes into the cache.
class cTestSeeker : public cSeekObject
{
public:
    // With the default size of 0 the seeker has no cache, so a test that relies on a cache hit
    // must pass a size.
    explicit cTestSeeker(const char *name, UWORD cacheSize = 0)
        : cSeekObject(name, 0, false, cacheSize)
    { }
    // Unregisters while the overrides and members of this class still exist. By the time the base
    // destructor runs, the mutex and the list of answers are already destroyed.
    ~cTestSeeker() override { Unregister(); }

    void ObjectFound(const char *path, UWORD connectionId, ZK_NET_DATA_SCALE handle) override
    {
        // The callback is copied under the lock and run after its release. A callback may call
        // Found(), which takes the same non-recursive mutex, so calling it with the lock held
        // would deadlock.
        std::function<void()> onFound;
        {
            std::lock_guard<std::mutex> lock(mMutex);
            // Stored before the callback runs, so a callback already sees the answer that
            // triggered it: on the first answer Found().size() is 1.
            mFound.push_back({path, connectionId, handle});
            onFound = mOnFound;
        }
        if (onFound)
            onFound();
    }
    // Counts calls, not stored entries: a call on a seeker without a cache counts too. Being
    // virtual, it also sees the additions the base class makes when an answer arrives.
    void AddToSeekCache(const char *path, UWORD connectionId, ZK_NET_DATA_SCALE handle) override
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            ++mCacheAdds;
        }
        cSeekObject::AddToSeekCache(path, connectionId, handle);
    }

    // Returns a copy, so a caller can keep indexing it while later answers are appended.
    std::vector<sFound> Found() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mFound;
    }
    int CacheAdds() const
    {
        std::lock_guard<std::mutex> lock(mMutex);
        return mCacheAdds;
    }
    // Passing nullptr clears the callback, because ObjectFound skips an empty function.
    void OnFound(std::function<void()> onFound) { mOnFound = std::move(onFound); }

    using cSeekObject::AbandonSeek;

private:
    // Mutable so that the const getters can lock it.
    mutable std::mutex mMutex;
    std::vector<sFound> mFound;
    int mCacheAdds = 0;
    std::function<void()> mOnFound;
};

// Sees every stream send (single-threaded tests only: it runs under the
// registry lock) and counts the find requests.
class cFindCounter : public cMessageInterceptor
{
public:
    cFindCounter() { SetMessageInterceptor(this); }
    // Sets no interceptor rather than bringing back an earlier one, so two counters must not
    // overlap in time.
    ~cFindCounter() override { SetMessageInterceptor(nullptr); }
    bool InterceptMessage(const cZKNetMessage &message) override
    {
        // Destination 0 is the router. The recorded string is the full path, with its unit prefix,
        // as the seeker sent it.
        if (message.mMethod == M_REG_FIND_OBJECT && message.mDestination == 0)
            mPaths.emplace_back(message.GetString(0));
        // False lets the message go on; tests that use this counter still expect their answers.
        return false;
    }
    std::vector<std::string> mPaths;
};

// A kernel with hand delivery and two units, one on each frame version.
struct sFixture
{
    // The flag given to a unit and the one given to its connection must agree: false for version
    // 1, true for version 2. "old" and "new" are the prefixes that seek paths use to reach the
    // units. Tests declare the fixture before their objects, so those are destroyed while the
    // kernel still exists.
    sFixture()
        : oldUnit(kOld, false)
        , newUnit(kNew, true)
    {
        kernel.Hook().AddConnection(kOld, "old", false);
        kernel.Hook().AddConnection(kNew, "new", true);
        kernel.Hook().AttachUnit(kOld, &oldUnit);
        kernel.Hook().AttachUnit(kNew, &newUnit);
    }
    // Declared first, so it is built before the units and destroyed after them.
    cTestKernel kernel;
    cFakeUnit oldUnit;
    cFakeUnit newUnit;
};

// The source comes last here so that it can default to 0, the router; MakeMessage takes it before
// the method.
cZKNetMessage Answer(UWORD connectionId, ZK_NET_DATA_SCALE destination, ZK_NET_DATA_SCALE method,
                     const std::vector<UBYTE> &payload, ZK_NET_DATA_SCALE source = 0)
{
    return MakeMessage(connectionId, destination, source, method, payload);
}

} // namespace

// Qt Test runs a test once for each row of its _data slot. The fixture is a local variable, so no
// cache entry or outstanding seek carries over from one row to the next.
class tst_SeekObject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void seekPaths_data();
    void seekPaths();
    void busyWhileOutstanding();
    void nextSeekFromObjectFound();
    void cacheHitIsAnsweredLater_data();
    void cacheHitIsAnsweredLater();
    void answerLengths_data();
    void answerLengths();
    void failIsNotCached();
    void answerWhileIdleIsDropped();
    void onlyTheAskedConnectionAnswers_data();
    void onlyTheAskedConnectionAnswers();
    void lateLocalAnswerAfterAbandon();
    void lateUnitAnswerAfterAbandon_data();
    void lateUnitAnswerAfterAbandon();
    void closedUnitOwesNothing();
    void abandonedCacheReplyIsDropped();
    void cacheRing();
    void cacheLookUpStartsAtLastHit();
    void cacheInvalidation();
    void closingInvalidatesItsEntries();
    void noCache();
    void seekLocalFirst();
    void badPaths_data();
    void badPaths();
};

void tst_SeekObject::seekPaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("connection");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("forwarded");

    QTest::newRow("local") << "Local Gain" << 0 << true << false;
    // 0xFFFF is the connection id reported when nothing was found.
    QTest::newRow("local missing") << "Nobody" << 0xFFFF << false << false;
    QTest::newRow("unit on version 1") << "old/Fader 1" << int(kOld) << true << true;
    QTest::newRow("unit on version 2") << "new/Fader 1" << int(kNew) << true << true;
    QTest::newRow("missing on version 1") << "old/Nobody" << 0xFFFF << false << true;
    QTest::newRow("missing on version 2") << "new/Nobody" << 0xFFFF << false << true;
    // A prefix that matches no connection ends in a plain "not found", and no unit is asked.
    QTest::newRow("unknown unit") << "elsewhere/Fader 1" << 0xFFFF << false << false;
}

void tst_SeekObject::seekPaths()
{
    QFETCH(QString, path);
    QFETCH(int, connection);
    QFETCH(bool, found);
    QFETCH(bool, forwarded);

    sFixture f;
    const ZK_NET_DATA_SCALE oldFader = f.oldUnit.AddObject("Fader 1", 1, 0x0123);
    // This handle needs more than 16 bits, so it arrives whole only if the version-2 answer
    // carries 4 bytes. The version-1 handle 0x0123 fits in 2.
    const ZK_NET_DATA_SCALE newFader = f.newUnit.AddObject("Fader 1", 1, 0x12345);
    cRecordingObject local("Local Gain");
    cTestSeeker seeker("seeker", 4);
    const QByteArray utf8 = path.toUtf8();

    // Seek returns true when the seeker is busy, so false means the seek was accepted, not that it
    // failed.
    QCOMPARE(seeker.Seek(utf8.constData()), false);
    QVERIFY(seeker.IsSeekOutstanding());
    QCOMPARE(seeker.Found().size(), size_t(0)); // never inside the call that asked
    f.kernel.ProcessAll();

    const std::vector<sFound> answers = seeker.Found();
    QCOMPARE(answers.size(), size_t(1));
    QCOMPARE(QString::fromStdString(answers[0].mPath), path);
    QCOMPARE(int(answers[0].mConnectionId), connection);
    ZK_NET_DATA_SCALE expected = ZK_NET_NO_HANDLE;
    if (found)
        expected = connection == 0 ? local.GetHandle() : (connection == kOld ? oldFader : newFader);
    QCOMPARE(answers[0].mHandle, expected);
    QVERIFY(!seeker.IsSeekOutstanding());
    // A found path is cached once; a path that was not found is not cached.
    QCOMPARE(seeker.CacheAdds(), found ? 1 : 0);
    // A unit is asked for the object part only.
    const UWORD unitId = utf8.startsWith("old/") ? kOld : kNew;
    // Local and unknown paths fall to the new unit here, which must then have received nothing.
    const cFakeUnit &unit = unitId == kOld ? f.oldUnit : f.newUnit;
    QCOMPARE(unit.Received().size(), size_t(forwarded ? 1 : 0));
    // Both prefixes are 4 characters long, so mid(4) turns "old/Fader 1" into "Fader 1".
    if (forwarded)
        QCOMPARE(QByteArray(unit.Received()[0].mMessage.GetString(0)), utf8.mid(4));
}

void tst_SeekObject::busyWhileOutstanding()
{
    sFixture f;
    cRecordingObject a("A");
    cRecordingObject b("B");
    cTestSeeker seeker("seeker");
    cFindCounter finds;

    QCOMPARE(seeker.Seek("A"), false);
    // The refused seek is not queued for later: B is missing from the find requests, and one
    // message, the answer for A, is waiting.
    QCOMPARE(seeker.Seek("B"), true);
    QCOMPARE(finds.mPaths, std::vector<std::string> {"A"});
    QCOMPARE(f.kernel.Router().GetNumberOfBufferedMessages(), ULONG(1));
    f.kernel.ProcessAll();
    QCOMPARE(seeker.Found().size(), size_t(1));
    QCOMPARE(seeker.Found()[0].mHandle, a.GetHandle());

    QCOMPARE(seeker.Seek("B"), false);
    f.kernel.ProcessAll();
    QCOMPARE(seeker.Found().size(), size_t(2));
    QCOMPARE(seeker.Found()[1].mPath, std::string("B"));
    QCOMPARE(seeker.Found()[1].mHandle, b.GetHandle());
}

void tst_SeekObject::nextSeekFromObjectFound()
{
    sFixture f;
    cRecordingObject a("A");
    cRecordingObject b("B");
    cTestSeeker seeker("seeker");
    // Starts as true so that the test fails if the callback never runs.
    bool busy = true;
    seeker.OnFound([&] {
        // Limits the new seek to the first answer; otherwise the answer for B would start yet
        // another one.
        if (seeker.Found().size() == 1)
            busy = seeker.Seek("B");
    });
    seeker.Seek("A");
    f.kernel.ProcessAll();
    // The seeker has to be free again before it calls ObjectFound, or this nested seek would be
    // refused.
    QCOMPARE(busy, false);
    const std::vector<sFound> answers = seeker.Found();
    QCOMPARE(answers.size(), size_t(2));
    QCOMPARE(answers[0].mPath, std::string("A"));
    QCOMPARE(answers[1].mPath, std::string("B"));
    QCOMPARE(answers[1].mHandle, b.GetHandle());
}

void tst_SeekObject::cacheHitIsAnsweredLater_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("connection");
    QTest::newRow("local") << "Local Gain" << 0;
    QTest::newRow("version 1") << "old/Fader" << int(kOld);
    QTest::newRow("version 2") << "new/Fader" << int(kNew);
}

void tst_SeekObject::cacheHitIsAnsweredLater()
{
    QFETCH(QString, path);
    QFETCH(int, connection);

    sFixture f;
    f.oldUnit.AddObject("Fader", 1, 0x0456);
    // The low 16 bits equal the old unit's handle, so a cache that kept 2 bytes would return
    // 0x0456 instead of 0x10456.
    f.newUnit.AddObject("Fader", 1, 0x10456);
    cRecordingObject local("Local Gain");
    cTestSeeker seeker("seeker", 4);
    cFindCounter finds;
    const QByteArray utf8 = path.toUtf8();

    seeker.Seek(utf8.constData());
    f.kernel.ProcessAll();
    QCOMPARE(finds.mPaths.size(), size_t(1));
    const sFound first = seeker.Found().at(0);

    QCOMPARE(seeker.Seek(utf8.constData()), false);
    // A hit is not reported from inside Seek either; the caller gets its answer through
    // ProcessAll, just as for a miss.
    QCOMPARE(seeker.Found().size(), size_t(1));
    QCOMPARE(finds.mPaths.size(), size_t(1)); // the router is not asked again
    f.kernel.ProcessAll();
    const std::vector<sFound> answers = seeker.Found();
    QCOMPARE(answers.size(), size_t(2));
    QCOMPARE(int(answers[1].mConnectionId), connection);
    QCOMPARE(answers[1].mHandle, first.mHandle);
    QCOMPARE(seeker.CacheAdds(), 1); // the cache's own reply is not cached again
    // The one request counted for a unit path comes from the first seek.
    QCOMPARE(f.oldUnit.Received().size() + f.newUnit.Received().size(),
             size_t(connection == 0 ? 0 : 1));
}

void tst_SeekObject::answerLengths_data()
{
    QTest::addColumn<int>("connection");
    QTest::addColumn<std::vector<UBYTE>>("payload");
    QTest::addColumn<uint>("handle");
    QTest::addColumn<bool>("cached");

    // Handles are sent with the high byte first: 0, 1, 0x23, 0x45 gives 0x12345. Connection 0 and
    // version 2 use 4 bytes, version 1 uses 2.
    QTest::newRow("4 bytes on connection 0")
        << 0 << std::vector<UBYTE> {0, 1, 0x23, 0x45} << 0x12345u << true;
    QTest::newRow("2 bytes on version 1")
        << int(kOld) << std::vector<UBYTE> {0xAB, 0xCD} << 0xABCDu << true;
    QTest::newRow("4 bytes on version 2")
        << int(kNew) << std::vector<UBYTE> {0, 0, 0, 9} << 9u << true;
    // An answer longer than expected still gives a handle from its leading bytes, but it is not
    // cached.
    QTest::newRow("6 bytes on connection 0")
        << 0 << std::vector<UBYTE> {0, 0, 0, 7, 1, 1} << 7u << false;
    // On version 1 the first two bytes, 0 and 5, give handle 5; the other two are ignored.
    QTest::newRow("4 bytes on version 1")
        << int(kOld) << std::vector<UBYTE> {0, 5, 0, 0} << 5u << false;
    // Two bytes cannot fill a 4-byte handle, so the seek ends as not found and leaves an error in
    // the trace.
    QTest::newRow("2 bytes on version 2")
        << int(kNew) << std::vector<UBYTE> {0, 5} << 0xFFFFFFFFu << false;
}

void tst_SeekObject::answerLengths()
{
    QFETCH(int, connection);
    QFETCH(std::vector<UBYTE>, payload);
    QFETCH(uint, handle);
    QFETCH(bool, cached);

    sFixture f;
    cTestSeeker seeker("seeker", 4);
    // Nobody answers these: the units have no such object and their answers
    // are removed from the way by detaching them.
    f.kernel.Hook().AttachUnit(kOld, nullptr);
    f.kernel.Hook().AttachUnit(kNew, nullptr);
    const char *path = connection == 0 ? "Somebody" : (connection == kOld ? "old/X" : "new/X");
    seeker.Seek(path);
    // The crafted answer goes first, the router's own (if any) follows and is dropped.
    f.kernel.Router().PrependLocalMessage(
        Answer(UWORD(connection), seeker.GetHandle(), M_REPLY_OK, payload));
    // The capture spans the whole delivery, so a second answer that is dropped must not leave a
    // trace line either.
    QStringList lines = CaptureTraceMessages([&] { f.kernel.ProcessAll(); });

    const std::vector<sFound> answers = seeker.Found();
    QCOMPARE(answers.size(), size_t(1));
    QCOMPARE(answers[0].mHandle, ZK_NET_DATA_SCALE(handle));
    QCOMPARE(answers[0].mConnectionId,
             handle == 0xFFFFFFFFu ? ZK_NET_NO_CONNECTION : UWORD(connection));
    QCOMPARE(seeker.CacheAdds(), cached ? 1 : 0);
    UWORD c = 0;
    ZK_NET_DATA_SCALE h = 0;
    // Confirms through the cache itself what the count of additions says.
    QCOMPARE(seeker.LookUpSeekCache(path, &c, &h), cached);
    if (handle == 0xFFFFFFFFu) {
        QCOMPARE(lines.size(), 1);
        QVERIFY(lines[0].startsWith(QLatin1String("ERROR: M_REPLY_OK for \"new/X\" too short")));
    } else {
        QCOMPARE(lines, QStringList());
    }
}

void tst_SeekObject::failIsNotCached()
{
    sFixture f;
    cTestSeeker seeker("seeker", 4);
    seeker.Seek("old/Missing");
    f.kernel.ProcessAll();
    QCOMPARE(seeker.Found().size(), size_t(1));
    // A failed answer still names the path that was asked for.
    QCOMPARE(seeker.Found()[0].mPath, std::string("old/Missing"));
    QCOMPARE(seeker.Found()[0].mConnectionId, ZK_NET_NO_CONNECTION);
    QCOMPARE(seeker.Found()[0].mHandle, ZK_NET_NO_HANDLE);
    QCOMPARE(seeker.CacheAdds(), 0);
    // Null may be passed for both results when just the hit or miss matters.
    QVERIFY(!seeker.LookUpSeekCache("old/Missing", nullptr, nullptr));
}

void tst_SeekObject::answerWhileIdleIsDropped()
{
    sFixture f;
    cTestSeeker seeker("seeker", 4);
    // Both kinds of reply arrive with no seek outstanding, so neither may reach ObjectFound or the
    // cache.
    f.kernel.Router().PostLocalMessage(Answer(0, seeker.GetHandle(), M_REPLY_OK, {0, 0, 0, 1}));
    f.kernel.Router().PostLocalMessage(Answer(0, seeker.GetHandle(), M_REPLY_FAIL, {}));
    const QStringList lines = CaptureTraceMessages([&] { f.kernel.ProcessAll(); });
    QCOMPARE(lines, QStringList()); // not passed on ("Unknown Method")
    QCOMPARE(seeker.Found().size(), size_t(0));
    QCOMPARE(seeker.CacheAdds(), 0);
}

void tst_SeekObject::onlyTheAskedConnectionAnswers_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("connection");
    QTest::addColumn<uint>("source");
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("taken");

    const int ok = M_REPLY_OK;
    const int fail = M_REPLY_FAIL;
    QTest::newRow("local, router") << "Somebody" << 0 << 0u << ok << true;
    // The source must be 0: an ordinary object that sends M_REPLY_OK must not be able to complete
    // a seek.
    QTest::newRow("local, from an object") << "Somebody" << 0 << 7u << ok << false;
    QTest::newRow("local, over a unit's connection")
        << "Somebody" << int(kNew) << 0u << ok << false;
    QTest::newRow("unit, its connection") << "new/X" << int(kNew) << 0u << ok << true;
    QTest::newRow("unit, another unit's connection") << "new/X" << int(kOld) << 0u << ok << false;
    QTest::newRow("unit, a unit object") << "new/X" << int(kNew) << 12u << ok << false;
    // A success from connection 0 would carry a local handle, which is wrong for a unit path, so
    // it is dropped. The failure in the next row is accepted, as this is how the local router
    // reports that it cannot reach the unit; without it the seek would stay outstanding.
    QTest::newRow("unit, found by the local router") << "new/X" << 0 << 0u << ok << false;
    QTest::newRow("unit, unreachable for the local router") << "new/X" << 0 << 0u << fail << true;
}

void tst_SeekObject::onlyTheAskedConnectionAnswers()
{
    QFETCH(QString, path);
    QFETCH(int, connection);
    QFETCH(uint, source);
    QFETCH(int, method);
    QFETCH(bool, taken);

    sFixture f;
    f.kernel.Hook().AttachUnit(kOld, nullptr);
    f.kernel.Hook().AttachUnit(kNew, nullptr);
    cTestSeeker seeker("seeker", 4);
    const QByteArray utf8 = path.toUtf8();
    seeker.Seek(utf8.constData());
    // The length suits the connection's frame version and both forms give 0x21, so a refused
    // answer is refused for its origin and not for its length.
    const std::vector<UBYTE> payload = method == M_REPLY_OK
        ? (connection == kOld ? std::vector<UBYTE> {0, 0x21} : std::vector<UBYTE> {0, 0, 0, 0x21})
        : std::vector<UBYTE> {};
    f.kernel.Router().PrependLocalMessage(
        Answer(UWORD(connection), seeker.GetHandle(), ZK_NET_DATA_SCALE(method), payload, source));
    if (utf8 == "Somebody") {
        // The router's own answer (not found) follows the crafted one: it is
        // taken only when the crafted one was not.
        f.kernel.ProcessAll();
        const std::vector<sFound> answers = seeker.Found();
        QCOMPARE(answers.size(), size_t(1));
        QCOMPARE(answers[0].mHandle, taken ? ZK_NET_DATA_SCALE(0x21) : ZK_NET_NO_HANDLE);
        return;
    }
    f.kernel.ProcessAll(); // the units are detached: nobody else answers
    QCOMPARE(seeker.Found().size(), size_t(taken ? 1 : 0));
    // A refused answer must leave the seek open, so that the right one can still complete it.
    QCOMPARE(seeker.IsSeekOutstanding(), !taken);
}

void tst_SeekObject::lateLocalAnswerAfterAbandon()
{
    sFixture f;
    cRecordingObject a("A");
    cRecordingObject b("B");
    cTestSeeker seeker("seeker", 4);

    seeker.Seek("A");
    // Abandoning frees the seeker at once, although the answer for A is still in the buffer. The
    // seeker must remember that this answer is owed and pass over it when it comes.
    seeker.AbandonSeek();
    QCOMPARE(seeker.Seek("B"), false);
    f.kernel.ProcessAll();
    // A's answer came first and is not taken for B's.
    const std::vector<sFound> answers = seeker.Found();
    QCOMPARE(answers.size(), size_t(1));
    QCOMPARE(answers[0].mPath, std::string("B"));
    QCOMPARE(answers[0].mHandle, b.GetHandle());
    QVERIFY(!seeker.LookUpSeekCache("A", nullptr, nullptr));

    // Abandoned twice over, then a seek of the very same path.
    seeker.Seek("A");
    seeker.AbandonSeek();
    seeker.StartSeek("A");
    // Two answers for A are now outstanding. Both have to be passed over before the one for B is
    // taken; remembering a single abandoned seek would give B the handle of A.
    seeker.AbandonSeek();
    seeker.StartSeek("B");
    f.kernel.ProcessAll();
    QCOMPARE(seeker.Found().size(), size_t(2));
    QCOMPARE(seeker.Found()[1].mHandle, b.GetHandle());
    // Late answers are consumed, not left in the buffer.
    QCOMPARE(f.kernel.Router().GetNumberOfBufferedMessages(), ULONG(0));
}

void tst_SeekObject::lateUnitAnswerAfterAbandon_data()
{
    QTest::addColumn<int>("delayMs");
    QTest::addColumn<bool>("v2");
    QTest::newRow("answered at once, version 1") << 0 << false;
    QTest::newRow("answered at once, version 2") << 0 << true;
    QTest::newRow("answered later, version 1") << 20 << false;
    QTest::newRow("answered later, version 2") << 20 << true;
}

void tst_SeekObject::lateUnitAnswerAfterAbandon()
{
    QFETCH(int, delayMs);
    QFETCH(bool, v2);

    sFixture f;
    cFakeUnit &unit = v2 ? f.newUnit : f.oldUnit;
    const char *prefix = v2 ? "new/" : "old/";
    const UWORD id = v2 ? kNew : kOld;
    // With 0 ms the late answer can already be waiting when B is asked; with 20 ms it arrives
    // while B is outstanding.
    unit.SetReplyDelay(std::chrono::milliseconds(delayMs));
    unit.AddObject("A", 1, 0x11);
    const ZK_NET_DATA_SCALE b = unit.AddObject("B", 1, 0x22);
    cTestSeeker seeker("seeker", 4);

    // The temporary string is gone after this statement, yet the answer names its path much later,
    // so the seeker has to keep its own copy.
    seeker.Seek((std::string(prefix) + "A").c_str());
    seeker.AbandonSeek();
    seeker.Seek((std::string(prefix) + "B").c_str());
    // Deliver until both answers have come and gone.
    QTRY_VERIFY_WITH_TIMEOUT(
        (f.kernel.ProcessAll(), unit.Received().size() == 2 && seeker.Found().size() == 1), 5000);
    // Gives a stray answer time to appear as a second result: with a delay of 20 ms this waits 50
    // ms.
    QTest::qWait(2 * delayMs + 10);
    f.kernel.ProcessAll();
    const std::vector<sFound> answers = seeker.Found();
    QCOMPARE(answers.size(), size_t(1));
    QCOMPARE(answers[0].mPath, std::string(prefix) + "B");
    QCOMPARE(answers[0].mConnectionId, id);
    QCOMPARE(answers[0].mHandle, b);
    // The answer for A has paid the debt, so nothing is left to drop.
    QCOMPARE(seeker.GetOwedAnswers(v2 ? "new" : "old"), ULONG(0));
}

void tst_SeekObject::closedUnitOwesNothing()
{
    sFixture f;
    f.kernel.Hook().AttachUnit(kNew, nullptr); // the unit never answers
    cTestSeeker seeker("seeker", 4);
    seeker.Seek("new/A");
    f.kernel.ProcessAll(); // forwarded, unanswered
    seeker.AbandonSeek();
    f.kernel.ProcessAll();
    // Processing messages does not clear a debt; it stays until the unit answers or its connection
    // closes.
    QCOMPARE(seeker.GetOwedAnswers("new"), ULONG(1));

    // Its answer is dropped when it comes at last, and the next one is taken.
    seeker.Seek("new/B");
    // One answer is owed and one is expected. The replies carry no path, so their order decides:
    // handle 1 settles the debt for new/A and handle 2 belongs to new/B.
    f.kernel.ProcessAll();
    f.kernel.Router().PostLocalMessage(Answer(kNew, seeker.GetHandle(), M_REPLY_OK, {0, 0, 0, 1}));
    f.kernel.Router().PostLocalMessage(Answer(kNew, seeker.GetHandle(), M_REPLY_OK, {0, 0, 0, 2}));
    f.kernel.ProcessAll();
    QCOMPARE(seeker.Found().size(), size_t(1));
    QCOMPARE(seeker.Found()[0].mHandle, ZK_NET_DATA_SCALE(2));

    // A debt ends with its connection.
    seeker.Seek("new/C");
    f.kernel.ProcessAll();
    seeker.AbandonSeek();
    f.kernel.ProcessAll();
    QCOMPARE(seeker.GetOwedAnswers("new"), ULONG(1));
    f.kernel.Router().ConnectionClosed(kNew, false);
    QCOMPARE(seeker.GetOwedAnswers("new"), ULONG(0));
    seeker.Seek("new/D");
    f.kernel.ProcessAll();
    // If the debt for new/C had outlived the close, this answer would be dropped for it and new/D
    // would wait on.
    f.kernel.Router().PostLocalMessage(Answer(kNew, seeker.GetHandle(), M_REPLY_OK, {0, 0, 0, 4}));
    f.kernel.ProcessAll();
    QCOMPARE(seeker.Found().size(), size_t(2));
    QCOMPARE(seeker.Found()[1].mHandle, ZK_NET_DATA_SCALE(4));

    // Abandoned while its unit closes: nothing is owed afterwards.
    seeker.Seek("new/E");
    // No messages are delivered between the seek and the close, so the debt must vanish even
    // though the request has not been worked off yet.
    seeker.AbandonSeek();
    f.kernel.Router().ConnectionClosed(kNew, true);
    f.kernel.ProcessAll();
    QCOMPARE(seeker.GetOwedAnswers("new"), ULONG(0));
}

void tst_SeekObject::abandonedCacheReplyIsDropped()
{
    sFixture f;
    cRecordingObject a("A");
    cTestSeeker seeker("seeker", 4);
    seeker.Seek("A");
    f.kernel.ProcessAll();
    seeker.Seek("A"); // a cache hit: the reply waits in the buffer
    seeker.AbandonSeek();
    // ZK_NET_NO_CONNECTION empties the whole cache. The reply already in the buffer does not
    // depend on its entry and still has to be dropped.
    seeker.InvalidateSeekCache(ZK_NET_NO_CONNECTION);
    seeker.Seek("old/Nothing");
    f.kernel.ProcessAll();
    const std::vector<sFound> answers = seeker.Found();
    QCOMPARE(answers.size(), size_t(2));
    QCOMPARE(answers[1].mPath, std::string("old/Nothing"));
    // Had the stale reply been taken for this seek, the handle would be that of A.
    QCOMPARE(answers[1].mHandle, ZK_NET_NO_HANDLE);
}

void tst_SeekObject::cacheRing()
{
    cSeekCache cache(3);
    cache.Add("p1", 0, 1);
    cache.Add("p2", 5, 2);
    cache.Add("p3", 0, 3);
    // The ring has three entries, so this fourth one wraps round to p1's place and leaves p4, p2,
    // p3.
    cache.Add("p4", 6, 4);
    UWORD c = 0;
    ZK_NET_DATA_SCALE h = 0;
    QVERIFY(!cache.LookUp("p1", &c, &h));
    QVERIFY(cache.LookUp("p4", &c, &h));
    QCOMPARE(c, UWORD(6));
    QCOMPARE(h, ZK_NET_DATA_SCALE(4));
    QVERIFY(cache.LookUp("p2", &c, &h));
    QCOMPARE(c, UWORD(5));
    // No duplicate check: a path added twice takes two entries.
    cache.Add("p2", 7, 9); // over the old p2
    cache.Add("p2", 8, 10); // over p3
    // The ring now holds p4, p2 with handle 9, and p2 with handle 10. The hits in between have not
    // moved the place where the next entry is written.
    QVERIFY(!cache.LookUp("p3", &c, &h));
    QVERIFY(cache.LookUp("p4", &c, &h));
    cache.Add("p5", 0, 5); // over p4: both p2 entries stay
    QVERIFY(!cache.LookUp("p4", &c, &h));
    QVERIFY(cache.LookUp("p2", &c, &h));
    // Which p2 is found depends on where the search starts, so either handle is right.
    QVERIFY(h == 9 || h == 10);
}

void tst_SeekObject::cacheLookUpStartsAtLastHit()
{
    cSeekCache cache(4);
    cache.Add("same", 1, 10);
    cache.Add("other", 0, 20);
    cache.Add("same", 2, 30);
    UWORD c = 0;
    ZK_NET_DATA_SCALE h = 0;
    QVERIFY(cache.LookUp("same", &c, &h));
    QCOMPARE(h, ZK_NET_DATA_SCALE(10)); // from entry 0
    QVERIFY(cache.LookUp("other", &c, &h)); // last hit moves to entry 1
    // From entry 1 the search meets entry 2, with handle 30, before it wraps round to entry 0,
    // with handle 10.
    QVERIFY(cache.LookUp("same", &c, &h));
    QCOMPARE(h, ZK_NET_DATA_SCALE(30)); // the search starts at entry 1
    QVERIFY(!cache.LookUp("none", &c, &h));
    QVERIFY(cache.LookUp("same", &c, &h));
    QCOMPARE(h, ZK_NET_DATA_SCALE(30)); // a miss leaves the last hit
}

void tst_SeekObject::cacheInvalidation()
{
    cSeekCache cache(4);
    cache.Add("a", 5, 1);
    cache.Add("b", 0, 2);
    cache.Add("c", 5, 3);
    // Drops the entries of connection 5, "a" and "c", and leaves "b" on connection 0.
    cache.Invalidate(5);
    QVERIFY(!cache.LookUp("a", nullptr, nullptr));
    QVERIFY(!cache.LookUp("c", nullptr, nullptr));
    QVERIFY(cache.LookUp("b", nullptr, nullptr));
    cache.Invalidate(ZK_NET_NO_CONNECTION);
    QVERIFY(!cache.LookUp("b", nullptr, nullptr));
    // Invalid entries are overwritten in ring order like any other.
    cache.Add("d", 0, 4);
    QVERIFY(cache.LookUp("d", nullptr, nullptr));
}

void tst_SeekObject::closingInvalidatesItsEntries()
{
    sFixture f;
    cTestSeeker seeker("seeker", 8);
    seeker.AddToSeekCache("new/X", kNew, 1);
    seeker.AddToSeekCache("old/X", kOld, 2);
    seeker.AddToSeekCache("Local", 0, 3);
    // The checks follow without ProcessAll, so the entries must be gone by the time this call
    // returns.
    f.kernel.Router().ConnectionClosed(kNew, false);
    QVERIFY(!seeker.LookUpSeekCache("new/X", nullptr, nullptr));
    QVERIFY(seeker.LookUpSeekCache("old/X", nullptr, nullptr));
    QVERIFY(seeker.LookUpSeekCache("Local", nullptr, nullptr));
    seeker.InvalidateSeekCache(ZK_NET_NO_CONNECTION);
    QVERIFY(!seeker.LookUpSeekCache("old/X", nullptr, nullptr));
    QVERIFY(!seeker.LookUpSeekCache("Local", nullptr, nullptr));
}

void tst_SeekObject::noCache()
{
    sFixture f;
    cRecordingObject a("A");
    cTestSeeker seeker("seeker", 0);
    QCOMPARE(seeker.GetSeekCacheSize(), UWORD(0));
    cFindCounter finds;
    seeker.Seek("A");
    f.kernel.ProcessAll();
    // Adding without a cache is allowed and stores nothing, so the next seek goes to the router
    // again.
    seeker.AddToSeekCache("A", 0, a.GetHandle());
    QVERIFY(!seeker.LookUpSeekCache("A", nullptr, nullptr));
    seeker.Seek("A");
    f.kernel.ProcessAll();
    QCOMPARE(finds.mPaths.size(), size_t(2));
    QCOMPARE(seeker.Found().size(), size_t(2));
    // A ring of size 0 has no entry to write or to start a search from, so both calls must cope
    // with that.
    cSeekCache empty(0);
    empty.Add("A", 0, 1);
    QVERIFY(!empty.LookUp("A", nullptr, nullptr));
}

void tst_SeekObject::seekLocalFirst()
{
    sFixture f;
    f.newUnit.AddObject("Fader", 1, 0x77);
    cRecordingObject a("A");
    cRecordingObject other("other");
    cTestSeeker seeker("seeker", 4);
    cFindCounter finds;

    // Something waits in the buffer already; the local answer goes before it.
    other.SetPassToBase(false);
    f.kernel.Router().PostLocalMessage(MakeMessage(0, other.GetHandle(), 0, 300));
    // 99 is a marker: a later 0 proves that the callback ran and that the other object had
    // received nothing by then.
    size_t otherSeen = 99;
    seeker.OnFound([&] { otherSeen = other.MessageCount(); });
    QCOMPARE(seeker.SeekLocalFirst("A"), false);
    // The same rule as for Seek: a second call is refused while the first is unanswered.
    QCOMPARE(seeker.SeekLocalFirst("A"), true);
    QCOMPARE(seeker.Found().size(), size_t(0));
    f.kernel.ProcessAll();
    // The local answer overtook the message that was posted earlier.
    QCOMPARE(otherSeen, size_t(0));
    seeker.OnFound(nullptr);
    // The local object is found without a find request, and the result is not added to the cache.
    QCOMPARE(finds.mPaths.size(), size_t(0));
    QCOMPARE(seeker.Found().size(), size_t(1));
    QCOMPARE(seeker.Found()[0].mHandle, a.GetHandle());
    QCOMPARE(seeker.Found()[0].mConnectionId, UWORD(0));
    QCOMPARE(seeker.CacheAdds(), 0);

    // A unit path and an unknown name go the usual way.
    seeker.SeekLocalFirst("new/Fader");
    f.kernel.ProcessAll();
    seeker.SeekLocalFirst("Nobody");
    f.kernel.ProcessAll();
    // The inner parentheses keep the comma in the braces from splitting the macro's arguments.
    QCOMPARE(finds.mPaths, (std::vector<std::string> {"new/Fader", "Nobody"}));
    QCOMPARE(seeker.Found().size(), size_t(3));
    QCOMPARE(seeker.Found()[1].mHandle, ZK_NET_DATA_SCALE(0x77));
    QCOMPARE(seeker.Found()[2].mHandle, ZK_NET_NO_HANDLE);
}

void tst_SeekObject::badPaths_data()
{
    QTest::addColumn<int>("length"); // -1: no path at all
    QTest::newRow("missing") << -1;
    // The first length beyond the limit of 127.
    QTest::newRow("128 characters") << 128;
    QTest::newRow("300 characters") << 300;
}

void tst_SeekObject::badPaths()
{
    QFETCH(int, length);
    sFixture f;
    cTestSeeker seeker("seeker", 4);
    cFindCounter finds;
    const std::string path(length < 0 ? 0 : size_t(length), 'x');
    // A failing QCOMPARE returns from the lambda, not from the test. The capture covers just the
    // Seek call, so the error has to be traced there and not during delivery.
    QStringList lines = CaptureTraceMessages(
        [&] { QCOMPARE(seeker.Seek(length < 0 ? nullptr : path.c_str()), false); });
    QCOMPARE(lines.size(), 1);
    QVERIFY(lines[0].startsWith(QLatin1String(length < 0 ? "ERROR: Seek without a path"
                                                         : "ERROR: Seek path longer than 127")));
    QCOMPARE(seeker.Found().size(), size_t(0));
    // A bad path still gets its "not found" answer by message, so a caller waiting for ObjectFound
    // is not left hanging. The router is not asked.
    f.kernel.ProcessAll();
    QCOMPARE(finds.mPaths.size(), size_t(0));
    QCOMPARE(seeker.Found().size(), size_t(1));
    QCOMPARE(seeker.Found()[0].mHandle, ZK_NET_NO_HANDLE);
    // The reported path is cut to 127 characters, for 128 as well as for 300; a null path is
    // reported as an empty one.
    QCOMPARE(seeker.Found()[0].mPath.size(), size_t(length < 0 ? 0 : 127));
    QVERIFY(!seeker.IsSeekOutstanding());
}

// Creates no application object; messages are delivered by the ProcessAll calls. The .moc file is
// included below because a class with Q_OBJECT is defined in this source file.
QTEST_APPLESS_MAIN(tst_SeekObject)
#include "tst_seekobject.moc"
