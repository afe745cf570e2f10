// Listing a folder of 10,000 files in the file list: reading the folder, the rows' icons and
// sizes, sorting, and setting the list's count, as Refresh does when a folder is entered.
// Also 10,000 files in reverse name order, so that the sort has work to do.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "common/file_views/file_list.h"
#include "platform/testing/device.h"

namespace {

constexpr int kFiles = 10000;

void ListFolder(benchmark::State& state) {
    platform::testing::TestDevice device(
        [](const std::string& failure) { fprintf(stderr, "%s\n", failure.c_str()); });
    const std::filesystem::path folder = std::filesystem::path(device.Root()) / "Many";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < kFiles; ++i) {
        // Names created from the end of the order, and a few folders among the files.
        const std::string name = "file " + std::to_string(kFiles * 2 - i) + ".txt";
        if (i % 100 == 0)
            std::filesystem::create_directory(folder / ("folder " + std::to_string(i)));
        else
            std::ofstream(folder / name) << i;
    }
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"BenchFileListHost";
    RegisterClassW(&wc);
    HWND host = CreateWindowExW(0, u"BenchFileListHost", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 294, nullptr,
                                nullptr, nullptr, nullptr);
    IDvFileList list;
    const RECT rect{0, 0, 240, 294};
    if (!host || !list.Create(host, rect, 0)) {
        state.SkipWithError("no list");
        return;
    }
    for (auto _ : state) {
        list.SetFolder(u"\\Many");
        benchmark::DoNotOptimize(list.items.count);
    }
    state.counters["rows"] = list.items.count;
    DestroyWindow(host);
}
BENCHMARK(ListFolder)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
