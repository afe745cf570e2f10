/*
 * Runs a modal popup in which a colour is taken from a fixed table or handed on to a colour
 * editor. Run stores the colours and the starting cell before the window exists; Open then derives
 * the cell sizes from the dialog's font, and painting, hit testing and invalidation all rest on
 * those sizes. Arrow keys and pen drags go through MoveSelection, which keeps newColor in step
 * with the selected cell. Enter, Esc and a lifted pen only post WM_COMMAND, and OnCommand decides
 * whether to end the dialog or open the editor.
 */
#include "common/settings/color_palette.h"

#include "common/kit/dialog_menu_bar.h"
#include "common/kit/window_painting.h"
#include "common/settings/color_dialog.h"
#include "common/settings/popup_placement.h"
#include "platform/shell.h"

namespace {

// The soft keys "OK" and "Cancel".
constexpr UINT kPaletteMenuBar = 101;
// The standard colours as red-green-blue numbers, row by row.
constexpr DWORD kPaletteRgb[kPaletteColors] = {
    0x000000, 0x993300, 0x333300, 0x003300, 0x003366, 0x000080, 0x333399, 0x333333, 0x800000, 0xFF6600,
    0x808000, 0x008000, 0x008080, 0x0000FF, 0x666699, 0x808080, 0xFF0000, 0xFF9900, 0x99CC00, 0x339966,
    0x33CCCC, 0x3366FF, 0x800080, 0x999999, 0xFF00FF, 0xFFCC00, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x00CCFF,
    0x993366, 0xC0C0C0, 0xFF99CC, 0xFFCC99, 0xFFFF99, 0xCCFFCC, 0xCCFFFF, 0x99CCFF, 0xCC99FF, 0xFFFFFF,
};
// The top row's cells start at these columns: old colour, new colour, "more...".
constexpr int kOldCellColumn = 0;
constexpr int kNewCellColumn = 2;
constexpr int kMoreCellColumn = 4;
// Five rows of eight cells hold the 40 table colours; row 0 is the top row.
constexpr int kLastRow = 5;

// The first column of the top-row cell that holds `column`.
int TopCellColumn(int column) {
    // The top cells are two, two and four columns wide: columns 0 and 1 give 0, 2 and 3 give 2,
    // and 4 to 7 give 4.
    return column >= kMoreCellColumn  ? kMoreCellColumn
           : column >= kNewCellColumn ? kNewCellColumn
                                      : kOldCellColumn;
}

}  // namespace

// The index must be 0 to 39, as nothing checks it. A COLORREF has red in its lowest byte while the
// table has blue there, so RGB reorders the bytes: 0xFF6600 comes out as 0x0066FF.
COLORREF PaletteColor(int index) {
    const DWORD rgb = kPaletteRgb[index];
    return RGB(BYTE(rgb >> 16), BYTE(rgb >> 8), BYTE(rgb));
}

int IDvColorPalette::Run(HWND grid, const RECT& rowRect, COLORREF color) {
    grid_ = grid;
    itemRect = rowRect;
    oldColor = newColor = color;
    // The default cell is "more...", which stays selected when the colour is not in the table.
    selection = IDvPaletteCell{};
    for (int i = 0; i < kPaletteColors; ++i) {
        if (PaletteColor(i) == color) {
            // Colour rows count from 1, so index 9 becomes column 1 of row 2.
            selection = IDvPaletteCell{i % 8, i / 8 + 1};
            break;
        }
    }
    return RunPopup(grid);
}

COLORREF IDvColorPalette::GetCellRect(const IDvPaletteCell& cell, RECT* rect) const {
    const int by = GetSystemMetrics(SM_CYBORDER);
    if (cell.row >= 1) {
        const int left = cell.column * cellWidth;
        // The border height is the gap for the line under the top row. With a border of 1, a top
        // row of 24 and cells of 16, row 2 starts at 1 + 24 + 16 = 41.
        const int top = by + topRowHeight + (cell.row - 1) * cellHeight;
        *rect = RECT{left, top, left + cellWidth, top + cellHeight};
        return PaletteColor((cell.row - 1) * 8 + cell.column);
    }
    const int first = TopCellColumn(cell.column);
    const int span = first == kMoreCellColumn ? 4 : 2;
    *rect = RECT{first * cellWidth, 0, (first + span) * cellWidth, topRowHeight};
    if (first == kOldCellColumn) return oldColor;
    if (first == kNewCellColumn) return newColor;
    // "more..." has no colour of its own and shows the button face.
    return GetSysColor(COLOR_BTNFACE);
}

