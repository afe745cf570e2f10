// What a window shows now against a paint of the whole window from scratch, for the repaint
// tests: the window's surface is first filled with a colour no paint uses, so a pixel that the
// whole paint leaves alone shows up as well as one that the paints before it got wrong.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/testing/message_pump.h"
#include "platform/testing/screen_capture.h"
#include "platform/user.h"

namespace fresh_paint {

constexpr COLORREF kUnpainted = RGB(255, 0, 255);

struct Difference {
    POINT client;  // the first differing pixel, in the window's client coordinates
    COLORREF shown;
    COLORREF fresh;
};

// Serves what is pending, keeps the screen, paints the window anew and compares the window's
// client area of the two screens, rows top-down. Pixels covered by windows above it compare the
// same, as both screens have those windows.
inline std::optional<Difference> DifferenceFromFreshPaint(HWND window) {
    platform::testing::RunUntilIdle();
    int width = 0, height = 0;
    const std::vector<COLORREF> shown = platform::testing::ScreenPixels(&width, &height);
    RECT client{};
    GetClientRect(window, &client);
    if (HDC dc = GetDC(window)) {
        HBRUSH brush = CreateSolidBrush(kUnpainted);
        FillRect(dc, &client, brush);
        DeleteObject(brush);
        ReleaseDC(window, dc);
    }
    InvalidateRect(window, nullptr, FALSE);
    platform::testing::RunUntilIdle();
    const std::vector<COLORREF> fresh = platform::testing::ScreenPixels(&width, &height);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    for (int y = 0; y < client.bottom; ++y) {
        for (int x = 0; x < client.right; ++x) {
            const int sx = origin.x + x, sy = origin.y + y;
            if (sx < 0 || sy < 0 || sx >= width || sy >= height) continue;
            const size_t at = size_t(sy) * size_t(width) + size_t(sx);
            if (shown[at] != fresh[at]) return Difference{{x, y}, shown[at], fresh[at]};
        }
    }
    return std::nullopt;
}

// A failure of the step when the window differs from a fresh paint, naming the first differing
// pixel by its cell in the grid of cells of the given size from the origin.
inline void ExpectShownIsFresh(HWND window, POINT origin, SIZE cell, const std::string& step) {
    const auto difference = DifferenceFromFreshPaint(window);
    if (!difference) return;
    const POINT at = difference->client;
    ADD_FAILURE() << step << ": row " << (at.y - origin.y) / cell.cy << ", column "
                  << (at.x - origin.x) / cell.cx << " differs from a fresh paint (pixel " << at.x << ", "
                  << at.y << std::hex << ": shown " << difference->shown << ", fresh " << difference->fresh
                  << ")";
}

}  // namespace fresh_paint
