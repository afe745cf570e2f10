// The shell's services for dialogs and full-screen windows: initialisation and sizing, the
// title bar's done button, the task bar and its icons, activation and setting changes.
#include <map>
#include <mutex>

#include "platform/shell.h"
#include "platform/shell/menu_bar.h"

namespace platform::shell {
namespace {

// Not recursive: code that holds it must not call SHDoneButton, DoneButtonOf or
// CurrentShellChrome, which take it themselves.
std::mutex g_lock;
platform::ShellChrome g_chrome;       // g_lock
// A window without an entry has no button. SHDB_HIDE erases the entry instead of being stored.
std::map<HWND, DWORD> g_doneButtons;  // g_lock: SHDB_SHOW or SHDB_SHOWCANCEL

RECT WorkArea() {
    // Zeroed first, so that a failed query yields an empty rectangle instead of random values.
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    return work;
}

// The work area with its bottom on the top of the menu bar's place.
RECT AboveMenuBar() {
    RECT r = WorkArea();
    // The bottom only ever moves up. With the menu bar's top at 294, a bottom of 320 becomes 294,
    // while one of 200 stays.
    if (r.bottom > MenuBarTop()) r.bottom = MenuBarTop();
    return r;
}

void SizeTo(HWND window, const RECT& r) {
    SetWindowPos(window, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace
}  // namespace platform::shell

// Sizes the dialog, then sets its title button, then makes the empty menu bar. When flags compete,
// SHIDIF_FULLSCREENNOMENUBAR wins over the other sizes and SHIDIF_CANCELBUTTON over
// SHIDIF_DONEBUTTON. Without a size flag the dialog keeps its place.
BOOL SHInitDialog(SHINITDLGINFO* info) {
    if (!info || !(info->dwMask & SHIDIM_FLAGS) || !IsWindow(info->hDlg)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const DWORD flags = info->dwFlags;
    if (flags & SHIDIF_FULLSCREENNOMENUBAR) {
        platform::shell::SizeTo(info->hDlg, platform::shell::WorkArea());
    } else if (flags & (SHIDIF_SIZEDLG | SHIDIF_SIZEDLGFULLSCREEN)) {
        platform::shell::SizeTo(info->hDlg, platform::shell::AboveMenuBar());
    }
    if (flags & SHIDIF_CANCELBUTTON) {
        SHDoneButton(info->hDlg, SHDB_SHOWCANCEL);
    } else if (flags & SHIDIF_DONEBUTTON) {
        SHDoneButton(info->hDlg, SHDB_SHOW);
    }
    if (flags & SHIDIF_EMPTYMENU) {
        SHMENUBARINFO bar{};
        bar.cbSize = sizeof bar;
        bar.hwndParent = info->hDlg;
        bar.dwFlags = SHCMBF_EMPTYBAR;
        // If the bar cannot be made the call fails, but the new size and the button stay in force.
        if (!SHCreateMenuBar(&bar)) return FALSE;
    }
    return TRUE;
}

BOOL SHDoneButton(HWND window, DWORD state) {
    if (!IsWindow(window) || (state != SHDB_SHOW && state != SHDB_HIDE && state != SHDB_SHOWCANCEL)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard guard(platform::shell::g_lock);
    if (state == SHDB_HIDE) {
        platform::shell::g_doneButtons.erase(window);
    } else {
        platform::shell::g_doneButtons[window] = state;
    }
    return TRUE;
}

DWORD platform::DoneButtonOf(HWND window) {
    if (!IsWindow(window)) return 0;
    std::lock_guard guard(shell::g_lock);
    auto found = shell::g_doneButtons.find(window);
    return found == shell::g_doneButtons.end() ? 0 : found->second;
}

// Acts on the foreground window only. False means that it has no button, or that there is no such
// window, and nothing was delivered.
bool platform::PressDoneButton(PressDelivery delivery) {
    HWND foreground = GetForegroundWindow();
    const DWORD state = DoneButtonOf(foreground);
    if (!state) return false;
    // DoneButtonOf has released the lock by now, so a window procedure reached by this press can
    // call SHDoneButton without a deadlock.
    shell::DeliverPress(foreground, WM_COMMAND, MAKEWPARAM(state == SHDB_SHOWCANCEL ? IDCANCEL : IDOK, 0),
                        delivery);
    return true;
}

// The window is only checked for validity; the switches belong to the one chrome state that all
// windows share.
BOOL SHFullScreen(HWND window, DWORD state) {
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard guard(platform::shell::g_lock);
    platform::ShellChrome& chrome = platform::shell::g_chrome;
    // Each pair is tested show first, hide second, so hide wins when both bits are set. A pair
    // with neither bit keeps its value.
    if (state & SHFS_SHOWTASKBAR) chrome.taskBar = true;
    if (state & SHFS_HIDETASKBAR) chrome.taskBar = false;
    if (state & SHFS_SHOWSIPBUTTON) chrome.sipButton = true;
    if (state & SHFS_HIDESIPBUTTON) chrome.sipButton = false;
    if (state & SHFS_SHOWSTARTICON) chrome.startIcon = true;
    if (state & SHFS_HIDESTARTICON) chrome.startIcon = false;
    return TRUE;
}

platform::ShellChrome platform::CurrentShellChrome() {
    std::lock_guard guard(shell::g_lock);
    return shell::g_chrome;
}

BOOL SHSetNavBarText(HWND, LPCWSTR text) {
    std::lock_guard guard(platform::shell::g_lock);
    platform::shell::g_chrome.navBarText = text ? text : u"";
    return TRUE;
}

BOOL SHHandleWMActivate(HWND window, WPARAM wParam, LPARAM, SHACTIVATEINFO* info, DWORD) {
    if (!info) return FALSE;
    const bool active = LOWORD(wParam) != WA_INACTIVE;
    if (!active) {
        HWND focus = GetFocus();
        // Remembers the focus only when it lies on a child of this window; otherwise a stale
        // handle from an earlier deactivation is cleared. Activation leaves the field untouched,
        // so the saved window is still there to be read.
        info->hwndLastFocus = focus && IsChild(window, focus) ? focus : nullptr;
    }
    info->fActive = active ? 1 : 0;
    // The device has no input panel: it is never up, before or after.
    info->fSipUp = 0;
    info->fSipOnDeactivation = 0;
    return TRUE;
}

BOOL SHHandleWMSettingChange(HWND window, WPARAM wParam, LPARAM, SHACTIVATEINFO* info) {
    if (!info || !IsWindow(window)) return FALSE;
    // Other setting changes need no work here and count as handled.
    if (wParam != SPI_SETSIPINFO && wParam != SETTINGCHANGE_RESET) return TRUE;
    // fActive is what SHHandleWMActivate last stored in the same structure. An inactive window is
    // not resized, and neither is a child, whose place depends on its parent.
    if (!info->fActive || (GetWindowLongW(window, GWL_STYLE) & WS_CHILD)) return TRUE;
    // A window with a menu bar must end above it; one without takes the whole work area.
    platform::shell::SizeTo(
        window, SHFindMenuBar(window) ? platform::shell::AboveMenuBar() : platform::shell::WorkArea());
    return TRUE;
}

void SHShowOutOfMemory(HWND owner, DWORD) {
    MessageBoxW(owner,
                u"There is not enough memory to complete this operation. Close some programs and try again.",
                u"Out of Memory", MB_OK | MB_ICONHAND);
}
