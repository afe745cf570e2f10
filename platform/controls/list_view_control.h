// The "SysListView32" window class in report view. With LVS_OWNERDATA the control keeps only
// the item count and each item's state; the parent draws (LVS_OWNERDRAWFIXED) or names them.
#pragma once

#include <string>
#include <vector>

#include "platform/controls/label_editor.h"
#include "platform/list_view.h"

namespace platform::controls {

LRESULT ListViewWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Most items a list holds; inserts and counts beyond fail.
constexpr int kMaxListItems = 1 << 24;

class ListView {
  public:
    explicit ListView(HWND window) : window_(window) {}
    ~ListView();
    ListView(const ListView&) = delete;
    ListView& operator=(const ListView&) = delete;
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

  private:
    struct Column {
        std::u16string text;
        int width = 0;
        int format = LVCFMT_LEFT;
    };
    struct Item {
        std::vector<std::u16string> texts;  // one per column at most
        int image = 0;
        LPARAM param = 0;
    };

    DWORD Style() const { return DWORD(GetWindowLongW(window_, GWL_STYLE)); }
    bool OwnerData() const { return (Style() & LVS_OWNERDATA) != 0; }
    bool Checkboxes() const { return (extendedStyle_ & LVS_EX_CHECKBOXES) != 0; }
    int Count() const { return int(states_.size()); }
    bool Valid(int index) const { return index >= 0 && index < Count(); }

    // Items and columns.
    int Insert(const LVITEMW* item);
    bool Delete(int index);
    void DeleteAll();
    void SetCount(int count);
    bool GetItem(LVITEMW* item) const;
    bool SetItem(const LVITEMW* item);
    int GetText(int index, LVITEMW* item) const;
    bool SetText(int index, int column, const WCHAR* text);
    bool Sort(LPARAM sortValue, PFNLVCOMPARE compare);
    int InsertColumn(int index, const LVCOLUMNW* column);
    bool SetColumnWidth(int index, int width);
    int ContentWidth(int column) const;
    int NextItem(int start, LPARAM flags) const;

    // States.
    // Sets the bits of `mask` of one item (or every item for -1) and tells the parent.
    bool SetState(int index, UINT state, UINT mask);
    void SetOneState(int index, UINT state, UINT mask);
    void ToggleCheck(int index);
    void SelectOnly(int index);

    // View.
    void Measure();
    int HeaderHeight() const;
    int RowsPerPage() const;
    int TotalWidth() const;
    bool EnsureVisible(int index, bool partial);
    void ScrollTo(int top);
    void UpdateScrollBar();
    void Changed();
    RECT RowRect(int index) const;
    void InvalidateRows(int first, int last);
    int StateIconWidth() const;
    int SmallIconWidth() const;
    bool ItemRect(int index, RECT* rect) const;
    int HitTest(LVHITTESTINFO* info) const;
    void Paint();
    void PaintRow(HDC dc, int index, const RECT& row);

    // Input.
    void OnPenDown(POINT point, WPARAM keys, bool doubleTap);
    bool HeldForContextMenu(POINT point, int index);
    void OnKeyDown(int key);
    void MoveFocus(int index);
    HWND EditLabel(int index);
    void EndEdit(int index, const std::u16string* text);

    HWND window_;
    std::vector<Column> columns_;
    std::vector<Item> items_;  // without LVS_OWNERDATA
    std::vector<UINT> states_;
    int focused_ = -1;
    int anchor_ = -1;
    int top_ = 0;
    DWORD extendedStyle_ = 0;
    HIMAGELIST smallImages_ = nullptr;
    HIMAGELIST stateImages_ = nullptr;
    HIMAGELIST normalImages_ = nullptr;
    HFONT font_ = nullptr;
    int rowHeight_ = 1;
    int textHeight_ = 1;
    bool hasFocus_ = false;
    LabelEditor editor_;
    int editing_ = -1;
};

}  // namespace platform::controls
