/*
 * Shows a topmost strip of keys over the menu bar and turns pen input on it into scrolling, page
 * changes, pinning or key presses. The window is made at the first toggle and placed anew each
 * time it is shown. Painting copies a section of a pre-rendered bitmap, which is drawn again when
 * the page differs from the one it holds. The pen-down message records the start, moves scroll the
 * strip, and OnPenUp decides what the gesture meant. The page offset and the pinned state live in
 * the application's keybar record, not in this object.
 */
#include "app/sliding_keybar.h"

#include <algorithm>

#include "app/application.h"
#include "app/command_ids.h"
#include "app/keybar.h"
#include "common/kit/window_painting.h"
#include "platform/registry.h"

namespace {

constexpr LPCWSTR kStripClass = u"IDvSlidingKeybar";
constexpr LPCWSTR kMenuFontKey = u"SYSTEM\\GWE\\Menu\\BarFnt";
constexpr COLORREF kLabelColour = 0xAAAAAA;
constexpr COLORREF kCurrentDot = 0x636363;
constexpr COLORREF kOtherDot = 0x242424;
constexpr int kPageCount = kKeybarKeyCount / kKeybarPageKeys;
// A swipe is quick: the pen is up again within this time.
constexpr DWORD kSwipeMs = 400;

bool ReadDword(HKEY key, LPCWSTR name, DWORD* value) {
    DWORD size = sizeof *value, type = 0;
    return RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
           type == REG_DWORD;
}

// The menu bar's font from the registry, bold; Tahoma 8 point bold when a value is missing.
HFONT MenuBarFont() {
    HKEY key = nullptr;
    LOGFONTW font{};
    bool found = false;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kMenuFontKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        // One character less than the buffer holds: the structure starts zeroed, so the face name
        // stays terminated even if the stored text is not.
        DWORD height = 0, inPoints = 0, size = sizeof font.lfFaceName - sizeof(WCHAR), type = 0;
        found = RegQueryValueExW(key, u"Nm", nullptr, &type, reinterpret_cast<BYTE*>(font.lfFaceName), &size) ==
                    ERROR_SUCCESS &&
                type == REG_SZ && ReadDword(key, u"Ht", &height) && ReadDword(key, u"HtInPts", &inPoints);
        RegCloseKey(key);
        if (found) {
            HDC screen = GetDC(nullptr);
            const LONG ppi = GetDeviceCaps(screen, LOGPIXELSY);
            ReleaseDC(nullptr, screen);
            // With HtInPts set, the height is in hundredths of a point, and 7200 is 72 points per
            // inch times 100. A height of 900 at 96 pixels per inch gives 96 * 900 / 7200 = 12,
            // stored as -12 because a negative lfHeight asks for the character height. Otherwise
            // the value is used as it is.
            font.lfHeight = inPoints ? -LONG(ppi * LONG(height) / 7200) : LONG(height);
            font.lfWeight = FW_BOLD;
        }
    }
    return found ? CreateFontIndirectW(&font) : CreatePointFont(u"Tahoma", 80, FW_BOLD);
}

}  // namespace

IDvSlidingKeybar::~IDvSlidingKeybar() {
    // The window goes first, since its procedure still uses this object while it is being
    // destroyed. It is owned by the main window and may already have gone with it, hence the
    // IsWindow test.
    if (window && IsWindow(window)) DestroyWindow(window);
    if (strip) DeleteObject(strip);
    if (font) DeleteObject(font);
}

LRESULT IDvSlidingKeybar::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // The object's address arrives as the creation parameter and is kept in the window's extra
    // bytes. Messages that come before WM_CREATE find null there and get the default handling.
    if (message == WM_CREATE)
        SetWindowLongPtrW(hwnd, 0,
                          reinterpret_cast<LONG_PTR>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams));
    auto* keybar = reinterpret_cast<IDvSlidingKeybar*>(GetWindowLongPtrW(hwnd, 0));
    if (!keybar) return DefWindowProcW(hwnd, message, wParam, lParam);
    return keybar->OnMessage(hwnd, message, wParam, lParam);
}

