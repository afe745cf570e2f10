// IDvPropertyGrid: selection, activation, the in-place editors, keys, pen and scrolling.
#include <algorithm>

#include "common/settings/color_palette.h"
#include "common/settings/grid_editor.h"
#include "common/settings/property_grid.h"

// Passing the row that is already selected still commits its open editor and, if the row can be
// edited, opens a new one. Passing null commits, clears the selection and stops there.
void IDvPropertyGrid::ChangeSelection(IDvPropertyGridItem* item) {
    // Read before EndEdit clears the pointer, because the last line uses it to carry edit mode
    // over to the new row.
    const bool hadEditor = selected && selected->editor;
    if (hadEditor) {
        // Moving on commits what was typed, as losing the focus does.
        IDvPropertyGridItem* old = selected;
        // EndEdit works on `selected`, so it has to run before `selected` is moved; afterwards the
        // old row's editor could no longer be reached through it.
        EndEdit(true);
        Notify(GRIDN_CHANGED, old);
    }
    if (selected != item) {
        if (selected) {
            selected->flags &= uint16_t(~GRID_ITEM_SELECTED);
            InvalidateItem(selected);
        }
        selected = item;
    }
    if (!item) return;
    item->flags |= GRID_ITEM_SELECTED;
    InvalidateItem(item);
    // The row is brought into view before its editor opens, so ScrollTo has no new editor window
    // to drag along.
    ScrollIntoView(item);
    if (hadEditor && !item->IsReadOnly() && item->HasInPlaceEditor()) OpenEditor(item);
}

// Row rectangles are in grid coordinates, so scrollOffset is subtracted to compare them with the
// client area. With a height of 200, an offset of 100, a margin of 17 and a row at 310 to 330,
// bottom is 230, the new offset is 100 + 30 + 17 = 147, and the row then ends at 183.
void IDvPropertyGrid::ScrollIntoView(const IDvPropertyGridItem* item) {
    if (!window || !item) return;
    const int height = ClientHeight();
    const int top = item->rectangle.top - scrollOffset;
    const int bottom = item->rectangle.bottom - scrollOffset;
    const int margin = GetSystemMetrics(SM_CYHSCROLL);
    // The margin leaves a strip of the neighbouring row in view. It is dropped when row and margin
    // do not fit together, since it would then push the row out at the other end.
    const int extra = height > (item->rectangle.bottom - item->rectangle.top) + margin ? margin : 0;
    // The top is tested first, so a row sticking out at both ends is aligned by its top.
    if (top < 0) {
        ScrollTo(std::max(0, scrollOffset + top - extra), false);
    } else if (bottom > height) {
        ScrollTo(scrollOffset + (bottom - height) + extra, false);
    }
}

// Scroll bar, scrollOffset and the pixels on screen change together here. With `commitEditor` an
// open editor is closed, without it the editor travels with its row. An offset that clamps to the
// current one returns early and leaves the editor open in both cases.
void IDvPropertyGrid::ScrollTo(int32_t offset, bool commitEditor) {
    if (!window) return;
    // std::clamp requires that MaxOffset() is not below 0.
    const int32_t position = std::clamp(offset, 0, MaxOffset());
    if (position == scrollOffset) return;
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_POS;
    info.nPos = position;
    SetScrollInfo(window, SB_VERT, &info, TRUE);
    // The edit ends while scrollOffset still matches what is on screen, and no editor window is
    // left to be moved below.
    if (commitEditor && selected && selected->editor) {
        IDvPropertyGridItem* edited = selected;
        EndEdit(true);
        Notify(GRIDN_CHANGED, edited);
    }
    // Going from offset 40 to 100 gives -60, which shifts the picture up by 60 pixels.
    const int32_t delta = scrollOffset - position;
    scrollOffset = position;
    // Forgetting where the pen went down keeps OnPenUp from taking a gesture that scrolled the
    // grid for a tap on a row.
    penDownX = penDownY = -1;
    // Without SW_SCROLLCHILDREN this moves the grid's own pixels but not its child windows, which
    // is why the editor is moved by hand afterwards.
    ScrollWindowEx(window, 0, delta, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
    if (selected && selected->editor && selected->editor->window) {
        // An editor kept open moves with its row.
        RECT r{};
        GetWindowRect(selected->editor->window, &r);
        // Converting two points maps the whole rectangle from screen to client coordinates, the
        // ones MoveWindow expects for a child window.
        MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&r), 2);
        MoveWindow(selected->editor->window, r.left, r.top + delta, r.right - r.left, r.bottom - r.top, TRUE);
    }
}

