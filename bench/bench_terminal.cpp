// Throughput of the interpreter with the text screen behind it, in the chunks a link hands over,
// against libvterm's screen layer fed the same chunks in the same run, the two taking turns.
// Three 64 MiB streams from generate_terminal_streams.py: plain text lines, dense full-screen
// output (colour listings and top-like redraws), and SGR-heavy output (256-colour and truecolour
// editor screens, meter bars and process tables, colour listings). Both keep 1,000 lines of
// scroll-back: libvterm pushes each line that leaves its screen to a callback, which copies it
// into a ring of that many lines as a terminal built on it would. Prints, per stream, the median
// throughput of both with the spread of the rounds and the median of the rounds' ratios.
//
//   bench_terminal [rounds (5)]
#include <vterm.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_runs.h"
#include "terminal/screen/screen_processor_xterm.h"

namespace {

constexpr size_t kChunkBytes = 16 * 1024;  // what a link's receive call typically hands over
constexpr int32_t kLineLimit = 1000;       // a usual history setting
constexpr int kColumns = 80, kRows = 24;
constexpr double kMiB = 1024.0 * 1024.0;

// Where the screen's state goes after a run, so that its work is observable.
const void* volatile g_observed = nullptr;

std::string ReadStream(const char* path) {
    std::string data;
    if (FILE* f = std::fopen(path, "rb")) {
        char buffer[1 << 16];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0) data.append(buffer, n);
        std::fclose(f);
    }
    return data;
}

template <typename Feed>
double SecondsToFeed(const std::string& data, Feed feed) {
    const auto start = std::chrono::steady_clock::now();
    for (size_t at = 0; at < data.size(); at += kChunkBytes)
        feed(data.data() + at, std::min(kChunkBytes, data.size() - at));
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double FeedInterpreter(const std::string& data) {
    IDvScreenData_TextTerm screen(nullptr);
    screen.SetTerminalSize(kColumns, kRows);
    screen.SetLineLimit(kLineLimit);
    IDvScreenProcessor_XTERM processor(&screen);
    const double seconds =
        SecondsToFeed(data, [&](const char* bytes, size_t n) { processor.OnReceive(bytes, int(n)); });
    g_observed = screen.cursorLine;
    return seconds;
}

// The scroll-back ring libvterm's pushed lines go to.
struct Scrollback {
    std::vector<VTermScreenCell> cells = std::vector<VTermScreenCell>(size_t(kLineLimit) * kColumns);
    size_t next = 0;

    static int Push(int columns, const VTermScreenCell* line, void* user) {
        auto* self = static_cast<Scrollback*>(user);
        const size_t n = size_t(std::min(columns, kColumns));
        std::memcpy(&self->cells[self->next * kColumns], line, n * sizeof(VTermScreenCell));
        self->next = (self->next + 1) % kLineLimit;
        return 1;
    }
};

double FeedLibvterm(const std::string& data) {
    VTerm* vt = vterm_new(kRows, kColumns);
    vterm_set_utf8(vt, 1);
    VTermScreen* screen = vterm_obtain_screen(vt);
    VTermScreenCallbacks callbacks{};
    callbacks.sb_pushline = Scrollback::Push;
    Scrollback scrollback;
    vterm_screen_set_callbacks(screen, &callbacks, &scrollback);
    vterm_screen_reset(screen, 1);
    const double seconds = SecondsToFeed(data, [&](const char* bytes, size_t n) {
        vterm_input_write(vt, bytes, n);
        vterm_screen_flush_damage(screen);
    });
    vterm_free(vt);
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    struct Stream {
        const char* name;
        const char* path;
    };
    const Stream streams[] = {{"plain text", TERMINAL_PLAIN_STREAM},
                              {"dense output", TERMINAL_DENSE_STREAM},
                              {"SGR-heavy output", TERMINAL_SGR_STREAM}};
    std::printf(
        "%d interleaved rounds, %d x %d, %d lines of scroll-back, %zu-byte chunks, median (lowest-highest)\n",
        rounds, kColumns, kRows, kLineLimit, kChunkBytes);
    bench::PrintHead("stream", "MB/s", "libvterm", false);
    for (const Stream& stream : streams) {
        const std::string data = ReadStream(stream.path);
        if (data.empty()) {
            std::fprintf(stderr, "%s missing; build the terminal_streams target\n", stream.path);
            return 1;
        }
        const double mebibytes = double(data.size()) / kMiB;
        bench::Comparison comparison;
        for (int i = 0; i < rounds; ++i) {
            comparison.ours.push_back(mebibytes / FeedInterpreter(data));
            comparison.theirs.push_back(mebibytes / FeedLibvterm(data));
        }
        bench::PrintRow(stream.name, comparison);
    }
    return 0;
}
