// Listing a folder of 10,000 files (created in reverse name order, with a folder every hundred,
// so that the sort has work to do): in the file list, reading the folder, the rows' icons and
// sizes, sorting and setting the list's count, as Refresh does when a folder is entered; and in
// the folder tree showing the files of one extension, inserting and sorting the items.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/bench_repetitions.h"
#include "common/file_views/file_list.h"
#include "common/file_views/folder_tree.h"
#include "platform/testing/device.h"

namespace {

constexpr int kFiles = 10000;

// A device with the folder "\\Many" of kFiles entries and a host window for the views.
struct ManyFiles {
    platform::testing::TestDevice device{
        [](const std::string& failure) { fprintf(stderr, "%s\n", failure.c_str()); }};
    HWND host = nullptr;

    explicit ManyFiles(const char* extension) {
        const std::filesystem::path folder = std::filesystem::path(device.Root()) / "Many";
        std::filesystem::create_directories(folder);
        for (int i = 0; i < kFiles; ++i) {
            if (i % 100 == 0)
                std::filesystem::create_directory(folder / ("folder " + std::to_string(i)));
            else
                std::ofstream(folder / ("file " + std::to_string(kFiles * 2 - i) + extension)) << i;
        }
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.lpszClassName = u"BenchFileViewsHost";
        RegisterClassW(&wc);
        host = CreateWindowExW(0, u"BenchFileViewsHost", u"", WS_POPUP | WS_VISIBLE, 0, 0, 240, 294, nullptr,
                               nullptr, nullptr, nullptr);
    }
    ~ManyFiles() { DestroyWindow(host); }
};

void ListFolder(benchmark::State& state) {
    ManyFiles files(".txt");
    IDvFileList list;
    const RECT rect{0, 0, 240, 294};
    if (!files.host || !list.Create(files.host, rect, 0)) {
        state.SkipWithError("no list");
        return;
    }
    for (auto _ : state) {
        list.SetFolder(u"\\Many");
        benchmark::DoNotOptimize(list.items.count);
    }
    state.counters["rows"] = list.items.count;
}
BENCHMARK(ListFolder)->Unit(benchmark::kMillisecond)->Apply(bench::MedianOfRepetitions);

void FillFolderTree(benchmark::State& state) {
    ManyFiles files(".pel");
    IDvFolderTree tree;
    tree.SetRoot(u"\\Many", nullptr);
    tree.SetFileTypes(u".pel", nullptr);
    if (!files.host || !tree.Create(files.host, nullptr, 0, WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS)) {
        state.SkipWithError("no tree");
        return;
    }
    // The tree lists the root when the owner hands it TVN_ITEMEXPANDING; here the root is
    // filled directly, as that handler does.
    HTREEITEM root = reinterpret_cast<HTREEITEM>(SendMessageW(tree.window, TVM_GETNEXTITEM, TVGN_ROOT, 0));
    for (auto _ : state) {
        tree.FillChildren(root, false);
        benchmark::DoNotOptimize(SendMessageW(tree.window, TVM_GETCOUNT, 0, 0));
    }
    state.counters["items"] = double(SendMessageW(tree.window, TVM_GETCOUNT, 0, 0));
}
BENCHMARK(FillFolderTree)->Unit(benchmark::kMillisecond)->Apply(bench::MedianOfRepetitions);

}  // namespace

BENCHMARK_MAIN();
