// The source selector against the console emulator when the console's count
// of sources changes faster than a link's round trip. The emulator holds its
// answers to subscriptions back while the count changes, so every source
// driver that goes meanwhile goes with its link on the way; once the answers
// are let through, the console must hold exactly one subscription per link
// of the drivers the widget has, and values must reach the right sources.

#undef QT_NO_CAST_FROM_ASCII

#include "ConfigClientRig.h"
#include "ConfigTestKit.h"
#include "TraceCapture.h"
#include "WidgetXml.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetSourceSelectorWidget.h"
#include "ZKNetStringDriver.h"
#include "ZKNetSystemBuilder.h"
#include "ZKNetUBYTEDriver.h"

#include <QtCore/QRandomGenerator>
#include <QtTest/QtTest>

#include <memory>

namespace {

// The console's selector: count, current source, 255 names, 255 colours.
constexpr int kSources = 255;
constexpr int kFirstName = 2;
constexpr int kFirstColour = kFirstName + kSources;
// Generous: reached only when something is wrong.
constexpr int kSettleMs = 60000;

QByteArray SelectorObject()
{
    QByteArray text = "sel 0 raw-byte 4\nsel 1 raw-byte 0\n";
    for (int k = 0; k < kSources; ++k)
        text += "sel " + QByteArray::number(kFirstName + k) + " raw-text Name "
            + QByteArray::number(k) + "\n";
    for (int k = 0; k < kSources; ++k)
        text += "sel " + QByteArray::number(kFirstColour + k) + " raw-byte "
            + QByteArray::number(k % 16) + "\n";
    return text;
}

QByteArray SelectorAnswer()
{
    return "sourcesel/0 sel 4096\nsourcesel/0 sel 4097\nsourcesel/0 sel "
        + QByteArray::number(PARAMETER_BASE + kFirstName) + "\nsourcesel/0 sel "
        + QByteArray::number(PARAMETER_BASE + kFirstColour) + "\n";
}

// "<parameter> <handle>" per subscription the console lists, sorted.
QStringList Held(const QStringList &subscribers)
{
    static const QRegularExpression entry(" param=(\\d+) conn=\\d+ handle=(\\d+) method=4096 ");
    QStringList held;
    for (const QString &line : subscribers) {
        const QRegularExpressionMatch match = entry.match(line);
        held.append(match.hasMatch() ? match.captured(1) + " " + match.captured(2) : line);
    }
    held.sort();
    return held;
}

// The same for the links of the drivers the widget has.
QStringList Owned(const cZKNetSourceSelectorWidget &selector)
{
    QStringList owned;
    const auto add = [&owned](int parameter, const cNetObject *driver) {
        owned.append(QString::number(parameter) + " " + QString::number(driver->GetHandle()));
    };
    add(0, selector.GetNumberOfSourcesDriver());
    add(1, selector.GetCurrentSourceDriver());
    const auto &pairs = selector.GetSourceDrivers();
    for (size_t i = 0; i < pairs.size(); ++i) {
        add(kFirstName + int(i), pairs[i].first);
        add(kFirstColour + int(i), pairs[i].second);
    }
    owned.sort();
    return owned;
}

// Counts from 0 to 255 without 4 and without one twice in a row, then 4.
QList<int> RandomCounts(int length, quint32 seed)
{
    QRandomGenerator random(seed);
    QList<int> counts;
    while (counts.size() < length - 1) {
        const int count = int(random.bounded(256));
        if (count != 4 && (counts.isEmpty() || counts.last() != count))
            counts.append(count);
    }
    counts.append(4);
    return counts;
}

} // namespace

class tst_SourceSelectorConsole : public QObject, private cLayoutConsole
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void countChangesWithAnswersOnTheWay_data();
    void countChangesWithAnswersOnTheWay();
    void burstsAsAConsoleSendsThem();
    void heldAnswersCannotFillTheRegistry();
    // Last: the emulator quits.
    void consoleQuitsWithHandlesWaiting();

private:
    cPlainTestConfig mConfig;
    int mNextId = 1;
};

