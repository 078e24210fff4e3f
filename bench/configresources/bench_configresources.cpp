/*
 * Makes one repeatable set of noise pictures, as PNG files and as an XML section holding them in
 * Base64, and runs two pairs of benchmarks on it, each pair a floor and the code compared with it.
 * The fixtures are function statics built on first use, ahead of the timed loops. The request
 * fixture reads the section once and takes the pictures for its plain hash from the resulting
 * configuration, so both look-ups serve the same images. Peak heap figures pass through two
 * globals to main, which prints their ratio after the run.
 */
#include "BenchSupport.h"
#include "ConfigTestKit.h"
#include "HeapCount.h"
#include "ImageProvider.h"

#include <QtCore/QBuffer>
#include <QtCore/QHash>
#include <QtCore/QXmlStreamReader>
#include <QtGui/QGuiApplication>
#include <QtGui/QImage>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

// Reading a configuration's resources (1000 PNG images, 10 MB of them) against
// decoding the same PNG files alone, in time and in peak heap; and image
// requests by id through the image provider against a bare hash look-up of the
// decoded image.

namespace {

constexpr int kResources = 1000;
constexpr int kImageBytes = 10 * 1000 * 1000 / kResources;
// Reading spends most of its time in the XML reader's handling of the Base64
// text (13 MB of it), which decoding the PNG files alone does not have.
constexpr double kReadGoal = 6.0;
constexpr double kReadPeakGoal = 2.5;
constexpr double kRequestGoal = 8.0;

struct sFixture
{
    std::vector<QByteArray> mPngs;
    QByteArray mSection;
    qint64 mPngBytes = 0;

    sFixture()
    {
        // Noise does not compress, so each PNG is about as large as its pixels.
        std::mt19937 random(20261226);
        const int side = 58; // 58 x 58 x 3 bytes, about 10 kB
        mSection = "<Resources><ResourceGroup name=\"Pictures\">";
        for (int i = 0; i < kResources; ++i) {
            QImage image(side, side, QImage::Format_RGB888);
            for (int y = 0; y < side; ++y) {
                // Rows are addressed through scanLine because QImage pads them to a multiple of
                // four bytes: a row here has 58 x 3 = 174 bytes of pixels but takes 176.
                uchar *line = image.scanLine(y);
                for (int x = 0; x < side * 3; ++x)
                    line[x] = uchar(random());
            }
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "PNG", 0);
            mPngBytes += png.size();
            // The ids run from 0 to 999, the same range the request fixture draws from, so its
            // requests name resources that exist.
            mSection += "<Resource id=\"" + QByteArray::number(i)
                + "\" type=\"image\" subtype=\"png\" name=\"picture" + QByteArray::number(i)
                + ".png\">" + png.toBase64() + "</Resource>";
            // Moved last, after the size and the Base64 text have been taken from it.
            mPngs.push_back(std::move(png));
        }
        mSection += "</ResourceGroup></Resources>";
        Q_UNUSED(kImageBytes)
    }
};

sFixture &Fixture()
{
    static sFixture fixture;
    return fixture;
}

// Zero means that the benchmark has not run, for example because a filter left it out; both are
// tested before a ratio is formed.
double gFloorPeakBytes = 0;
double gReadPeakBytes = 0;

void BM_DecodeImagesAlone(benchmark::State &state)
{
    sFixture &fixture = Fixture();
    long long peak = 0;
    for (auto _ : state) {
        // Taken before the peak is reset, so that subtracting it leaves what this iteration added,
        // without the fixture's own memory.
        const long long base = SurfexBench::HeapInUse();
        SurfexBench::ResetHeapPeak();
        std::vector<QImage> images;
        // Reserved in one step, so that regrowing the vector, with its old and new blocks alive
        // together, does not add to the floor's peak.
        images.reserve(fixture.mPngs.size());
        for (const QByteArray &png : fixture.mPngs)
            images.push_back(QImage::fromData(png, "PNG"));
        benchmark::DoNotOptimize(images.data());
        peak = std::max(peak, SurfexBench::HeapPeak() - base);
        state.PauseTiming();
        // Freed while the timing is paused: the floor is decoding alone.
        images.clear();
        state.ResumeTiming();
    }
    gFloorPeakBytes = double(peak);
    state.counters["peak_MB"] = double(peak) / 1e6;
    state.counters["png_MB"] = double(fixture.mPngBytes) / 1e6;
}

