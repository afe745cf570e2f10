// IDvPropertyGrid: items, the page build, layout, painting and the window messages.
#include "common/settings/property_grid.h"

#include <algorithm>
#include <new>

#include "common/kit/window_painting.h"
#include "common/settings/grid_editor.h"

namespace {

// The next item in display order (an item, its children, its next sibling), without entering
// the children when `descend` is false.
IDvPropertyGridItem* NextInOrder(const IDvPropertyGridItem* item, bool descend) {
    // `item` may be null only when `descend` is false. After a last child the walk climbs until an
    // ancestor has a next sibling; null means the end.
    if (descend && item->firstChild) return item->firstChild;
    while (item && !item->nextSibling) item = item->parent;
    return item ? item->nextSibling : nullptr;
}

// The next item shown (hidden items and what is below them are passed over); from null, the first.
IDvPropertyGridItem* NextShown(IDvPropertyGridItem* root, const IDvPropertyGridItem* item) {
    IDvPropertyGridItem* next = item ? NextInOrder(item, true) : root;
    while (next && (next->flags & GRID_ITEM_HIDDEN)) next = NextInOrder(next, false);
    return next;
}

bool Contains(const IDvPropertyGridItem* ancestor, const IDvPropertyGridItem* item) {
    for (; item; item = item->parent)
        if (item == ancestor) return true;
    return false;
}

}  // namespace

IDvPropertyGrid::~IDvPropertyGrid() {
    Detach();
    Clear();
}

BOOL IDvPropertyGrid::Attach(HWND target) {
    Detach();
    if (!target || !IsWindow(target)) return 0;
    window = target;
    previousProcedure = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(target, GWL_WNDPROC));
    // The grid pointer goes in before the procedure, so that GridProc finds it from its first
    // message.
    SetWindowLongPtrW(target, GWL_USERDATA, reinterpret_cast<LONG_PTR>(this));
    SetWindowLongPtrW(target, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&IDvPropertyGrid::GridProc));
    return 1;
}

void IDvPropertyGrid::Detach() {
    if (window && IsWindow(window) && previousProcedure) {
        SetWindowLongPtrW(window, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(previousProcedure));
        SetWindowLongPtrW(window, GWL_USERDATA, 0);
    }
    window = nullptr;
    previousProcedure = nullptr;
}

void IDvPropertyGrid::Clear() {
    selected = nullptr;
    for (IDvPropertyGridItem* item = root; item;) {
        IDvPropertyGridItem* next = item->nextSibling;
        delete item;
        item = next;
    }
    root = nullptr;
    scrollOffset = 0;
    contentHeight_ = 0;
    // The breaks point at items just freed, so they must go with them.
    while (columnBreaks) {
        IDvGridColumnBreak* next = columnBreaks->next;
        delete columnBreaks;
        columnBreaks = next;
    }
}

IDvPropertyGridItem* IDvPropertyGrid::AddTopItem(int32_t type, LPCWSTR label, int32_t id) {
    if (root) return root->AddSibling(type, label, id);
    auto* item = new (std::nothrow) IDvPropertyGridItem;
    if (!item) return nullptr;
    root = item->Init(nullptr, type, label, id);
    return root;
}

// `current` is the item the next entry attaches to: as a child right after a group, else as a
// sibling. For example group G (0), a (1), group S (-1), b (2), up 1 (-3), c (3) makes G the
// parent of a, S and c, and S the parent of b: the step up lands on S and clears `afterGroup`, so
// c becomes its sibling. `init` is not called for groups.
IDvPropertyGridItem* IDvPropertyGrid::Build(const IDvGridBuildEntry* entries, int32_t count, int32_t,
                                            const InitCallback& init) {
    HCURSOR previousCursor = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
    Clear();
    IDvPropertyGridItem* current = nullptr;
    IDvPropertyGridItem* lastGroup = nullptr;
    bool afterGroup = false;  // the last entry created a group
    for (int32_t i = 0; i < count; ++i) {
        const IDvGridBuildEntry& entry = entries[i];
        if (entry.type == -3) {
            // Climbing past the top leaves null, and the next entry is then added at the top
            // level.
            for (int32_t up = 0; up < entry.id && current; ++up) current = current->parent;
            afterGroup = false;
            continue;
        }
        if (entry.type == -2) {
            current = nullptr;
            if (init) init(nullptr, entry.id);
            continue;
        }
        if (entry.type < -3 || entry.type > GRID_ITEM_COLOR) continue;
        const bool group = entry.type == 0 || entry.type == -1;
        const int32_t type = group ? GRID_ITEM_GROUP : entry.type;
        IDvPropertyGridItem* item;
        if (entry.type == 0 || !current) {
            item = AddTopItem(type, nullptr, entry.id);
        } else if (afterGroup) {
            item = current->AddChild(type, nullptr, entry.id);
        } else {
            item = current->AddSibling(type, nullptr, entry.id);
        }
        if (!item) break;
        current = item;
        afterGroup = group;
        if (group) {
            lastGroup = item;
        } else if (init) {
            init(item, entry.id);
        }
    }
    SelectFirstItem(false);
    SetCursor(previousCursor);
    return lastGroup;
}

