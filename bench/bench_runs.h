// What the benchmarks that race a reference tool share: CPU time from a resource-usage record,
// running a reference tool, and the median and spread of interleaved rounds in a table.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

// User and system seconds.
inline double CpuSeconds(const rusage& usage) {
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A reference tool's run: its wall time, the CPU time of it and of the children it waited for,
// and whether it exited with 0.
struct ToolRun {
    double seconds = 0;
    double cpuSeconds = 0;
    bool ok = false;
};

// Runs argv (looked up on PATH) to its end; with discardOutput its standard output goes to
// /dev/null.
inline ToolRun RunTool(const std::vector<std::string>& argv, bool discardOutput) {
    ToolRun run;
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = fork();
    if (child == 0) {
        if (discardOutput) {
            const int sink = open("/dev/null", O_WRONLY);
            dup2(sink, STDOUT_FILENO);
            close(sink);
        }
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (child > 0) wait4(child, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.cpuSeconds = CpuSeconds(usage);
    run.ok = child > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!run.ok) std::fprintf(stderr, "%s: exit status %d\n", argv[0].c_str(), status);
    return run;
}

// The median of a figure over the rounds, with its lowest and highest value.
struct Spread {
    double median = 0, lowest = 0, highest = 0;
};

inline Spread SpreadOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    const double median = values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
    return {median, values.front(), values.back()};
}

// "median (lowest-highest)" with the given decimals.
inline std::string SpreadText(const Spread& spread, int decimals = 1) {
    char text[96];
    std::snprintf(text, sizeof text, "%.*f (%.*f-%.*f)", decimals, spread.median, decimals, spread.lowest,
                  decimals, spread.highest);
    return text;
}

// Each round's figure: what(round) for every round.
template <typename Round, typename What>
std::vector<double> Each(const std::vector<Round>& rounds, What what) {
    std::vector<double> values;
    values.reserve(rounds.size());
    for (const Round& round : rounds) values.push_back(what(round));
    return values;
}

// The ratio of two sides' figures in each interleaved round (ours[i] / theirs[i]).
inline std::vector<double> Ratios(const std::vector<double>& ours, const std::vector<double>& theirs) {
    std::vector<double> ratios;
    for (size_t i = 0; i < ours.size() && i < theirs.size(); ++i)
        ratios.push_back(theirs[i] > 0 ? ours[i] / theirs[i] : 0);
    return ratios;
}

// Both sides' figure in each interleaved round and, for bulk transfers, their CPU seconds per
// GiB in each round.
struct Comparison {
    std::vector<double> ours, theirs;
    std::vector<double> oursCpu, theirsCpu;
};

// The table's head: the label column, the figure's name ("MB/s", "s"), and the reference's name.
inline void PrintHead(const char* label, const char* figure, const char* reference, bool cpu) {
    const std::string ours = std::string("engine ") + figure, theirs = std::string(reference) + " " + figure;
    std::printf("%-22s %24s %24s %22s", label, ours.c_str(), theirs.c_str(), "ratio");
    if (cpu) std::printf(" %22s %22s", "engine CPU s/GiB", (std::string(reference) + " CPU s/GiB").c_str());
    std::printf("\n");
}

// One line: each side's median with its spread (lowest-highest over the rounds), the median of
// the rounds' ratios (engine / reference) with its spread, and the CPU columns when there are any.
inline void PrintRow(const std::string& label, const Comparison& c, int decimals = 1) {
    std::printf("%-22s %24s %24s %22s", label.c_str(), SpreadText(SpreadOf(c.ours), decimals).c_str(),
                SpreadText(SpreadOf(c.theirs), decimals).c_str(),
                SpreadText(SpreadOf(Ratios(c.ours, c.theirs)), 2).c_str());
    if (!c.oursCpu.empty())
        std::printf(" %22s %22s", SpreadText(SpreadOf(c.oursCpu), 2).c_str(),
                    SpreadText(SpreadOf(c.theirsCpu), 2).c_str());
    std::printf("\n");
    std::fflush(stdout);
}

}  // namespace bench
