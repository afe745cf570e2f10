// The Google Benchmark cases (those with no reference tool to race) run five times and report
// the median with the lowest and highest run.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace bench {

inline void MedianOfRepetitions(benchmark::internal::Benchmark* b) {
    b->Repetitions(5)
        ->ReportAggregatesOnly(true)
        ->ComputeStatistics(
            "min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); })
        ->ComputeStatistics(
            "max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); });
}

}  // namespace bench
