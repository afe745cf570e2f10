// IDvColorPalette: the popup of the 40 standard colours that a colour item of the property grid
// opens over its row, with a top row showing the old colour, the new colour and "more..." (the
// colour editor). Lives on the caller's stack for one run.
#pragma once

#include "common/settings/popup_dialog.h"
#include "platform/user.h"

struct IDvPaletteCell {
    int column = 4;  // 0..7
    int row = 0;     // 0 the top row, 1..5 the colour rows
};

// Commands of the palette: OK and Cancel end it, kPaletteMoreCommand opens the colour editor.
constexpr int kPaletteMoreCommand = 4;

// The table's colours, row by row, as COLORREF values.
COLORREF PaletteColor(int index);
constexpr int kPaletteColors = 40;

struct IDvColorPalette : IDvPopupDialog {
    RECT itemRect{};  // the row's value area in the grid's client coordinates
    IDvPaletteCell selection;
    int cellWidth = 0;
    int cellHeight = 0;
    int topRowHeight = 0;
    int popupWidth = 0;
    int popupHeight = 0;
    COLORREF oldColor = 0;
    COLORREF newColor = 0;  // the result

    // Runs the popup over the row; IDOK (newColor holds the choice) or IDCANCEL.
    int Run(HWND grid, const RECT& rowRect, COLORREF color);
    // The cell's rectangle in the popup's client area; the colour it shows.
    COLORREF GetCellRect(const IDvPaletteCell& cell, RECT* rect) const;
    // The command a pen lifted at (x, y) gives: 1 a colour or the new-colour cell, 2 the
    // old-colour cell, 4 "more...", 0 outside.
    int HitTest(int x, int y) const;
    void MoveSelection(int column, int row);

    INT_PTR OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    // The cell under (x, y); false outside the popup.
    bool CellAt(int x, int y, IDvPaletteCell* cell) const;
    void Open(HWND hwnd);
    void Place();
    void Paint();
    void OnKey(WPARAM key);
    void OnCommand(int command);
    void InvalidateCell(const IDvPaletteCell& cell);

    HWND grid_ = nullptr;
};