// A row that already has an editor is left alone, so the pointer to the open one is not
// overwritten.
void IDvPropertyGrid::OpenEditor(IDvPropertyGridItem* item) {
    if (!window || !item || item->editor) return;
    const int bx = GetSystemMetrics(SM_CXBORDER), by = GetSystemMetrics(SM_CYBORDER);
    RECT area = ValueRect(item);
    // With a border of 1 pixel, a value area of 100 to 200 by 20 to 40 becomes 102 to 197 by 22 to
    // 38.
    area.left += 2 * bx;
    area.right -= 3 * bx;
    area.top += 2 * by;
    area.bottom -= 2 * by;
    item->editor = IDvGridEditor::Open(window, *item, area);
}

// Closes the editor of the selected row and returns whether there was one; Escape relies on that
// result. It sends no notification, so callers that commit send GRIDN_CHANGED themselves.
BOOL IDvPropertyGrid::EndEdit(bool commit) {
    IDvPropertyGridItem* item = selected;
    if (!item || !item->editor) return 0;
    // The item forgets its editor first: the focus coming back to the grid must find none.
    IDvGridEditor* editor = item->editor;
    item->editor = nullptr;
    if (commit) editor->Commit(*item);
    delete editor;
    InvalidateItem(item);
    if (window) SetFocus(window);
    return 1;
}

// Activating a row that is being edited commits and closes it, so a second Return ends what the
// first began. Otherwise the type decides between a posted command, a toggle, the palette and an
// in-place editor.
void IDvPropertyGrid::ActivateItem(IDvPropertyGridItem* item) {
    if (!item) return;
    ScrollIntoView(item);
    if (item->editor) {
        EndEdit(true);
        Notify(GRIDN_CHANGED, item);
        return;
    }
    if (item->IsReadOnly() || item->type == GRID_ITEM_GROUP) return;
    Notify(GRIDN_BEGIN_EDIT, item);
    switch (item->type) {
        case GRID_ITEM_PICK:
            // Posting lets the current key or pen message finish first. The command carries no
            // item: OnPickValue and OnChoiceMenu look at `selected` when they run.
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(GRID_CMD_PICK_VALUE, 0),
                         reinterpret_cast<LPARAM>(window));
            break;
        case GRID_ITEM_CHOICE:
            PostMessageW(window, WM_COMMAND, MAKEWPARAM(GRID_CMD_CHOICE_MENU, 0),
                         reinterpret_cast<LPARAM>(window));
            break;
        case GRID_ITEM_BOOL:
            // A value other than 1 becomes 1, so the result is 0 or 1 whatever was stored.
            item->value.number = item->value.number == 1 ? 0 : 1;
            InvalidateItem(item);
            Notify(GRIDN_CHANGED, item);
            break;
        case GRID_ITEM_COLOR:
            PickColor(item);
            break;
        default:
            OpenEditor(item);
            break;
    }
}

void IDvPropertyGrid::PickColor(IDvPropertyGridItem* item) {
    RECT area = ValueRect(item);
    area.left += 4 * GetSystemMetrics(SM_CXBORDER);
    IDvColorPalette palette;
    // Leaving the palette without IDOK keeps the old colour and sends no GRIDN_CHANGED.
    if (palette.Run(window, area, item->value.color) != IDOK) return;
    item->value.color = palette.newColor;
    InvalidateItem(item);
    Notify(GRIDN_CHANGED, item);
}