void tst_SourceSelectorConsole::initTestCase()
{
    UNITS_REQUIRE_PRIVATE_NETWORK();
    QVERIFY(Start("SourceSelector",
                  {"--quiet-sends", "--objects", WriteFile(mDir, "objects.txt", SelectorObject()),
                   "--names", WriteFile(mDir, "names.txt", SelectorAnswer())}));
}

void tst_SourceSelectorConsole::countChangesWithAnswersOnTheWay_data()
{
    QTest::addColumn<QList<int>>("counts");
    // Paced: each count's links are all sent before the next count comes, so
    // every driver the next count removes goes with its link on the way.
    QTest::addColumn<bool>("paced");
    QTest::newRow("paced, up and down")
        << QList<int> {200, 17, 255, 3, 128, 0, 90, 250, 1, 60, 4} << true;
    QTest::newRow("paced, random") << RandomCounts(25, 37) << true;
    // As a console's changes may come: a hundred written at once, twice.
    QTest::newRow("hundred at once") << RandomCounts(100, 1) << false;
    QTest::newRow("hundred at once again") << RandomCounts(100, 2) << false;
}

void tst_SourceSelectorConsole::countChangesWithAnswersOnTheWay()
{
    QFETCH(QList<int>, counts);
    QFETCH(bool, paced);
    auto selector
        = MakeWidget<cZKNetSourceSelectorWidgetKorvo>(mNextId++, mConfig, "sourceNumber=\"1\"");
    QVERIFY2(AskForPath(*mClient, *selector, "sourcesel/0"),
             qPrintable(mEmulator.Text().right(2000)));
    QTRY_COMPARE(selector->GetSourceDrivers().size(), size_t(4));
    QTRY_COMPARE(Held(mEmulator.Subscribers("sel")), Owned(*selector));

    const int held = mEmulator.CountLines("^answers held$");
    mEmulator.Command("hold-answers");
    QTRY_COMPARE(mEmulator.CountLines("^answers held$"), held + 1);
    for (const int count : counts) {
        mEmulator.Command("set sel 0 " + QString::number(count));
        if (paced)
            QTRY_VERIFY_WITH_TIMEOUT(int(selector->GetSourceDrivers().size()) == count
                                         && GetSystemBuilder()->IsIdle(),
                                     kSettleMs);
    }
    // 4 comes last only: four pairs are the end of the changes.
    QTRY_VERIFY_WITH_TIMEOUT(
        selector->GetSourceDrivers().size() == 4 && GetSystemBuilder()->IsIdle(), kSettleMs);
    const int released = mEmulator.CountLines("^answers released ");
    mEmulator.Command("release-answers");
    QTRY_COMPARE(mEmulator.CountLines("^answers released "), released + 1);

    // One subscription per link of the drivers the widget has, no other.
    QTRY_COMPARE_WITH_TIMEOUT(Held(mEmulator.Subscribers("sel")), Owned(*selector), kSettleMs);
    QCOMPARE(selector->GetSourceInfoList()->count(), 4);
    // The console's values reach the sources they belong to.
    mEmulator.Command("set sel " + QString::number(kFirstName + 3) + " Renamed");
    QTRY_COMPARE(selector->GetSourceDrivers()[3].first->GetValue(), std::string("Renamed"));
    mEmulator.Command("set sel " + QString::number(kFirstColour + 1) + " 9");
    QTRY_COMPARE(int(selector->GetSourceDrivers()[1].second->GetValue()), 9);
    QTRY_COMPARE(selector->GetSourceDrivers()[0].first->GetValue(), std::string("Name 0"));

    selector.reset();
    QTRY_COMPARE_WITH_TIMEOUT(mEmulator.Subscribers("sel").size(), 0, kSettleMs);
    // The emulator's values go back to the start for the next row.
    mEmulator.Command("set sel 0 4");
    mEmulator.Command("set sel " + QString::number(kFirstName + 3) + " Name 3");
    mEmulator.Command("set sel " + QString::number(kFirstColour + 1) + " 1");
}

