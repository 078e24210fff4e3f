/*
 * Tests cUnitFinder over real loopback sockets: it broadcasts a query, and units answer to the
 * address and port the query came from. Most tests let a sUnitSide receive the first query, answer
 * it with chosen bytes, and then look at the UnitSeen signals and the captured trace lines.
 * Instead of waiting for a fixed time to show that nothing happened, several send a marker last
 * and wait for that. Two tests also hold back the event loop, to control whether SendQuery() or a
 * socket notification reads the answer.
 */
#include "DiscoveryTestSupport.h"
#include "TraceCapture.h"
#include "ZKNetDiscoveryMessages.h"
#include "ZKNetUnitFinder.h"

#include <QtCore/QPointer>
#include <QtTest/QtTest>

#include <algorithm>

namespace {

const QHostAddress kUnitAddress(QStringLiteral("127.0.0.2"));

// A unit's two sockets: one that hears the broadcast queries, and one bound to
// the unit's address that answers, so the finder sees a known sender address.
struct sUnitSide
{
    cUdpPeer queries;
    cUdpPeer answers;

    bool Bind()
    {
        // Sharing the address lets other sockets bind the fixed query port too. The answering
        // socket takes any free port, as only its address matters to the tests.
        return queries.Bind(QHostAddress(QHostAddress::AnyIPv4), kDiscoveryQueryPort,
                            QAbstractSocket::ShareAddress)
            && answers.Bind(kUnitAddress, 0);
    }
    void Answer(const QByteArray &payload)
    {
        // At least one query must have been received, so callers wait for it first. Later queries
        // do not change where answers go.
        const QNetworkDatagram &query = queries.mReceived.first();
        answers.Send(payload, query.senderAddress(), quint16(query.senderPort()));
    }
};

// The finder's socket, for waiting on what arrived at it without reading it.
QUdpSocket *OnlySocketOf(cUnitFinder &finder)
{
    // Gives null unless there is exactly one socket, so callers check the result before they use
    // it.
    const QList<QUdpSocket *> sockets = finder.findChildren<QUdpSocket *>();
    return sockets.size() == 1 ? sockets.first() : nullptr;
}

// Spins without the event loop until the socket has a datagram waiting.
bool WaitForPending(QUdpSocket *socket)
{
    QDeadlineTimer deadline(5000);
    while (!socket->hasPendingDatagrams()) {
        if (deadline.hasExpired())
            return false;
        QThread::yieldCurrentThread();
    }
    return true;
}

// Puts addresses in numeric order so that lists gathered in different orders can be compared.
// Duplicates are kept, so two queries from one address would still show as a difference.
QList<QHostAddress> Sorted(QList<QHostAddress> addresses)
{
    std::sort(addresses.begin(), addresses.end(), [](const QHostAddress &a, const QHostAddress &b) {
        return a.toIPv4Address() < b.toIPv4Address();
    });
    return addresses;
}

} // namespace

class tst_UnitFinder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void sendsQueryFromEveryUsableAddress_data();
    void sendsQueryFromEveryUsableAddress();
    void directAnswers_data();
    void directAnswers();
    void repeatedBadAnswerReportedOnce();
    void waitingAnswersReportedBeforeQuery();
    void receiverEndsFinderInsideItsReport_data();
    void receiverEndsFinderInsideItsReport();
};

void tst_UnitFinder::initTestCase()
{
    DISCOVERY_REQUIRE_PRIVATE_NETWORK();
    KeepLoopbackSendOrder();
    // Lets QSignalSpy record the sUnit argument of UnitSeen, which the tests read back with
    // value<sUnit>().
    qRegisterMetaType<sUnit>();
}

void tst_UnitFinder::sendsQueryFromEveryUsableAddress_data()
{
    QTest::addColumn<QString>("findName");
    QTest::addColumn<QByteArray>("query");
    // Bytes() drops only the zero the compiler appends, so both written zeros count: 10 + 1 + 2 +
    // 1 = 14 bytes. The bare query below is 10 bytes with no zero at all.
    QTest::newRow("tagged") << QStringLiteral("Vireo Find") << Bytes("Vireo Find\0V2\0");
    QTest::newRow("bare") << QStringLiteral("Jorra Find") << Bytes("Jorra Find");
}

