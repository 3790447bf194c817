/*
 * Times benchmark cases and prints each figure beside its baseline and their ratio. Cases are
 * registered with Google Benchmark and entered by name in a map; a reporter fills that map with
 * medians during the run, and the rows' closures read it afterwards. Cases and rows must therefore
 * be added before run(), which main() calls once define() has filled the suite.
 */
#include "Suite.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vorn::bench {
namespace {

class MedianCollector : public benchmark::BenchmarkReporter {
public:
    explicit MedianCollector(std::map<std::string, double>& medians) : medians(medians) {}

    bool ReportContext(const Context& /*context*/) override { return true; }

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            double& median = medians[run.run_name.function_name];
            if (run.error_occurred) {
                std::fprintf(stderr, "%s: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
                // NaN sticks: the check below keeps a later median from replacing it, and as NaN
                // compares false, a row with a target then prints MISSED.
                median = NAN;
            } else if (run.aggregate_name == "median" && !std::isnan(median)) {
                median = run.GetAdjustedRealTime();
            }
        }
    }

private:
    std::map<std::string, double>& medians;
};

void printRow(const std::string& label, const Figure& figure, Target target) {
    const double ratio = figure.value / figure.baseline;
    std::printf("%-62s %10.3f %10.3f %-4s %7.3f", label.c_str(), figure.value, figure.baseline, figure.unit.c_str(),
                ratio);
    if (target) {
        // A figure of 3 against a baseline of 2 gives 1.5, which misses a target of 1.2; a ratio
        // equal to the target meets it.
        std::printf(" %7.2f %s", *target, ratio <= *target ? "met" : "MISSED");
    }
    std::printf("\n");
    std::fflush(stdout);
}

} // namespace

void Suite::time(const std::string& name, const std::function<void(benchmark::State&)>& body) {
    benchmark::RegisterBenchmark(name.c_str(), body)->Unit(benchmark::kMicrosecond)->UseRealTime();
    // The entry lets compare() find the case by name, and a map that is not empty tells run() to
    // start the benchmarks.
    microseconds[name] = 0;
}

void Suite::compare(std::string label, std::string subject, std::string baseline, Target target) {
    // The medians are looked up only when the row is printed. The closure holds this suite's
    // address, so the suite must stay in place until then, and at() throws for a name that was
    // never timed.
    measure(std::move(label), target, [this, subject = std::move(subject), baseline = std::move(baseline)] {
        return Figure{microseconds.at(subject), microseconds.at(baseline), "us"};
    });
}

void Suite::measure(std::string label, Target target, std::function<Figure()> measurement) {
    rows.push_back({std::move(label), target, std::move(measurement)});
}

void Suite::run() {
    if (!microseconds.empty()) {
        MedianCollector collector(microseconds);
        benchmark::RunSpecifiedBenchmarks(&collector);
    }
    std::printf("%-62s %10s %10s %-4s %7s %7s\n", "", "figure", "baseline", "", "ratio", "target");
    for (const Row& row : rows) {
        printRow(row.label, row.measurement(), row.target);
    }
}

} // namespace vorn::bench

int main(int argc, char** argv) {
    if (std::getenv("VORN_ISOLATED") == nullptr) {
        std::fprintf(stderr, "Run the benchmarks with scripts/bench, which keeps them off the real network.\n");
        return 2;
    }
    // These come before the caller's own arguments, so that a flag given on the command line
    // overrides them. Repetitions are needed for a median to be reported at all. The strings must
    // outlive the pointers taken from them.
    std::string defaults[] = {"--benchmark_repetitions=9", "--benchmark_min_time=0.1",
                              "--benchmark_enable_random_interleaving=true"};
    std::vector<char*> arguments{argv[0]};
    for (std::string& option : defaults) {
        arguments.push_back(option.data());
    }
    arguments.insert(arguments.end(), argv + 1, argv + argc);
    int count = static_cast<int>(arguments.size());
    benchmark::Initialize(&count, arguments.data());

    vorn::bench::Suite suite;
    vorn::bench::define(suite);
    suite.run();
    return 0;
}
