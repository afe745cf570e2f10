// What the benchmarks that race a reference tool share: CPU time from a resource-usage record,
// the best of several runs, and choosing one SSH method of a kind.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ssh/options/method_names.h"
#include "ssh/options/ssh_options.h"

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

// Fills a method array of one kind with the named method alone; exits on an unknown name.
inline void OnlyMethod(uint8_t* slots, int count, const char* const* table, const char* name) {
    uint8_t index = kNoMethod;
    for (uint8_t i = 0; table[i] && index == kNoMethod; ++i)
        if (std::string(table[i]) == name) index = i;
    if (index == kNoMethod) {
        std::fprintf(stderr, "unknown method %s\n", name);
        std::exit(2);
    }
    std::fill(slots, slots + count, kNoMethod);
    slots[0] = index;
}

}  // namespace bench