void tst_UnitFinder::sendsQueryFromEveryUsableAddress()
{
    QFETCH(QString, findName);
    QFETCH(QByteArray, query);

    // Bound before the finder sends, since a datagram sent to a port nobody has bound is lost.
    cUdpPeer unitSide;
    QVERIFY(unitSide.Bind(QHostAddress(QHostAddress::AnyIPv4), kDiscoveryQueryPort,
                          QAbstractSocket::ShareAddress));
    // Every address of the namespace but 127.0.0.1 gets a socket, and nothing is
    // reported on the way, not even on a host that has none.
    QList<QHostAddress> bound;
    const QStringList trace = CaptureTraceLines([&] {
        cUnitFinder finder(findName, nullptr);
        bound = finder.GetLocalAddresses();
        finder.SendQuery();
    });
    QCOMPARE(trace, QStringList());
    QCOMPARE(Sorted(bound), Sorted(NamespaceAddresses()));

    // Sent after the queries from the same processor: arrives after them.
    cUdpPeer marker;
    marker.Send("marker", QHostAddress(QHostAddress::LocalHost), kDiscoveryQueryPort);
    // Once the marker is last in the list, the queries are all in, so a missing or surplus one
    // shows in the comparison below.
    QTRY_VERIFY(!unitSide.mReceived.isEmpty() && unitSide.mReceived.last().data() == "marker");
    unitSide.mReceived.removeLast();

    QList<QHostAddress> senders;
    for (const QNetworkDatagram &datagram : std::as_const(unitSide.mReceived)) {
        QCOMPARE(datagram.data(), query);
        QCOMPARE(datagram.destinationAddress(), QHostAddress(QHostAddress::Broadcast));
        senders.append(datagram.senderAddress());
    }
    QCOMPARE(Sorted(senders), Sorted(NamespaceAddresses()));
}

void tst_UnitFinder::directAnswers_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("reported");
    QTest::addColumn<QString>("unitName");

    QTest::newRow("name and one zero, as units send it")
        << Bytes("Stage Left\0") << true << QStringLiteral("Stage Left");
    QTest::newRow("name without a zero") << Bytes("Stage Left") << true << "Stage Left";
    // The bytes c3 bc are one letter in UTF-8. The hex escape ends at the h only because h is no
    // hex digit; a letter from a to f there would become part of it.
    QTest::newRow("UTF-8 name") << Bytes("B\xc3\xbchne 1\0") << true
                                << QStringLiteral("B\u00fchne 1");
    QTest::newRow("two trailing zeros") << Bytes("Stage Left\0\0") << false << QString();
    QTest::newRow("zero inside") << Bytes("Stage\0Left\0") << false << QString();
    QTest::newRow("control character") << Bytes("Stage\x1bLeft\0") << false << QString();
    QTest::newRow("tagged answer on the finder's socket")
        << Bytes("ZK_UFV2\0Jorra Find\0Stage Left\0Desk A\0") << false << QString();
}

void tst_UnitFinder::directAnswers()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, reported);
    QFETCH(QString, unitName);

    sUnitSide unitSide;
    QVERIFY(unitSide.Bind());
    cUnitFinder finder(QStringLiteral("Jorra Find"), nullptr);
    QSignalSpy seen(&finder, &cUnitFinder::UnitSeen);
    finder.SendQuery();
    QTRY_COMPARE(unitSide.queries.mReceived.size(), 1);

    bool markerSeen = false;
    const QStringList trace = CaptureTraceMessages([&] {
        unitSide.Answer(payload);
        // Sent from the same socket after the payload, so when the marker is reported the payload
        // has already been handled. A rejected payload can then be told from a slow one.
        unitSide.Answer(Bytes("Marker\0"));
        markerSeen = QTest::qWaitFor([&] {
            return !seen.isEmpty()
                && seen.last().first().value<sUnit>().unitName == QLatin1String("Marker");
        });
    });
    QVERIFY(markerSeen);

    // The marker always accounts for one signal; an accepted payload adds a second in front of it.
    QCOMPARE(seen.size(), reported ? 2 : 1);
    if (reported) {
        const sUnit unit = seen.first().first().value<sUnit>();
        QCOMPARE(unit, (sUnit {kUnitAddress, unitName, QStringLiteral("Jorra Find"), QString()}));
        QCOMPARE(unit.address.protocol(), QAbstractSocket::IPv4Protocol);
        QVERIFY(unit.info.isEmpty());
        QCOMPARE(seen.first().at(1).toBool(), false);
        QCOMPARE(trace, QStringList());
    } else {
        QCOMPARE(trace.size(), 1);
        QVERIFY2(trace.first().startsWith(QLatin1String(
                     "ERROR: Discovery answer from 127.0.0.2 to \"Jorra Find\" ignored")),
                 qPrintable(trace.first()));
    }
}

