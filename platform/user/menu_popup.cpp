// TrackPopupMenuEx: cascading popup windows over a modal loop of the calling thread. Pen
// input is captured by the first popup; keys are taken before dispatch.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/user/dialog_modal.h"
#include "platform/user/menu_object.h"
#include "platform/user/screen.h"

namespace platform::user {
namespace {

// Shows a menu as a stack of popup windows and runs a modal loop until a command is chosen or the
// menu is cancelled. The state of one run lives in a Tracker on the stack of TrackPopupMenuEx, and
// a thread-local pointer lets the window procedure and EndMenu reach it. Opening a submenu pushes
// a level and closing one pops it, so the last level is the one that takes keys. Input handlers do
// not leave the loop themselves: they set `ended` and `chosen`, and TrackPopupMenuEx then closes
// the windows and reports the result.
inline constexpr const WCHAR* kPopupClass = u"PopupMenu";
// Layout at 96 dpi.
constexpr int kItemPadding = 3;
constexpr int kSeparatorHeight = 7;
constexpr int kCheckColumn = 16;
constexpr int kArrowColumn = 14;
constexpr int kMinItemHeight = 20;

struct Level {
    HMENU menu = nullptr;
    HWND window = nullptr;
    // A copy made when the level opens; later changes to the menu do not show in an open popup.
    // `rects` runs parallel to it, one entry for each item.
    std::vector<MenuItem> items;
    std::vector<RECT> rects;  // client coordinates
    // Index of the highlighted item, -1 for none.
    int hot = -1;
};

struct Tracker {
    HWND owner = nullptr;
    UINT flags = 0;
    // The root popup comes first and each further level is a submenu of the one before. Pushing
    // can move the elements, so a Level reference must not be used after a submenu was opened.
    std::vector<Level> levels;
    bool ended = false;
    // Zero stands for "nothing chosen".
    UINT chosen = 0;
    bool penDownSeen = false;  // a pen-up before any pen-down belongs to the tap that opened the menu
};

// Set from before WM_ENTERMENULOOP until the popups are closed. Being per thread, it lets other
// threads track their own menus meanwhile.
thread_local Tracker* t_tracker = nullptr;

void EnsurePopupClass();

int ItemHeight(HDC dc, const MenuItem& item) {
    if (item.Separator()) return ScaleForDpi(kSeparatorHeight);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc, &metrics);
    // At 96 dpi a font 16 high gives 16 + 2 * 3 = 22, while one 12 high would give 18 and is
    // raised to 20.
    return std::max(int(metrics.tmHeight) + 2 * ScaleForDpi(kItemPadding), ScaleForDpi(kMinItemHeight));
}

// Fills `rects` and returns the client size. At 96 dpi a widest text of 100 gives 100 + 16 + 14 +
// 6 = 136.
SIZE MeasureLevel(Level& level) {
    HDC dc = CreateCompatibleDC(nullptr);
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    int width = 0, y = 0;
    level.rects.clear();
    for (const MenuItem& item : level.items) {
        const int height = ItemHeight(dc, item);
        SIZE extent{0, 0};
        if (!item.Separator()) GetTextExtentPoint32W(dc, item.text.c_str(), int(item.text.size()), &extent);
        width = std::max(width, int(extent.cx));
        level.rects.push_back(RECT{0, y, 0, y + height});
        y += height;
    }
    DeleteDC(dc);
    width += ScaleForDpi(kCheckColumn) + ScaleForDpi(kArrowColumn) + 2 * ScaleForDpi(kItemPadding);
    // The common width is known only after the last item was measured, so the right edges are set
    // in a second pass.
    for (RECT& r : level.rects) r.right = width;
    // At least one high, so a menu without items still yields a usable size when OpenSubmenu
    // probes it.
    return SIZE{width, std::max(y, 1)};
}

// Places a popup of `size` for the alignment flags at (x, y), kept on the screen.
POINT Place(UINT flags, int x, int y, SIZE size) {
    const ScreenInfo screen = Screen();
    if (flags & TPM_RIGHTALIGN) {
        x -= size.cx;
    } else if (flags & TPM_CENTERALIGN) {
        x -= size.cx / 2;
    }
    if (flags & TPM_BOTTOMALIGN) {
        y -= size.cy;
    } else if (flags & TPM_VCENTERALIGN) {
        y -= size.cy / 2;
    }
    // The inner max keeps the upper bound from going below 0, which std::clamp does not allow; a
    // popup wider than the screen then starts at 0. A right-aligned popup 200 wide at x 150 would
    // start at -50 and is moved to 0.
    x = std::clamp(x, 0, std::max(0, screen.width - int(size.cx)));
    y = std::clamp(y, 0, std::max(0, screen.height - int(size.cy)));
    return POINT{x, y};
}

std::vector<MenuItem> ItemsOf(HMENU menu) {
    std::vector<MenuItem> items;
    MenuItems(menu, &items);
    return items;
}

// Returns false without a new level if tracking ended, the menu has no items or the window could
// not be made. `flags` carries this level's alignment, while TPM_NONOTIFY is read from the tracker
// because submenus pass alignment alone.
bool OpenLevel(Tracker& tracker, HMENU menu, int indexInParent, UINT flags, int x, int y) {
    if (!(tracker.flags & TPM_NONOTIFY) && tracker.owner)
        SendMessageW(tracker.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
                     MAKELPARAM(WORD(indexInParent), FALSE));
    // The owner's WM_INITMENUPOPUP handler may have called EndMenu. The items are copied after
    // that message so that whatever the handler filled in is shown.
    if (tracker.ended) return false;
    Level level;
    level.menu = menu;
    level.items = ItemsOf(menu);
    if (level.items.empty()) return false;
    const SIZE size = MeasureLevel(level);
    const int border = GetSystemMetrics(SM_CXBORDER);
    const SIZE outer{size.cx + 2 * border, size.cy + 2 * border};
    const POINT at = Place(flags, x, y, outer);
    EnsurePopupClass();
    level.window = CreateWindowExW(WS_EX_TOPMOST, kPopupClass, u"", WS_POPUP | WS_BORDER, at.x, at.y,
                                   outer.cx, outer.cy, tracker.owner, nullptr, nullptr, nullptr);
    if (!level.window) return false;
    // The level joins the stack before its window is shown, because PopupProc paints only windows
    // it finds there.
    tracker.levels.push_back(std::move(level));
    SetWindowPos(tracker.levels.back().window, HWND_TOPMOST, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    return true;
}

void CloseLevelsAbove(Tracker& tracker, size_t keep) {
    while (tracker.levels.size() > keep) {
        HWND window = tracker.levels.back().window;
        // Popped before the window is destroyed, so messages sent during the destruction no longer
        // find this level. The IsWindow test covers a popup that already went away with its owner.
        tracker.levels.pop_back();
        if (IsWindow(window)) DestroyWindow(window);
    }
}

void Repaint(const Level& level) {
    InvalidateRect(level.window, nullptr, FALSE);
}

void SetHot(Tracker& tracker, size_t levelIndex, int item) {
    Level& level = tracker.levels[levelIndex];
    if (level.hot != item) {
        level.hot = item;
        Repaint(level);
    }
}

// Opens the submenu of item `item` of level `levelIndex`, beside it (to the left when there is
// no room on the right).
bool OpenSubmenu(Tracker& tracker, size_t levelIndex, int item) {
    // Closes a sibling's submenu first; the new level must land directly after `levelIndex`.
    CloseLevelsAbove(tracker, levelIndex + 1);
    Level& level = tracker.levels[levelIndex];
    RECT r = level.rects[size_t(item)];
    POINT topLeft{r.left, r.top}, bottomRight{r.right, r.bottom};
    ClientToScreen(level.window, &topLeft);
    ClientToScreen(level.window, &bottomRight);
    HMENU submenu = level.items[size_t(item)].submenu;
    // Measure first to know which side it fits on.
    Level probe;
    probe.items = ItemsOf(submenu);
    const int width = MeasureLevel(probe).cx + 2 * GetSystemMetrics(SM_CXBORDER);
    // On a screen 800 wide, an item ending at 700 with a submenu 120 wide would reach 820, so it
    // opens to the left. The probe runs before WM_INITMENUPOPUP and decides only the side;
    // OpenLevel measures again.
    const bool right = bottomRight.x + width <= Screen().width;
    return OpenLevel(tracker, submenu, item, right ? TPM_LEFTALIGN : TPM_RIGHTALIGN,
                     right ? bottomRight.x : topLeft.x, topLeft.y);
}

// Separators and disabled items are ignored and the menu stays open. A popup item opens its
// submenu, and a command ends the tracking.
void Choose(Tracker& tracker, size_t levelIndex, int item) {
    const MenuItem& entry = tracker.levels[levelIndex].items[size_t(item)];
    if (entry.Separator() || !entry.Enabled()) return;
    if (entry.submenu) {
        if (OpenSubmenu(tracker, levelIndex, item) && tracker.levels.size() > levelIndex + 1)
            SetHot(tracker, levelIndex + 1, -1);
        return;
    }
    tracker.chosen = entry.id;
    tracker.ended = true;
}

void Cancel(Tracker& tracker) {
    tracker.chosen = 0;
    tracker.ended = true;
}

// Level -1 is outside all popups; a level with item -1 is on a popup but on none of its items,
// such as its border.
struct Hit {
    int level = -1;
    int item = -1;
};

Hit HitTest(const Tracker& tracker, POINT screen) {
    // Deepest first, since a submenu can overlap the popups it came from.
    for (int l = int(tracker.levels.size()) - 1; l >= 0; --l) {
        const Level& level = tracker.levels[size_t(l)];
        RECT bounds;
        GetWindowRect(level.window, &bounds);
        if (!PtInRect(&bounds, screen)) continue;
        POINT client = screen;
        ScreenToClient(level.window, &client);
        for (size_t i = 0; i < level.rects.size(); ++i)
            if (PtInRect(&level.rects[i], client)) return Hit{l, int(i)};
        return Hit{l, -1};
    }
    return {};
}

void OnPen(Tracker& tracker, HWND window, UINT message, LPARAM lParam) {
    POINT screen{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    // With the capture on the root popup, positions arrive relative to that window even when the
    // pen is over another level, so they are compared in screen coordinates.
    ClientToScreen(window, &screen);
    const Hit hit = HitTest(tracker, screen);
    if (message == WM_LBUTTONDOWN) tracker.penDownSeen = true;
    if (message == WM_LBUTTONDOWN || message == WM_MOUSEMOVE) {
        if (hit.level < 0) return;
        // Going to another item closes the submenus beyond this level. If item 2 is highlighted
        // with its submenu open, moving within item 2 keeps it and moving to item 4 closes it.
        if (hit.item >= 0 && tracker.levels.size() > size_t(hit.level) + 1 &&
            tracker.levels[size_t(hit.level)].hot != hit.item)
            CloseLevelsAbove(tracker, size_t(hit.level) + 1);
        SetHot(tracker, size_t(hit.level), hit.item);
        return;
    }
    if (message != WM_LBUTTONUP || !tracker.penDownSeen) return;
    // Lifting the pen outside cancels, on an item chooses it, and on a border does nothing.
    if (hit.level < 0) {
        Cancel(tracker);
    } else if (hit.item >= 0) {
        Choose(tracker, size_t(hit.level), hit.item);
    }
}

// The next item from `from` (-1: none yet) in direction `step` that is not a separator.
int NextSelectable(const Level& level, int from, int step) {
    const int n = int(level.items.size());
    int i = from;
    for (int k = 0; k < n; ++k) {
        // Wraps at both ends: with four items, going up from 0 gives (0 - 1 + 4) % 4 = 3. Disabled
        // items can be highlighted; a level with nothing but separators gives -1.
        i = i < 0 ? (step > 0 ? 0 : n - 1) : (i + step + n) % n;
        if (!level.items[size_t(i)].Separator()) return i;
    }
    return -1;
}

// True means the message is used up. Character and key-up messages are swallowed too, so the tail
// of a keystroke does not reach the focused window. At least one level must be open.
bool OnKey(Tracker& tracker, const MSG& message) {
    if (message.message == WM_CHAR || message.message == WM_KEYUP) return true;
    if (message.message != WM_KEYDOWN) return false;
    const size_t deepest = tracker.levels.size() - 1;
    Level& level = tracker.levels[deepest];
    switch (message.wParam) {
        case VK_UP:
            SetHot(tracker, deepest, NextSelectable(level, level.hot, -1));
            break;
        case VK_DOWN:
            SetHot(tracker, deepest, NextSelectable(level, level.hot, 1));
            break;
        case VK_RIGHT:
            // Right acts on enabled popups alone, since Choose would end the menu on a plain
            // command.
            if (level.hot >= 0 && level.items[size_t(level.hot)].submenu &&
                level.items[size_t(level.hot)].Enabled()) {
                Choose(tracker, deepest, level.hot);
                // Goes through `tracker.levels` because opening the submenu may have moved the
                // element `level` refers to.
                if (tracker.levels.size() > deepest + 1)
                    SetHot(tracker, deepest + 1, NextSelectable(tracker.levels.back(), -1, 1));
            }
            break;
        case VK_LEFT:
            if (deepest > 0) CloseLevelsAbove(tracker, deepest);
            break;
        case VK_RETURN:
            if (level.hot >= 0) {
                Choose(tracker, deepest, level.hot);
                if (!tracker.ended && tracker.levels.size() > deepest + 1)
                    SetHot(tracker, deepest + 1, NextSelectable(tracker.levels.back(), -1, 1));
            }
            break;
        case VK_ESCAPE:
            // Escape closes one level at a time and cancels the menu at the root.
            if (deepest > 0) {
                CloseLevelsAbove(tracker, deepest);
            } else {
                Cancel(tracker);
            }
            break;
        default:
            break;
    }
    return true;
}

void PaintLevel(const Level& level) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(level.window, &paint);
    RECT client;
    GetClientRect(level.window, &client);
    FillRect(dc, &client, GetSysColorBrush(COLOR_MENU));
    SelectObject(dc, GetStockObject(SYSTEM_FONT));
    SetBkMode(dc, TRANSPARENT);
    const int pad = ScaleForDpi(kItemPadding);
    for (size_t i = 0; i < level.items.size(); ++i) {
        const MenuItem& item = level.items[i];
        RECT r = level.rects[i];
        if (item.Separator()) {
            const int mid = (r.top + r.bottom) / 2;
            RECT line{r.left + pad, mid, r.right - pad, mid + GetSystemMetrics(SM_CYBORDER)};
            FillRect(dc, &line, GetSysColorBrush(COLOR_GRAYTEXT));
            continue;
        }
        const bool hot = int(i) == level.hot;
        if (hot) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        // Disabled comes first, so a highlighted disabled item keeps its gray text.
        SetTextColor(dc, GetSysColor(!item.Enabled() ? COLOR_GRAYTEXT
                                     : hot           ? COLOR_HIGHLIGHTTEXT
                                                     : COLOR_MENUTEXT));
        if (item.state & MF_CHECKED) {
            RECT mark{r.left, r.top, r.left + ScaleForDpi(kCheckColumn), r.bottom};
            DrawTextW(dc, (item.type & MFT_RADIOCHECK) ? u"\u25CF" : u"\u2713", -1, &mark,
                      DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        }
        RECT text{r.left + ScaleForDpi(kCheckColumn), r.top, r.right - ScaleForDpi(kArrowColumn), r.bottom};
        DrawTextW(dc, item.text.c_str(), int(item.text.size()), &text, DT_SINGLELINE | DT_VCENTER);
        if (item.submenu) {
            RECT arrow{r.right - ScaleForDpi(kArrowColumn), r.top, r.right, r.bottom};
            DrawTextW(dc, u"\u25B8", -1, &arrow, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
        }
    }
    EndPaint(level.window, &paint);
}

LRESULT PopupProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Tracker* tracker = t_tracker;
    // Messages that arrive when no menu is being tracked get default handling.
    if (!tracker) return DefWindowProcW(window, message, wParam, lParam);
    switch (message) {
        case WM_PAINT:
            for (const Level& level : tracker->levels) {
                if (level.window == window) {
                    PaintLevel(level);
                    return 0;
                }
            }
            return DefWindowProcW(window, message, wParam, lParam);
        case WM_ERASEBKGND:
            // Claims the erase as done; PaintLevel fills the whole client area itself.
            return 1;
        case WM_MOUSEACTIVATE:
            // Keeps a tap from activating the popup, so the active window stays as it was.
            return MA_NOACTIVATE;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_MOUSEMOVE:
            OnPen(*tracker, window, message, lParam);
            return 0;
        case WM_CAPTURECHANGED:
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

void EnsurePopupClass() {
    // Runs once for the whole process, whichever thread opens a popup first.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = PopupProc;
        wc.lpszClassName = kPopupClass;
        return RegisterClassW(&wc) != 0;
    }();
    (void)registered;
}

// Joins the item texts, skipping separators: "Open | Save".
std::u16string Describe(const Level& level) {
    std::u16string what;
    for (const MenuItem& item : level.items) {
        if (item.Separator()) continue;
        if (!what.empty()) what += u" | ";
        what += item.text;
    }
    return what;
}

// Opens the cascade that leads to `command` level by level (each popup gets its
// WM_INITMENUPOPUP, which may still change what it holds) and chooses it. Submenus known to
// hold the command are tried first; then every other enabled submenu, since a popup may only
// fill itself when it opens.
bool ChooseCommand(Tracker& tracker, UINT command, int depth = 0) {
    if (tracker.ended || depth > kMaxMenuDepth) return false;
    const size_t last = tracker.levels.size() - 1;
    // A copy, because opening submenus can move the levels while this loop still runs.
    const std::vector<MenuItem> items = tracker.levels[last].items;
    for (size_t i = 0; i < items.size(); ++i) {
        const MenuItem& item = items[i];
        if (item.Separator() || item.submenu || item.id != command) continue;
        if (!item.Enabled()) return false;
        SetHot(tracker, last, int(i));
        Choose(tracker, last, int(i));
        return tracker.ended && tracker.chosen == command;
    }
    for (bool known : {true, false}) {
        for (size_t i = 0; i < items.size(); ++i) {
            const MenuItem& item = items[i];
            // In the first round this skips submenus without a path to the command, in the second
            // those with one.
            if (!item.submenu || !item.Enabled() || MenuPathTo(item.submenu, command).empty() != !known)
                continue;
            SetHot(tracker, last, int(i));
            if (!OpenSubmenu(tracker, last, int(i)) || tracker.levels.size() != last + 2) continue;
            if (ChooseCommand(tracker, command, depth + 1)) return true;
            // Tracking was ended from elsewhere, for example by EndMenu in a message handler, so
            // no further submenu is tried.
            if (tracker.ended) return false;
            CloseLevelsAbove(tracker, last + 1);
        }
    }
    return false;
}

}  // namespace
}  // namespace platform::user

bool platform::ChoosePopupMenuCommand(UINT command) {
    user::Tracker* tracker = user::t_tracker;
    // `levels` is still empty while the owner handles the first WM_INITMENUPOPUP, and
    // ChooseCommand needs an open level to start from.
    if (!tracker || tracker->ended || tracker->levels.empty()) return false;
    return user::ChooseCommand(*tracker, command);
}

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, int x, int y, HWND owner, const TPMPARAMS*) {
    using namespace platform::user;
    if (!IsMenu(menu) || t_tracker) {
        // One popup menu at a time per thread, as on the platform.
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Tracker tracker;
    tracker.owner = owner;
    tracker.flags = flags;
    // Set before the first message to the owner, so a handler that tries to open another menu is
    // refused and EndMenu already works.
    t_tracker = &tracker;
    if (owner) SendMessageW(owner, WM_ENTERMENULOOP, TRUE, 0);
    if (OpenLevel(tracker, menu, 0, flags, x, y)) {
        platform::ModalAnswer answer;
        const platform::ModalScript script = platform::TakeModalAnswer(
            platform::ModalKind::PopupMenu, Describe(tracker.levels.front()), &answer);
        if (script == platform::ModalScript::Unanswered) {
            Cancel(tracker);
        } else {
            HWND root = tracker.levels.front().window;
            SetCapture(root);
            RunScriptedModal(
                root, script, answer, [&] { return tracker.ended; },
                [&](INT_PTR command) {
                    // Command 0, or one that cannot be reached, cancels; otherwise the loop would
                    // have no reason to end.
                    if (command == 0 || !ChooseCommand(tracker, UINT(command))) Cancel(tracker);
                },
                [&](MSG& message) { return OnKey(tracker, message); }, platform::ModalInput::All);
            // Released only if the root popup still has the capture, as another window may have
            // taken it.
            if (GetCapture() == root) ReleaseCapture();
        }
    }
    CloseLevelsAbove(tracker, 0);
    // Cleared before WM_EXITMENULOOP, so the owner can open a new menu from that handler. The
    // tracker is a local and must not be reachable after the return.
    t_tracker = nullptr;
    if (owner && IsWindow(owner)) SendMessageW(owner, WM_EXITMENULOOP, TRUE, 0);
    // With TPM_RETURNCMD the id goes back to the caller and no WM_COMMAND is sent. Otherwise the
    // command is posted, so the owner handles it after this call has returned.
    if (flags & TPM_RETURNCMD) return BOOL(tracker.chosen);
    if (tracker.chosen && owner) PostMessageW(owner, WM_COMMAND, MAKEWPARAM(WORD(tracker.chosen), 0), 0);
    return tracker.chosen != 0;
}

// Marks the calling thread's menu as cancelled and returns at once; the popups close when
// TrackPopupMenuEx leaves its loop.
BOOL EndMenu() {
    platform::user::Tracker* tracker = platform::user::t_tracker;
    if (!tracker) return FALSE;
    platform::user::Cancel(*tracker);
    return TRUE;
}