// Over the menu bar, as high as it is; the cells fill what is left of the pin button with whole
// cells of about twice the strip's height.
void IDvSlidingKeybar::Place() {
    RECT bar{};
    // Without a usable menu bar, the strip takes the area between the bottom of the work area and
    // the bottom of the screen.
    if (!app->menuBar || !GetWindowRect(app->menuBar, &bar) || bar.bottom <= bar.top) {
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        bar = RECT{0, work.bottom, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    const int height = std::max(1, int(bar.bottom - bar.top));
    const int visible = std::max(1, int(bar.right - bar.left) - height);
    // Rounds visible / (2 * height) to the nearest whole number. A bar of 480 by 52 leaves 428
    // beside the square pin button: (428 + 52) / 104 gives 4 cells, each 428 / 4 = 107 wide.
    const int cells = std::max(1, (visible + height) / (2 * height));
    cellWidth = std::max(1, visible / cells);
    // SetWindowPos sends its messages before it returns. Without the flag, OnMessage could take
    // this move for someone else's and hide the keybar.
    placing = true;
    SetWindowPos(window, HWND_TOPMOST, bar.left, bar.top, bar.right - bar.left, height, SWP_NOACTIVATE);
    placing = false;
    // No page has the offset -1, so the next paint renders the strip in the new size. The old
    // scroll might lie beyond the new limit and is dropped as well.
    stripPage = -1;
    scroll = 0;
}

void IDvSlidingKeybar::RenderStrip() {
    RECT client{};
    GetClientRect(window, &client);
    if (strip) DeleteObject(strip);
    HDC screen = GetDC(nullptr);
    // Holds all the cells of the page, usually more than the window shows, so a drag only has to
    // copy another section. It is made compatible with the screen because a new memory DC has a
    // monochrome bitmap selected, which would lose the colours.
    strip = CreateCompatibleBitmap(screen, cellWidth * kKeybarPageKeys, client.bottom);
    HDC dc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HGDIOBJ oldBitmap = SelectObject(dc, strip);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kLabelColour);
    for (int32_t i = 0; i < kKeybarPageKeys; ++i) {
        RECT cell{i * cellWidth, 0, (i + 1) * cellWidth, client.bottom};
        FillGradientRect(dc, cell, 0x505050, 0x1C1C1C, true);
        DrawFrame(dc, cell, 0x101010, 1);
        DrawTextW(dc, kKeybarKeys[app->keybar.pageOffset + i].label, -1, &cell,
                  DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    // The bitmap must be out of this DC before Paint can select it into another one or a later
    // render can delete it.
    SelectObject(dc, oldFont);
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
    stripPage = app->keybar.pageOffset;
}

void IDvSlidingKeybar::Paint(HDC dc) {
    RECT client{};
    GetClientRect(window, &client);
    const int height = client.bottom;
    const int visible = client.right - height;
    if (stripPage != app->keybar.pageOffset || !strip) RenderStrip();
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, strip);
    // What remains of the strip to the right of the scroll position. It falls short of the visible
    // width only when all the cells together are narrower than that, and the rest is then filled
    // with a plain colour.
    const int shown = std::min(visible, cellWidth * kKeybarPageKeys - scroll);
    BitBlt(dc, 0, 0, shown, height, source, scroll, 0, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
    if (shown < visible) FillSolidRect(dc, RECT{shown, 0, visible, height}, 0x1C1C1C);
    // The page dots under the labels.
    const int dot = std::max(2, height / 8);
    // The dots are separated by gaps of their own width, so n dots take 2n - 1 widths. With two
    // pages, a height of 52 and 428 visible, a dot is 6 wide and the row 18; it starts at 205,
    // with the second dot at 217.
    const int dotsLeft = (visible - (2 * kPageCount - 1) * dot) / 2;
    for (int page = 0; page < kPageCount; ++page) {
        const int x = dotsLeft + page * 2 * dot;
        FillSolidRect(dc, RECT{x, height - dot - 1, x + dot, height - 1},
                      page * kKeybarPageKeys == app->keybar.pageOffset ? kCurrentDot : kOtherDot);
    }
    // The pin button, as wide as the strip is high.
    RECT pin{visible, 0, client.right, height};
    FillGradientRect(dc, pin, app->keybar.stayOpen ? 0x707070 : 0x3C3C3C, 0x1C1C1C, true);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kLabelColour);
    HGDIOBJ oldFont = SelectObject(dc, font);
    DrawTextW(dc, app->keybar.stayOpen ? u"\u25CF" : u"\u25CB", -1, &pin,
              DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    SelectObject(dc, oldFont);
}

void IDvSlidingKeybar::OnPenUp(POINT point) {
    RECT client{};
    GetClientRect(window, &client);
    const int height = client.bottom;
    const int visible = client.right - height;
    const int dx = point.x - penStart.x, dy = point.y - penStart.y;
    const bool quick = GetTickCount() - penTime <= kSwipeMs;
    // Tested before the drag flag, because a swipe long enough to count has normally set that flag
    // too. At a height of 52 it needs more than 13 pixels sideways and at most 17 up or down. The
    // unsigned tick difference stays right when the counter wraps.
    if (quick && std::abs(dx) > height / 4 && std::abs(dy) <= height / 3) {
        // Swipes to the left and to the right do the same: they switch between the first page and
        // the second.
        app->keybar.pageOffset = app->keybar.pageOffset == 0 ? kKeybarPageKeys : 0;
        scroll = 0;
        InvalidateRect(window, nullptr, FALSE);
        return;
    }
    // A slower drag has already scrolled the strip during the moves, so lifting the pen presses
    // nothing.
    if (dragged) return;
    // Where the pen went down decides whether the pin was meant, not where it was lifted.
    if (penStart.x >= visible) {
        // The pin: a first tap pins the keybar, a second one hides it.
        if (app->keybar.stayOpen) {
            app->keybar.stayOpen = false;
            HideSlidingKeybar(*app);
        } else {
            app->keybar.stayOpen = true;
            InvalidateRect(window, nullptr, FALSE);
        }
        return;
    }
    // Counts from 1 within the page, without the page offset. With cells 107 wide and a scroll of
    // 50, a tap at 100 gives 150 / 107 + 1 = 2. Positions past the last cell, where only the fill
    // is, are ignored.
    const int32_t position = (point.x + scroll) / cellWidth + 1;
    if (position < 1 || position > kKeybarPageKeys) return;
    IDvApplication& owner = *app;
    // An unpinned keybar closes before its key takes effect; a pinned one stays for the next key.
    if (!owner.keybar.stayOpen) HideSlidingKeybar(owner);
    PressKeybarKey(owner, position);
}

LRESULT IDvSlidingKeybar::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Moved in the window order by someone else: it hides, and the program goes on.
    if (!placing && KeybarWindowOrderChanged(hwnd, message, lParam)) HideSlidingKeybar(*app);
    switch (message) {
        case WM_MOUSEACTIVATE:
            return MA_NOACTIVATE;  // the terminal keeps the focus
        case WM_ERASEBKGND:
            // Reports the background as erased: Paint covers the whole client area itself, and
            // erasing first would flicker.
            return 1;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(hwnd, &paint);
            Paint(dc);
            EndPaint(hwnd, &paint);
            return 0;
        }
        case WM_LBUTTONDOWN:
            // With the capture, moves and the pen-up still arrive when the pen leaves this low
            // strip; otherwise penDown could stay set.
            SetCapture(hwnd);
            penDown = true;
            dragged = false;
            penStart = POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            scrollStart = scroll;
            penTime = GetTickCount();
            return 0;
        case WM_MOUSEMOVE: {
            if (!penDown) return 0;
            RECT client{};
            GetClientRect(hwnd, &client);
            const int dx = GET_X_LPARAM(lParam) - penStart.x;
            // Below a quarter of the height the move may still be a tap. Once past it the gesture
            // remains a drag, even if the pen returns to its start.
            if (!dragged && std::abs(dx) <= client.bottom / 4) return 0;
            dragged = true;
            const int maxScroll = std::max(0, cellWidth * kKeybarPageKeys - int(client.right - client.bottom));
            // Measured from the scroll at pen-down, so moving left by 30 raises it by 30. The
            // limit keeps the last cell at the right edge: 12 cells of 107 with 428 visible allow
            // 1284 - 428 = 856.
            scroll = std::clamp(scrollStart - dx, 0, maxScroll);
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        }
        case WM_LBUTTONUP:
            if (!penDown) return 0;
            penDown = false;
            ReleaseCapture();
            OnPenUp(POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        case WM_SETTINGCHANGE:
            // The menu bar may have moved or changed its size. A hidden keybar is placed too but
            // stays hidden, as Place does not ask for it to be shown.
            if (wParam == SETTINGCHANGE_RESET) Place();
            return 0;
        default:
            return DefWindowProcW(hwnd, message, wParam, lParam);
    }
}

void ToggleSlidingKeybar(IDvApplication& app) {
    if (IsSlidingKeybarVisible(app)) {
        HideSlidingKeybar(app);
        return;
    }
    if (!app.slidingKeybar) {
        WNDCLASSW stripClass{};
        stripClass.lpfnWndProc = IDvSlidingKeybar::WindowProc;
        stripClass.cbWndExtra = sizeof(LONG_PTR);
        stripClass.lpszClassName = kStripClass;
        RegisterClassW(&stripClass);  // an existing class is no error
        auto keybar = std::make_unique<IDvSlidingKeybar>();
        keybar->app = &app;
        keybar->font = MenuBarFont();
        keybar->window = CreateWindowExW(WS_EX_TOPMOST, kStripClass, u"", WS_POPUP, 0, 0, 1, 1, app.mainWindow,
                                         nullptr, nullptr, keybar.get());
        // On failure the local pointer frees the object and its font, and app.slidingKeybar stays
        // null, so the next toggle tries again.
        if (!keybar->window) return;
        // Moving the pointer leaves the object at its address, so the one stored in the window
        // stays valid.
        app.slidingKeybar = std::move(keybar);
    }
    app.slidingKeybar->Place();
    ShowWindow(app.slidingKeybar->window, SW_SHOWNOACTIVATE);
    // Posted rather than sent, so the main window handles it only after the current message is
    // finished.
    PostMessageW(app.mainWindow, WM_COMMAND, IDM_RESTORE_FOCUS, 0);
}

void HideSlidingKeybar(IDvApplication& app) {
    // OnMessage can call this while the window is still being created or is already hidden; the
    // test then avoids a needless focus command.
    if (!IsSlidingKeybarVisible(app)) return;
    ShowWindow(app.slidingKeybar->window, SW_HIDE);
    PostMessageW(app.mainWindow, WM_COMMAND, IDM_RESTORE_FOCUS, 0);
}

bool IsSlidingKeybarVisible(const IDvApplication& app) {
    return app.slidingKeybar && app.slidingKeybar->window && IsWindowVisible(app.slidingKeybar->window);
}