void IDvPropertyGrid::OnPickValue() {
    IDvPropertyGridItem* item = selected;
    if (!item || item->IsReadOnly()) return;
    Notify(GRIDN_BEGIN_EDIT, item);
    Notify(GRIDN_PICK_VALUE, item);
    // Sent whether or not the owner altered the value.
    Notify(GRIDN_CHANGED, item);
}

void IDvPropertyGrid::OnChoiceMenu() {
    IDvPropertyGridItem* item = selected;
    if (!item || item->IsReadOnly()) return;
    // Asking without creation gives null for other row types and for a choice that was never
    // filled, and neither gets a menu.
    IDvChoiceList* list = item->GetChoiceList(false);
    if (!list || list->count == 0) return;
    HMENU menu = CreatePopupMenu();
    if (!menu) return;
    // Commands count the choices from 1 (0 is the cancelled menu), so any value can be chosen.
    for (int32_t i = 0; i < list->count; ++i)
        AppendMenuW(menu, MF_STRING, UINT_PTR(i + 1), list->entries[i]->text.Text());
    // Positions count from 0 although the commands count from 1: selected index 2 marks position
    // 2, whose command is 3.
    if (list->Selected())
        CheckMenuRadioItem(menu, 0, UINT(list->count - 1), UINT(list->selected), MF_BYPOSITION);
    POINT at{};
    GetPopupPoint(item, &at);
    // TPM_RETURNCMD makes the call return the chosen command instead of sending WM_COMMAND; the
    // BOOL is used as a plain integer.
    const BOOL command =
        TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_VCENTERALIGN, at.x, at.y, window, nullptr);
    DestroyMenu(menu);
    if (command < 1 || command > list->count) return;
    list->selected = command - 1;
    InvalidateItem(item);
    Notify(GRIDN_CHANGED, item);
}

// The first pass finds the column of the selected row, the second the row in the next column
// sharing the most height with it. For a selection at 40 to 60, a row at 25 to 45 overlaps by 5
// and one at 45 to 65 by 15, so the latter wins.
void IDvPropertyGrid::SelectNeighbourColumn(bool right) {
    if (!selected || !columnBreaks) return;
    int selectedColumn = -1;
    ForEachShown([&](IDvPropertyGridItem* item, int, int column) {
        if (item == selected) selectedColumn = column;
    });
    const int target = selectedColumn + (right ? 1 : -1);
    IDvPropertyGridItem* best = nullptr;
    int bestOverlap = 0;
    ForEachShown([&](IDvPropertyGridItem* item, int, int column) {
        if (column != target || !item->IsSelectable()) return;
        const int overlap = std::min(item->rectangle.bottom, selected->rectangle.bottom) -
                            std::max(item->rectangle.top, selected->rectangle.top);
        // Starting from 0 with a strict comparison leaves out rows that merely touch, and a tie
        // goes to the row visited first.
        if (overlap > bestOverlap) {
            bestOverlap = overlap;
            best = item;
        }
    });
    if (best) ChangeSelection(best);
}

void IDvPropertyGrid::OnKeyDown(WPARAM key) {
    const int line = GetSystemMetrics(SM_CYHSCROLL);
    switch (key) {
        case VK_TAB: {
            IDvPropertyGridItem* next = NextSelectable(selected);
            // After the last row the search starts again from null, so Tab wraps around.
            if (!next) next = NextSelectable(nullptr);
            if (next) ChangeSelection(next);
            break;
        }
        case VK_RETURN:
        case VK_SPACE:
            ActivateItem(selected);
            break;
        case VK_ESCAPE:
            // Escape discards the typed text; with no editor open it just takes the focus.
            if (!EndEdit(false)) SetFocus(window);
            break;
        case VK_UP:
        case VK_DOWN: {
            const bool up = key == VK_UP;
            IDvPropertyGridItem* next = !selected ? NextSelectable(nullptr)
                                        : up      ? PreviousSelectable(selected)
                                                  : NextSelectable(selected);
            if (next) {
                ChangeSelection(next);
            } else if (up ? scrollOffset > 0 : scrollOffset < MaxOffset()) {
                // With no further row to select the arrows scroll, so group bands at either end
                // can still be brought into view.
                ScrollTo(scrollOffset + (up ? -line : line), true);
            } else {
                MessageBeep(0);
            }
            break;
        }
        case VK_LEFT:
        case VK_RIGHT:
            SelectNeighbourColumn(key == VK_RIGHT);
            break;
        default:
            break;
    }
}

