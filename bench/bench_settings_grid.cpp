// Scrolling a settings page of 500 rows on the headless display: 25 groups of 20 items of every
// kind, scrolled a full page (or a line) per frame and repainted, back to the top after the
// end. Reports frames per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/bench_repetitions.h"
#include "common/settings/property_grid.h"
#include "platform/testing/device.h"
#include "platform/testing/message_pump.h"
#include "platform/text.h"

namespace {

constexpr int kGroups = 25;
constexpr int kItemsPerGroup = 20;

const IDvPropertyGridItem::ChoicePair kChoices[] = {{u"SSH2", 2}, {u"SSH1", 1}, {u"Telnet", 0}};

// Adds the groups and their items with consecutive ids, so none repeats: the first group is 1 and
// its items 2 to 21, the second group is 22, and the last item is 525.
void FillPage(IDvPropertyGrid& grid) {
    const int32_t kinds[] = {GRID_ITEM_TEXT,  GRID_ITEM_PICK, GRID_ITEM_NUMBER, GRID_ITEM_CHOICE,
                             GRID_ITEM_COMBO, GRID_ITEM_BOOL, GRID_ITEM_COLOR};
    int32_t id = 1;
    for (int g = 0; g < kGroups; ++g) {
        WCHAR label[32];
        wsprintfW(label, u"Group %d", g + 1);
        IDvPropertyGridItem* group = grid.AddTopItem(GRID_ITEM_GROUP, label, id++);
        for (int i = 0; i < kItemsPerGroup; ++i) {
            // Twenty items over seven kinds give each group three of the first six kinds and two
            // colours.
            const int32_t kind = kinds[i % std::size(kinds)];
            wsprintfW(label, u"Setting %d.%d", g + 1, i + 1);
            IDvPropertyGridItem* item = group->AddChild(kind, label, id++);
            switch (kind) {
                case GRID_ITEM_NUMBER:
                case GRID_ITEM_BOOL:
                    item->value.number = i & 1;
                    break;
                case GRID_ITEM_COLOR:
                    // The largest values are 24 * 10 = 240 and 19 * 12 = 228, so both fit a colour
                    // byte.
                    item->value.color = RGB(g * 10, i * 12, 200);
                    break;
                case GRID_ITEM_CHOICE:
                case GRID_ITEM_COMBO:
                    // The choices go in before the text, which is one of them.
                    item->SetChoices(kChoices, int32_t(std::size(kChoices)), false);
                    item->SetValueText(u"Telnet");
                    break;
                default:
                    item->SetValueText(u"host.example.org");
                    break;
            }
        }
    }
}

// Times one scroll message and its repaint per iteration; step is the scroll code sent with
// WM_VSCROLL.
void Scroll(benchmark::State& state, WORD step) {
    platform::testing::TestDevice device(
        [](const std::string& failure) { std::fprintf(stderr, "device: %s\n", failure.c_str()); });
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"GridBench";
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, u"GridBench", u"", WS_POPUP | WS_VISIBLE | WS_VSCROLL, 0, 0,
                                  GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN), nullptr,
                                  nullptr, nullptr, nullptr);
    IDvPropertyGrid grid;
    // The window's class has just the default procedure, so scrolling and painting depend on the
    // grid being attached to it.
    if (!window || !grid.Attach(window)) {
        state.SkipWithError("no window for the grid");
        return;
    }
    FillPage(grid);
    grid.SelectFirstItem(false);
    grid.Layout();
    // Handles the messages left from creating and filling the page, so that they don't count
    // towards the first timed frame.
    platform::testing::RunUntilIdle();
    for (auto _ : state) {
        // At the end the page goes back to the top, which repaints it whole as well.
        const int32_t before = grid.scrollOffset;
        SendMessageW(window, WM_VSCROLL, step, 0);
        // An unchanged offset is the sign that the end was reached. Without the jump to the top,
        // later frames would have no scrolling left to measure.
        if (grid.scrollOffset == before) SendMessageW(window, WM_VSCROLL, SB_TOP, 0);
        // Paints at once if part of the window is invalid, instead of leaving WM_PAINT in the
        // queue, so the repaint is timed with its scroll.
        UpdateWindow(window);
    }
    state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    // The grid lets go of the window while it still exists; the grid object itself lives until the
    // function returns.
    grid.Detach();
    DestroyWindow(window);
}

void BM_GridPageScroll(benchmark::State& state) {
    Scroll(state, SB_PAGEDOWN);
}
void BM_GridLineScroll(benchmark::State& state) {
    Scroll(state, SB_LINEDOWN);
}

BENCHMARK(BM_GridPageScroll)->Unit(benchmark::kMillisecond)->Apply(bench::MedianOfRepetitions);
BENCHMARK(BM_GridLineScroll)->Unit(benchmark::kMillisecond)->Apply(bench::MedianOfRepetitions);

}  // namespace

BENCHMARK_MAIN();
