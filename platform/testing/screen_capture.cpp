/*
 * The two pixel calls each request a composed framebuffer and read it under a surface lock, while
 * the beep and cursor calls pass through to state that the user layer records.
 */
#include "platform/testing/screen_capture.h"

#include "platform/gdi.h"
#include "platform/user/device_log.h"
#include "platform/user/framebuffer.h"

namespace platform::testing {

COLORREF ScreenPixel(int x, int y) {
    auto screen = user::ComposeFramebuffer();
    // Declared after `screen`, so the lock is released before the framebuffer pointer goes away.
    gdi::SurfaceLock lock(*screen);
    if (x < 0 || y < 0 || x >= screen->Width() || y >= screen->Height()) return CLR_INVALID;
    return screen->Get(x, y);
}

std::vector<COLORREF> ScreenPixels(int* width, int* height) {
    auto screen = user::ComposeFramebuffer();
    gdi::SurfaceLock lock(*screen);
    *width = screen->Width();
    *height = screen->Height();
    // Row-major: on a 240-wide screen, (5, 2) lands at index 2 * 240 + 5 = 485.
    std::vector<COLORREF> pixels(size_t(*width) * size_t(*height));
    for (int y = 0; y < *height; ++y) {
        for (int x = 0; x < *width; ++x) pixels[size_t(y) * size_t(*width) + size_t(x)] = screen->Get(x, y);
    }
    return pixels;
}

std::vector<UINT> Beeps() {
    return user::BeepLog();
}
void ClearBeeps() {
    user::ClearBeepLog();
}
uintptr_t CursorShape() {
    return user::CursorShape();
}

}  // namespace platform::testing
