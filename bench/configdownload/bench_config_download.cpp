// A 10 MB configuration downloaded from the console emulator over a version-2
// connection in chunks of 32000 bytes, into the runner's temporary file, beside
// a bare loopback TCP transfer of the same bytes between two threads. While
// the download runs, a 1 ms timer on the GUI thread measures how late it fires:
// the counter max_gui_stall_ms is the worst lateness seen (goal: below 16 ms).
// Opens sockets on loopback only: run it inside the private network namespace.
#include "BenchSupport.h"
#include "ConfigClientRig.h"
#include "ZKNetNetworkHooks.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <thread>

namespace {

constexpr int kConfigBytes = 10 * 1000 * 1000;

// The bytes depend on their position alone, so both benchmarks move the same data. i * 131 repeats
// every 256 bytes; the i >> 9 term changes every 512, so the blocks differ: byte 0 is 0, while
// byte 512 is 0 ^ 1 = 1.
QByteArray ConfigBytes()
{
    QByteArray bytes(kConfigBytes, '\0');
    for (int i = 0; i < kConfigBytes; ++i)
        bytes[i] = char((i * 131) ^ (i >> 9));
    return bytes;
}

// Keeps one emulator and one logged-in client for the whole run. The constructor returns early
// when a step fails, leaving mReady false and perhaps mClient null, so mReady has to be tested
// before the client is used.
struct sDownloadRig
{
    QTemporaryDir mDir;
    cApplicationKernel mKernel;
    cEmulatorProcess mEmulator;
    std::unique_ptr<cRunnerSurfexControllerConfigClient> mClient;
    cClientEvents *mEvents = nullptr;
    bool mReady = false;

    sDownloadRig()
    {
        const QString config = WriteFile(mDir, QStringLiteral("config.xml"), ConfigBytes());
        if (!mEmulator.Start(UsersOptions(mDir)
                             + QStringList {QStringLiteral("--config"), config,
                                            QStringLiteral("--chunk-size"),
                                            QStringLiteral("32000")}))
            return;
        mClient = FoundClient("BenchClient", &mEvents);
        // The order of the tests matters: the events are read once a client exists, and the login
        // is tried after a successful seek.
        if (!mClient || mEvents->Last() != QLatin1String("SeekSuccessful")
            || !LogIn(mClient.get(), mEvents))
            return;
        // Version-2 frames are granted within a moment.
        QElapsedTimer clock;
        clock.start();
        while (!NetworkConnectionUsesV2Messages(mClient->GetManagerConnectionId())
               && clock.elapsed() < 3000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Asked again because the loop above also ends after 3 seconds; mReady must tell the state
        // of the connection, not that the wait is over.
        mReady = NetworkConnectionUsesV2Messages(mClient->GetManagerConnectionId());
    }
    ~sDownloadRig() { mClient.reset(); }
};

sDownloadRig *gRig = nullptr;

void BM_ConfigDownload(benchmark::State &state)
{
    if (!gRig || !gRig->mReady) {
        state.SkipWithError("no emulator connection (run inside the private namespace)");
        return;
    }
    cRunnerSurfexControllerConfigClient *client = gRig->mClient.get();
    // Declared outside the iterations, so the counter reports the worst tick of the whole run.
    double worstStallMs = 0;
    QElapsedTimer sinceTick;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        // Lateness is the time since the last tick less the 1 ms interval: a gap of 5.2 ms counts
        // as 4.2 ms. An early tick gives a negative value, which the maximum ignores.
        const double late = double(sinceTick.nsecsElapsed()) / 1e6 - 1.0;
        worstStallMs = std::max(worstStallMs, late);
        sinceTick.restart();
    });
    for (auto _ : state) {
        // The counts grow from one iteration to the next, so the end of a download shows as a
        // change in them. Both are taken before the request, or an event raised during the call
        // would be missed.
        const int before = gRig->mEvents->Count(QStringLiteral("DownloadConfigSuccessful"));
        const int failedBefore = gRig->mEvents->Count(QStringLiteral("DownloadConfigFailed"));
        // Started afresh for each download, so that the time between two downloads, when the timer
        // is stopped, does not count as a stall.
        sinceTick.start();
        tick.start();
        client->DownloadConfig(0, {});
        while (gRig->mEvents->Count(QStringLiteral("DownloadConfigSuccessful")) == before) {
            if (gRig->mEvents->Count(QStringLiteral("DownloadConfigFailed")) != failedBefore) {
                state.SkipWithError("download failed");
                std::fprintf(stderr, "%s\n", qPrintable(gRig->mEmulator.Text().right(3000)));
                // Leaves the waiting loop alone: the timer is still stopped and the device's size
                // still checked below.
                break;
            }
            // Sleeps until an event comes (the tick brings one every
            // millisecond): the waiting thread takes no core from the download.
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        tick.stop();
        {
            // The device is examined under the client's download mutex, and the inner scope
            // releases it before DownloadNextQueued is called.
            std::lock_guard<std::mutex> lock(client->DownloadMutex());
            if (!client->GetDownloadDevice() || client->GetDownloadDevice()->size() != kConfigBytes)
                state.SkipWithError("download incomplete");
        }
        client->DownloadNextQueued();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kConfigBytes));
    state.counters["max_gui_stall_ms"] = worstStallMs;
}