// Without held answers, as the changes come from a console: ten bursts of a
// hundred counts written at once, each ending with 4 and followed by 2.5 s of
// quiet. How many subscriptions the console lists after each quiet is printed
// (10 is right: count, current source, four names and four colours); in the
// end, whatever the timing was, it lists one per link of the widget's drivers.
void tst_SourceSelectorConsole::burstsAsAConsoleSendsThem()
{
    auto selector
        = MakeWidget<cZKNetSourceSelectorWidgetKorvo>(mNextId++, mConfig, "sourceNumber=\"1\"");
    QVERIFY2(AskForPath(*mClient, *selector, "sourcesel/0"),
             qPrintable(mEmulator.Text().right(2000)));
    QTRY_COMPARE(Held(mEmulator.Subscribers("sel")), Owned(*selector));
    QStringList seen;
    for (quint32 burst = 0; burst < 10; ++burst) {
        for (const int count : RandomCounts(100, 100 + burst))
            mEmulator.Command("set sel 0 " + QString::number(count));
        QTest::qWait(2500);
        seen.append(QString::number(mEmulator.Subscribers("sel").size()));
    }
    qInfo("subscriptions 2.5 s after each burst: %s", qPrintable(seen.join(' ')));
    QTRY_VERIFY_WITH_TIMEOUT(
        selector->GetSourceDrivers().size() == 4 && GetSystemBuilder()->IsIdle(), kSettleMs);
    QTRY_COMPARE_WITH_TIMEOUT(Held(mEmulator.Subscribers("sel")), Owned(*selector), kSettleMs);
    selector.reset();
    QTRY_COMPARE_WITH_TIMEOUT(mEmulator.Subscribers("sel").size(), 0, kSettleMs);
}

// The console holds its answers while the count swings between 255 and 0,
// each change waited for: more drivers are made and deleted, each with its
// link's answer held, than the registry has handles. No registration fails,
// and once the count has settled at 4 and the answers have come, the console
// holds exactly the links of the widget's drivers and the sources show the
// console's names.
void tst_SourceSelectorConsole::heldAnswersCannotFillTheRegistry()
{
    auto selector
        = MakeWidget<cZKNetSourceSelectorWidgetKorvo>(mNextId++, mConfig, "sourceNumber=\"1\"");
    QVERIFY2(AskForPath(*mClient, *selector, "sourcesel/0"),
             qPrintable(mEmulator.Text().right(2000)));
    QTRY_COMPARE(selector->GetSourceDrivers().size(), size_t(4));
    QTRY_COMPARE(Held(mEmulator.Subscribers("sel")), Owned(*selector));

    const int held = mEmulator.CountLines("^answers held$");
    mEmulator.Command("hold-answers");
    QTRY_COMPARE(mEmulator.CountLines("^answers held$"), held + 1);
    // 2 * 255 drivers go with every swing.
    const int swings = int(ZKNET_MAX_HANDLE) / (2 * kSources) + 20;
    int swung = 0;
    int unregistered = 0;
    bool settled = true;
    QStringList lines;
    {
        cTraceCapture capture;
        for (; swung < swings && settled && unregistered == 0; ++swung) {
            for (const int count : {kSources, 0}) {
                mEmulator.Command("set sel 0 " + QString::number(count));
                settled = QTest::qWaitFor(
                    [&] {
                        return int(selector->GetSourceDrivers().size()) == count
                            && GetSystemBuilder()->IsIdle();
                    },
                    kSettleMs);
                for (const auto &pair : selector->GetSourceDrivers())
                    unregistered += (pair.first->IsRegistered() ? 0 : 1)
                        + (pair.second->IsRegistered() ? 0 : 1);
                if (!settled || unregistered != 0)
                    break;
            }
        }
        lines = capture.Messages();
    }
    const QStringList full = lines.filter(
        QRegularExpression("Registry is full|Not enough handles|Failed to make link"));
    qInfo("%d swings; %d drivers not registered; %d error lines, %d of a full registry", swung,
          unregistered, int(lines.size()), int(full.size()));
    QVERIFY2(settled, qPrintable(mEmulator.Text().right(2000)));
    QCOMPARE(unregistered, 0);
    QCOMPARE(full, QStringList());
    QVERIFY(GetRegistryRouter()->GetNumberOfHeldHandles() <= ZKNET_MAX_HELD_WITHDRAWN_HANDLES);

    mEmulator.Command("set sel 0 4");
    QTRY_VERIFY_WITH_TIMEOUT(
        selector->GetSourceDrivers().size() == 4 && GetSystemBuilder()->IsIdle(), kSettleMs);
    const int released = mEmulator.CountLines("^answers released ");
    mEmulator.Command("release-answers");
    QTRY_COMPARE_WITH_TIMEOUT(mEmulator.CountLines("^answers released "), released + 1, kSettleMs);

    QTRY_COMPARE_WITH_TIMEOUT(Held(mEmulator.Subscribers("sel")), Owned(*selector), kSettleMs);
    QCOMPARE(mEmulator.Subscribers("sel").size(), 2 + 2 * 4);
    QVERIFY(!selector->disabled());
    QCOMPARE(selector->GetSourceInfoList()->count(), 4);
    for (int k = 0; k < 4; ++k)
        QTRY_COMPARE(selector->GetSourceDrivers()[size_t(k)].first->GetValue(),
                     "Name " + std::to_string(k));
    // Everything the console held has been answered.
    QTRY_COMPARE_WITH_TIMEOUT(GetRegistryRouter()->GetNumberOfWithdrawnHandles(), size_t(0),
                              kSettleMs);
    selector.reset();
    QTRY_COMPARE_WITH_TIMEOUT(mEmulator.Subscribers("sel").size(), 0, kSettleMs);
}

