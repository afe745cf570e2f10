// Screen geometry, system metrics and the handheld's system colours.
#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/gdi/gdi_object.h"
#include "platform/registry.h"
#include "platform/user/screen.h"
#include "platform/user/window_system.h"

namespace platform::user {
namespace {

// Keeps one shared record of the screen's size, density and work area, and answers system metric
// and colour queries from it and a fixed table. The record is filled from the registry on first
// use and copied out under its lock, so a caller gets a consistent snapshot. Setting, reloading or
// rotating the screen replaces the record, releases the lock, and then resizes the desktop and
// tells the top-level windows. That order matters, because the broadcast reads the record again
// through the same lock.
constexpr int kDefaultWidth = 240;
constexpr int kDefaultHeight = 320;
constexpr int kDefaultDpi = 96;
// Lengths here are stated at this density and scaled by dpi / 96, so 26 becomes 39 at 144 dpi.
constexpr int kBaseDpi = 96;
constexpr int kTaskBarHeight = 26;  // at 96 dpi: the shell's bar at the top of the screen
// Registry values and SetScreen's arguments are both clamped to this range, so a stored width or
// height is never zero or negative.
constexpr int kMinScreenSide = 16;
constexpr int kMaxScreenSide = 4096;

// `lock` guards both other fields. While `loaded` is false, `info` holds zeros or outdated values
// and must not be handed out before LoadDefaults has run.
struct ScreenState {
    std::mutex lock;
    bool loaded = false;
    ScreenInfo info{};
};

// The static is initialised once even if several threads arrive together. It is never destroyed,
// so code that runs during exit can still take the lock.
ScreenState& State() {
    static auto* state = new ScreenState;  // lives until exit
    return *state;
}

// The bar takes its scaled height off the top: 240 x 320 at 96 dpi gives {0, 26, 240, 320}. The
// minimum with `height` keeps top from passing bottom on a very low screen, where the area becomes
// empty instead of inverted.
RECT DefaultWorkArea(int width, int height, int dpi) {
    return RECT{0, std::min(kTaskBarHeight * dpi / kBaseDpi, height), width, height};
}

// Values of the device's configuration key that choose another screen.
constexpr const WCHAR* kScreenWidthValue = u"ScreenWidth";
constexpr const WCHAR* kScreenHeightValue = u"ScreenHeight";
constexpr const WCHAR* kScreenDpiValue = u"ScreenDpi";

// Returns the fallback unless the value exists, is a REG_DWORD and fills all four bytes. A value
// of the right type but out of range is pulled to the nearest limit, not dropped.
int ReadSetting(HKEY key, const WCHAR* name, int fallback, int low, int high) {
    DWORD value = 0, type = 0, size = sizeof value;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof value) {
        return fallback;
    }
    // Clamping happens while the value is still unsigned: 0xFFFFFFFF becomes `high`, where a cast
    // to int first would make it -1 and give `low`.
    return int(std::clamp<DWORD>(value, DWORD(low), DWORD(high)));
}

// Call with the state's lock held.
void LoadDefaults(ScreenState& state) {
    // The registry is read once. SetScreen also sets the flag, so its values stay until
    // ReloadScreen clears it.
    if (state.loaded) return;
    int width = kDefaultWidth, height = kDefaultHeight, dpi = kDefaultDpi;
    HKEY key;
    // Without the key the built-in defaults stand. With it, each setting falls back on its own, so
    // a key holding only a width changes only the width.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDeviceConfigKey, 0, KEY_READ, &key) == ERROR_SUCCESS) {
        width = ReadSetting(key, kScreenWidthValue, width, kMinScreenSide, kMaxScreenSide);
        height = ReadSetting(key, kScreenHeightValue, height, kMinScreenSide, kMaxScreenSide);
        dpi = ReadSetting(key, kScreenDpiValue, dpi, kBaseDpi / 2, kBaseDpi * 4);
        RegCloseKey(key);
    }
    // The work area is always derived afresh here, so a reload discards one stored by SetWorkArea.
    state.info = ScreenInfo{width, height, dpi, DefaultWorkArea(width, height, dpi)};
    state.loaded = true;
}

