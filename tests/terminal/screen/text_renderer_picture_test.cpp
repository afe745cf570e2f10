// What the renderer draws: a few lines of coloured, bold, reverse, underlined, DEC graphics,
// box-drawing, Greek and CJK text in each built-in font and in a device font, copied row by row
// to a window of the headless display and compared with the reference screen pictures in
// tests/fixtures/pictures/renderer. With PELICAN_WRITE_RENDERER_PICTURES set, the test writes
// the references instead (look at them before keeping them).
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/resources.h"
#include "platform/resources/image_decoders.h"
#include "platform/testing/message_pump.h"
#include "platform/testing/screen_capture.h"
#include "platform/user.h"
#include "tests/terminal/screen/text_renderer_fixture.h"

namespace {

// Each test picks a font, draws the same six sample lines and checks the resulting screen pixel by
// pixel. The renderer holds a single row at a time, so DrawSample stacks the rows on a memory
// canvas, and the window procedure copies that canvas to the window on WM_PAINT. The canvas is a
// global because the window is created without any pointer to the fixture; the fixture's
// constructor makes it and the destructor clears it. The font must be set up before the sample,
// since its cell height spaces the rows, and the sample must be complete before the window is
// shown.
constexpr int kScreenWidth = 240;
constexpr int kScreenHeight = 320;

HDC g_canvas = nullptr;  // what the picture window shows

LRESULT PictureWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_PAINT) return DefWindowProcW(window, message, wParam, lParam);
    PAINTSTRUCT paint;
    // BeginPaint also validates the update region; without it the window would keep receiving
    // WM_PAINT and the message pump could not become idle.
    HDC dc = BeginPaint(window, &paint);
    BitBlt(dc, 0, 0, kScreenWidth, kScreenHeight, g_canvas, 0, 0, SRCCOPY);
    EndPaint(window, &paint);
    return 0;
}