void tst_UnitFinder::repeatedBadAnswerReportedOnce()
{
    sUnitSide unitSide;
    QVERIFY(unitSide.Bind());
    cUnitFinder finder(QStringLiteral("Jorra Find"), nullptr);
    QSignalSpy seen(&finder, &cUnitFinder::UnitSeen);
    finder.SendQuery();
    QTRY_COMPARE(unitSide.queries.mReceived.size(), 1);

    bool markerSeen = false;
    const QStringList trace = CaptureTraceMessages([&] {
        // Four bad answers with two different contents must give two trace lines: repeats are
        // silenced by content, not by allowing one line per finder. The \a is byte 7, which the
        // trace shows as \x07.
        for (int i = 0; i < 3; ++i)
            unitSide.Answer(Bytes("Stage\aLeft\0"));
        unitSide.Answer(Bytes("Other\aName\0"));
        unitSide.Answer(Bytes("Marker\0"));
        // Any signal will do, as the marker is the only valid answer sent; the size check below
        // confirms that nothing else was reported.
        markerSeen = QTest::qWaitFor([&] { return !seen.isEmpty(); });
    });
    QVERIFY(markerSeen);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(trace.size(), 2);
    QVERIFY2(trace.at(0).contains(QLatin1String("\"Stage\\x07Left\"")), qPrintable(trace.at(0)));
    QVERIFY2(trace.at(1).contains(QLatin1String("\"Other\\x07Name\"")), qPrintable(trace.at(1)));
}

void tst_UnitFinder::waitingAnswersReportedBeforeQuery()
{
    sUnitSide unitSide;
    QVERIFY(unitSide.Bind());
    cUnitFinder finder(QStringLiteral("Jorra Find"), nullptr);
    QUdpSocket *finderSocket = OnlySocketOf(finder);
    QVERIFY(finderSocket);
    finder.SendQuery();
    // Also takes the first query off the unit's socket, so a datagram pending there later can only
    // be a new query.
    QTRY_COMPARE(unitSide.queries.mReceived.size(), 1);

    // From here on no event loop runs: the answer waits on the finder's socket.
    unitSide.Answer(Bytes("Stage Left\0"));
    QVERIFY(WaitForPending(finderSocket));

    int reports = 0;
    // Starts as true so that the check below fails if no report ever sets it.
    bool querySentBeforeReport = true;
    connect(&finder, &cUnitFinder::UnitSeen, this, [&](const sUnit &unit) {
        ++reports;
        QCOMPARE(unit.unitName, QStringLiteral("Stage Left"));
        // Sampled during the report: nothing pending means the second query has not reached the
        // unit yet.
        querySentBeforeReport = unitSide.queries.Socket().hasPendingDatagrams();
    });
    finder.SendQuery();
    // Checked straight after the call with no event loop in between, so the report must have come
    // from within SendQuery().
    QCOMPARE(reports, 1);
    QVERIFY(!querySentBeforeReport);
    QVERIFY(WaitForPending(&unitSide.queries.Socket()));
    QCOMPARE(unitSide.queries.Socket().receiveDatagram().data(), Bytes("Jorra Find"));
}

void tst_UnitFinder::receiverEndsFinderInsideItsReport_data()
{
    QTest::addColumn<bool>("deleteAtOnce");
    // From a readyRead notification only a stop and a deferred deletion are safe;
    // inside SendQuery, called by its owner, the finder may even be deleted at once.
    QTest::newRow("stop and delete later, read by the event loop") << false;
    QTest::newRow("delete at once, read by SendQuery") << true;
}

void tst_UnitFinder::receiverEndsFinderInsideItsReport()
{
    QFETCH(bool, deleteAtOnce);

    sUnitSide unitSide;
    QVERIFY(unitSide.Bind());
    auto *finder = new cUnitFinder(QStringLiteral("Jorra Find"), nullptr);
    // Becomes null when the finder is destroyed, so the test can see its end without touching a
    // dangling pointer.
    QPointer<cUnitFinder> guard(finder);
    QUdpSocket *finderSocket = OnlySocketOf(*finder);
    QVERIFY(finderSocket);
    finder->SendQuery();
    QTRY_COMPARE(unitSide.queries.mReceived.size(), 1);

    QStringList names;
    connect(finder, &cUnitFinder::UnitSeen, this, [&](const sUnit &unit) {
        names.append(unit.unitName);
        if (deleteAtOnce) {
            // Destroys the finder in the middle of its own signal, so SendQuery() must not touch
            // any member once the emission returns.
            delete guard.data();
        } else {
            guard->Stop();
            guard->deleteLater();
        }
    });
    unitSide.Answer(Bytes("First\0"));
    // Waits behind the first answer. It must never be reported, which shows that reading ends as
    // soon as the receiver has stopped or deleted the finder.
    unitSide.Answer(Bytes("Second\0"));
    if (deleteAtOnce) {
        QVERIFY(WaitForPending(finderSocket));
        finder->SendQuery();
        QVERIFY(guard.isNull());
    } else {
        // Runs the event loop, which first delivers the answer and then carries out the deferred
        // deletion.
        QTRY_VERIFY(guard.isNull());
    }
    QCOMPARE(names, QStringList {QStringLiteral("First")});
    // Nothing went out after the stop: the only query the unit saw is the first.
    QCOMPARE(unitSide.queries.Drain(), 1);
}

QTEST_GUILESS_MAIN(tst_UnitFinder)
#include "tst_unitfinder.moc"