void BM_ReadResources(benchmark::State &state)
{
    sFixture &fixture = Fixture();
    long long peak = 0;
    for (auto _ : state) {
        const long long base = SurfexBench::HeapInUse();
        SurfexBench::ResetHeapPeak();
        auto config = std::make_unique<cPlainTestConfig>(nullptr);
        // Through a device, as the document reader reads its file.
        QBuffer device(&fixture.mSection);
        device.open(QIODevice::ReadOnly);
        QXmlStreamReader reader(&device);
        // Moves onto the Resources element, where ReadResourcesXml takes over.
        reader.readNextStartElement();
        config->ReadResourcesXml(reader, true);
        benchmark::DoNotOptimize(config->GetResources()->size());
        peak = std::max(peak, SurfexBench::HeapPeak() - base);
        state.PauseTiming();
        // A reader that dropped resources would look fast and small, so a wrong count fails the
        // benchmark.
        if (config->GetResources()->size() != kResources)
            state.SkipWithError("not every resource was read");
        // Destroyed here and not at the end of the scope, where the timing would be running again.
        config.reset();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = double(peak) / 1e6;
    gReadPeakBytes = double(peak);
    // Relies on the decoding benchmark having run earlier; otherwise the counter is left out.
    if (gFloorPeakBytes > 0)
        state.counters["peak_vs_floor"] = double(peak) / gFloorPeakBytes;
}

struct sRequestFixture
{
    cConfigShowingApplication mApplication;
    std::unique_ptr<cPlainTestConfig> mConfig;
    std::unique_ptr<cImageProvider> mProvider;
    QStringList mIds;
    QHash<QString, QImage> mImages;

    sRequestFixture()
    {
        mConfig = std::make_unique<cPlainTestConfig>(&mApplication);
        // A plain pointer: mConfig keeps the ownership. It is set before the provider is made on
        // the application.
        mApplication.mConfig = mConfig.get();
        QXmlStreamReader reader(Fixture().mSection);
        reader.readNextStartElement();
        mConfig->ReadResourcesXml(reader, true);
        mProvider = std::make_unique<cImageProvider>(&mApplication);
        std::mt19937 random(7);
        // 4096 is a power of two, so the benchmarks can wrap their index with & 4095: 4095 is
        // followed by 4096 & 4095 = 0. The ids are drawn beforehand to keep number formatting out
        // of the timing.
        for (int i = 0; i < 4096; ++i)
            mIds.append(QString::number(random() % kResources));
        // The result of the look-up is used without a test, so the section must have supplied an
        // image for each id.
        for (int i = 0; i < kResources; ++i)
            mImages.insert(QString::number(i),
                           mConfig->FindImageResource(QString::number(i))->GetImage());
    }
};

sRequestFixture &RequestFixture()
{
    static sRequestFixture fixture;
    return fixture;
}

void BM_ImageByHashLookup(benchmark::State &state)
{
    sRequestFixture &fixture = RequestFixture();
    int i = 0;
    for (auto _ : state) {
        // QImage shares its pixels, so this copies a reference. constBits keeps it that way, where
        // bits() would detach and copy the picture.
        QImage image = fixture.mImages.value(fixture.mIds.at(i++ & 4095));
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_ImageRequestById(benchmark::State &state)
{
    sRequestFixture &fixture = RequestFixture();
    int i = 0;
    QSize size;
    for (auto _ : state) {
        QImage image
            = fixture.mProvider->requestImage(fixture.mIds.at(i++ & 4095), &size, QSize(64, 64));
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations());
}

// Registered ahead of BM_ReadResources, which needs the floor's peak for its peak_vs_floor
// counter.
BENCHMARK(BM_DecodeImagesAlone)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadResources)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageByHashLookup);
BENCHMARK(BM_ImageRequestById);

// Initialised before main starts, so the goals are known when the benchmarks run. The names must
// match the registered ones.
const bool kRatios = [] {
    SurfexBench::AddRatio("BM_ReadResources", "BM_DecodeImagesAlone", kReadGoal);
    SurfexBench::AddRatio("BM_ImageRequestById", "BM_ImageByHashLookup", kRequestGoal);
    return true;
}();

} // namespace

int main(int argc, char **argv)
{
    // Set before the application object is made, because its constructor loads the platform
    // plugin; the offscreen one needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const int result = SurfexBench::Main(argc, argv);
    // The heap's high-water mark while reading, against decoding alone.
    if (gFloorPeakBytes > 0 && gReadPeakBytes > 0) {
        // A peak of 60 MB against 30 MB gives 2.00x and meets the goal of 2.5x. The verdict is
        // printed and does not change the exit code.
        const double ratio = gReadPeakBytes / gFloorPeakBytes;
        std::printf("  peak heap of BM_ReadResources / BM_DecodeImagesAlone = %.2fx "
                    "(goal <= %.2fx) %s\n",
                    ratio, kReadPeakGoal, ratio <= kReadPeakGoal ? "met" : "NOT MET");
    }
    return result;
}
