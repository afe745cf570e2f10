#include "app/popup_keybar.h"

#include <algorithm>
#include <utility>

#include "app/application.h"
#include "app/key_panel_dialog.h"
#include "app/keybar.h"
#include "app/menu_bars.h"
#include "app/text_bar.h"
#include "common/kit/window_painting.h"
#include "platform/resources.h"
#include "platform/shell.h"
#include "terminal/screen/screen_data.h"
#include "terminal/screen/terminal_requests.h"

namespace {

constexpr uint8_t VIEW_FLAG_KEEP_CURSOR = 0x40;  // the cursor stays while the keybar has the focus
constexpr UINT IDB_PHONE_KEYS = 2001;             // "1"-"9", "0", "*", "#", 11 x 11 each
constexpr UINT IDB_PAGE_KEY = 2002;               // arrow, pinned; 11 x 11 each
constexpr int kGlyph = 11;
constexpr int32_t kPageKey = 13;

// The hot characters of positions 1-13, lower case.
constexpr const char* kHotCharacters[] = {"1q", "2w", "3e", "4r", "5t", "6yz", "7fu",
                                          "8gi", "9ho", "0p", "*-a", "#=s", "dl"};

int32_t PositionOfCharacter(WCHAR c) {
    if (c >= u'A' && c <= u'Z') c = WCHAR(c - u'A' + u'a');
    for (int32_t i = 0; i < int32_t(std::size(kHotCharacters)); ++i)
        for (const char* h = kHotCharacters[i]; *h; ++h)
            if (WCHAR(*h) == c) return i + 1;
    return 0;
}

struct PopupKeybar : IDvKeyPanelDialog {
    IDvApplication* app = nullptr;
    int32_t pressed = 0;  // 1-13 while held
    bool penDown = false;
    WPARAM heldKey = 0;           // the key last pressed, until it is released
    WPARAM performOnRelease = 0;  // the key of a '*' or '#', whose position it holds until released
    bool ignoreSoftKeyRelease = false;  // opened with the pen down: the left soft key's release that follows
    HBITMAP phoneKeys = nullptr;
    HBITMAP pageGlyphs = nullptr;

    ~PopupKeybar() override {
        if (phoneKeys) DeleteObject(phoneKeys);
        if (pageGlyphs) DeleteObject(pageGlyphs);
    }

    int Border() const { return std::max(1, GetSystemMetrics(SM_CYBORDER)); }
    RECT KeyRect(int32_t position) const {
        RECT client{};
        GetClientRect(panel, &client);
        const int pageWidth = kGlyph + 4 * Border();
        const int keysWidth = client.right - pageWidth;
        if (position == kPageKey) return RECT{keysWidth, 0, client.right, client.bottom};
        const int left = keysWidth * (position - 1) / kKeybarPageKeys;
        const int right = keysWidth * position / kKeybarPageKeys;
        return RECT{left, 0, right, client.bottom};
    }
    int32_t KeyAt(int x, int y) const {
        RECT client{};
        GetClientRect(panel, &client);
        if (y < 0 || y >= client.bottom || x < 0 || x >= client.right) return 0;
        for (int32_t position = 1; position <= kPageKey; ++position) {
            const RECT r = KeyRect(position);
            if (x >= r.left && x < r.right) return position;
        }
        return 0;
    }

    void Press(int32_t position) {
        pressed = position;
        InvalidateRect(panel, nullptr, FALSE);
    }
    void TogglePage() {
        app->keybar.pageOffset = app->keybar.pageOffset == 0 ? kKeybarPageKeys : 0;
        InvalidateRect(panel, nullptr, FALSE);
    }
    // Performs a key of the page and releases it; the keybar then closes unless it stays open.
    void Perform(int32_t position) {
        pressed = 0;
        InvalidateRect(panel, nullptr, FALSE);
        HWND self = dialog;
        PressKeybarKey(*app, position);
        if (IsWindow(self) && !app->keybar.stayOpen) Close(IDOK);
    }

    void Paint(HDC dc, const RECT& client) override {
        FillSolidRect(dc, client, 0x202020);
        SetBkMode(dc, TRANSPARENT);
        const int border = Border();
        for (int32_t position = 1; position <= kKeybarPageKeys; ++position) {
            const IDvKeybarKey& key = kKeybarKeys[app->keybar.pageOffset + position - 1];
            RECT cap = KeyRect(position);
            cap.left += border;
            cap.right -= border;
            cap.top += border;
            cap.bottom -= border;
            FillGradientRect(dc, cap, position == pressed ? 0x505050 : 0xE8E8E8,
                             position == pressed ? 0x303030 : 0xB0B0B0, true);
            DrawFrame(dc, cap, 0x404040, border);
            HFONT font = CreatePointFont(key.face, key.tenthsOfPoint, FW_BOLD);
            HGDIOBJ old = SelectObject(dc, font);
            SetTextColor(dc, position == pressed ? 0xFFFFFF : key.colour);
            RECT label{cap.left + border, cap.top + key.labelOffset * border, cap.right, cap.bottom};
            DrawTextW(dc, key.label, -1, &label, DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX);
            SelectObject(dc, old);
            DeleteObject(font);
            DrawGlyph(dc, phoneKeys, position - 1, cap.right - kGlyph - border, cap.bottom - kGlyph - border);
        }
        RECT page = KeyRect(kPageKey);
        FillGradientRect(dc, page, pressed == kPageKey ? 0x505050 : 0xC8C8C8, 0x909090, true);
        DrawGlyph(dc, pageGlyphs, app->keybar.stayOpen ? 1 : 0, page.left + (page.right - page.left - kGlyph) / 2,
                  page.top + (page.bottom - page.top - kGlyph) / 2);
    }
    // One 11-pixel glyph of a 1-bit strip, black in the strip drawn dark grey.
    static void DrawGlyph(HDC dc, HBITMAP strip, int index, int x, int y) {
        if (!strip) return;
        HDC source = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(source, strip);
        const COLORREF text = SetTextColor(dc, 0x404040);
        const COLORREF back = SetBkColor(dc, 0xFFFFFF);
        BitBlt(dc, x, y, kGlyph, kGlyph, source, index * kGlyph, 0, SRCAND);
        SetTextColor(dc, text);
        SetBkColor(dc, back);
        SelectObject(source, old);
        DeleteDC(source);
    }

