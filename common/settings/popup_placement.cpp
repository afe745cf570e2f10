/*
 * Shifts popups and rectangles back into view without changing their size.
 */
#include "common/settings/popup_placement.h"

void KeepPopupInView(HWND popup, HWND menuBar) {
    if (!popup || !menuBar || !IsWindow(menuBar)) return;
    RECT own{}, bar{};
    GetWindowRect(popup, &own);
    GetWindowRect(menuBar, &bar);
    int dx = 0, dy = 0;
    if (own.right > bar.right) dx = bar.right - own.right;
    if (own.bottom > bar.bottom) dy = bar.bottom - own.bottom;
    if (dx || dy)
        SetWindowPos(popup, nullptr, own.left + dx, own.top + dy, 0, 0,
                     SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The left and top limits are applied last, so they win. A rectangle from 10 to 60 in bounds 0 to
// 40 without inset first gets left -10, then 0, and ends at 0 to 50.
void KeepInside(RECT& rect, const RECT& bounds, int rightInset) {
    const int width = rect.right - rect.left, height = rect.bottom - rect.top;
    if (rect.right > bounds.right - rightInset) rect.left = bounds.right - rightInset - width;
    if (rect.left < bounds.left) rect.left = bounds.left;
    if (rect.top + height > bounds.bottom) rect.top = bounds.bottom - height;
    if (rect.top < bounds.top) rect.top = bounds.top;
    rect.right = rect.left + width;
    rect.bottom = rect.top + height;
}
