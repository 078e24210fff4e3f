#include "BenchSupport.h"
#include "ConfigTestKit.h"
#include "HeapCount.h"
#include "QQmlObjectListModel.h"
#include "SourceInfo.h"
#include "ZKNetRegistryRouter.h"
#include "ZKNetSourceSelectorWidget.h"
#include "ZKNetStringDriver.h"
#include "ZKNetSystemBuilder.h"
#include "ZKNetUBYTEDriver.h"

#include <QtCore/QCoreApplication>

#include <memory>
#include <string>

// A source selector whose console reports 64 sources and then none, 100 times
// over: each time the widget makes or deletes one entry and two drivers per
// source (net objects registered under the registry lock), withdraws and makes
// the source links again and hands the entries to the list model, and the
// system builder makes the links with a console object in the process. The
// floor builds the same list model by hand: 64 named, coloured entries
// appended in one insertion, then removed and deleted. Afterwards the heap
// holds what it held before the run (the counter "held_bytes" is the
// difference; the run fails when it is not 0 after a warm-up). The heap is
// counted block by block (HeapCount.h), so neither the allocator's cache of
// freed blocks nor a large block mapped on its own hides or fakes a change.

namespace {

constexpr int kSources = 64;
constexpr int kReplacements = 100;
// The widget's price: two registered drivers and four link commands per
// source beside the entry the floor makes, and a handle per deleted driver
// that waits until its publisher has seen the withdrawal (a local publisher
// needs no find for it). Counted by callgrind, the two benchmark functions
// take 724M and 127M instructions (5.7x; 4.85x for the whole processes); the
// wall-clock ratio ran 4.4 to 5.6x on an idle machine of this project's.
constexpr double kGoal = 5.0;

// The console's source selector object: count, current, 64 names, 64 colours.
class cConsoleSelector : public cNetObject
{
public:
    cConsoleSelector()
        : cNetObject("Console Selector", 2 + 2 * kSources, false, false)
    { }
    ~cConsoleSelector() override { Unregister(); }
    // A new subscriber would be sent the current value; the benchmark has none.
    void UpdateNewObject(UWORD, ZK_NET_DATA_SCALE, ZK_NET_DATA_SCALE, ZK_NET_DATA_SCALE) override {
    }
};

class cBenchKernel
{
public:
    cBenchKernel()
    {
        CreateRegistryRouter();
        SetSystemBuilder(new cSystemBuilder("ZKNet System Builder", 0, 40, 1));
    }
    ~cBenchKernel()
    {
        DestroySystemBuilder();
        DestroyRegistryRouter();
    }
    // Delivers until the builder has made every queued link.
    static void Drain()
    {
        cRegistryRouter *router = GetRegistryRouter();
        for (int round = 0; round < 100000 && !GetSystemBuilder()->IsIdle(); ++round)
            router->ProcessMessageBuffer();
        router->ProcessMessageBuffer();
    }
};

// Deletes the entries handed to deleteLater, as the event loop does. The
// delivery of one event type leaves the delivered events' places in the
// thread's list of posted events (it grows by one place per entry and round);
// a delivery of all events, the event loop's, drops them.
void DeleteLaterObjects()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents();
}

void Replace(cZKNetSourceSelectorWidget &widget)
{
    for (int i = 0; i < kReplacements; ++i) {
        widget.GetNumberOfSourcesDriver()->SetValue(kSources);
        cBenchKernel::Drain();
        widget.GetNumberOfSourcesDriver()->SetValue(0);
        cBenchKernel::Drain();
        DeleteLaterObjects();
    }
}

void BM_ConsoleReplacesSourceList(benchmark::State &state)
{
    cBenchKernel kernel;
    cConsoleSelector console;
    cPlainTestConfig config;
    std::unique_ptr<cWidget> owner(cZKNetSourceSelectorWidgetKorvo::Create(1, nullptr, config));
    auto *widget = static_cast<cZKNetSourceSelectorWidget *>(owner.get());
    widget->NetObjectNamesAndParametersReceived(
        SurfexController::eRequestNameParamStatusCode(0),
        {{"Console Selector", PARAMETER_BASE},
         {"Console Selector", PARAMETER_BASE + 1},
         {"Console Selector", PARAMETER_BASE + 2},
         {"Console Selector", PARAMETER_BASE + 2 + kSources}});
    cBenchKernel::Drain();
    Replace(*widget); // warm-up: pools and caches grow to their size
    const long long before = SurfexBench::HeapInUse();
    for (auto _ : state)
        Replace(*widget);
    const long long after = SurfexBench::HeapInUse();
    if (widget->GetSourceInfoList()->count() != 0 || GetSystemBuilder()->GetLinksFailed() != 0)
        state.SkipWithError("a source or a link went wrong");
    state.counters["held_bytes"] = double(after - before);
    if (after > before)
        state.SkipWithError(("the heap holds " + std::to_string(after - before)
                             + " bytes more after the run than before")
                                .c_str());
    state.SetItemsProcessed(state.iterations() * kReplacements * kSources);
}

void BuildByHand(QQmlObjectListModel<cSourceInfo> &model, QObject &owner)
{
    for (int i = 0; i < kReplacements; ++i) {
        QList<cSourceInfo *> entries;
        entries.reserve(kSources);
        for (int k = 0; k < kSources; ++k) {
            auto *entry = new cSourceInfo(QString(), QString(), &owner);
            entry->SetSourceName(QStringLiteral("Source %1").arg(k));
            entry->SetSourceColourFromChannelColour(k % 8);
            entries.append(entry);
        }
        model.appendItems(entries);
        for (cSourceInfo *entry : qAsConst(entries))
            entry->deleteLater();
        model.clear();
        DeleteLaterObjects();
    }
}

void BM_ListModelByHand(benchmark::State &state)
{
    QObject owner;
    QQmlObjectListModel<cSourceInfo> model(&owner, QByteArray(), QByteArray());
    BuildByHand(model, owner);
    const long long before = SurfexBench::HeapInUse();
    for (auto _ : state)
        BuildByHand(model, owner);
    const long long after = SurfexBench::HeapInUse();
    state.counters["held_bytes"] = double(after - before);
    state.SetItemsProcessed(state.iterations() * kReplacements * kSources);
}

BENCHMARK(BM_ConsoleReplacesSourceList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListModelByHand)->Unit(benchmark::kMillisecond);

const bool kRatios = [] {
    SurfexBench::AddRatio("BM_ConsoleReplacesSourceList", "BM_ListModelByHand", kGoal);
    return true;
}();

} // namespace

int main(int argc, char **argv)
{
    // Deferred deletions need an application object.
    QCoreApplication application(argc, argv);
    return SurfexBench::Main(argc, argv);
}
