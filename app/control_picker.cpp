/*
 * Shows a modal grid of key characters and returns the control code of the cell the user settles
 * on. RunControlCharacterPicker sizes the cells, places the panel and runs it; keys, characters
 * and pen input then arrive in OnPanelMessage, which moves the selection through Select or ends
 * the dialog through Choose or Close. Cells are handled by index throughout, and PickerCell turns
 * an index into its label, key and code. Measure must run before the panel is placed or painted,
 * because both depend on the cell size and fonts it sets.
 */
#include "app/control_picker.h"

#include <algorithm>
#include <cstring>

#include "app/application.h"
#include "app/key_panel_dialog.h"
#include "common/kit/window_painting.h"
#include "platform/shell.h"

namespace {

// 32 cells in 4 columns give 8 rows.
constexpr int32_t kPickerRows = kPickerCellCount / kPickerColumns;
constexpr int kCharacterTenths = 80;
constexpr int kLabelTenths = 70;

// Cells 26 to 31, after the letters. PickerCell looks them up by index - 26, so the order here is
// the order on screen.
constexpr IDvPickerCell kSymbolCells[] = {
    {u"NUL", u'-', 0}, {u"ESC", u'!', 27}, {u"1C", u'@', 28}, {u"1D", u'(', 29}, {u"1E", u')', 30}, {u"1F", u'.', 31},
};

// Phone keys 1 to 9 and the key characters they step through.
constexpr const char* kPhoneLetters[] = {"-!@().", "abc", "def", "ghi", "jkl", "mno", "pqrs", "tuv", "wxyz"};

// The greys of one cell state. Red, green and blue are equal in each value, so the byte order of
// COLORREF makes no difference.
struct CellColours {
    COLORREF fill, character, label;
};
constexpr CellColours kNormal{0x181818, 0x808080, 0x303030};
constexpr CellColours kFocused{0x363636, 0x9C9C9C, 0x404040};
constexpr CellColours kChosen{0x606060, 0xFFFFFF, 0x4C4C4C};

// Linear search for the cell with this key character; letters must be lower case, as PickerCell
// makes them. Returns -1 for a character without a cell, which Select ignores.
int32_t CellOfKey(WCHAR key) {
    for (int32_t i = 0; i < kPickerCellCount; ++i)
        if (PickerCell(i).key == key) return i;
    return -1;
}

// The dialog's state for one run. `current` is the highlighted cell and `chosen` the result, which
// stays -1 unless Choose runs, so a cancelled run needs no other mark.
struct PickerDialog : IDvKeyPanelDialog {
    UINT cancelKey = 0;
    int32_t current = 0;
    int32_t chosen = -1;
    int32_t pendingKey = -1;  // a typed key character, chosen when its key is released
    bool penDown = false;
    SIZE cell{};
    int labelHeight = 0;
    HFONT characterFont = nullptr;
    HFONT labelFont = nullptr;

    // The fonts from Measure belong to the dialog and are needed for every repaint, so they go
    // only when the dialog object does.
    ~PickerDialog() override {
        if (characterFont) DeleteObject(characterFont);
        if (labelFont) DeleteObject(labelFont);
    }

    // The cell size from the widest and tallest character and label.
    void Measure() {
        characterFont = CreatePointFont(u"Tahoma", kCharacterTenths, FW_BOLD);
        labelFont = CreatePointFont(u"Tahoma", kLabelTenths, FW_BOLD);
        HDC dc = GetDC(nullptr);
        int width = 0, height = 0;
        for (int32_t i = 0; i < kPickerCellCount; ++i) {
            // GetTextExtentPoint32W takes a pointer to the character, so the cell is held in a
            // local.
            const IDvPickerCell c = PickerCell(i);
            SIZE size{};
            SelectObject(dc, characterFont);
            GetTextExtentPoint32W(dc, &c.key, 1, &size);
            width = std::max(width, int(size.cx));
            height = std::max(height, int(size.cy));
            if (!c.label) continue;
            SelectObject(dc, labelFont);
            GetTextExtentPoint32W(dc, c.label, int(std::char_traits<WCHAR>::length(c.label)), &size);
            labelHeight = std::max(labelHeight, int(size.cy));
            width = std::max(width, int(size.cx));
            height = std::max(height, int(size.cy));
        }
        ReleaseDC(nullptr, dc);
        // The margins grow with the text height: a widest text of 20 and a tallest of 24 give a
        // cell of 20 + 20 = 40 by 36 pixels.
        cell.cx = width + height * 5 / 6;
        cell.cy = height * 3 / 2;
    }

