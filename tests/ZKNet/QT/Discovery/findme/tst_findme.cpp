/*
 * Tests cFindMe over real loopback UDP: the announcements it broadcasts to the answer port and its
 * direct answers to queries on the query port. Except in the last test, the announce timer never
 * fires and TimerFired is called by hand. UDP gives no sign that nothing was sent, so tests send a
 * marker last and count what came before it, which needs datagrams to arrive in sending order.
 * Listeners are bound before the announcer ticks, since a datagram sent to a port nobody holds is
 * lost.
 */
#include "DiscoveryTestSupport.h"
#include "TraceCapture.h"
#include "ZKNetDiscoveryMessages.h"
#include "ZKNetFindMe.h"

#include <QtTest/QtTest>

namespace {

// An announce interval the timer never reaches during a test: ticks are given by hand.
constexpr int kNoTicks = 3600 * 1000;

const QString kVireo = QStringLiteral("Vireo Find");
const QHostAddress kLoopbackBroadcast(QStringLiteral("127.255.255.255"));

// Listens on the discovery port beside anything else that does.
bool BindAnnouncementListener(cUdpPeer &listener)
{
    return listener.Bind(QHostAddress(QHostAddress::AnyIPv4), kDiscoveryAnswerPort,
                         QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint);
}

// Sends a marker to the listener and waits for it; everything sent before it
// from this processor has arrived by then. Returns what came before the marker.
QList<QNetworkDatagram> ReceivedBeforeMarker(cUdpPeer &listener)
{
    cUdpPeer marker;
    marker.Send("marker", QHostAddress(QHostAddress::LocalHost), kDiscoveryAnswerPort);
    // isEmpty is tested first because last() needs a non-empty list. A timeout returns an empty
    // list, so a caller that expects one announcement then fails on its size check.
    if (!QTest::qWaitFor([&] {
            return !listener.mReceived.isEmpty() && listener.mReceived.last().data() == "marker";
        }))
        return {};
    QList<QNetworkDatagram> before = listener.mReceived;
    before.removeLast();
    listener.mReceived.clear();
    return before;
}

} // namespace

class tst_FindMe : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void answersOnlyTheBareQuery_data();
    void answersOnlyTheBareQuery();
    void listensOnlyWhenAsked_data();
    void listensOnlyWhenAsked();
    void announcement_data();
    void announcement();
    void newReplyInNextAnswers();
    void unusableReplyReported();
    void announcesOncePerAddress();
    void announcesEveryInterval();
};

void tst_FindMe::initTestCase()
{
    DISCOVERY_REQUIRE_PRIVATE_NETWORK();
    KeepLoopbackSendOrder();
}

// The match is on the exact bytes: another letter case, a trailing space or a trailing zero makes
// a query that gets no answer. The tagged form, with a zero and V2 after the name, goes unanswered
// as well.
void tst_FindMe::answersOnlyTheBareQuery_data()
{
    QTest::addColumn<QByteArray>("query");
    QTest::addColumn<bool>("answered");
    QTest::newRow("bare query") << Bytes("Vireo Find") << true;
    QTest::newRow("tagged query") << Bytes("Vireo Find\0V2\0") << false;
    QTest::newRow("name and a zero") << Bytes("Vireo Find\0") << false;
    QTest::newRow("other letter case") << Bytes("vireo find") << false;
    QTest::newRow("name and a space") << Bytes("Vireo Find ") << false;
    QTest::newRow("start of the name") << Bytes("Vireo") << false;
    QTest::newRow("other find name") << Bytes("Quarn Find") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

// Two askers with ports of their own keep the answers apart. In the row "empty" markerAsker gets
// its answer while asker must still have none; in "bare query" both get the unit name with its
// closing zero.
void tst_FindMe::answersOnlyTheBareQuery()
{
    QFETCH(QByteArray, query);
    QFETCH(bool, answered);

    cFindMe findMe(kVireo, QStringLiteral("Stage Left"), QStringLiteral("Desk A"), nullptr, true,
                   kNoTicks);
    QVERIFY(findMe.IsAnsweringQueries());
    cUdpPeer asker;
    QVERIFY(asker.Bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    cUdpPeer markerAsker;
    QVERIFY(markerAsker.Bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));

    asker.Send(query, QHostAddress(QHostAddress::LocalHost), kDiscoveryQueryPort);
    markerAsker.Send(Bytes("Vireo Find"), QHostAddress(QHostAddress::LocalHost),
                     kDiscoveryQueryPort);
    // The queries are answered in order: once the marker's answer is back, an
    // answer to the first would be waiting already.
    QTRY_COMPARE(markerAsker.mReceived.size(), 1);
    QCOMPARE(markerAsker.mReceived.first().data(), Bytes("Stage Left\0"));
    QCOMPARE(asker.Drain(), answered ? 1 : 0);
    if (answered)
        QCOMPARE(asker.mReceived.first().data(), Bytes("Stage Left\0"));
}

void tst_FindMe::listensOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("answerQueries");
    QTest::newRow("answers queries") << true;
    QTest::newRow("announces only") << false;
}