// The handheld's colour scheme: white windows, a light header band, dark frames.
constexpr COLORREF kSystemColors[] = {
    RGB(0xD6, 0xD3, 0xCE),  // COLOR_SCROLLBAR
    RGB(0x3A, 0x6E, 0xA5),  // COLOR_BACKGROUND
    RGB(0x00, 0x3C, 0x8C),  // COLOR_ACTIVECAPTION
    RGB(0x80, 0x80, 0x80),  // COLOR_INACTIVECAPTION
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_MENU
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_WINDOW
    RGB(0x40, 0x40, 0x40),  // COLOR_WINDOWFRAME
    RGB(0x00, 0x00, 0x00),  // COLOR_MENUTEXT
    RGB(0x00, 0x00, 0x00),  // COLOR_WINDOWTEXT
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_CAPTIONTEXT
    RGB(0xC0, 0xC0, 0xC0),  // COLOR_ACTIVEBORDER
    RGB(0xC0, 0xC0, 0xC0),  // COLOR_INACTIVEBORDER
    RGB(0x80, 0x80, 0x80),  // COLOR_APPWORKSPACE
    RGB(0x00, 0x55, 0xAA),  // COLOR_HIGHLIGHT
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_HIGHLIGHTTEXT
    RGB(0xE6, 0xE6, 0xE6),  // COLOR_BTNFACE
    RGB(0x80, 0x80, 0x80),  // COLOR_BTNSHADOW
    RGB(0x80, 0x80, 0x80),  // COLOR_GRAYTEXT
    RGB(0x00, 0x00, 0x00),  // COLOR_BTNTEXT
    RGB(0xD0, 0xD0, 0xD0),  // COLOR_INACTIVECAPTIONTEXT
    RGB(0xFF, 0xFF, 0xFF),  // COLOR_BTNHIGHLIGHT
    RGB(0x40, 0x40, 0x40),  // COLOR_3DDKSHADOW
    RGB(0xF0, 0xF0, 0xF0),  // COLOR_3DLIGHT
    RGB(0x00, 0x00, 0x00),  // COLOR_INFOTEXT
    RGB(0xFF, 0xFF, 0xE1),  // COLOR_INFOBK
    RGB(0xCE, 0xDF, 0xF7),  // COLOR_STATIC
    RGB(0x00, 0x00, 0x00),  // COLOR_STATICTEXT
    RGB(0x4A, 0x7D, 0xC6),  // COLOR_GRADIENTACTIVECAPTION
    RGB(0xB0, 0xB0, 0xB0),  // COLOR_GRADIENTINACTIVECAPTION
};
// Derived from the table, whose order must match the COLOR_ indices because lookups use the index
// directly.
constexpr int kSystemColorCount = int(sizeof kSystemColors / sizeof kSystemColors[0]);

// Colour indices may arrive with the flag bit set. Callers strip it first and check the range
// afterwards, since a flagged index would otherwise fail the check.
int ColorIndex(int index) {
    return index & ~SYS_COLOR_INDEX_FLAG;
}

bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Tells every top-level window that the screen changed from `before`, on the window's own
// thread. A window that filled the old work area or the whole old screen is first given the
// new one, as the shell does on a rotation, so that it hears WM_SIZE and then
// WM_SETTINGCHANGE and lays itself out again; other windows place themselves on the notice.
void BroadcastScreenChange(const ScreenInfo& before) {
    // Holds the handle and not the Window pointer, because the window may be destroyed once the
    // tree lock is released.
    struct Top {
        HWND handle;
        std::shared_ptr<MessageQueue> queue;
    };
    std::vector<Top> tops;
    const ScreenInfo after = Screen();
    {
        TreeGuard guard(TreeLock());
        Window* desktop = Desktop();
        // The rectangle must be set first, as ResizeBackingSurface takes the new size from it. The
        // fill afterwards covers the old pixels which the resize carried over.
        desktop->rect = RECT{0, 0, after.width, after.height};
        ResizeBackingSurface(desktop);
        gdi::SurfaceLock lock(*desktop->surface);
        desktop->surface->Fill(desktop->surface->Bounds(), GetSysColor(COLOR_BACKGROUND));
        for (Window* top : desktop->children) tops.push_back(Top{top->handle, top->queue});
    }
    const RECT oldScreen{0, 0, before.width, before.height};
    const RECT newScreen{0, 0, after.width, after.height};
    for (const Top& top : tops) {
        // Everything is captured by value, since a posted copy can run after this function has
        // returned.
        auto follow = [window = top.handle, before, after, oldScreen, newScreen] {
            RECT r{};
            if (!GetWindowRect(window, &r)) return LRESULT(0);
            // Only an exact match of all four edges counts as filling. On a rotation from 240 x
            // 320 at 96 dpi, a window at {0, 26, 240, 320} gets {0, 26, 320, 240}, while one a
            // pixel smaller keeps its place.
            const RECT* fit = SameRect(r, before.workArea) ? &after.workArea
                              : SameRect(r, oldScreen)     ? &newScreen
                                                           : nullptr;
            if (fit && !SameRect(*fit, r)) {
                SetWindowPos(window, nullptr, fit->left, fit->top, fit->right - fit->left,
                             fit->bottom - fit->top, SWP_NOZORDER | SWP_NOACTIVATE);
            }
            SendMessageW(window, WM_SETTINGCHANGE, SETTINGCHANGE_RESET, 0);
            return LRESULT(0);
        };
        // Windows of the calling thread are updated before this returns. Those of other threads
        // get a task on their own queue, so the caller must not assume they have already adapted.
        if (top.queue == CurrentQueue()) {
            follow();
        } else {
            PostTaskToQueue(top.queue, follow);
        }
    }
}

}  // namespace

// Returns a copy, so the caller can use it without the lock. The mutex is not recursive: never
// call this while holding it.
ScreenInfo Screen() {
    ScreenState& state = State();
    std::lock_guard guard(state.lock);
    LoadDefaults(state);
    return state.info;
}

int ScreenDpi() {
    return Screen().dpi;
}

// Division drops the fraction, so 1 at 48 dpi gives 0. GetSystemMetrics raises such results to 1;
// this does not.
int ScaleForDpi(int length) {
    return length * ScreenDpi() / kBaseDpi;
}

}  // namespace platform::user

void platform::SetScreen(int width, int height, int dpi) {
    auto& state = platform::user::State();
    // Taken before the change, because the broadcast recognises windows that filled the screen by
    // comparing them with the old geometry.
    const platform::user::ScreenInfo before = platform::user::Screen();
    {
        std::lock_guard guard(state.lock);
        width = std::clamp(width, platform::user::kMinScreenSide, platform::user::kMaxScreenSide);
        height = std::clamp(height, platform::user::kMinScreenSide, platform::user::kMaxScreenSide);
        dpi = std::clamp(dpi, platform::user::kBaseDpi / 2, platform::user::kBaseDpi * 4);
        state.info = platform::user::ScreenInfo{width, height, dpi,
                                                platform::user::DefaultWorkArea(width, height, dpi)};
        // Stops a later LoadDefaults from replacing these values with the registry's.
        state.loaded = true;
    }
    platform::user::BroadcastScreenChange(before);
}

void platform::ReloadScreen() {
    auto& state = platform::user::State();
    const platform::user::ScreenInfo before = platform::user::Screen();
    {
        std::lock_guard guard(state.lock);
        // Clearing the flag and loading again happen under one hold of the lock, so no reader sees
        // the state in between.
        state.loaded = false;
        platform::user::LoadDefaults(state);
    }
    platform::user::BroadcastScreenChange(before);
}

// Swaps the sides and keeps the density. The work area is computed anew by SetScreen, so a custom
// one does not survive a rotation.
void platform::RotateScreen() {
    auto screen = platform::user::Screen();
    SetScreen(screen.height, screen.width, screen.dpi);
}