class TextRendererPictureTest : public TextRendererTest {
  protected:
    TextRendererPictureTest() {
        canvasBitmap_ = CreateCompatibleBitmap(nullptr, kScreenWidth, kScreenHeight);
        g_canvas = CreateCompatibleDC(nullptr);
        // The bitmap that was selected before is kept so that the destructor can put it back: a
        // bitmap cannot be deleted while a device context still holds it.
        previous_ = SelectObject(g_canvas, canvasBitmap_);
        const RECT all{0, 0, kScreenWidth, kScreenHeight};
        FillRect(g_canvas, &all, reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        // The base fixture does not load a colour map, and the sample names colours by index (1,
        // 2, 4, 5 and 7).
        renderer_.colorMap.Load(nullptr);
    }
    ~TextRendererPictureTest() override {
        SelectObject(g_canvas, previous_);
        DeleteDC(g_canvas);
        DeleteObject(canvasBitmap_);
        g_canvas = nullptr;
    }

    // Draws the sample lines one row after another from the top.
    void DrawSample() {
        IDvCellAttribute whiteOnBlue = Colored(7);
        whiteOnBlue.colorFlags |= COLOR_BG_SET;
        whiteOnBlue.background = 4;
        const IDvCellAttribute graphics = WithAttributes(0, CHARSET_DEC_GRAPHICS);
        IDvCellAttribute greenGraphics = Colored(2);
        greenGraphics.charset = CHARSET_DEC_GRAPHICS;
        // The DEC graphics runs of the third to fifth lines stack into one box with two
        // compartments: corners and tees in columns 0, 3 and 6, with the verticals of the middle
        // line under them. A gap between rows would show there.
        IDvScreenLine* lines[] = {
            Line({{u"Plain "},
                  {u"red", Colored(1)},
                  {u" "},
                  {u"bold", Colored(1, ATTR_BOLD)},
                  {u" "},
                  {u"rev", WithAttributes(ATTR_REVERSE)}}),
            Line({{u"under", WithAttributes(ATTR_UNDERLINE)}, {u" "}, {u"white on blue", whiteOnBlue}}),
            Line({{u"lqqwqqk", graphics}, {u" \u2500\u2500\u253C\u2500\u2500 "}, {u"`a", greenGraphics}}),
            Line({{u"x  x  x", graphics}, {u" \u2502 \u2502\tend"}}),
            Line({{u"mqqvqqj", graphics},
                  {u" "},
                  {u"~f{|}", WithAttributes(ATTR_UNDERLINE, CHARSET_DEC_GRAPHICS)}}),
            Line({{u"\u03B1\u03B2\u03B3 \u2211\u2264 "},
                  {u"\u4E2D\u6587", Colored(5)},
                  {u" \u00E9\u00DF\u00BD"}}),
        };
        int y = 0;
        for (IDvScreenLine* line : lines) {
            Draw(line);
            // Every Draw reuses the same row, so it is copied out before the next line replaces
            // it. With 16-pixel cells the rows start at 0, 16 and so on to 80, and the canvas
            // below 96 stays white.
            BitBlt(g_canvas, 0, y, kScreenWidth, renderer_.settings.cellHeight, renderer_.RowDc(), 0, 0,
                   SRCCOPY);
            y += renderer_.settings.cellHeight;
        }
    }

    void ExpectScreenMatches(const std::string& name) {
        // A class name can be registered only once per process, and several tests come through
        // here, so the static keeps the first result.
        static const bool registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = PictureWindowProc;
            wc.lpszClassName = u"RendererPicture";
            return RegisterClassW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        HWND window = CreateWindowExW(0, u"RendererPicture", u"", WS_POPUP | WS_VISIBLE, 0, 0, kScreenWidth,
                                      kScreenHeight, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        // Lets WM_PAINT reach the window procedure; before this the screen need not show the
        // canvas yet.
        ASSERT_TRUE(platform::testing::RunUntilIdle());
        const std::string path =
            std::string(PELICAN_SOURCE_DIR) + "/tests/fixtures/pictures/renderer/" + name + ".png";
        if (std::getenv("PELICAN_WRITE_RENDERER_PICTURES")) {
            EXPECT_TRUE(device_.CaptureScreen(path)) << path;
            DestroyWindow(window);
            return;
        }
        int width = 0, height = 0;
        // The pixels are read while the window still exists.
        const std::vector<COLORREF> screen = platform::testing::ScreenPixels(&width, &height);
        DestroyWindow(window);
        std::ifstream in(path, std::ios::binary);
        const std::vector<BYTE> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        platform::Image reference;
        ASSERT_TRUE(platform::DecodePng(bytes.data(), bytes.size(), reference))
            << "missing reference " << path;
        // The loop below indexes the reference by the screen's pixel count, so unequal sizes must
        // stop the test first.
        ASSERT_EQ(reference.width, width);
        ASSERT_EQ(reference.height, height);
        int differences = 0, first = -1;
        for (size_t i = 0; i < screen.size(); ++i) {
            const uint32_t p = reference.pixels[i];
            // The reference keeps red in bits 16 to 23 and a COLORREF keeps it in the low byte:
            // 0x00FF0000 becomes 0x000000FF. The top byte is ignored.
            if (RGB(BYTE(p >> 16), BYTE(p >> 8), BYTE(p)) != screen[i]) {
                if (first < 0) first = int(i);
                ++differences;
            }
        }
        EXPECT_EQ(differences, 0) << name << ": first at (" << first % width << ", " << first / width << ")";
        if (differences != 0) device_.CaptureScreen(::testing::TempDir() + name + ".actual.png");
    }

    HBITMAP canvasBitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
};

TEST_F(TextRendererPictureTest, BuiltInFont8x16) {
    UseBuiltIn(0);
    DrawSample();
    ExpectScreenMatches("builtin_8x16");
}

TEST_F(TextRendererPictureTest, BuiltInFont6x10) {
    UseBuiltIn(1);
    DrawSample();
    ExpectScreenMatches("builtin_6x10");
}

TEST_F(TextRendererPictureTest, DeviceFont) {
    UseDevice(u"Courier New", 9);
    DrawSample();
    ExpectScreenMatches("device_courier_new");
}

}  // namespace