void tst_FindMe::listensOnlyWhenAsked()
{
    QFETCH(bool, answerQueries);
    cFindMe findMe(kVireo, QStringLiteral("Stage Left"), QString(), nullptr, answerQueries,
                   kNoTicks);
    QCOMPARE(findMe.IsAnsweringQueries(), answerQueries);
    QUdpSocket other;
    // Binding without a sharing mode fails while findMe holds the query port and succeeds when it
    // never opened it, so the result must be the opposite of answerQueries.
    QCOMPARE(other.bind(QHostAddress(QHostAddress::AnyIPv4), kDiscoveryQueryPort), !answerQueries);
}

// An announcement is four fields, each closed by a zero: tag, find name, reply and information.
// Empty information still sends its zero, hence the two zeros after J1. In the UTF-8 row the
// escape \xbc ends at the h because h is no hex digit; a letter from a to f there would be
// swallowed into the escape.
void tst_FindMe::announcement_data()
{
    QTest::addColumn<QString>("findName");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("info");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("plain") << kVireo << QStringLiteral("Stage Left") << QStringLiteral("Desk A")
                           << Bytes("ZK_UFV2\0Vireo Find\0Stage Left\0Desk A\0");
    QTest::newRow("empty information") << QStringLiteral("Jorra Find") << QStringLiteral("J1")
                                       << QString() << Bytes("ZK_UFV2\0Jorra Find\0J1\0\0");
    QTest::newRow("UTF-8") << kVireo << QStringLiteral("B\u00fchne 1")
                           << QStringLiteral("Saal \u20ac")
                           << Bytes("ZK_UFV2\0Vireo Find\0B\xc3\xbchne 1\0Saal \xe2\x82\xac\0");
}

// Expecting exactly one datagram assumes a network with one usable address, as one is sent per
// address.
void tst_FindMe::announcement()
{
    QFETCH(QString, findName);
    QFETCH(QString, reply);
    QFETCH(QString, info);
    QFETCH(QByteArray, bytes);

    cUdpPeer listener;
    QVERIFY(BindAnnouncementListener(listener));
    cFindMe findMe(findName, reply, info, nullptr, false, kNoTicks);
    findMe.TimerFired();
    const QList<QNetworkDatagram> announcements = ReceivedBeforeMarker(listener);
    QCOMPARE(announcements.size(), 1);
    QCOMPARE(announcements.first().data(), bytes);
    QCOMPARE(announcements.first().destinationAddress(), kLoopbackBroadcast);
}