void platform::SetWorkArea(const RECT& area) {
    auto& state = platform::user::State();
    std::lock_guard guard(state.lock);
    // Must come before the assignment: a first load happening later would overwrite the caller's
    // area.
    platform::user::LoadDefaults(state);
    state.info.workArea = area;
}

int GetSystemMetrics(int index) {
    // One snapshot serves the whole call, so size and density belong to the same screen state.
    const platform::user::ScreenInfo screen = platform::user::Screen();
    auto scaled = [&](int length) { return std::max(1, length * screen.dpi / platform::user::kBaseDpi); };
    switch (index) {
        case SM_CXSCREEN:
        case SM_CXFULLSCREEN:
            return screen.width;
        case SM_CYSCREEN:
            return screen.height;
        // Uses the bar's standard height and not the stored work area, so SetWorkArea does not
        // affect it. The default screen gives 320 - 26 = 294.
        case SM_CYFULLSCREEN:
            return screen.height - scaled(platform::user::kTaskBarHeight);
        case SM_CXVSCROLL:
        case SM_CYHSCROLL:
        case SM_CYVSCROLL:
        case SM_CXHSCROLL:
        case SM_CYVTHUMB:
        case SM_CXHTHUMB:
            return scaled(13);
        case SM_CYCAPTION:
        case SM_CYMENU:
            return scaled(26);
        case SM_CXBORDER:
        case SM_CYBORDER:
            return scaled(1);
        case SM_CXDLGFRAME:
        case SM_CYDLGFRAME:
            return scaled(3);
        case SM_CXEDGE:
        case SM_CYEDGE:
            return scaled(2);
        case SM_CXICON:
        case SM_CYICON:
        case SM_CXCURSOR:
        case SM_CYCURSOR:
            return scaled(32);
        case SM_CXSMICON:
        case SM_CYSMICON:
            return scaled(16);
        case SM_CXICONSPACING:
        case SM_CYICONSPACING:
            return scaled(64);
        case SM_CXDOUBLECLK:
        case SM_CYDOUBLECLK:
        case SM_CXDRAG:
        case SM_CYDRAG:
            return scaled(4);
        case SM_CXMENUCHECK:
        case SM_CYMENUCHECK:
            return scaled(13);
        case SM_MOUSEPRESENT:
        case SM_DEBUG:
        default:
            return 0;
    }
}

BOOL SystemParametersInfoW(UINT action, UINT, LPVOID pvParam, UINT) {
    switch (action) {
        case SPI_GETWORKAREA:
            if (!pvParam) return FALSE;
            *static_cast<RECT*>(pvParam) = platform::user::Screen().workArea;
            return TRUE;
        case SPI_SETWORKAREA:
            if (!pvParam) return FALSE;
            platform::SetWorkArea(*static_cast<const RECT*>(pvParam));
            return TRUE;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
    }
}

// An index outside the table gives 0, which is also the value of black, so the result alone cannot
// show a bad index.
DWORD GetSysColor(int index) {
    index = platform::user::ColorIndex(index);
    if (index < 0 || index >= platform::user::kSystemColorCount) return 0;
    return platform::user::kSystemColors[index];
}

HBRUSH GetSysColorBrush(int index) {
    index = platform::user::ColorIndex(index);
    if (index < 0 || index >= platform::user::kSystemColorCount) return nullptr;
    // All brushes are made together on the first valid request, once even with several threads.
    // Later calls for an index return the same shared handle.
    static HBRUSH* brushes = [] {
        auto* made = new HBRUSH[platform::user::kSystemColorCount];  // stock objects, never freed
        for (int i = 0; i < platform::user::kSystemColorCount; ++i) {
            auto brush = std::make_shared<platform::gdi::Brush>(BS_SOLID, platform::user::kSystemColors[i]);
            brush->stock = true;
            made[i] = reinterpret_cast<HBRUSH>(platform::gdi::InsertObject(std::move(brush)));
        }
        return made;
    }();
    return brushes[index];
}
