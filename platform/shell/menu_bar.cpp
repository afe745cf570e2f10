// SHCreateMenuBar: the soft-key bar window at the bottom of the screen. A key opens its popup
// menu upwards or sends its command to the owner.
#include "platform/shell/menu_bar.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "platform/gdi.h"
#include "platform/resources.h"

namespace platform::shell {
namespace {

inline constexpr const WCHAR* kBarClass = u"MenuBar";
// Keys a bar shows at most: a record from resources may list more buttons than fit.
constexpr size_t kMaxKeys = 8;
// Longest key label kept.
constexpr size_t kMaxLabel = 64;
// Private to the bar class: press key wParam as the hardware soft keys do.
constexpr UINT kPressKeyMessage = WM_APP + 1;

// One soft key. `popup` is a submenu of the bar's menu and goes with it, so a key never destroys
// it; copies of a key share the handle.
struct Key {
    std::u16string text;
    UINT command = 0;
    HMENU popup = nullptr;
    BYTE state = TBSTATE_ENABLED;
    BYTE style = TBSTYLE_AUTOSIZE;
    int image = I_IMAGENONE;
    DWORD_PTR data = 0;
};

// The state of one bar window, kept in g_bars from SHCreateMenuBar until WM_NCDESTROY. A copy,
// such as the one PaintBar takes, shares the menu handle without owning it.
struct Bar {
    HWND owner = nullptr;
    HMENU menu = nullptr;  // owned
    std::vector<Key> keys;
    COLORREF background = 0;
    std::map<int, WORD> overrides;  // virtual key -> SHMBOF_ bits
    // Position among the visible keys, not in `keys`; -1 when none is pressed.
    int pressed = -1;
};

std::mutex g_barLock;
std::map<HWND, Bar> g_bars;  // g_barLock

// Runs `f` under the lock, with null for a window that has no entry. The pointer is valid only
// inside `f`. The mutex is not recursive, so `f` must not call WithBar or anything that sends the
// bar a message; callers copy what they need and act afterwards.
template <class F>
auto WithBar(HWND window, F f) -> decltype(f(static_cast<Bar*>(nullptr))) {
    std::lock_guard guard(g_barLock);
    auto found = g_bars.find(window);
    return f(found == g_bars.end() ? nullptr : &found->second);
}

std::vector<RECT> KeyRects(HWND bar, size_t count) {
    RECT client;
    GetClientRect(bar, &client);
    std::vector<RECT> rects;
    // Returns before the division below, which needs at least one key.
    if (count == 0) return rects;
    const int width = client.right / int(count);
    for (size_t i = 0; i < count; ++i) {
        const int left = int(i) * width;
        // The last key takes the pixels the division leaves over: 320 pixels for three keys give
        // widths of 106, 106 and 108.
        rects.push_back(RECT{left, 0, i + 1 == count ? client.right : left + width, client.bottom});
    }
    return rects;
}

// Positions in this list are the key indexes used for painting, hit testing, `pressed` and the
// soft keys. TB_GETBUTTONINFOW and TB_SETBUTTONINFOW count hidden keys as well, so the two kinds
// of index must not be mixed.
std::vector<Key> VisibleKeys(const Bar& bar) {
    std::vector<Key> keys;
    for (const Key& key : bar.keys)
        if (!(key.state & TBSTATE_HIDDEN)) keys.push_back(key);
    return keys;
}

void PaintBar(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    // The state is copied under the lock and drawn without it, so no drawing call runs while the
    // lock is held.
    Bar copy;
    WithBar(window, [&](Bar* b) {
        if (b) copy = *b;
        return 0;
    });
    RECT client;
    GetClientRect(window, &client);
    HBRUSH background = CreateSolidBrush(copy.background);
    FillRect(dc, &client, background);
    DeleteObject(background);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    SetBkMode(dc, TRANSPARENT);
    const std::vector<Key> keys = VisibleKeys(copy);
    const std::vector<RECT> rects = KeyRects(window, keys.size());
    // A line along the top and between the keys sets the bar off from the window above it.
    const int line = GetSystemMetrics(SM_CYBORDER);
    RECT top{0, 0, client.right, line};
    FillRect(dc, &top, GetSysColorBrush(COLOR_WINDOWFRAME));
    for (size_t i = 1; i < rects.size(); ++i) {
        // The divider stops four line widths short of the key's top and bottom.
        RECT divider{rects[i].left, rects[i].top + 4 * line, rects[i].left + line,
                     rects[i].bottom - 4 * line};
        FillRect(dc, &divider, GetSysColorBrush(COLOR_GRAYTEXT));
    }
    for (size_t i = 0; i < keys.size(); ++i) {
        RECT r = rects[i];
        // Drawn after the lines, so the highlight covers the top line and the divider within the
        // pressed key.
        if (int(i) == copy.pressed) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor((keys[i].state & TBSTATE_ENABLED) ? COLOR_MENUTEXT : COLOR_GRAYTEXT));
        DrawTextW(dc, keys[i].text.c_str(), int(keys[i].text.size()), &r,
                  DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
    }
    EndPaint(window, &paint);
}

// Gives -1 for a point outside the keys. That happens in normal use: the bar captures the mouse,
// so the pen can be lifted elsewhere.
int KeyAt(HWND window, LPARAM lParam) {
    const size_t count = WithBar(window, [](Bar* b) { return b ? VisibleKeys(*b).size() : size_t(0); });
    const std::vector<RECT> rects = KeyRects(window, count);
    POINT p{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    for (size_t i = 0; i < rects.size(); ++i)
        if (PtInRect(&rects[i], p)) return int(i);
    return -1;
}

// Acts on visible key `index`: its popup opens upwards from the key (left keys align their
// left edge, the others their right edge), or its command goes to the owner.
void Activate(HWND window, int index) {
    Key key;
    HWND owner = nullptr;
    size_t count = 0;
    // Key, owner and count are taken in one locked step so that they belong together. An index out
    // of range does nothing; PressKey passes -1 to get just that.
    bool found = WithBar(window, [&](Bar* b) {
        if (!b) return false;
        const std::vector<Key> keys = VisibleKeys(*b);
        if (index < 0 || size_t(index) >= keys.size()) return false;
        key = keys[size_t(index)];
        owner = b->owner;
        count = keys.size();
        return true;
    });
    if (!found || !(key.state & TBSTATE_ENABLED)) return;
    if (!key.popup) {
        // Posted, so the bar does not wait for the owner's handler. The high word and lParam are
        // 0, as for a menu command.
        PostMessageW(owner, WM_COMMAND, MAKEWPARAM(WORD(key.command), 0), 0);
        return;
    }
    RECT r = KeyRects(window, count)[size_t(index)];
    POINT topLeft{r.left, r.top}, topRight{r.right, r.top};
    ClientToScreen(window, &topLeft);
    ClientToScreen(window, &topRight);
    // A single key has index 0 but counts as the right one, so its popup aligns to the right edge.
    const bool leftKey = index == 0 && count > 1;
    // Keeps the key highlighted while its popup is open.
    WithBar(window, [&](Bar* b) {
        if (b) b->pressed = index;
        return 0;
    });
    InvalidateRect(window, nullptr, FALSE);
    TrackPopupMenuEx(key.popup, TPM_BOTTOMALIGN | (leftKey ? TPM_LEFTALIGN : TPM_RIGHTALIGN),
                     leftKey ? topLeft.x : topRight.x, topLeft.y, owner, nullptr);
    // The popup runs its own message loop, in which the bar may have been destroyed.
    if (IsWindow(window)) {
        WithBar(window, [](Bar* b) {
            if (b) b->pressed = -1;
            return 0;
        });
        InvalidateRect(window, nullptr, FALSE);
    }
}

// By index, hidden keys count too; by command, the first match wins. The result points into
// bar.keys, so it may be used only while the lock is held.
Key* KeyFor(Bar& bar, WPARAM id, DWORD mask) {
    if (mask & TBIF_BYINDEX) return id < bar.keys.size() ? &bar.keys[id] : nullptr;
    for (Key& key : bar.keys)
        if (key.command == UINT(id)) return &key;
    return nullptr;
}

// Reads or writes just the fields named in dwMask. The result is -1 on failure, the key's position
// in the full list for a read, and TRUE for a write.
LRESULT ButtonInfo(HWND window, UINT message, WPARAM wParam, TBBUTTONINFOW* info) {
    if (!info || info->cbSize != sizeof(TBBUTTONINFOW)) return -1;
    return WithBar(window, [&](Bar* b) -> LRESULT {
        if (!b) return -1;
        Key* key = KeyFor(*b, wParam, info->dwMask);
        if (!key) return -1;
        const LRESULT index = key - b->keys.data();
        if (message == TB_GETBUTTONINFOW) {
            if (info->dwMask & TBIF_COMMAND) info->idCommand = int(key->command);
            if (info->dwMask & TBIF_IMAGE) info->iImage = key->image;
            if (info->dwMask & TBIF_STATE) info->fsState = key->state;
            if (info->dwMask & TBIF_STYLE) info->fsStyle = key->style;
            if (info->dwMask & TBIF_LPARAM) info->lParam = key->data;
            if ((info->dwMask & TBIF_TEXT) && info->pszText && info->cchText > 0) {
                // cchText includes the terminator: with cchText 5 the label "Options" comes back
                // as "Opti" and a NUL.
                const size_t n = std::min(key->text.size(), size_t(info->cchText) - 1);
                std::copy_n(key->text.data(), n, info->pszText);
                info->pszText[n] = 0;
            }
            return index;
        }
        if (info->dwMask & TBIF_COMMAND) key->command = UINT(info->idCommand);
        if (info->dwMask & TBIF_IMAGE) key->image = info->iImage;
        if (info->dwMask & TBIF_STATE) key->state = info->fsState;
        if (info->dwMask & TBIF_STYLE) key->style = info->fsStyle;
        if (info->dwMask & TBIF_LPARAM) key->data = info->lParam;
        if ((info->dwMask & TBIF_TEXT) && info->pszText) {
            std::u16string text(info->pszText);
            // Keeps to the same limit as the labels made when the bar is created.
            if (text.size() > kMaxLabel) text.resize(kMaxLabel);
            key->text = std::move(text);
        }
        return TRUE;
    });
}

void Place(HWND window) {
    SetWindowPos(window, nullptr, 0, MenuBarTop(), GetSystemMetrics(SM_CXSCREEN), MenuBarHeight(),
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// A soft key pressed on the device's keys: the overrides of the owner decide who acts.
void PressKey(HWND window, int index) {
    // The hardware keys are known by side: index 0 is the left key, and the override is looked up
    // by its virtual key, whatever the bar shows there.
    const int virtualKey = index == 0 ? VK_TSOFT1 : VK_TSOFT2;
    WORD bits = 0;
    HWND owner = nullptr;
    int visible = 0;
    WithBar(window, [&](Bar* b) {
        if (!b) return 0;
        auto found = b->overrides.find(virtualKey);
        if (found != b->overrides.end()) bits = found->second;
        owner = b->owner;
        visible = int(VisibleKeys(*b).size());
        return 0;
    });
    // The owner gets a full key press. In the second lParam the two top bits say that the key was
    // down and is now being released; the low word is a repeat count of 1.
    if (bits & SHMBOF_NOTIFY) {
        PostMessageW(owner, WM_KEYDOWN, WPARAM(virtualKey), 1);
        PostMessageW(owner, WM_KEYUP, WPARAM(virtualKey), LPARAM(0xC0000001));
    }
    // The two bits are independent: with SHMBOF_NOTIFY alone the owner is told and the key still
    // acts; with both, the owner alone decides.
    if (bits & SHMBOF_NODEFAULT) return;
    // With one key only, that key is the right one (the left position is empty).
    Activate(window, visible == 1 ? (index == 1 ? 0 : -1) : index);
}

LRESULT BarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            PaintBar(window);
            return 0;
        case WM_ERASEBKGND:
            // PaintBar fills the whole client area, so erasing first would only add flicker.
            return 1;
        case WM_MOUSEACTIVATE:
            // A tap on the bar leaves the active window as it is, so the owner keeps the keyboard
            // focus.
            return MA_NOACTIVATE;
        case WM_LBUTTONDOWN: {
            const int key = KeyAt(window, lParam);
            WithBar(window, [&](Bar* b) {
                if (b) b->pressed = key;
                return 0;
            });
            // With the capture the bar also gets the release when the pen is lifted outside it,
            // and can clear the highlight.
            SetCapture(window);
            InvalidateRect(window, nullptr, FALSE);
            return 0;
        }
        case WM_LBUTTONUP: {
            const int key = KeyAt(window, lParam);
            const int pressed =
                WithBar(window, [&](Bar* b) { return b ? std::exchange(b->pressed, -1) : -1; });
            if (GetCapture() == window) ReleaseCapture();
            InvalidateRect(window, nullptr, FALSE);
            // The pen must go down and up on the same key; sliding off cancels the press.
            if (key >= 0 && key == pressed) Activate(window, key);
            return 0;
        }
        case kPressKeyMessage:
            PressKey(window, int(wParam));
            return 0;
        case WM_SETTINGCHANGE:
            if (wParam == SETTINGCHANGE_RESET) Place(window);
            return 0;
        case SHCMBM_GETSUBMENU:
            return reinterpret_cast<LRESULT>(WithBar(window, [&](Bar* b) -> HMENU {
                if (!b) return nullptr;
                // Searches hidden keys too. The returned popup still belongs to the bar's menu.
                for (const Key& key : b->keys)
                    if (key.command == UINT(lParam)) return key.popup;
                return nullptr;
            }));
        case SHCMBM_GETMENU:
            return reinterpret_cast<LRESULT>(WithBar(window, [](Bar* b) { return b ? b->menu : nullptr; }));
        case SHCMBM_OVERRIDEKEY:
            return WithBar(window, [&](Bar* b) {
                if (!b) return FALSE;
                // The low word selects the bits to change, the high word gives their values. With
                // current bits 3, mask 1 and value 0 the result is 2. A virtual key without an
                // entry starts from 0.
                const WORD mask = LOWORD(lParam), bits = HIWORD(lParam);
                WORD& current = b->overrides[int(wParam)];
                current = WORD((current & ~mask) | (bits & mask));
                return TRUE;
            });
        case TB_GETBUTTONINFOW:
        case TB_SETBUTTONINFOW: {
            LRESULT result = ButtonInfo(window, message, wParam, reinterpret_cast<TBBUTTONINFOW*>(lParam));
            if (message == TB_SETBUTTONINFOW) InvalidateRect(window, nullptr, FALSE);
            return result;
        }
        case WM_NCDESTROY: {
            HMENU menu = nullptr;
            {
                std::lock_guard guard(g_barLock);
                auto found = g_bars.find(window);
                if (found != g_bars.end()) {
                    // The handle is taken out and the entry erased under the lock; the menu is
                    // destroyed after the lock is released.
                    menu = found->second.menu;
                    g_bars.erase(found);
                }
            }
            if (menu) DestroyMenu(menu);
            return DefWindowProcW(window, message, wParam, lParam);
        }
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

void EnsureBarClass() {
    // A static initializer runs once, even with several threads calling. A failed registration is
    // not repeated; creating the window then fails and SHCreateMenuBar reports it.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = BarProc;
        wc.lpszClassName = kBarClass;
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
}

std::u16string Label(LPCWSTR text) {
    std::u16string label(text ? text : u"");
    if (label.size() > kMaxLabel) label.resize(kMaxLabel);
    return label;
}

// The keys of a menu-bar record: each button with its label, state and the popup it opens.
bool KeysFromRecord(const MenuBarTemplate& record, HINSTANCE instance, Bar& bar) {
    bar.menu = LoadMenuW(instance, MAKEINTRESOURCEW(record.menuId));
    for (UINT i = 0; i < record.buttonCount && bar.keys.size() < kMaxKeys; ++i) {
        const MenuBarButton& button = record.buttons[i];
        Key key;
        key.command = button.command;
        key.state = button.state;
        key.style = button.style;
        key.image = button.image;
        key.text = Label(button.text);
        if (button.stringId) {
            LPCWSTR text = nullptr;
            // With a buffer size of 0, LoadStringW stores a pointer to the resource text itself.
            // That text need not end in a NUL, so the returned length decides. If no string is
            // found, the label from the record stays.
            const int length = LoadStringW(instance, button.stringId, reinterpret_cast<LPWSTR>(&text), 0);
            if (length > 0) key.text.assign(text, std::min(size_t(length), kMaxLabel));
        }
        // A negative number means the button has no popup. One that names a popup the menu lacks
        // makes the whole record fail.
        if (button.popup >= 0) {
            key.popup = GetSubMenu(bar.menu, button.popup);
            if (!key.popup) return false;
        }
        bar.keys.push_back(std::move(key));
    }
    return true;
}

// The keys of a plain menu: its top-level items.
void KeysFromMenu(HMENU menu, Bar& bar) {
    // The bar owns the menu from here on.
    bar.menu = menu;
    const int count = GetMenuItemCount(menu);
    for (int i = 0; i < count && bar.keys.size() < kMaxKeys; ++i) {
        WCHAR text[kMaxLabel + 1];
        GetMenuStringW(menu, UINT(i), text, int(kMaxLabel + 1), MF_BYPOSITION);
        Key key;
        key.text = text;
        key.popup = GetSubMenu(menu, i);
        // GetMenuItemID has no identifier for an item that opens a submenu and would return -1, so
        // such keys get 0.
        key.command = key.popup ? 0 : GetMenuItemID(menu, i);
        key.style = key.popup ? BYTE(TBSTYLE_DROPDOWN | TBSTYLE_AUTOSIZE) : TBSTYLE_AUTOSIZE;
        // State 0 lacks both the enabled and the hidden bit: the key is shown in gray and does
        // nothing.
        if (GetMenuState(menu, UINT(i), MF_BYPOSITION) & (MF_GRAYED | MF_DISABLED)) key.state = 0;
        bar.keys.push_back(std::move(key));
    }
}

}  // namespace

int MenuBarHeight() {
    // Multiplies before dividing: at 120 dots per inch, 120 / 96 taken first would be cut to 1 and
    // lose the scaling.
    return kMenuBarHeight96 * GetDeviceCaps(nullptr, LOGPIXELSY) / 96;
}

int MenuBarTop() {
    return GetSystemMetrics(SM_CYSCREEN) - MenuBarHeight();
}

}  // namespace platform::shell

using platform::shell::Bar;
using platform::shell::WithBar;

// Builds the keys first, then the window, then the entry in g_bars, and shows the window last.
// Until the entry exists this function has to destroy the menu on failure; after that WM_NCDESTROY
// does.
BOOL SHCreateMenuBar(SHMENUBARINFO* info) {
    if (!info || info->cbSize != sizeof(SHMENUBARINFO) || !IsWindow(info->hwndParent)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Bar bar;
    // Commands go to the window the caller named, even when it is a child; the bar window itself
    // is owned by that window's root.
    bar.owner = info->hwndParent;
    bar.background = (info->dwFlags & SHCMBF_COLORBK) ? info->clrBk : GetSysColor(COLOR_MENU);
    if (!(info->dwFlags & SHCMBF_EMPTYBAR)) {
        if (info->dwFlags & SHCMBF_HMENU) {
            HMENU menu = LoadMenuW(info->hInstRes, MAKEINTRESOURCEW(info->nToolBarId));
            if (!menu) return FALSE;
            platform::shell::KeysFromMenu(menu, bar);
        } else {
            const platform::MenuBarTemplate* record =
                platform::FindMenuBar(info->hInstRes, MAKEINTRESOURCEW(info->nToolBarId));
            if (!record || !platform::shell::KeysFromRecord(*record, info->hInstRes, bar)) {
                // Done before the error is set, so the clean-up cannot replace it.
                if (bar.menu) DestroyMenu(bar.menu);
                if (record) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
                return FALSE;
            }
        }
    }
    platform::shell::EnsureBarClass();
    const DWORD visible = (info->dwFlags & SHCMBF_HIDDEN) ? 0 : WS_VISIBLE;
    // Created without WS_VISIBLE. Messages that arrive during creation find no entry in g_bars,
    // which WithBar reports as null.
    HWND window = CreateWindowExW(WS_EX_TOPMOST, platform::shell::kBarClass, u"", WS_POPUP, 0,
                                  platform::shell::MenuBarTop(), GetSystemMetrics(SM_CXSCREEN),
                                  platform::shell::MenuBarHeight(), GetAncestor(info->hwndParent, GA_ROOT),
                                  nullptr, nullptr, nullptr);
    if (!window) {
        // WM_NCDESTROY finds no entry for this window, so the menu is not destroyed twice.
        if (bar.menu) DestroyMenu(bar.menu);
        return FALSE;
    }
    {
        std::lock_guard guard(platform::shell::g_barLock);
        platform::shell::g_bars[window] = std::move(bar);
    }
    // Shown only now that the entry is stored, so the first paint finds the keys.
    if (visible)
        SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    info->hwndMB = window;
    return TRUE;
}

// Matches the exact window given as hwndParent, not its parents or owners; PressSoftKey walks the
// owners itself.
HWND SHFindMenuBar(HWND window) {
    std::lock_guard guard(platform::shell::g_barLock);
    for (const auto& [bar, state] : platform::shell::g_bars)
        if (state.owner == window) return bar;
    return nullptr;
}

void platform::shell::DeliverPress(HWND window, UINT message, WPARAM wParam, PressDelivery delivery) {
    // Sending completes the press before this returns, but is used only within the window's own
    // thread; across threads the message is posted, so the caller does not wait for the other one.
    if (delivery == PressDelivery::Sent &&
        GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
        SendMessageW(window, message, wParam, 0);
    } else {
        PostMessageW(window, message, wParam, 0);
    }
}

// True means that a bar was found and the press handed over, not that a key acted: it may be
// disabled, absent or overridden.
bool platform::PressSoftKey(int index, PressDelivery delivery) {
    if (index != 0 && index != 1) return false;
    HWND foreground = GetForegroundWindow();
    HWND bar = nullptr;
    // The bar of the foreground window, else of the nearest owner that has one.
    for (HWND w = foreground; w && !bar; w = GetWindow(w, GW_OWNER)) bar = SHFindMenuBar(w);
    if (!bar) return false;
    platform::shell::DeliverPress(bar, platform::shell::kPressKeyMessage, WPARAM(index), delivery);
    return true;
}

// `window` is the bar itself, not its owner; a window without a bar entry gives an empty list.
std::vector<std::u16string> platform::SoftKeyTexts(HWND window) {
    std::vector<std::u16string> texts;
    WithBar(window, [&](Bar* b) {
        if (b)
            for (const auto& key : platform::shell::VisibleKeys(*b)) texts.push_back(key.text);
        return 0;
    });
    return texts;
}

// `index` counts visible keys, as in SoftKeyTexts, and the rectangle is in screen coordinates. On
// false, *rect is left untouched.
bool platform::SoftKeyRect(HWND window, int index, RECT* rect) {
    const size_t count =
        WithBar(window, [](Bar* b) { return b ? platform::shell::VisibleKeys(*b).size() : size_t(0); });
    if (index < 0 || size_t(index) >= count || !rect) return false;
    RECT r = platform::shell::KeyRects(window, count)[size_t(index)];
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    OffsetRect(&r, origin.x, origin.y);
    *rect = r;
    return true;
}
