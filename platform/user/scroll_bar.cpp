// Standard scroll bars of windows with WS_HSCROLL or WS_VSCROLL. A bar whose range leaves
// nothing to scroll disappears (and the client area grows), unless SIF_DISABLENOSCROLL keeps
// it, as on the platform.
#include <algorithm>

#include "platform/user/scroll_bar.h"

#include "platform/user/screen.h"

using platform::user::Find;
using platform::user::TreeGuard;
using platform::user::TreeLock;
using platform::user::Window;

namespace platform::user {
namespace {

constexpr int kMinThumb = 6;  // pixels at 96 dpi

DWORD StyleBit(int bar) {
    return bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL;
}

// Both ends count: 0 to 99 is 100 positions.
int Range(const ScrollBarState& s) {
    return s.max - s.min + 1;
}

// The last position is the one whose page ends at max: 0 to 99 with a page of 10 gives 90. Without
// a page it is max itself.
int MaxPos(const ScrollBarState& s) {
    int top = s.page ? s.max - int(s.page) + 1 : s.max;
    return std::max(top, s.min);
}

// A page that covers the whole range leaves nothing to scroll: 0 to 99 needs a bar for a page of
// 99 but not for 100.
bool Needed(const ScrollBarState& s) {
    return s.page ? Range(s) > int(s.page) : s.max > s.min;
}

}  // namespace

// The bar lies just outside the client area, along its right or bottom edge. Without the style bit
// the result stays empty. With it, a bar that has no room or nothing to scroll still gets its
// arrows, but an empty thumb and a trackLength of 0.
ScrollBarParts GetScrollBarParts(const Window* w, int bar) {
    ScrollBarParts parts;
    if (!(w->style & StyleBit(bar))) return parts;
    parts.present = true;
    const RECT client = ClientInWindow(w);
    const ScrollBarState& s = w->scroll[bar == SB_VERT ? 1 : 0];
    const bool vertical = bar == SB_VERT;
    const int thickness = vertical ? GetSystemMetrics(SM_CXVSCROLL) : GetSystemMetrics(SM_CYHSCROLL);
    parts.bar = vertical ? RECT{client.right, client.top, client.right + thickness, client.bottom}
                         : RECT{client.left, client.bottom, client.right, client.bottom + thickness};
    const int start = vertical ? parts.bar.top : parts.bar.left;
    const int length = vertical ? parts.bar.bottom - parts.bar.top : parts.bar.right - parts.bar.left;
    // On a short bar the arrows share the length: 30 pixels at a thickness of 20 gives two arrows
    // of 15 and no track.
    const int arrow = std::min(thickness, length / 2);
    auto along = [&](int from, int to) {
        return vertical ? RECT{parts.bar.left, from, parts.bar.right, to}
                        : RECT{from, parts.bar.top, to, parts.bar.bottom};
    };
    parts.lineUp = along(start, start + arrow);
    parts.lineDown = along(start + length - arrow, start + length);
    parts.trackStart = start + arrow;
    const int track = length - 2 * arrow;
    const int range = Range(s);
    if (track <= 0 || range <= 0 || !Needed(s)) return parts;
    // The thumb takes the page's share of the track: 200 pixels, page 10 and range 100 give 20.
    // The product is taken in 64 bits because large ranges would overflow an int.
    int thumb = s.page ? int(int64_t(track) * s.page / range) : thickness;
    // The lower bound is itself held to the track, since std::clamp needs its bounds in order.
    thumb = std::clamp(thumb, std::min(ScaleForDpi(kMinThumb), track), track);
    parts.trackLength = track - thumb;
    const int span = std::max(MaxPos(s) - s.min, 1);
    // During a drag the thumb follows trackPos, while pos keeps its last set value.
    const int pos = s.tracking ? s.trackPos : s.pos;
    // With 180 pixels of room and positions 0 to 90, position 45 puts the thumb 90 pixels in.
    const int offset = int(int64_t(parts.trackLength) * (pos - s.min) / span);
    parts.thumb = along(parts.trackStart + offset, parts.trackStart + offset + thumb);
    return parts;
}

// The inverse of the thumb placement in GetScrollBarParts: offset 90 of 180 over positions 0 to 90
// gives 45. Offsets outside the track are clamped to its ends, and fractions are dropped.
int ScrollPosForThumb(const Window* w, int bar, int offset) {
    const ScrollBarState& s = w->scroll[bar == SB_VERT ? 1 : 0];
    ScrollBarParts parts = GetScrollBarParts(w, bar);
    // No thumb or no room to move it; this also keeps the division below from dividing by zero.
    if (parts.trackLength <= 0) return s.min;
    offset = std::clamp(offset, 0, parts.trackLength);
    return s.min + int(int64_t(offset) * (MaxPos(s) - s.min) / parts.trackLength);
}

}  // namespace platform::user