    // Cells run left to right, then down: index 6 is column 2 of row 1.
    RECT CellRect(int32_t index) const {
        const int x = (index % kPickerColumns) * cell.cx, y = (index / kPickerColumns) * cell.cy;
        return RECT{x, y, x + cell.cx, y + cell.cy};
    }
    // The inverse of CellRect, or -1 outside the grid. Negative coordinates are refused before
    // dividing, since -3 / 40 is 0 in C++ and would hit the first column; the size check prevents
    // a division by zero.
    int32_t CellAt(int x, int y) const {
        if (x < 0 || y < 0 || cell.cx <= 0 || cell.cy <= 0) return -1;
        const int column = x / cell.cx, row = y / cell.cy;
        if (column >= kPickerColumns || row >= kPickerRows) return -1;
        return row * kPickerColumns + column;
    }

    // Takes -1 from CellAt and CellOfKey as "no change", so callers need not test for a miss. The
    // repaint skips erasing because Paint fills each cell itself.
    void Select(int32_t index) {
        if (index == current || index < 0) return;
        current = index;
        InvalidateRect(panel, nullptr, FALSE);
    }
    // Sets the result before closing; RunControlCharacterPicker reads `chosen`, not the dialog's
    // return value.
    void Choose(int32_t index) {
        chosen = index;
        Close(IDOK);
    }

    void Paint(HDC dc, const RECT&) override {
        SetBkMode(dc, TRANSPARENT);
        for (int32_t i = 0; i < kPickerCellCount; ++i) {
            const IDvPickerCell c = PickerCell(i);
            // The chosen state wins over the focused one, as the chosen cell is often the current
            // one too.
            const CellColours& colours = i == chosen ? kChosen : i == current ? kFocused : kNormal;
            RECT r = CellRect(i);
            FillSolidRect(dc, r, colours.fill);
            // The character is centred in what the label leaves free above it.
            RECT characterRect = r;
            if (c.label) characterRect.bottom -= labelHeight / 2;
            SelectObject(dc, characterFont);
            SetTextColor(dc, colours.character);
            DrawTextW(dc, &c.key, 1, &characterRect, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            if (!c.label) continue;
            SelectObject(dc, labelFont);
            SetTextColor(dc, colours.label);
            RECT labelRect{r.left, r.top, r.right - 1, r.bottom};
            DrawTextW(dc, c.label, -1, &labelRect, DT_RIGHT | DT_BOTTOM | DT_SINGLELINE | DT_NOPREFIX);
        }
    }

    // Digit 1-9: the next key character of that phone key, or its first one.
    void PhoneKey(int digit) {
        const char* letters = kPhoneLetters[digit - 1];
        // Finds the current key in this phone key's group. With 2 pressed, a moves to b and c
        // wraps to a, because the character after c is the terminating NUL; from a cell of another
        // group the first letter is taken.
        const char* at = std::strchr(letters, char(PickerCell(current).key));
        const char next = at && at[1] ? at[1] : letters[0];
        Select(CellOfKey(WCHAR(next)));
    }

    INT_PTR OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
        // No input panel while the picker is up: its keys are the picker's own.
        if (message == WM_INITDIALOG) SHFullScreen(hwnd, SHFS_HIDESIPBUTTON);
        return IDvKeyPanelDialog::OnMessage(hwnd, message, wParam, lParam);
    }