void IDvPropertyGrid::OnChar(WPARAM character, LPARAM keyData) {
    // Space is the activation key (its WM_KEYDOWN already acted); control characters are keys.
    if (character <= u' ' || character == 0x7F) return;
    IDvPropertyGridItem* item = selected;
    if (!item || item->IsReadOnly() || !item->HasInPlaceEditor()) return;
    // Typing on a text, number or combo row edits it, as a tap would, starting with this
    // character (the editor opens with its text selected, so the character replaces it).
    // Characters typed ahead still reach the grid after the editor opened: they go on to it.
    if (!item->editor) {
        Notify(GRIDN_BEGIN_EDIT, item);
        OpenEditor(item);
    }
    // The character goes to the focused window because an editor may hold the focus in a window of
    // its own. IsChild is false for the grid itself, which keeps the character from being sent
    // straight back here.
    HWND focus = GetFocus();
    if (item->editor && focus && IsChild(window, focus)) SendMessageW(focus, WM_CHAR, character, keyData);
}

void IDvPropertyGrid::OnPenUp(int x, int y) {
    // The pen may stray by half a small icon on each axis: with 16 pixel icons, 8 still counts as
    // a tap and 9 does not. A negative penDownX means that no tap is pending.
    const bool tap = penDownX >= 0 && std::abs(x - penDownX) <= GetSystemMetrics(SM_CXSMICON) / 2 &&
                     std::abs(y - penDownY) <= GetSystemMetrics(SM_CYSMICON) / 2;
    penDownX = penDownY = -1;
    if (!tap) return;
    SetFocus(window);
    if (!root) return;
    // Row rectangles ignore scrolling, so a tap at y 30 with an offset of 120 looks for the row at
    // 150.
    const POINT point{x, y + scrollOffset};
    IDvPropertyGridItem* item = root->Find(0, &point, false);
    if (!item || item->type == GRID_ITEM_GROUP) return;
    // Selection comes first because EndEdit and the posted commands act on `selected`.
    ChangeSelection(item);
    ActivateItem(item);
}

void IDvPropertyGrid::OnVScroll(WORD code) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_ALL;
    GetScrollInfo(window, SB_VERT, &info);
    int32_t position = scrollOffset;
    switch (code) {
        case SB_LINEUP:
            position -= GetSystemMetrics(SM_CYHSCROLL);
            break;
        case SB_LINEDOWN:
            position += GetSystemMetrics(SM_CYHSCROLL);
            break;
        case SB_PAGEUP:
            position -= int32_t(info.nPage);
            break;
        case SB_PAGEDOWN:
            position += int32_t(info.nPage);
            break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            // The position is read from SCROLLINFO because the scroll message itself carries only
            // 16 bits of it.
            position = info.nTrackPos;
            // The last page reaches one border further, to the very end of the range.
            if (position >= info.nMax - int32_t(info.nPage)) position += GetSystemMetrics(SM_CYBORDER);
            break;
        case SB_TOP:
            position = 0;
            break;
        case SB_BOTTOM:
            position = info.nMax;
            break;
        default:
            return;
    }
    // The positions above may lie outside the range, since ScrollTo clamps them. Scrolling by the
    // bar commits an open editor.
    ScrollTo(position, true);
}