namespace {

// Shows or hides a bar; the client area changes, so the window hears WM_SIZE.
void ChangeBarVisibility(HWND window, int bar, bool show) {
    RECT before, after;
    GetClientRect(window, &before);
    {
        // The lock covers just the style change and is released before the calls below, so the
        // window's procedure handles WM_SIZE without it.
        TreeGuard guard(TreeLock());
        Window* w = Find(window);
        if (!w) return;
        DWORD bit = bar == SB_BOTH ? WS_HSCROLL | WS_VSCROLL : platform::user::StyleBit(bar);
        if (show) {
            w->style |= bit;
        } else {
            w->style &= ~bit;
        }
    }
    // The flags ask for a new frame alone; position, size, order and activation stay.
    SetWindowPos(window, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    GetClientRect(window, &after);
    if (!EqualRect(&before, &after)) {
        SendMessageW(window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(WORD(after.right), WORD(after.bottom)));
    }
}

}  // namespace

// Stores the fields named in fMask and returns the position after clamping, which may differ from
// the one asked for. Range, page and position must be applied in this order, since each is limited
// by the ones before it.
int SetScrollInfo(HWND window, int bar, const SCROLLINFO* info, BOOL redraw) {
    if (!info || (bar != SB_HORZ && bar != SB_VERT)) return 0;
    int pos;
    bool visible, needed;
    {
        TreeGuard guard(TreeLock());
        Window* w = Find(window);
        if (!w) return 0;
        platform::user::ScrollBarState& s = w->scroll[bar == SB_VERT ? 1 : 0];
        if (info->fMask & SIF_RANGE) {
            s.min = info->nMin;
            s.max = std::max(info->nMax, info->nMin);
        }
        if (info->fMask & SIF_PAGE) s.page = UINT(std::min<int64_t>(info->nPage, platform::user::Range(s)));
        if (info->fMask & SIF_POS) s.pos = info->nPos;
        // Clamped even when no position is given, because a new range or page can strand the old
        // one: position 90 becomes 40 when the range shrinks to 0 to 49 with a page of 10.
        s.pos = std::clamp(s.pos, s.min, platform::user::MaxPos(s));
        pos = s.pos;
        visible = (w->style & platform::user::StyleBit(bar)) != 0;
        needed = platform::user::Needed(s) || (info->fMask & SIF_DISABLENOSCROLL);
        if (visible == needed && redraw) platform::user::DrawNonClient(w);
    }
    // A call that sets just the position neither shows nor hides the bar, so one hidden by
    // ShowScrollBar stays hidden while its position moves.
    if (visible != needed && (info->fMask & (SIF_RANGE | SIF_PAGE))) ChangeBarVisibility(window, bar, needed);
    return pos;
}

// Fills the fields named in fMask and leaves the others as the caller had them. Outside a drag the
// track position equals the position.
BOOL GetScrollInfo(HWND window, int bar, SCROLLINFO* info) {
    if (!info || (bar != SB_HORZ && bar != SB_VERT)) return FALSE;
    TreeGuard guard(TreeLock());
    Window* w = Find(window);
    if (!w) return FALSE;
    const platform::user::ScrollBarState& s = w->scroll[bar == SB_VERT ? 1 : 0];
    if (info->fMask & SIF_RANGE) {
        info->nMin = s.min;
        info->nMax = s.max;
    }
    if (info->fMask & SIF_PAGE) info->nPage = s.page;
    if (info->fMask & SIF_POS) info->nPos = s.pos;
    if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s.tracking ? s.trackPos : s.pos;
    return TRUE;
}

// SetScrollInfo returns a position, which cannot tell failure, so the result comes from IsWindow.
BOOL SetScrollRange(HWND window, int bar, int minimum, int maximum, BOOL redraw) {
    SCROLLINFO info{sizeof info, SIF_RANGE, minimum, maximum, 0, 0, 0};
    SetScrollInfo(window, bar, &info, redraw);
    return IsWindow(window);
}

BOOL GetScrollRange(HWND window, int bar, int* minimum, int* maximum) {
    SCROLLINFO info{sizeof info, SIF_RANGE, 0, 0, 0, 0, 0};
    if (!GetScrollInfo(window, bar, &info)) return FALSE;
    if (minimum) *minimum = info.nMin;
    if (maximum) *maximum = info.nMax;
    return TRUE;
}

// Unlike SetScrollInfo this returns the position before the change, so it has to be read first.
int SetScrollPos(HWND window, int bar, int position, BOOL redraw) {
    int previous = GetScrollPos(window, bar);
    SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, position, 0};
    SetScrollInfo(window, bar, &info, redraw);
    return previous;
}

int GetScrollPos(HWND window, int bar) {
    SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, 0, 0};
    return GetScrollInfo(window, bar, &info) ? info.nPos : 0;
}

// Range, page and position are kept. A later SetScrollInfo with a range or page decides the
// visibility anew.
BOOL ShowScrollBar(HWND window, int bar, BOOL show) {
    if (!IsWindow(window) || (bar != SB_HORZ && bar != SB_VERT && bar != SB_BOTH)) return FALSE;
    ChangeBarVisibility(window, bar, show != FALSE);
    return TRUE;
}
