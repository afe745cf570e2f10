// What the benchmarks that race a reference tool share: CPU time from a resource-usage record,
// and the best of several runs.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <vector>

namespace bench {

// User and system seconds.
inline double CpuSeconds(const rusage& usage) {
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// The best of the runs (the one with the fewest seconds): the least disturbed by the rest of
// the machine.
template <typename Figures>
Figures Best(const std::vector<Figures>& runs) {
    return *std::min_element(runs.begin(), runs.end(),
                             [](const Figures& a, const Figures& b) { return a.seconds < b.seconds; });
}

}  // namespace bench