// A changed reply must reach both ways out: the third field of the next announcement, with the
// information unchanged, and the direct answer, which carries the reply and its zero alone.
void tst_FindMe::newReplyInNextAnswers()
{
    cUdpPeer listener;
    QVERIFY(BindAnnouncementListener(listener));
    cFindMe findMe(kVireo, QStringLiteral("Stage Left"), QStringLiteral("Desk A"), nullptr, true,
                   kNoTicks);
    findMe.SetReply(QStringLiteral("B\u00fchne"));
    QCOMPARE(findMe.GetReply(), QStringLiteral("B\u00fchne"));

    findMe.TimerFired();
    const QList<QNetworkDatagram> announcements = ReceivedBeforeMarker(listener);
    QCOMPARE(announcements.size(), 1);
    QCOMPARE(announcements.first().data(), Bytes("ZK_UFV2\0Vireo Find\0B\xc3\xbchne\0Desk A\0"));

    cUdpPeer asker;
    QVERIFY(asker.Bind(QHostAddress(QStringLiteral("127.0.0.2")), 0));
    asker.Send(Bytes("Vireo Find"), QHostAddress(QHostAddress::LocalHost), kDiscoveryQueryPort);
    QTRY_COMPARE(asker.mReceived.size(), 1);
    QCOMPARE(asker.mReceived.first().data(), Bytes("B\xc3\xbchne\0"));
}

// SetReply only reports a name with a control character; it still stores it, as the last check
// shows. The good name goes first to show that SetReply is otherwise silent.
void tst_FindMe::unusableReplyReported()
{
    cFindMe findMe(kVireo, QStringLiteral("Stage Left"), QString(), nullptr, false, kNoTicks);
    const QStringList good = CaptureTraceMessages([&] { findMe.SetReply(QStringLiteral("B1")); });
    QCOMPARE(good, QStringList());
    const QStringList bad = CaptureTraceMessages([&] { findMe.SetReply(Text("Stage\tLeft")); });
    QCOMPARE(bad,
             QStringList {QStringLiteral("ERROR: The unit name \"Stage\\x09Left\" holds a zero or "
                                         "control character: discovering hosts will ignore this "
                                         "unit")});
    QCOMPARE(findMe.GetReply(), Text("Stage\tLeft"));
}

void tst_FindMe::announcesOncePerAddress()
{
    cUdpPeer listener;
    QVERIFY(BindAnnouncementListener(listener));
    cFindMe findMe(kVireo, QStringLiteral("Stage Left"), QString(), nullptr, false, kNoTicks);
    // One announcement per usable address (every address but 127.0.0.1), and
    // nothing reported on a host that has none.
    const QStringList trace = CaptureTraceLines([&] { findMe.TimerFired(); });
    QCOMPARE(trace, QStringList());
    const QList<QNetworkDatagram> announcements = ReceivedBeforeMarker(listener);
    QCOMPARE(announcements.size(), NamespaceAddresses().size());
    for (const QNetworkDatagram &announcement : announcements) {
        QCOMPARE(announcement.data(), Bytes("ZK_UFV2\0Vireo Find\0Stage Left\0\0"));
        QCOMPARE(announcement.destinationAddress(), kLoopbackBroadcast);
    }
}

void tst_FindMe::announcesEveryInterval()
{
    cUdpPeer listener;
    QVERIFY(BindAnnouncementListener(listener));
    cFindMe findMe(kVireo, QStringLiteral("Stage Left"), QString(), nullptr, false, 100);
    QTRY_VERIFY(listener.mReceived.size() >= 3);
    // A datagram arrives no earlier than it was sent, and the k-th one is sent no
    // earlier than k intervals after the start (the listener's clock started
    // before the announcer), however late a loaded machine delivers them.
    for (int k = 1; k < 3; ++k) {
        // For k = 1 and 2 the lower bounds are 80 ms and 180 ms, 20 ms less than the nominal times
        // to allow for timer tolerance. The first datagram is not checked.
        const qint64 receivedAt = listener.mReceivedAtMs.at(k);
        QVERIFY2(receivedAt >= k * 100 - 20,
                 qPrintable(QStringLiteral("announcement %1 at %2 ms").arg(k).arg(receivedAt)));
    }
}

QTEST_GUILESS_MAIN(tst_FindMe)
#include "tst_findme.moc"