void BM_BareTransfer(benchmark::State &state)
{
    const QByteArray bytes = ConfigBytes();
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays 0, so the system picks a free one; getsockname then writes it back into this
    // structure for the connect below.
    sockaddr_in where {};
    where.sin_family = AF_INET;
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof where;
    if (::bind(listener, reinterpret_cast<sockaddr *>(&where), sizeof where) != 0
        || ::listen(listener, 1) != 0
        || ::getsockname(listener, reinterpret_cast<sockaddr *>(&where), &length) != 0) {
        ::close(listener);
        state.SkipWithError("no loopback socket");
        return;
    }
    // Connecting before accept on the same thread does not block for good, because the listening
    // socket's backlog completes the handshake by itself.
    const int sender = ::socket(AF_INET, SOCK_STREAM, 0);
    ::connect(sender, reinterpret_cast<sockaddr *>(&where), sizeof where);
    const int receiver = ::accept(listener, nullptr, nullptr);
    ::close(listener);
    std::vector<char> buffer(static_cast<size_t>(kConfigBytes), 0);
    // The connection and the buffer are made before this loop and reused; starting and joining the
    // writer thread is part of the measured time.
    for (auto _ : state) {
        std::thread writer([&] {
            qint64 written = 0;
            while (written < bytes.size()) {
                // write may take fewer bytes than offered, so the position advances by its result.
                // With full writes there are 312 pieces of 32000 bytes and a last one of 16000.
                const ssize_t n = ::write(sender, bytes.constData() + written,
                                          size_t(qMin<qint64>(32000, bytes.size() - written)));
                if (n <= 0)
                    return;
                written += n;
            }
        });
        if (!SurfexBench::ReadExactly(receiver, buffer.data(), buffer.size()))
            state.SkipWithError("bare transfer failed");
        // Joined in each iteration, so one writer's bytes cannot mix with the next one's on the
        // shared connection.
        writer.join();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kConfigBytes));
    ::close(sender);
    ::close(receiver);
}

} // namespace

// Real time is used because much of the work happens outside the benchmark's thread, whose CPU
// time would leave it out. The minimum time and the real-time suffix become part of the reported
// name, so a change here must be carried into the names given to AddRatio.
BENCHMARK(BM_ConfigDownload)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);
BENCHMARK(BM_BareTransfer)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(0.5);

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // The goal: the whole download within three times the bare transfer.
    SurfexBench::AddRatio("BM_ConfigDownload/min_time:0.500/real_time",
                          "BM_BareTransfer/min_time:0.500/real_time", 3.0);
    // Made after the application object, since its constructor may process events, and deleted
    // while that object still exists.
    gRig = new sDownloadRig;
    if (!gRig->mReady)
        std::fprintf(stderr,
                     "bench_config_download: the emulator could not be reached; run "
                     "it inside the private network namespace\n");
    const int result = SurfexBench::Main(argc, argv);
    delete gRig;
    return result;
}