void IDvPropertyGrid::DeleteItem(IDvPropertyGridItem* item) {
    if (!item) return;
    if (item == root) {
        Clear();
    } else {
        // The selection moves while the item is still linked, since both searches find their way
        // by its links.
        if (selected && Contains(item, selected)) {
            // The next selectable item after the deleted subtree, else the nearest one before it.
            IDvPropertyGridItem* next = NextInOrder(item, false);
            while (next && !next->IsSelectable()) next = NextShown(root, next);
            IDvPropertyGridItem* replacement = next ? next : PreviousSelectable(item);
            selected->flags &= uint16_t(~GRID_ITEM_SELECTED);
            selected = replacement;
            if (selected) selected->flags |= GRID_ITEM_SELECTED;
        }
        // `link` addresses the pointer that leads to the item, so a first child and a later
        // sibling are unlinked the same way.
        IDvPropertyGridItem** link = item->parent ? &item->parent->firstChild : &root;
        while (*link && *link != item) link = &(*link)->nextSibling;
        if (*link) *link = item->nextSibling;
        // Must run before the delete, because Contains climbs the parent links of the subtree.
        // Without its break, the rest of that column joins the one before.
        for (IDvGridColumnBreak** b = &columnBreaks; *b;) {
            if (Contains(item, (*b)->first)) {
                IDvGridColumnBreak* gone = *b;
                *b = gone->next;
                delete gone;
            } else {
                b = &(*b)->next;
            }
        }
        item->nextSibling = nullptr;
        delete item;
    }
    // The layout also rewrites the `previous` links of the shown items, which could still point
    // into the freed subtree.
    Layout();
    if (window) InvalidateRect(window, nullptr, FALSE);
}

void IDvPropertyGrid::SelectFirstItem(bool openEditor) {
    IDvPropertyGridItem* first = NextSelectable(nullptr);
    if (!first) return;
    ChangeSelection(first);
    if (openEditor && first->HasInPlaceEditor() && !first->IsReadOnly() && !first->editor) OpenEditor(first);
}

IDvPropertyGridItem* IDvPropertyGrid::NextSelectable(const IDvPropertyGridItem* item) const {
    IDvPropertyGridItem* next = NextShown(root, item);
    while (next && !next->IsSelectable()) next = NextShown(root, next);
    return next;
}

// Walks forward from the first selectable item and keeps the last one seen. Meeting something
// inside `item` also ends the walk, because an item that is not selectable itself is reached only
// through its children. A null `item` gives the last selectable item of the grid.
IDvPropertyGridItem* IDvPropertyGrid::PreviousSelectable(const IDvPropertyGridItem* item) const {
    IDvPropertyGridItem* last = nullptr;
    for (IDvPropertyGridItem* i = NextSelectable(nullptr); i && i != item; i = NextSelectable(i)) {
        if (Contains(item, i)) break;
        last = i;
    }
    return last;
}

// Column breaks must be in display order and begin at shown items: a break whose item is never met
// holds back itself and all after it. The left edges are those LayoutOnce stored.
void IDvPropertyGrid::ForEachShown(const std::function<void(IDvPropertyGridItem*, int, int)>& visit) const {
    const IDvGridColumnBreak* nextBreak = columnBreaks;
    int column = 0, left = 0;
    for (IDvPropertyGridItem* item = NextShown(root, nullptr); item; item = NextShown(root, item)) {
        while (nextBreak && nextBreak->first == item) {
            ++column;
            left = nextBreak->x;
            nextBreak = nextBreak->next;
        }
        visit(item, left, column);
    }
}

int32_t IDvPropertyGrid::ClientHeight() const {
    RECT client{};
    if (window) GetClientRect(window, &client);
    return client.bottom;
}

int32_t IDvPropertyGrid::MaxOffset() const {
    return std::max(0, contentHeight_ - ClientHeight());
}

