#pragma once

#include "NetworkTestKit.h"
#include "TraceCapture.h"

#include <QtTest/QTest>

// The other id of a connection made to the manager's own accepting side.
inline UWORD AcceptedSideOf(cNetworkConnection *manager, UWORD connectingId)
{
    for (UWORD id = 1; id <= ZKNET_MAX_CONNECTIONS; ++id) {
        if (id != connectingId && manager->GetConnectionThreadForID(id))
            return id;
    }
    return ZK_NET_NO_CONNECTION;
}

// A unit whose keep-alives stop: with keep-alives every tick both ways, the
// accepting side's keep-alives are stopped. The connecting side is warned
// 4 to 5 ticks after the last keep-alive arrived and declared lost 29 to 30
// ticks after it, with every net object told before LostComms; a new
// connection that gets the same id starts without a warning to clear.
inline void RunSilentUnitScenario(int tickMs, const QHostAddress &address)
{
    const std::string host = address.toString().toStdString();
    const QString hostText = QString::fromStdString(host);
    const int slackMs = qMax(tickMs / 2, 200);

    cTestKernel kernel {cTestKernel::Bare()};
    cEventLog log;
    cClosedRecorder one("one", log);
    cClosedRecorder two("two", log);
    cKeepAliveWatch watch(log);
    cManagerScope manager(tickMs);
    LogManagerSignals(manager.Get(), log);
    watch.Install();
    cServerThread server(address);
    QVERIFY(server.IsListening());

    const UWORD id = NetworkConnectToHost(host.c_str());
    QVERIFY(id != ZK_NET_NO_CONNECTION);
    QTRY_COMPARE(NetworkGetNumberOfConnections(), UBYTE(2));
    const UWORD accepted = AcceptedSideOf(manager.Get(), id);
    QVERIFY(accepted != ZK_NET_NO_CONNECTION);
    QTRY_VERIFY_WITH_TIMEOUT(watch.KeepAlives(id) >= 3 && watch.KeepAlives(accepted) >= 3,
                             8 * tickMs + 2000);
    QVERIFY(!log.Has(QStringLiteral("low %1 1").arg(id)));

    // The unit falls silent.
    Q_EMIT manager->LostCommsSender()->ConnectionClosedSignal(accepted);
    const QString lost = QStringLiteral("lostcomms %1 %2").arg(id).arg(hostText);
    bool ended = false;
    const QStringList trace = CaptureTraceMessages(
        [&] { ended = WaitFor([&] { return log.Has(lost); }, 32 * tickMs + 5000); });
    QVERIFY(ended);

    const qint64 last = watch.LastKeepAlive(id);
    const qint64 warned = log.TimeOf(QStringLiteral("low %1 1").arg(id));
    const qint64 disconnected
        = log.TimeOf(QStringLiteral("disconnected %1 %2").arg(id).arg(hostText));
    QVERIFY(warned >= 0 && disconnected >= 0);
    QVERIFY2(
        warned - last >= 4 * tickMs - 20 && warned - last <= 5 * tickMs + slackMs,
        qPrintable(QStringLiteral("warned %1 ms after the last keep-alive").arg(warned - last)));
    QVERIFY2(disconnected - last >= 29 * tickMs - 20
                 && disconnected - last <= 30 * tickMs + slackMs,
             qPrintable(
                 QStringLiteral("lost %1 ms after the last keep-alive").arg(disconnected - last)));

    // Order: warning, every net object told (the id still named), then, with
    // the teardown's locks released, disconnected and LostComms.
    const QStringList names = log.Names();
    const QString closed = QStringLiteral("closed %1 lost named").arg(id);
    QCOMPARE(int(names.count(closed)), 2);
    const auto at = [&names](const QString &name) { return names.indexOf(name); };
    QVERIFY(at(QStringLiteral("low %1 1").arg(id))
            < at(names.filter(QStringLiteral("disconnected %1 ").arg(id)).value(0)));
    QVERIFY(names.lastIndexOf(closed)
            < at(names.filter(QStringLiteral("disconnected %1 ").arg(id)).value(0)));
    QVERIFY(names.lastIndexOf(closed) < at(lost));
    QVERIFY(trace.join(QLatin1Char('\n'))
                .contains(QStringLiteral("Communication lost to unit - %1").arg(hostText)));
    QVERIFY(NetworkGetHostName(id).empty());

    // The accepting side sees its peer go and closes its own id.
    QTRY_COMPARE_WITH_TIMEOUT(NetworkGetNumberOfConnections(), UBYTE(0), 5000);
    QVERIFY(log.Has(QStringLiteral("closed %1 requested named").arg(accepted)));

    // A new connection gets the same id back; the warning went with the old
    // one, so the new one, kept alive, is never told of a warning or its end.
    const UWORD again = NetworkConnectToHost(host.c_str());
    QCOMPARE(again, id);
    const int before = watch.KeepAlives(id);
    QTRY_VERIFY_WITH_TIMEOUT(watch.KeepAlives(id) >= before + 3, 8 * tickMs + 2000);
    QVERIFY(!log.Has(QStringLiteral("low %1 0").arg(id)));
    QCOMPARE(int(log.Names().count(QStringLiteral("low %1 1").arg(id))), 1);
}
