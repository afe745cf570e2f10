// The "EDIT" window class: single- and multi-line text entry with selection, one-step undo,
// clipboard, password and number-only modes, line queries and scrolling.
#pragma once

#include <vector>

#include "platform/controls/control_support.h"
#include "platform/controls/edit_buffer.h"
#include "platform/controls/edit_lines.h"

namespace platform::controls {

LRESULT EditWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

class EditControl {
  public:
    explicit EditControl(HWND window) : window_(window) {}
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

  private:
    DWORD Style() const { return DWORD(GetWindowLongW(window_, GWL_STYLE)); }
    bool Multiline() const { return (Style() & ES_MULTILINE) != 0; }
    bool ReadOnly() const { return (Style() & ES_READONLY) != 0; }
    bool Wraps() const { return Multiline() && !(Style() & (ES_AUTOHSCROLL | WS_HSCROLL)); }
    void SetStyleBit(DWORD bit, bool on);

    // Text and notifications.
    void SetText(const WCHAR* text);
    // After a change of the text: layout, caret into view, repaint, EN_UPDATE, EN_CHANGE.
    void Changed();
    void InsertTyped(std::u16string_view text);
    void ReplaceSelection(std::u16string_view text, bool undoable);
    void OnChar(WCHAR character);
    void OnKeyDown(int key);
    void MoveCaret(size_t position, bool extend);
    void Copy();
    void Cut();
    void Paste();
    void Clear();
    void Undo();
    // The edit's own menu of clipboard commands at a screen point (-1: at the caret).
    void ShowContextMenu(LPARAM where);

    // Queries.
    LRESULT LineIndex(WPARAM line) const;
    LRESULT LineLength(WPARAM position) const;
    LRESULT LineFromChar(WPARAM position) const;
    LRESULT GetLine(WPARAM line, WCHAR* out) const;
    LRESULT GetSelection(DWORD* start, DWORD* end) const;
    void SetSelection(WPARAM start, LPARAM end);

    // Messages that neither read nor change the layout, and so leave it stale.
    static bool ChangesOnlyText(UINT message);
    void MarkLayoutStale();
    // Lays the lines out and scrolls the caret into view when a change asked for it.
    void EnsureLayout();

    // Layout and view (edit_view.cpp).
    void UpdateMetrics();
    void DefaultFormatRect();
    void Layout();
    std::u16string DisplayText(size_t start, size_t count) const;
    // Pixel offsets of each character boundary of the line (size length + 1), tabs expanded.
    std::vector<int> LineOffsets(HDC dc, size_t line) const;
    POINT PositionOf(size_t position) const;  // client coordinates of the caret before it
    size_t PositionAt(POINT point) const;     // nearest character boundary
    size_t VisibleLines() const;
    void ScrollCaretIntoView();
    bool ScrollLines(long lines);
    LRESULT Scroll(WPARAM request, bool vertical);  // SB_ code in the low word
    void UpdateScrollBars();
    void PlaceCaret();
    void Paint();
    void PaintLine(HDC dc, size_t line, int y, bool showSelection, COLORREF text, COLORREF background);

    HWND window_;
    EditBuffer buffer_;
    EditLines lines_;
    HFONT font_ = nullptr;
    int lineHeight_ = 1;
    int averageWidth_ = 1;
    RECT format_{};
    bool formatSet_ = false;
    int leftMargin_ = 1;
    int rightMargin_ = 1;
    size_t firstLine_ = 0;
    int scrollX_ = 0;
    int goalX_ = -1;  // the column kept by Up and Down
    WCHAR passwordChar_ = 0;
    size_t limit_ = kDefaultEditLimit;
    bool modified_ = false;
    bool focused_ = false;
    bool dragging_ = false;
    bool inDialog_ = false;  // a dialog manager asked for WM_GETDLGCODE
    bool layoutStale_ = true;
    bool caretScrollPending_ = false;
};

}  // namespace platform::controls
