// A layout of 500 live widgets (scripts/make-scale-config.py) downloaded from
// the console emulator in its whole-layout mode and reloaded 50 times by
// configuration updates from the console, as a wall panel's layout is over a
// day: every reload brings every widget back online, and the memory the
// program holds after the last reload is within 5 % of that after the first.
// In the sanitizer build every widget torn down and made again is checked, and
// the leak check at exit finds what a reload lost.

#include "Application.h"
#include "EmbeddedAssets.h"
#include "RunnerConfig.h"
#include "RunnerLayout.h"
#include "UnitsTestKit.h"
#include "ZKNetSystemBuilder.h"
#include "ZKNetWidget.h"

#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtGui/QGuiApplication>
#include <QtTest/QSignalSpy>
#include <QtTest/QtTest>

#include <malloc.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SURFEX_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define SURFEX_ASAN 1
#endif
#if defined(SURFEX_ASAN)
// The sanitizer runtime's count of the bytes allocated and not freed (its
// header comes with clang only).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

#include <cstddef>
#include <functional>
#include <memory>

namespace {

constexpr int kWidgets = 500;
constexpr int kReloads = 50;
constexpr int kTimeoutMs = 60000;

// Bytes the program holds on the heap now.
double HeldBytes()
{
#if defined(SURFEX_ASAN)
    return double(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd);
#endif
}

// The layout's console widgets, each online and enabled.
int OnlineWidgets(cApplication *app)
{
    cRunnerConfig *config = app->GetCurrentConfig();
    if (!config || config->GetLayouts()->count() != 1)
        return 0;
    QList<cZKNetWidget *> widgets;
    static_cast<cRunnerLayout *>(config->GetLayouts()->get(0))->GetZKNetWidgets(widgets);
    int online = 0;
    for (const cZKNetWidget *widget : widgets)
        online += widget->IsOnline() && !widget->disabled() ? 1 : 0;
    return online;
}

// Runs the event loop until done() holds (checked every millisecond) or the
// time is up; whether it holds.
bool WaitFor(const std::function<bool()> &done, int timeoutMs = kTimeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// What is left to do after a reload: deferred deletions, queued calls.
void Settle()
{
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTest::qWait(20);
    }
}

} // namespace

class tst_LayoutReload : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void fiftyReloadsHoldNoMore();
};

void tst_LayoutReload::fiftyReloadsHoldNoMore()
{
    QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("Scale.xml"));
    QProcess make;
    make.start(QStringLiteral("python3"),
               {QStringLiteral(SURFEX_SOURCE_DIR "/scripts/make-scale-config.py"), config,
                QString::number(kWidgets)});
    QVERIFY(make.waitForFinished(30000));
    QVERIFY2(make.exitCode() == 0, make.readAllStandardError().constData());
    QFile logins(dir.filePath(QStringLiteral("logins")));
    QVERIFY(logins.open(QIODevice::WriteOnly));
    logins.write("operator s3cret\n");
    logins.close();

    cLoggedEmulatorProcess emulator;
    QVERIFY2(emulator.Start(dir.filePath(QStringLiteral("emulator.log")),
                            {QStringLiteral("--no-announce"), QStringLiteral("--address"),
                             QStringLiteral("127.0.0.1"), QStringLiteral("--quiet-sends"),
                             QStringLiteral("--logins"), logins.fileName(),
                             QStringLiteral("--config"), config, QStringLiteral("--layout")}),
             qPrintable(emulator.Text()));

    auto app = std::make_unique<cApplication>(0, false, false, false);
    app->StartNetworking();
    QSignalSpy found(app.get(), &cApplication::connectionAttemptSuccessful);
    app->connectToPrimaryUnit(QStringLiteral("127.0.0.1"));
    QTRY_COMPARE_WITH_TIMEOUT(found.count(), 1, kTimeoutMs);
    app->setUsername(QStringLiteral("operator"));
    app->setPassword(QStringLiteral("s3cret"));
    QSignalSpy downloaded(app.get(), &cApplication::downloadConfigSuccessful);
    QSignalSpy failed(app.get(), &cApplication::downloadConfigFailed);
    app->downloadConfig();

    double afterFirst = 0;
    for (int reload = 0; reload <= kReloads; ++reload) {
        if (reload > 0)
            emulator.Command(QStringLiteral("config-updated"));
        QVERIFY2(WaitFor([&] { return downloaded.count() == reload + 1 || failed.count() > 0; }),
                 qPrintable(QStringLiteral("reload %1 was not downloaded").arg(reload)));
        QCOMPARE(failed.count(), 0);
        // As the connecting page does when the download is done.
        app->GetCurrentConfig()->setOnline();
        QVERIFY2(WaitFor([&] { return OnlineWidgets(app.get()) == kWidgets; }),
                 qPrintable(QStringLiteral("after reload %1, %2 of %3 widgets online")
                                .arg(reload)
                                .arg(OnlineWidgets(app.get()))
                                .arg(kWidgets)));
        // Once every link asked for is made or failed (those of the widgets
        // a reload removed fail), no widget of the layout failed its link:
        // a failure disables the widget.
        cSystemBuilder *builder = GetSystemBuilder();
        QVERIFY(builder);
        QVERIFY2(
            WaitFor([&] {
                return builder->GetLinksMade() + builder->GetLinksFailed()
                    == builder->GetLinksRequested();
            }),
            qPrintable(QStringLiteral("after reload %1, links still outstanding").arg(reload)));
        QCoreApplication::processEvents();
        QVERIFY2(OnlineWidgets(app.get()) == kWidgets,
                 qPrintable(QStringLiteral("after reload %1, %2 of %3 widgets stayed enabled")
                                .arg(reload)
                                .arg(OnlineWidgets(app.get()))
                                .arg(kWidgets)));
        if (reload == 1) {
            Settle();
            afterFirst = HeldBytes();
        }
    }
    Settle();
    const double afterLast = HeldBytes();
    QVERIFY2(afterLast <= afterFirst * 1.05,
             qPrintable(QStringLiteral("held %1 KiB after the first reload, %2 KiB after the %3th")
                            .arg(afterFirst / 1024, 0, 'f', 0)
                            .arg(afterLast / 1024, 0, 'f', 0)
                            .arg(kReloads)));
    // Every path the widgets asked had an answer (the emulator hosts no
    // metering sources: the meters link to its layout objects).
    const QString log = emulator.Text();
    const QRegularExpression unanswered(
        QStringLiteral("error: layout: (?!no rule answers the pattern \"metering-sources\")"));
    const qsizetype error = log.indexOf(unanswered);
    QVERIFY2(error < 0, qPrintable(log.mid(error, 300)));
    app.reset();
}

int main(int argc, char **argv)
{
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QGuiApplication application(argc, argv);
    QCoreApplication::setOrganizationName(QStringLiteral("Zenkor"));
    QCoreApplication::setApplicationName(QStringLiteral("Surfex App Layout Reload Test"));
    RegisterEmbeddedAssets();
    tst_LayoutReload test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_layoutreload.moc"
