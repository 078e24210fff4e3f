#include "SilentUnitScenario.h"

// The keep-alive watch at its real one-second tick: a silent unit is warned
// about 4 to 5 seconds and lost 29 to 30 seconds after its last keep-alive.
class tst_LostCommsRealTime : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void silentUnitAtRealTime()
    {
        RunSilentUnitScenario(ZKNET_LOST_COMMS_TICK_MS, QHostAddress(QStringLiteral("127.0.65.1")));
    }
};

QTEST_GUILESS_MAIN(tst_LostCommsRealTime)
#include "tst_lostcommsrealtime.moc"
