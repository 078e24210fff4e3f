// A layout of 500 live widgets (scripts/make-scale-config.py) downloaded from
// the console emulator in its whole-layout mode and reloaded 50 times by
// configuration updates from the console, as a wall panel's layout is over a
// day: every reload brings every widget back online, and the memory the
// program holds at the end is within 2 % of what it held once warmed up
// (what the first ten reloads set up once is not counted). The heap is read
// after every reload from the tenth on, and the least reading of the first
// five is compared with the least of the last five: a buffer that is held
// for a moment at one reading does not count, while a widget lost at every
// reload (20 to 30 KiB each, some 3.5 % over the 36 reloads between the two)
// does. A reload is done when
// every widget is online, every source selector has made the drivers of the
// sources the console counts, and every link asked for is made or failed:
// measured earlier, a selector's sources may be there at one reading and not
// at the other. In the sanitizer build every widget torn down and
// made again is checked, and the leak check at exit finds what a reload lost.

#include "Application.h"
#include "EmbeddedAssets.h"
#include "RunnerConfig.h"
#include "RunnerLayout.h"
#include "UnitsTestKit.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetSourceSelectorWidget.h"
#include "ZKNetSystemBuilder.h"
#include "ZKNetUBYTEDriver.h"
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
#else
// Without the sanitizer the test counts the bytes itself: the C library's own
// figures (mallinfo) also count what its per-thread caches and arenas keep of
// freed blocks, which drifts by about as much as a widget a reload on a busy
// machine. Every allocation of the process (Qt's included) comes through
// these, which hand the work to the C library's own functions.
#include <atomic>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void *__libc_memalign(size_t alignment, size_t size);
void *__libc_valloc(size_t size);
void *__libc_pvalloc(size_t size);
void __libc_free(void *block);
}

namespace {
std::atomic<long long> gLiveBytes {0};

void *Counted(void *block)
{
    if (block)
        gLiveBytes.fetch_add(static_cast<long long>(malloc_usable_size(block)),
                             std::memory_order_relaxed);
    return block;
}
} // namespace

extern "C" {
void *malloc(size_t size)
{
    return Counted(__libc_malloc(size));
}

void *calloc(size_t count, size_t size)
{
    return Counted(__libc_calloc(count, size));
}

void free(void *block)
{
    if (!block)
        return;
    gLiveBytes.fetch_sub(static_cast<long long>(malloc_usable_size(block)),
                         std::memory_order_relaxed);
    __libc_free(block);
}

void *realloc(void *block, size_t size)
{
    const long long before = block ? static_cast<long long>(malloc_usable_size(block)) : 0;
    void *moved = __libc_realloc(block, size);
    if (moved || size == 0) {
        gLiveBytes.fetch_sub(before, std::memory_order_relaxed);
        Counted(moved);
    }
    return moved;
}

void *memalign(size_t alignment, size_t size)
{
    return Counted(__libc_memalign(alignment, size));
}

void *aligned_alloc(size_t alignment, size_t size)
{
    return Counted(__libc_memalign(alignment, size));
}

void *valloc(size_t size)
{
    return Counted(__libc_valloc(size));
}

void *pvalloc(size_t size)
{
    return Counted(__libc_pvalloc(size));
}

int posix_memalign(void **block, size_t alignment, size_t size)
{
    void *made = __libc_memalign(alignment, size);
    if (!made)
        return 12; // ENOMEM
    *block = Counted(made);
    return 0;
}
}
#endif

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kWidgets = 500;
constexpr int kReloads = 50;
// The first reload after which the program is measured for the comparison.
constexpr int kWarmedUp = 10;
// How many readings at each end are taken together (the least of them).
constexpr int kEndReadings = 5;
// What the held heap may grow by, from the warmed-up readings to the last.
constexpr double kAllowedGrowth = 0.02;
constexpr int kTimeoutMs = 60000;

// Bytes the program holds on the heap now.
double HeapBytes()
{
#if defined(SURFEX_ASAN)
    return double(__sanitizer_get_current_allocated_bytes());
#else
    return double(gLiveBytes.load());
#endif
}

// What the program holds once idle: the least of a few readings of the heap,
// so that the messages on their way through at one reading do not count.
double HeldBytes()
{
    double least = HeapBytes();
    for (int i = 0; i < 10; ++i) {
        QTest::qWait(20);
        least = std::min(least, HeapBytes());
    }
    return least;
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

// Whether every source selector of the layout has made the drivers of the
// sources the console counts (it makes them, and links them, once the count
// has come: after its own links are made).
bool SourcesListed(cApplication *app)
{
    QList<cZKNetWidget *> widgets;
    static_cast<cRunnerLayout *>(app->GetCurrentConfig()->GetLayouts()->get(0))
        ->GetZKNetWidgets(widgets);
    for (cZKNetWidget *widget : std::as_const(widgets)) {
        const auto *selector = qobject_cast<cZKNetSourceSelectorWidget *>(widget);
        if (!selector || !selector->GetNumberOfSourcesDriver())
            continue;
        const int count = selector->GetNumberOfSourcesDriver()->GetValue();
        if (count == 0 || int(selector->GetSourceDrivers().size()) != count)
            return false;
    }
    return true;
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
    // The handles of the drivers a reload deleted are freed once the console
    // has answered the round trip behind their withdrawal; the messages on
    // their way are delivered.
    cRegistryRouter *router = GetRegistryRouter();
    WaitFor([&] {
        return router->GetNumberOfWithdrawnHandles() == 0
            && router->GetNumberOfBufferedMessages() == 0;
    });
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

    std::vector<double> held; // after each reload from kWarmedUp on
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
        QVERIFY2(WaitFor([&] { return SourcesListed(app.get()); }),
                 qPrintable(QStringLiteral("after reload %1, a source selector has not listed "
                                           "its sources")
                                .arg(reload)));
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
        if (reload >= kWarmedUp) {
            Settle();
            held.push_back(HeldBytes());
        }
    }
    const double warmedUp = *std::min_element(held.begin(), held.begin() + kEndReadings);
    const double last = *std::min_element(held.end() - kEndReadings, held.end());
    const QString figures
        = QStringLiteral("held %1 KiB after reloads %2-%3, %4 KiB after reloads %5-%6 (%7 %)")
              .arg(warmedUp / 1024, 0, 'f', 0)
              .arg(kWarmedUp)
              .arg(kWarmedUp + kEndReadings - 1)
              .arg(last / 1024, 0, 'f', 0)
              .arg(kReloads - kEndReadings + 1)
              .arg(kReloads)
              .arg((last / warmedUp - 1) * 100, 0, 'f', 2);
    qInfo("%s", qPrintable(figures));
    QVERIFY2(last <= warmedUp * (1 + kAllowedGrowth), qPrintable(figures));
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