    LRESULT OnPanelMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            case WM_KEYDOWN:
                heldKey = wParam;
                switch (wParam) {
                    case VK_TSOFT2:
                        Press(kPageKey);
                        return 0;
                    case VK_BACK:
                    case VK_LEFT:
                    case VK_ESCAPE:
                        Close(IDCANCEL);
                        return 0;
                    case VK_RETURN:
                        if (HWND terminal = app->host.terminalWindow)
                            SendMessageW(terminal, WM_TERMINAL_REQUEST, TERMREQ_SEND_ENTER, 0);
                        return 0;
                    case VK_UP:
                    case VK_DOWN:
                        TogglePage();
                        return 0;
                    case VK_RIGHT:
                        ShowMacroFileMenu(*app, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                          TPM_RIGHTALIGN | TPM_BOTTOMALIGN);
                        return 0;
                    default:
                        return 0;
                }
            case WM_KEYUP:
                if (wParam == VK_TSOFT1) {
                    if (!std::exchange(ignoreSoftKeyRelease, false)) Close(IDCANCEL);
                    return 0;
                }
                if (wParam == VK_TSOFT2) {
                    // Pins the keybar open; released again, it closes.
                    Press(0);
                    app->keybar.stayOpen = !app->keybar.stayOpen;
                    if (!app->keybar.stayOpen) Close(IDCANCEL);
                    return 0;
                }
                if (wParam == heldKey) heldKey = 0;
                if (performOnRelease != 0 && wParam == performOnRelease) {
                    performOnRelease = 0;
                    if (pressed > 0 && pressed < kPageKey) Perform(pressed);
                }
                return 0;
            case WM_CHAR: {
                const int32_t position = PositionOfCharacter(WCHAR(wParam));
                if ((wParam == u'*' || wParam == u'#') && heldKey != 0) {
                    Press(position);
                    performOnRelease = heldKey;
                } else if (position == kPageKey)
                    TogglePage();
                else if (position > 0)
                    Perform(position);
                return 0;
            }
            case WM_LBUTTONDOWN:
                penDown = true;
                SetCapture(hwnd);
                Press(KeyAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
                return 0;
            case WM_MOUSEMOVE:
                // Dragging a held key up above the keybar goes a page back instead.
                if (penDown && GET_Y_LPARAM(lParam) < 0 && pressed > 0 && pressed < kPageKey) {
                    Press(0);
                    TogglePage();
                }
                return 0;
            case WM_LBUTTONUP: {
                if (!penDown) return 0;
                penDown = false;
                ReleaseCapture();
                const int32_t held = pressed;
                const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
                const int32_t at = KeyAt(x, y);
                if (held == kPageKey && y < 0) {
                    Close(IDCANCEL);
                } else if (held == kPageKey && at == kPageKey) {
                    Press(0);
                    TogglePage();
                } else if (held > 0 && at == held) {
                    Perform(held);
                } else {
                    Press(0);
                }
                return 0;
            }
            default:
                return DefWindowProcW(hwnd, message, wParam, lParam);
        }
    }
};

}  // namespace

void RunPopupKeybar(IDvApplication& app) {
    // A second 1214 while the keybar is open closes it rather than opening another.
    static PopupKeybar* running = nullptr;
    if (running) {
        running->Close(IDCANCEL);
        return;
    }
    if (IsTextBarVisible(app.textBar)) {
        ToggleTextBar(app);
        PostMessageW(app.mainWindow, WM_COMMAND, IDM_KEYBAR, 0);
        return;
    }
    IDvScreenData* screen = app.host.session->screen;
    PopupKeybar keybar;
    keybar.app = &app;
    keybar.phoneKeys = LoadBitmapW(app.instance, MAKEINTRESOURCEW(IDB_PHONE_KEYS));
    keybar.pageGlyphs = LoadBitmapW(app.instance, MAKEINTRESOURCEW(IDB_PAGE_KEY));
    RECT bar{};
    if (!app.menuBar || !GetWindowRect(app.menuBar, &bar) || bar.bottom <= bar.top) {
        RECT work{};
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        bar = RECT{0, work.bottom, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    }
    keybar.place = bar;
    keybar.ignoreSoftKeyRelease = (GetKeyState(VK_LBUTTON) & 0x8000) != 0;
    if (screen) screen->SetViewFlags(VIEW_FLAG_KEEP_CURSOR, true);
    running = &keybar;
    keybar.Run(app.mainWindow);
    running = nullptr;
    if (screen) screen->SetViewFlags(VIEW_FLAG_KEEP_CURSOR, false);
    if (app.host.terminalWindow) SetFocus(app.host.terminalWindow);
}
