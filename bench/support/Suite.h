#pragma once

#include <benchmark/benchmark.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vorn::bench {

/// A measurement, and what it is held against, in the same unit.
struct Figure {
    double value;
    double baseline;
    std::string unit;
};

/// The highest ratio of figure to baseline that meets the target; none for a figure that is only shown.
using Target = std::optional<double>;

/// The figures of one benchmark program. Each becomes a row: figure, baseline, ratio, target.
class Suite {
public:
    /// Adds a timed case. Its repetitions are interleaved with the other cases', and the median wall time counts.
    void time(const std::string& name, const std::function<void(benchmark::State&)>& body);

    /// Adds a row that holds one timed case against another.
    void compare(std::string label, std::string subject, std::string baseline, Target target);

    /// Adds a row that measures itself, after the timed cases have run.
    void measure(std::string label, Target target, std::function<Figure()> measurement);

    /// Takes the measurements and prints the rows.
    void run();

private:
    struct Row {
        std::string label;
        Target target;
        std::function<Figure()> measurement;
    };

    std::vector<Row> rows;
    std::map<std::string, double> microseconds;
};

/// Each benchmark program defines this.
void define(Suite& suite);

} // namespace vorn::bench