// A console that goes while handles wait for its answers (held here) and
// while the widget's drivers have heard from its objects: once it has gone,
// the widget's drivers go too. The handles are freed with one line at most, not
// one for each.
void tst_SourceSelectorConsole::consoleQuitsWithHandlesWaiting()
{
    auto selector
        = MakeWidget<cZKNetSourceSelectorWidgetKorvo>(mNextId++, mConfig, "sourceNumber=\"1\"");
    QVERIFY2(AskForPath(*mClient, *selector, "sourcesel/0"),
             qPrintable(mEmulator.Text().right(2000)));
    QTRY_COMPARE(Held(mEmulator.Subscribers("sel")), Owned(*selector));
    mEmulator.Command("set sel 0 100");
    QTRY_VERIFY_WITH_TIMEOUT(
        selector->GetSourceDrivers().size() == 100 && GetSystemBuilder()->IsIdle(), kSettleMs);
    QTRY_COMPARE_WITH_TIMEOUT(Held(mEmulator.Subscribers("sel")), Owned(*selector), kSettleMs);
    const int held = mEmulator.CountLines("^answers held$");
    mEmulator.Command("hold-answers");
    QTRY_COMPARE(mEmulator.CountLines("^answers held$"), held + 1);
    // Fifty sources made and gone with their answers held: 100 handles wait.
    for (const int count : {150, 100}) {
        mEmulator.Command("set sel 0 " + QString::number(count));
        QTRY_VERIFY_WITH_TIMEOUT(int(selector->GetSourceDrivers().size()) == count
                                     && GetSystemBuilder()->IsIdle(),
                                 kSettleMs);
    }
    QTRY_VERIFY(GetRegistryRouter()->GetNumberOfWithdrawnHandles() >= 100);

    QStringList lines;
    bool gone = false;
    {
        cTraceCapture capture;
        gone = mEmulator.Quit()
            && QTest::qWaitFor(
                   [] { return GetRegistryRouter()->GetNumberOfWithdrawnHandles() == 0; },
                   kSettleMs);
        selector.reset(); // what its drivers print as they go comes on this thread
        lines = capture.Messages();
    }
    const QStringList freed = lines.filter(QRegularExpression("freed without"));
    qInfo("%d lines about handles freed without an answer", int(freed.size()));
    QVERIFY(gone);
    QVERIFY2(freed.size() <= 1, qPrintable(freed.join('\n')));
    QCOMPARE(GetRegistryRouter()->GetNumberOfWithdrawnHandles(), size_t(0));
}

QTEST_GUILESS_MAIN(tst_SourceSelectorConsole)
#include "tst_sourceselectorconsole.moc"