bool IDvColorPalette::CellAt(int x, int y, IDvPaletteCell* cell) const {
    // The size checks also keep the divisions below from dividing by zero before Open has set the
    // cell sizes.
    if (x < 0 || y < 0 || x >= popupWidth || y >= popupHeight || cellWidth <= 0 || cellHeight <= 0)
        return false;
    const int by = GetSystemMetrics(SM_CYBORDER);
    // Taking the border off counts the separator line as part of the top row: with a border of 1
    // and a top row of 24, y = 24 is still row 0 and y = 25 is row 1.
    const int below = y - by;
    cell->row = below < topRowHeight ? 0 : (below - topRowHeight) / cellHeight + 1;
    if (cell->row > kLastRow) cell->row = kLastRow;
    cell->column = x / cellWidth;
    if (cell->column > 7) cell->column = 7;
    return true;
}

int IDvColorPalette::HitTest(int x, int y) const {
    IDvPaletteCell cell;
    if (!CellAt(x, y, &cell)) return 0;
    // MoveSelection has already put a colour cell's colour in newColor during the drag, so OK is
    // enough here.
    if (cell.row >= 1) return IDOK;
    switch (TopCellColumn(cell.column)) {
        case kOldCellColumn:
            return IDCANCEL;
        case kNewCellColumn:
            return IDOK;
        default:
            return kPaletteMoreCommand;
    }
}

void IDvColorPalette::InvalidateCell(const IDvPaletteCell& cell) {
    RECT r{};
    GetCellRect(cell, &r);
    // No background erase is asked for, because Paint fills the cells itself.
    if (window) InvalidateRect(window, &r, FALSE);
}

void IDvColorPalette::MoveSelection(int column, int row) {
    InvalidateCell(selection);
    // In the top row the column is snapped to the cell's first one, since Paint and OnKey compare
    // it with those constants.
    selection = IDvPaletteCell{row == 0 ? TopCellColumn(column) : column, row};
    InvalidateCell(selection);
    if (row >= 1) {
        // Only a colour cell or the old-colour cell changes newColor. On the new-colour and
        // "more..." cells it stays, so the editor starts from the last colour chosen.
        newColor = PaletteColor((row - 1) * 8 + column);
    } else if (selection.column == kOldCellColumn) {
        newColor = oldColor;
    }
    // The new-colour cell shows newColor, so it is repainted wherever the selection went.
    InvalidateCell(IDvPaletteCell{kNewCellColumn, 0});
}

void IDvColorPalette::Open(HWND hwnd) {
    window = hwnd;
    menuBar = CreateMenuBar(hwnd, kPaletteMenuBar);
    SHDoneButton(hwnd, SHDB_SHOW);
    HDC dc = GetDC(hwnd);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
    SIZE at{};
    GetTextExtentPoint32W(dc, u"@", 1, &at);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    // Cells are square, as high as the font's text and at least 1. A text height of 16 with a
    // border of 1 gives a top row of 24 and a popup of 128 by 105.
    cellWidth = cellHeight = at.cy > 0 ? at.cy : 1;
    topRowHeight = cellHeight * 3 / 2;
    popupWidth = 8 * cellWidth;
    popupHeight = GetSystemMetrics(SM_CYBORDER) + topRowHeight + 5 * cellHeight;
    // Place uses the popup size and the menu bar, so both must be set by now.
    Place();
    SetFocus(hwnd);
}

void IDvColorPalette::Place() {
    const int bx = GetSystemMetrics(SM_CXBORDER), by = GetSystemMetrics(SM_CYBORDER);
    // The popup's left edge starts at the row's left edge, centred on the row's middle.
    POINT anchor{itemRect.left, (itemRect.top + itemRect.bottom) / 2};
    if (grid_) ClientToScreen(grid_, &anchor);
    const int width = popupWidth + 2 * bx, height = popupHeight + 2 * by;
    // Adding the full height back keeps an odd one exact: 107 puts 53 above the anchor and 54
    // below.
    RECT r{anchor.x, anchor.y - height / 2, anchor.x + width, anchor.y - height / 2 + height};
    RECT parent{};
    if (grid_) {
        GetWindowRect(grid_, &parent);
        KeepInside(r, parent, 2 * bx);
    }
    MoveWindow(window, r.left, r.top, width, height, TRUE);
    KeepPopupInView(window, menuBar);
}

void IDvColorPalette::Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    const int bx = GetSystemMetrics(SM_CXBORDER), by = GetSystemMetrics(SM_CYBORDER);
    for (int column : {kOldCellColumn, kNewCellColumn, kMoreCellColumn}) {
        RECT r{};
        const COLORREF color = GetCellRect(IDvPaletteCell{column, 0}, &r);
        FillSolidRect(dc, r, color);
        if (column == kMoreCellColumn) {
            RECT text = r;
            text.bottom -= 2 * by;
            HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
            DrawTextW(dc, u"more...", -1, &text, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
            SelectObject(dc, old);
        }
    }
    // This line fills the gap that GetCellRect leaves between the top row and row 1.
    FillSolidRect(dc, RECT{0, topRowHeight, popupWidth, topRowHeight + by}, GetSysColor(COLOR_WINDOWFRAME));
    for (int row = 1; row <= kLastRow; ++row) {
        for (int column = 0; column < 8; ++column) {
            RECT r{};
            FillSolidRect(dc, r, GetCellRect(IDvPaletteCell{column, row}, &r));
        }
    }
    // The selection frame comes after all the cells, so that no neighbour paints over it.
    RECT r{};
    const COLORREF color = GetCellRect(selection, &r);
    // This local hides the member of the same name, which is why EndPaint below goes through
    // this->window.
    const COLORREF window = GetSysColor(COLOR_WINDOW);
    DrawFrame(dc, r, window, 2 * bx);
    const bool more = selection.row == 0 && selection.column == kMoreCellColumn;
    // A frame in the window colour cannot be seen on a cell of that colour, so a focus rectangle
    // is added inside it; "more..." gets one too.
    if (more || (selection.row >= 1 && color == window)) {
        InflateRect(&r, -bx, -bx);
        DrawFocusRect(dc, &r);
    }
    EndPaint(this->window, &paint);
}