// SetScrollInfo in LayoutOnce can show or hide the scroll bar, which sends WM_SIZE and calls
// Layout again from inside. The inner call only asks for another pass. Three passes are the limit,
// so a bar that comes and goes by turns cannot loop forever.
void IDvPropertyGrid::Layout() {
    if (layingOut_) {
        // The scroll bar came or went and the client width changed under the layout.
        layoutAgain_ = true;
        return;
    }
    // An open editor sits on the old rectangle, so it is committed and closed first and opened
    // again on the new one.
    const bool reopen = selected && selected->editor;
    if (reopen) EndEdit(true);
    layingOut_ = true;
    for (int pass = 0; pass < 3; ++pass) {
        layoutAgain_ = false;
        LayoutOnce();
        if (!layoutAgain_) break;
    }
    layingOut_ = false;
    if (reopen && selected && !selected->editor) OpenEditor(selected);
}

void IDvPropertyGrid::LayoutOnce() {
    IDvGridPainter painter;
    RECT client{};
    if (window) GetClientRect(window, &client);
    int columns = 1;
    for (IDvGridColumnBreak* b = columnBreaks; b; b = b->next) ++columns;
    const int gap = 2 * painter.borderX;
    // With borderX 1, a client width of 240 and one break, the width is 240 / 2 - 2 = 118 and the
    // second column starts at 120. The last column runs on to the client edge, taking its gap and
    // any rounding remainder.
    columnWidth_ = client.right / columns - gap;
    int x = 0;
    // ForEachShown hands out `x` as the left edge, so it must be set before the walk.
    for (IDvGridColumnBreak* b = columnBreaks; b; b = b->next) b->x = (x += columnWidth_ + gap);
    int y = 0, bottom = 0, lastColumn = 0;
    IDvPropertyGridItem* previous = nullptr;
    ForEachShown([&](IDvPropertyGridItem* item, int left, int column) {
        if (column != lastColumn) {
            lastColumn = column;
            y = 0;
        }
        int depth = 0;
        for (const IDvPropertyGridItem* p = item->parent; p; p = p->parent) ++depth;
        const int right = column == columns - 1 ? client.right : left + columnWidth_;
        const int height = painter.RowHeight(item->type);
        // These are content coordinates: the drawing code subtracts scrollOffset. Depth moves the
        // left edge alone.
        item->rectangle = RECT{left + depth * painter.indentStep, y, right, y + height};
        item->previous = previous;
        previous = item;
        y += height;
        bottom = std::max(bottom, y);
    });
    contentHeight_ = bottom;
    // contentHeight_ must be set first, as MaxOffset reads it. Content that shrank pulls the view
    // back here.
    scrollOffset = std::clamp(scrollOffset, 0, MaxOffset());
    if (!window) return;
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = contentHeight_;
    info.nPage = UINT(client.bottom);
    info.nPos = scrollOffset;
    SetScrollInfo(window, SB_VERT, &info, TRUE);
}

void IDvPropertyGrid::GetPopupPoint(const IDvPropertyGridItem* item, POINT* point) const {
    *point = POINT{item->rectangle.left + 4 * GetSystemMetrics(SM_CXBORDER),
                   (item->rectangle.top + item->rectangle.bottom) / 2 - scrollOffset};
    if (window) ClientToScreen(window, point);
}