    LRESULT OnPanelMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override {
        switch (message) {
            case WM_KEYDOWN:
                switch (wParam) {
                    case VK_LEFT:
                        // Adding the cell count first keeps the left operand of % from going
                        // negative: left from cell 0 gives 31 % 32 = 31.
                        Select((current + kPickerCellCount - 1) % kPickerCellCount);
                        return 0;
                    case VK_RIGHT:
                        Select((current + 1) % kPickerCellCount);
                        return 0;
                    case VK_UP:
                        // Wraps within the column: up from cell 1 gives (1 + 32 - 4) % 32 = 29,
                        // which is column 1 of the last row.
                        Select((current + kPickerCellCount - kPickerColumns) % kPickerCellCount);
                        return 0;
                    case VK_DOWN:
                        Select((current + kPickerColumns) % kPickerCellCount);
                        return 0;
                    case VK_RETURN:
                    case VK_SPACE:
                        Choose(current);
                        return 0;
                    case VK_BACK:
                    case VK_ESCAPE:
                    case VK_TSOFT1:
                    case VK_TSOFT2:
                        Close(IDCANCEL);
                        return 0;
                    default:
                        if (cancelKey != 0 && wParam == cancelKey) Close(IDCANCEL);
                        return 0;
                }
            case WM_KEYUP:
                if (cancelKey != 0 && wParam == cancelKey) Close(IDCANCEL);
                // A typed key character is completed here rather than in WM_CHAR, so its cell is
                // shown highlighted while the key is down.
                if (pendingKey >= 0) Choose(pendingKey);
                return 0;
            case WM_CHAR: {
                const WCHAR c = WCHAR(wParam);
                if (c == u' ' || c == u'\r' || c == 8 || c == 27) return 0;  // their keys acted
                // Digits have no cells of their own, so they are free to serve as phone keys: 1 to
                // 9 move the selection and 0 accepts it.
                if (c >= u'1' && c <= u'9') {
                    PhoneKey(c - u'0');
                } else if (c == u'0') {
                    Choose(current);
                } else {
                    // Folds A-Z to lower case so that Shift or Caps Lock does not matter to
                    // CellOfKey.
                    const WCHAR lower = c >= u'A' && c <= u'Z' ? WCHAR(c - u'A' + u'a') : c;
                    const int32_t index = CellOfKey(lower);
                    if (index >= 0) {
                        Select(index);
                        pendingKey = index;
                    }
                }
                return 0;
            }
            case WM_LBUTTONDOWN:
                penDown = true;
                // With the capture, the release reaches the panel even when the pen is lifted
                // outside it, where it counts as cancel.
                SetCapture(hwnd);
                Select(CellAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
                return 0;
            case WM_MOUSEMOVE:
                if (penDown) Select(CellAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));
                return 0;
            case WM_LBUTTONUP: {
                // Ignores a release whose press did not land on this panel.
                if (!penDown) return 0;
                penDown = false;
                ReleaseCapture();
                const int32_t index = CellAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
                // Lifting outside the grid cancels. Inside, the cell must also be the highlighted
                // one; otherwise the picker stays open.
                if (index < 0)
                    Close(IDCANCEL);
                else if (index == current)
                    Choose(index);
                return 0;
            }
            default:
                return DefWindowProcW(hwnd, message, wParam, lParam);
        }
    }
};

}  // namespace

// Letters are computed: index 2 is c with code 3, Ctrl+C. Later indexes come from kSymbolCells,
// and the clamp keeps any above 31 on the last entry. The index must not be negative.
IDvPickerCell PickerCell(int32_t index) {
    if (index < 26) return IDvPickerCell{nullptr, WCHAR(u'a' + index), uint8_t(index + 1)};
    return kSymbolCells[std::clamp(index - 26, 0, 5)];
}

int32_t RunControlCharacterPicker(IDvApplication& app, UINT cancelKey, HWND owner) {
    PickerDialog picker;
    picker.cancelKey = cancelKey;
    // The remembered choice is a cell index, clamped so that a value out of range still selects a
    // real cell.
    picker.current = std::clamp(app.keybar.pickerChoice, 0, kPickerCellCount - 1);
    picker.Measure();
    // Above the menu bar, or at the bottom of the work area without one.
    RECT work{}, bar{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // A bar at or above the top of the work area is ignored, as it would leave no room for the
    // panel.
    if (app.menuBar && IsWindowVisible(app.menuBar) && GetWindowRect(app.menuBar, &bar) && bar.top > work.top)
        work.bottom = std::min(work.bottom, bar.top);
    const int width = picker.cell.cx * kPickerColumns, height = picker.cell.cy * kPickerRows;
    // Centred in the work area: a panel 160 wide in an area from 0 to 240 starts at 40. A panel
    // wider than the area starts at 0 at the least.
    const int left = std::max(0, int(work.left + (work.right - work.left - width) / 2));
    picker.place = RECT{left, work.bottom - height, left + width, work.bottom};
    picker.Run(owner ? owner : app.mainWindow);
    // Back as the main window shows it (a full-screen main window keeps it hidden).
    if (!app.fullScreen) SHFullScreen(app.mainWindow, SHFS_SHOWSIPBUTTON);
    if (picker.chosen < 0) return -1;
    // Stores the index, not the code; the two differ, as NUL is cell 26 with code 0. A cancelled
    // run has returned above and leaves the old choice.
    app.keybar.pickerChoice = picker.chosen;
    return PickerCell(picker.chosen).code;
}
