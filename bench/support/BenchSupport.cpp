/*
 * Runs the registered benchmarks and prints, after the usual console output, how the measured ones
 * compare with their floors. AddRatio fills a shared list; the reporter gathers results by name as
 * runs are reported and matches them with that list in Finalize. A ratio therefore has to be added
 * before the runs end, under the exact names the library reports.
 */
#include "BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <vector>

#include <unistd.h>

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
    // Made on first use, so that AddRatio also works from the initialiser of a namespace-scope
    // object in another source file, whatever the order of initialisation.
    static std::vector<sRatio> ratios;
    return ratios;
}

struct sResult
{
    double realTime = 0; // per iteration, in the run's time unit
    double itemsPerSecond = 0;
};

double Median(std::vector<double> values)
{
    // Sorts its own copy, so the caller's order stays. An even count gives the mean of the middle
    // two: 4, 1, 3, 2 gives 2.5.
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

// With --benchmark_repetitions a benchmark runs several times under one name;
// its ratio then compares the medians of the repetitions (taken from the
// "median" aggregate when only aggregates are reported).
class cRatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &run : runs) {
            if (run.error_occurred)
                continue;
            // The adjusted time is per iteration in the run's unit; the division turns it into
            // seconds (5 ms / 1000 = 0.005), so that benchmarks with different units can be
            // compared.
            const double realTime
                = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit);
            const auto items = run.counters.find("items_per_second");
            const double itemsPerSecond = items != run.counters.end() ? items->second.value : 0;
            if (run.run_type == Run::RT_Iteration) {
                sRuns &all = mRuns[run.benchmark_name()];
                all.realTimes.push_back(realTime);
                all.itemsPerSecond.push_back(itemsPerSecond);
            } else if (run.aggregate_name == "median") {
                // Stored under the run's name without the aggregate's suffix, the name AddRatio is
                // given. Other aggregates, such as the mean, are not kept.
                mMedians[run.run_name.str()] = {realTime, itemsPerSecond};
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        if (Ratios().empty())
            return;
        std::map<std::string, sResult> results = mMedians;
        size_t repetitions = 1;
        for (const auto &[name, all] : mRuns) {
            // A median the library reported takes precedence; otherwise it is worked out here, and
            // for a single run it is that run's value.
            if (!results.count(name))
                results[name] = {Median(all.realTimes), Median(all.itemsPerSecond)};
            repetitions = std::max(repetitions, all.realTimes.size());
        }
        if (!mMedians.empty() || repetitions > 1)
            std::printf("\nRatios of the medians of the repetitions against the floors measured "
                        "in this run:\n");
        else
            std::printf("\nRatios against the floors measured in this run:\n");
        for (const sRatio &ratio : Ratios()) {
            const auto measured = results.find(ratio.measured);
            const auto floor = results.find(ratio.floor);
            if (measured == results.end() || floor == results.end()) {
                std::printf("  %s / %s: not run\n", ratio.measured.c_str(), ratio.floor.c_str());
                continue;
            }
            double value = 0;
            // Both kinds of ratio grow as the measured side gets worse, so one "at most" goal fits
            // both: a floor of 200 items per second against 50 measured gives 4.00x.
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
    struct sRuns
    {
        std::vector<double> realTimes;
        std::vector<double> itemsPerSecond;
    };
    std::map<std::string, sRuns> mRuns;
    std::map<std::string, sResult> mMedians;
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

bool ReadExactly(int fd, char *buffer, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        // A read may return less than asked: with 8 bytes wanted and 3 received, the next one asks
        // for 5 at buffer + 3.
        const ssize_t n = ::read(fd, buffer + done, count - done);
        if (n <= 0)
            return false;
        done += std::size_t(n);
    }
    return true;
}

} // namespace SurfexBench