void IDvColorPalette::OnKey(WPARAM key) {
    const bool top = selection.row == 0;
    int column = selection.column, row = selection.row;
    switch (key) {
        case VK_RETURN:
            // Enter on the old-colour cell also posts OK; moving there has set newColor back to
            // oldColor.
            PostMessageW(window, WM_COMMAND, (top && column == kMoreCellColumn) ? kPaletteMoreCommand : IDOK,
                         0);
            return;
        case VK_ESCAPE:
            PostMessageW(window, WM_COMMAND, IDCANCEL, 0);
            return;
        case VK_LEFT:
            if (top) {
                // Left from the old-colour cell wraps to column 7, which MoveSelection snaps to
                // the "more..." cell at column 4.
                column = column == kMoreCellColumn  ? kNewCellColumn
                         : column == kNewCellColumn ? kOldCellColumn
                                                    : 7;
            } else {
                column = column == 0 ? 7 : column - 1;
            }
            break;
        case VK_RIGHT:
            if (top) {
                column = column == kOldCellColumn   ? kNewCellColumn
                         : column == kNewCellColumn ? kMoreCellColumn
                                                    : 0;
            } else {
                column = column == 7 ? 0 : column + 1;
            }
            break;
        case VK_UP:
            // The column is kept across rows, but the snap in the top row loses it: up from column
            // 5 of row 1 and down again lands in column 4.
            row = row == 0 ? kLastRow : row - 1;
            break;
        case VK_DOWN:
            row = row == kLastRow ? 0 : row + 1;
            break;
        default:
            return;
    }
    MoveSelection(column, row);
}

void IDvColorPalette::OnCommand(int command) {
    if (command == IDOK || command == IDCANCEL) {
        EndDialog(window, command);
        return;
    }
    if (command != kPaletteMoreCommand) return;
    IDvColorDialog editor;
    editor.color = newColor;
    // Cancelling the editor leaves the palette open with newColor unchanged; accepting a colour
    // there ends the palette as well.
    if (editor.Run(window) != IDOK) return;
    newColor = editor.color;
    EndDialog(window, IDOK);
}

INT_PTR IDvColorPalette::OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            Open(hwnd);
            // FALSE tells the dialog manager to leave the focus where Open put it.
            return FALSE;
        case WM_GETDLGCODE:
            // A dialog procedure hands back this message's result through DWL_MSGRESULT. Asking
            // for all keys keeps the dialog manager from taking the arrows, Enter and Esc before
            // OnKey sees them.
            SetWindowLongPtrW(hwnd, DWL_MSGRESULT, DLGC_WANTALLKEYS);
            return TRUE;
        case WM_KEYDOWN:
            OnKey(wParam);
            return TRUE;
        case WM_LBUTTONDOWN:
        case WM_MOUSEMOVE: {
            if (message == WM_LBUTTONDOWN) SetCapture(hwnd);
            // Moves count only while the pen is down, which the capture shows.
            if (GetCapture() != hwnd) return TRUE;
            IDvPaletteCell cell;
            // A drag selects colour cells only; the top-row cells act when the pen is lifted. The
            // unchanged cell is skipped to save repainting.
            if (CellAt(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), &cell) && cell.row >= 1 &&
                (cell.row != selection.row || cell.column != selection.column))
                MoveSelection(cell.column, cell.row);
            return TRUE;
        }
        case WM_LBUTTONUP: {
            if (GetCapture() != hwnd) return TRUE;
            ReleaseCapture();
            // With the capture the pen can be lifted outside the popup; HitTest then gives 0 and
            // the popup stays open.
            const int command = HitTest(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
            if (command) PostMessageW(hwnd, WM_COMMAND, WPARAM(command), 0);
            return TRUE;
        }
        case WM_COMMAND:
            OnCommand(LOWORD(wParam));
            return TRUE;
        case WM_PAINT:
            Paint();
            return TRUE;
        default:
            return OnPopupMessage(hwnd, message, wParam) ? TRUE : FALSE;
    }
}
