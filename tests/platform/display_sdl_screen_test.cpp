// The SDL window shows the composed device screen, scaled exactly, and follows its changes.
#include "platform/gdi.h"
#include "platform/gdi/surface.h"
#include "platform/user/framebuffer.h"
#include "tests/platform/display_sdl_fixture.h"

namespace {

// The window's pixels as 0x00RRGGBB words, whatever the surface's format.
std::vector<uint32_t> WindowPixels(SDL_Window* window, int* width, int* height) {
    // The surface belongs to the window, so it isn't freed here. If there is none, width and
    // height keep the caller's zeros and the size assertions that follow fail.
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    if (!surface) return {};
    *width = surface->w;
    *height = surface->h;
    std::vector<uint32_t> pixels(size_t(surface->w) * size_t(surface->h));
    // Source rows advance by the surface's pitch, which may include padding. The target rows are
    // exactly width * 4 bytes, so callers can index a pixel as y * width + x.
    SDL_ConvertPixels(surface->w, surface->h, surface->format->format, surface->pixels, surface->pitch,
                      SDL_PIXELFORMAT_RGB888, pixels.data(), surface->w * 4);
    return pixels;
}

uint32_t Word(COLORREF c) {
    // A COLORREF keeps red in its lowest byte, so red and blue trade places here: RGB(200, 10, 30)
    // becomes 0xC80A1E.
    return uint32_t(GetRValue(c)) << 16 | uint32_t(GetGValue(c)) << 8 | GetBValue(c);
}

// Every window pixel is the device pixel under it at twice the size.
void ExpectScaledScreen(SDL_Window* window) {
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = WindowPixels(window, &width, &height);
    // The expected image is composed at the moment of the check, so call this only after Run() has
    // followed the last paint.
    std::shared_ptr<platform::gdi::Surface> screen = platform::user::ComposeFramebuffer();
    ASSERT_EQ(width, screen->Width() * 2);
    ASSERT_EQ(height, screen->Height() * 2);
    // Both loops stop after five mismatches, so a wholly wrong picture doesn't flood the log.
    int wrong = 0;
    for (int y = 0; y < height && wrong < 5; ++y) {
        for (int x = 0; x < width && wrong < 5; ++x) {
            // Integer division maps window columns 6 and 7 both to device column 3, and rows
            // likewise.
            const uint32_t want = Word(screen->Get(x / 2, y / 2));
            if (pixels[size_t(y) * size_t(width) + size_t(x)] != want) {
                ADD_FAILURE() << "window pixel " << x << "," << y;
                ++wrong;
            }
        }
    }
}

void Paint(HWND window, const RECT& r, COLORREF color) {
    HDC dc = GetDC(window);
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    ReleaseDC(window, dc);
}

TEST_F(SdlDisplayTest, ShowsTheScreenScaledTwiceAndFollowsItsChanges) {
    // White goes down first because the two smaller rectangles are painted over it.
    Paint(main_, RECT{0, 0, 240, 320}, RGB(255, 255, 255));
    Paint(main_, RECT{3, 5, 4, 6}, RGB(0, 0, 255));  // one device pixel
    Paint(main_, RECT{230, 300, 240, 320}, RGB(200, 10, 30));
    Run();
    ExpectScaledScreen(display_->Window());
    int width = 0, height = 0;
    std::vector<uint32_t> pixels = WindowPixels(display_->Window(), &width, &height);
    ASSERT_EQ(width, 480);
    // Device pixel (3,5) covers window columns 6 to 7 and rows 10 to 11, so column 8 is the first
    // white one beside it.
    EXPECT_EQ(pixels[10 * 480 + 6], 0x0000FFu);
    EXPECT_EQ(pixels[11 * 480 + 7], 0x0000FFu);
    EXPECT_EQ(pixels[11 * 480 + 8], 0xFFFFFFu);
    // The last window pixel is (479,639), which lies over device pixel (239,319) in the corner
    // rectangle.
    EXPECT_EQ(pixels[639 * 480 + 479], 0xC80A1Eu);

    Paint(main_, RECT{3, 5, 4, 6}, RGB(0, 128, 0));
    Run();
    pixels = WindowPixels(display_->Window(), &width, &height);
    EXPECT_EQ(pixels[10 * 480 + 6], 0x008000u);
    ExpectScaledScreen(display_->Window());
}

TEST_F(SdlDisplayTest, RotationTurnsTheWindow) {
    platform::RotateScreen();
    // The main window takes the turned screen's size, so that the fill below reaches all of it.
    MoveWindow(main_, 0, 0, 320, 240, FALSE);
    Paint(main_, RECT{0, 0, 320, 240}, RGB(10, 20, 30));
    Paint(main_, RECT{319, 239, 320, 240}, RGB(250, 0, 0));
    Run();
    ExpectScaledScreen(display_->Window());
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = WindowPixels(display_->Window(), &width, &height);
    ASSERT_EQ(width, 640);
    ASSERT_EQ(height, 480);
    // Device pixel (319,239) is the last one, so its doubled copy ends the buffer; 250 is 0xFA.
    EXPECT_EQ(pixels.back(), 0xFA0000u);
}

TEST(SdlDisplayScale, ComesFromTheEnvironment) {
    struct Case {
        const char* value;
        int scale;
    };
    // Only 1, 3 and 8 are taken as given here; 9, zero, a negative, trailing text, an empty value
    // and an unset variable all fall back to 2.
    for (const Case& c : {Case{nullptr, 2}, Case{"3", 3}, Case{"1", 1}, Case{"8", 8}, Case{"9", 2},
                          Case{"0", 2}, Case{"2x", 2}, Case{"", 2}, Case{"-1", 2}}) {
        if (c.value) {
            setenv("PELICANTERM_SCALE", c.value, 1);
        } else {
            unsetenv("PELICANTERM_SCALE");
        }
        EXPECT_EQ(platform::display::ScaleFromEnvironment(), c.scale) << (c.value ? c.value : "unset");
    }
    // The environment is shared by the whole process, so the variable is removed before other
    // tests run.
    unsetenv("PELICANTERM_SCALE");
}

}  // namespace