void IDvPropertyGrid::Paint() {
    PAINTSTRUCT paint;
    HDC target = BeginPaint(window, &paint);
    RECT client{};
    GetClientRect(window, &client);
    HBITMAP buffer =
        root ? cache_.BackBuffer(std::max<int>(client.right, 1), std::max<int>(client.bottom, 1)) : nullptr;
    // An empty grid or short memory still gets a plain background, and BeginPaint its matching
    // EndPaint.
    if (!buffer) {
        FillRect(target, &client, GetSysColorBrush(COLOR_WINDOW));
        EndPaint(window, &paint);
        return;
    }
    HDC dc = CreateCompatibleDC(target);
    HGDIOBJ oldBitmap = SelectObject(dc, buffer);
    FillSolidRect(dc, client, GetSysColor(COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkMode(dc, TRANSPARENT);
    IDvGridPainter painter;
    // Rows of a column run downwards, so the first one below the client area ends that column. The
    // walk itself goes on, since the next column starts at the top again.
    int stoppedColumn = -1;
    ForEachShown([&](IDvPropertyGridItem* item, int left, int column) {
        if (column == stoppedColumn) return;
        RECT row = item->rectangle;
        OffsetRect(&row, 0, -scrollOffset);
        if (row.top >= client.bottom) {
            stoppedColumn = column;
            return;
        }
        RECT visible{};
        if (row.bottom <= 0 || !IntersectRect(&visible, &row, &paint.rcPaint)) return;
        painter.PaintRow(dc, cache_, *item, row, left);
    });
    // The buffer holds rows only where they touch the update rectangle, so copying more would
    // blank the others on screen.
    BitBlt(target, paint.rcPaint.left, paint.rcPaint.top, paint.rcPaint.right - paint.rcPaint.left,
           paint.rcPaint.bottom - paint.rcPaint.top, dc, paint.rcPaint.left, paint.rcPaint.top, SRCCOPY);
    // The cached bitmap outlives this DC and must be out of it before it can be selected into
    // another.
    SelectObject(dc, oldBitmap);
    DeleteDC(dc);
    EndPaint(window, &paint);
}

void IDvPropertyGrid::InvalidateItem(const IDvPropertyGridItem* item) {
    if (!window || !item) return;
    RECT row = item->rectangle;
    OffsetRect(&row, 0, -scrollOffset);
    // Widens the row to the client's left edge, to take in the indentation bands beside it.
    row.left = 0;
    InvalidateRect(window, &row, FALSE);
}

RECT IDvPropertyGrid::ValueRect(const IDvPropertyGridItem* item) const {
    RECT row = item->rectangle;
    OffsetRect(&row, 0, -scrollOffset);
    return row;
}

// SendMessageW returns after the owner has handled the code. OnMessage has no case for it, so it
// passes through to the previous procedure.
void IDvPropertyGrid::Notify(WPARAM code, IDvPropertyGridItem* item) {
    if (window) SendMessageW(window, WM_GRID_NOTIFY, code, reinterpret_cast<LPARAM>(item));
}

LRESULT IDvPropertyGrid::GridProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* grid = reinterpret_cast<IDvPropertyGrid*>(GetWindowLongPtrW(hwnd, GWL_USERDATA));
    if (!grid || grid->window != hwnd) return DefWindowProcW(hwnd, message, wParam, lParam);
    return grid->OnMessage(message, wParam, lParam);
}

LRESULT IDvPropertyGrid::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    // Both are copied because WM_DESTROY detaches, which clears the members, and the message must
    // still reach the previous procedure.
    HWND hwnd = window;
    WNDPROC previous = previousProcedure;
    switch (message) {
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            // Paint fills the background itself, so erasing first would only flicker.
            return 1;
        case WM_GETDLGCODE:
            // Keeps the arrows, Tab and Enter from the dialog manager, so that they arrive as
            // WM_KEYDOWN.
            return DLGC_WANTALLKEYS;
        case WM_KEYDOWN:
            OnKeyDown(wParam);
            return 0;
        case WM_CHAR:
            OnChar(wParam, lParam);
            return 0;
        case WM_LBUTTONDOWN:
            penDownX = GET_X_LPARAM(lParam);
            penDownY = GET_Y_LPARAM(lParam);
            return 0;
        case WM_LBUTTONUP:
            OnPenUp(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            return 0;
        case WM_VSCROLL:
            OnVScroll(LOWORD(wParam));
            return 0;
        case WM_COMMAND:
            // The grid's own commands carry its window; every other command goes on to the dialog.
            if (reinterpret_cast<HWND>(lParam) == hwnd && HIWORD(wParam) == 0) {
                if (LOWORD(wParam) == GRID_CMD_CHOICE_MENU) {
                    OnChoiceMenu();
                    return 0;
                }
                if (LOWORD(wParam) == GRID_CMD_PICK_VALUE) {
                    OnPickValue();
                    return 0;
                }
            }
            break;
        case WM_CANCELMODE:
            penDownX = penDownY = -1;
            break;
        case WM_SETFOCUS:
            // Focus coming back to the window ends the edit: the text is stored first, then the
            // owner hears of it.
            if (selected && selected->editor) {
                EndEdit(true);
                Notify(GRIDN_CHANGED, selected);
            }
            break;
        case WM_SIZE:
            // lParam is zero for an empty client area, as when minimized; a hidden window is not
            // laid out either.
            if (lParam && IsWindowVisible(hwnd)) {
                Layout();
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            break;
        case WM_SETTINGCHANGE:
            if (wParam == SETTINGCHANGE_RESET) {
                // The window takes the turned screen's size first (the dialog sizes itself here).
                const LRESULT result = previous ? CallWindowProcW(previous, hwnd, message, wParam, lParam)
                                                : DefWindowProcW(hwnd, message, wParam, lParam);
                if (selected) ScrollIntoView(selected);
                return result;
            }
            break;
        case WM_DESTROY:
            Detach();
            break;
        default:
            break;
    }
    if (!previous) return DefWindowProcW(hwnd, message, wParam, lParam);
    return CallWindowProcW(previous, hwnd, message, wParam, lParam);
}
