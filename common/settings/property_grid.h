// IDvPropertyGrid: the owner-drawn list of labelled settings on a window that it subclasses
// (normally the dialog window itself). Rows are grouped under coloured bands, edited in place,
// by a popup of choices, by a toggle, by the colour palette or by a chooser of the owner, and
// reported to the window with WM_GRID_NOTIFY (wParam the code, lParam the item). The grid owns
// its items and its column-break list.
#pragma once

#include <cstdint>
#include <functional>

#include "common/settings/grid_painter.h"
#include "common/settings/property_grid_item.h"
#include "platform/user.h"

constexpr UINT WM_GRID_NOTIFY = 0x800A;
// WM_GRID_NOTIFY codes.
constexpr WPARAM GRIDN_PICK_VALUE = 100;  // a pick item was activated: the owner sets its value
constexpr WPARAM GRIDN_BEGIN_EDIT = 110;  // an editable item is about to be edited
constexpr WPARAM GRIDN_CHANGED = 120;     // a value was committed
// Commands the grid posts to its own window and consumes there.
constexpr WORD GRID_CMD_CHOICE_MENU = 210;
constexpr WORD GRID_CMD_PICK_VALUE = 220;

// One entry of a page table: an item type (1 to 8), a group (0 top level, -1 nested), -2 back
// to the top level, or -3 up `id` levels; with the id of the item (its label's string id).
struct IDvGridBuildEntry {
    int32_t type;
    int32_t id;
};

struct IDvGridColumnBreak {
    IDvPropertyGridItem* first = nullptr;  // the first item of the column
    int32_t x = 0;                         // set by layout
    IDvGridColumnBreak* next = nullptr;
};

struct IDvPropertyGrid {
    using InitCallback = std::function<void(IDvPropertyGridItem* item, int32_t id)>;

    HWND window = nullptr;
    WNDPROC previousProcedure = nullptr;
    IDvPropertyGridItem* root = nullptr;
    IDvPropertyGridItem* selected = nullptr;
    int32_t penDownX = -1;
    int32_t penDownY = -1;
    int32_t scrollOffset = 0;
    IDvGridColumnBreak* columnBreaks = nullptr;

    IDvPropertyGrid() = default;
    IDvPropertyGrid(const IDvPropertyGrid&) = delete;
    IDvPropertyGrid& operator=(const IDvPropertyGrid&) = delete;
    // Detaches, then frees the column breaks and every item.
    ~IDvPropertyGrid();

    // Detaches from a previous window and subclasses this one, keeping the grid in its
    // GWL_USERDATA slot. 1, or 0 when the window is gone.
    BOOL Attach(HWND target);
    void Detach();
    // Replaces the items by the page table's; `init` (may be empty) gets every item with its
    // id, and null with the id of each -2 entry. Returns the last group created.
    IDvPropertyGridItem* Build(const IDvGridBuildEntry* entries, int32_t count, int32_t unused,
                               const InitCallback& init);
    IDvPropertyGridItem* AddTopItem(int32_t type, LPCWSTR label, int32_t id);
    // Unlinks and frees the item with its children (the root: the whole grid), moving the
    // selection away first; lays out and repaints.
    void DeleteItem(IDvPropertyGridItem* item);
    void SelectFirstItem(bool openEditor);
    // Closes the selected item's editor, storing its text on commit; 1 when one was open.
    BOOL EndEdit(bool commit);
    void Layout();
    // Screen point of the item's value, where popups open.
    void GetPopupPoint(const IDvPropertyGridItem* item, POINT* point) const;

    void ChangeSelection(IDvPropertyGridItem* item);
    void ActivateItem(IDvPropertyGridItem* item);
    // Moves the view so that the item's row is visible.
    void ScrollIntoView(const IDvPropertyGridItem* item);
    // The selectable item after (or before) `item` in display order, or null.
    IDvPropertyGridItem* NextSelectable(const IDvPropertyGridItem* item) const;
    IDvPropertyGridItem* PreviousSelectable(const IDvPropertyGridItem* item) const;
    // Frees every item; the selection and the scroll position go.
    void Clear();
    // Repaints the item's row alone.
    void InvalidateItem(const IDvPropertyGridItem* item);

    static LRESULT GridProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  private:
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();
    void OnKeyDown(WPARAM key);
    // A character typed on the selected item while no editor is open.
    void OnChar(WPARAM character, LPARAM keyData);
    void OnPenUp(int x, int y);
    void OnVScroll(WORD code);
    void OnChoiceMenu();
    void OnPickValue();
    void PickColor(IDvPropertyGridItem* item);
    // Moves the view to `offset` (clamped to the content). With `commitEditor` an open editor
    // is closed first; otherwise it moves with the rows.
    void ScrollTo(int32_t offset, bool commitEditor);
    void OpenEditor(IDvPropertyGridItem* item);
    void Notify(WPARAM code, IDvPropertyGridItem* item);
    // The value area of an item in client coordinates.
    RECT ValueRect(const IDvPropertyGridItem* item) const;
    void SelectNeighbourColumn(bool right);
    int32_t ClientHeight() const;

    void LayoutOnce();
    // Calls `visit` (item, its column's left edge, the column's index) for every item shown, in
    // display order.
    void ForEachShown(const std::function<void(IDvPropertyGridItem*, int, int)>& visit) const;
    int32_t MaxOffset() const;

    int32_t contentHeight_ = 0;
    int32_t columnWidth_ = 0;
    bool layingOut_ = false;
    bool layoutAgain_ = false;
    IDvGridPaintCache cache_;
};
