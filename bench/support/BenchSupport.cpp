#include "BenchSupport.h"

#include <cstdio>
#include <map>
#include <vector>

namespace SurfexBench {
namespace {

struct sRatio
{
    std::string measured;
    std::string floor;
    double goal;
    eCompare compare;
};

std::vector<sRatio> &Ratios()
{
    static std::vector<sRatio> ratios;
    return ratios;
}

struct sResult
{
    double realTime = 0; // per iteration, in the run's time unit
    double itemsPerSecond = 0;
};

class cRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            sResult &result = mResults[run.benchmark_name()];
            result.realTime
                = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const auto items = run.counters.find("items_per_second");
            if (items != run.counters.end())
                result.itemsPerSecond = items->second;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (Ratios().empty())
            return;
        std::printf("\nRatios against the floors measured in this run:\n");
        for (const sRatio &ratio : Ratios()) {
            const auto measured = mResults.find(ratio.measured);
            const auto floor = mResults.find(ratio.floor);
            if (measured == mResults.end() || floor == mResults.end()) {
                std::printf("  %s / %s: not run\n", ratio.measured.c_str(), ratio.floor.c_str());
                continue;
            }
            double value = 0;
            if (ratio.compare == eCompare::Time)
                value = measured->second.realTime / floor->second.realTime;
            else if (measured->second.itemsPerSecond > 0)
                value = floor->second.itemsPerSecond / measured->second.itemsPerSecond;
            std::printf("  %-48s / %-40s = %7.2fx (goal <= %.2fx) %s\n", ratio.measured.c_str(),
                        ratio.floor.c_str(), value, ratio.goal,
                        value <= ratio.goal ? "met" : "NOT MET");
        }
        std::fflush(stdout);
    }

private:
    std::map<std::string, sResult> mResults;
};

} // namespace

void AddRatio(const std::string &measured, const std::string &floor, double goal, eCompare compare)
{
    Ratios().push_back({measured, floor, goal, compare});
}

int Main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    cRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace SurfexBench
