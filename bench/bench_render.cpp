// Repaint speed of the text renderer: a full 80 x 24 screen of coloured text (runs of eight
// characters, each in its own colour, some bold, reverse or underlined, changing every frame)
// drawn line by line into the one-row bitmap and copied to a frame, in each built-in font and
// in a device font. Reports frames per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/bench_repetitions.h"
#include "platform/gdi.h"
#include "terminal/screen/text_renderer.h"

namespace {

constexpr int32_t kColumns = 80;
constexpr int32_t kRows = 24;
constexpr int32_t kRunLength = 8;
constexpr int32_t kScreens = 8;  // distinct screens cycled through, so every frame changes

// Builds the lines of all the screens up front and owns them until its destructor frees them. They
// lie in one flat array, screen after screen, so row r of screen s is at s * kRows + r.
struct Screens {
    std::vector<IDvScreenLine*> lines;  // kScreens x kRows
    Screens() {
        for (int32_t s = 0; s < kScreens; ++s) {
            for (int32_t r = 0; r < kRows; ++r) {
                IDvScreenLine* line = IDvScreenLine::Create(nullptr);
                WCHAR text[kRunLength];
                for (int32_t c = 0; c < kColumns; c += kRunLength) {
                    // Screen 0, row 1, column 8 gives 0 + 17 + 8 = 25: colour 25 % 8 = 1, style 25
                    // % 6 = 1 (bold), first character 0x21 + 25 = 0x3A. The next screen adds 131,
                    // which shifts the colour by 3 and the style by 5, so a cell swaps between
                    // plain and styled from frame to frame.
                    const int32_t seed = s * 131 + r * 17 + c;
                    // The remainder is 0 to 93, so the characters stay within 0x21 to 0x7E,
                    // printable ASCII without the space.
                    for (int32_t k = 0; k < kRunLength; ++k) text[k] = WCHAR(0x21 + (seed + k * 7) % 94);
                    IDvCellAttribute a;
                    a.colorFlags = COLOR_FG_SET;
                    a.foreground = uint8_t(seed % 8);
                    const uint8_t styles[] = {0, ATTR_BOLD, 0, ATTR_REVERSE, 0, ATTR_UNDERLINE};
                    a.attributes = styles[seed % 6];
                    line->Write(c, text, kRunLength, line->LookupAttribute(a), nullptr, false);
                }
                lines.push_back(line);
            }
        }
    }
    ~Screens() {
        for (IDvScreenLine* line : lines) IDvScreenLine::Free(line);
    }
};

void Repaint(benchmark::State& state, int32_t fontKind, int32_t builtIn, const char16_t* face) {
    // Static, so the lines are built on the first call and shared by the later cases and
    // repetitions.
    static Screens screens;
    IDvBackgroundRecord background;
    background.color = RGB(255, 255, 255);
    IDvTabStops tabs;
    IDvTextRenderer renderer;
    renderer.SetBackground(&background);
    renderer.SetTabStops(&tabs);
    renderer.AddGlyphSet(kDecGraphicsGlyphSet);
    renderer.colorMap.Load(nullptr);
    renderer.settings.textColor = RGB(0, 0, 0);
    renderer.settings.fontKind = fontKind;
    renderer.settings.builtInFont = builtIn;
    renderer.settings.fontFace.Reset(face);
    renderer.settings.fontSize = 8;
    // The font has to be set up before the cell size is read below, since both bitmaps are sized
    // from it.
    if (renderer.SetUpFont() <= 0) {
        state.SkipWithError("no font");
        return;
    }
    const int32_t width = kColumns * renderer.settings.cellWidth;
    const int32_t height = renderer.settings.cellHeight;
    if (!renderer.PrepareRow(width, height)) {
        state.SkipWithError("no row bitmap");
        return;
    }
    HDC frame = CreateCompatibleDC(nullptr);
    HBITMAP frameBitmap = CreateCompatibleBitmap(nullptr, width, height * kRows);
    HGDIOBJ previous = SelectObject(frame, frameBitmap);

    int64_t frames = 0;
    for (auto _ : state) {
        IDvScreenLine* const* screen = screens.lines.data() + (frames % kScreens) * kRows;
        for (int32_t r = 0; r < kRows; ++r) {
            renderer.RenderLine(screen[r], -1, nullptr, nullptr, true);
            // The row bitmap is reused for the next line, so each row is copied to its place in
            // the frame before the next RenderLine.
            BitBlt(frame, 0, r * height, width, height, renderer.RowDc(), 0, 0, SRCCOPY);
        }
        ++frames;
    }
    // Reads a pixel of the finished frame outside the timed loop, so that the drawing has a
    // consumer.
    benchmark::DoNotOptimize(GetPixel(frame, 0, 0));
    state.counters["frames_per_second"] = benchmark::Counter(double(frames), benchmark::Counter::kIsRate);

    // A bitmap can't be deleted while it is selected into a device context, so the earlier one
    // goes back first.
    SelectObject(frame, previous);
    DeleteObject(frameBitmap);
    DeleteDC(frame);
}

void BuiltInFont8x16(benchmark::State& state) {
    Repaint(state, FONT_KIND_BUILTIN, 0, nullptr);
}
void BuiltInFont6x10(benchmark::State& state) {
    Repaint(state, FONT_KIND_BUILTIN, 1, nullptr);
}
void DeviceFontCourierNew8(benchmark::State& state) {
    Repaint(state, FONT_KIND_DEVICE, 0, u"Courier New");
}

BENCHMARK(BuiltInFont8x16)->Unit(benchmark::kMillisecond)->Apply(bench::MedianOfRepetitions);
BENCHMARK(BuiltInFont6x10)->Unit(benchmark::kMillisecond)->Apply(bench::MedianOfRepetitions);
BENCHMARK(DeviceFontCourierNew8)->Unit(benchmark::kMillisecond)->Apply(bench::MedianOfRepetitions);

}  // namespace

BENCHMARK_MAIN();
