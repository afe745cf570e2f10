// Layout of the view: the screen settings' font, the terminal size that a window size gives,
// the virtual size, pixel and cell conversions, and measuring lines through the renderer.
#include <algorithm>

#include "platform/user.h"
#include "terminal/screen/screen_data_textterm.h"

namespace {

// Column counts the DECCOLM modes force.
constexpr int32_t kWideColumns = 132;
constexpr int32_t kNarrowColumns = 80;

}  // namespace

// Takes over the font, background, caret shape and decoding rules. The terminal's rows and columns
// are not worked out again here; OnResize does that from the new cell size.
void IDvScreenData_TextTerm::ApplyScreenSettings(const IDvScreenSettings& settings,
                                                 const IDvBackgroundRecord& backgroundRecord) {
    EnterLock();
    background = backgroundRecord;
    // The renderer gets the address of the member, not of the caller's record, so the copy above
    // has to come first.
    renderer.SetBackground(&background);
    renderer.SetTabStops(&tabStops);
    renderer.settings.CopyFontFrom(settings);
    const int32_t characterWidth = renderer.SetUpFont();
    // The cell size is read back from the renderer after SetUpFont, not from the caller's
    // settings.
    cellWidth = renderer.settings.cellWidth;
    cellHeight = renderer.settings.cellHeight;
    // A system caret keeps the size it was created with. Destroying it makes UpdateCaret create a
    // new one with the width and height set below.
    DestroyCursor();
    renderer.caret.height = cellHeight;
    switch (renderer.caret.cursorStyle) {
        case CURSOR_STYLE_BLOCK:
            renderer.caret.width = characterWidth;
            break;
        case CURSOR_STYLE_BAR:
            renderer.caret.width = GetSystemMetrics(SM_CXBORDER);
            break;
        default:
            // UpdateCaret shows no caret of zero width.
            renderer.caret.width = 0;
            break;
    }
    decoder.SelectRules(settings.codePage);
    LeaveCriticalSection(&lock);
}

// Fits the terminal to a size in pixels. A width or height below 1 asks the window for its client
// size, so passing zeros lays out again at the current size.
void IDvScreenData_TextTerm::OnResize(int pixelWidth, int pixelHeight) {
    if ((pixelWidth < 1 || pixelHeight < 1) && window != nullptr) {
        RECT client{};
        GetClientRect(window, &client);
        pixelWidth = client.right - client.left;
        pixelHeight = client.bottom - client.top;
    }
    EnterLock();
    // Asked before the layout changes, since the answer decides below whether the view follows the
    // cursor.
    const bool caretWasInView = CaretInView();
    clientWidth = pixelWidth;
    clientHeight = pixelHeight;
    // Without a cell size the divisions below would be by zero. The client size has been stored by
    // then.
    if (cellWidth <= 0 || cellHeight <= 0) {
        LeaveCriticalSection(&lock);
        return;
    }
    // A DECCOLM switch lays out from the link thread, which leaves the caret to the window's
    // own thread.
    const bool windowThread = OnWindowThread();
    if (windowThread) HideCursor();
    // With a width of 805, a left margin of 5 and cells of 8 this gives 100 columns. A window
    // narrower than its margin gives 0, not a negative count.
    const int32_t fitColumns = std::max(0, (pixelWidth - originX) / cellWidth);
    const int32_t fitRows = std::max(0, (pixelHeight - originY) / cellHeight);
    int32_t newColumns = std::max(fitColumns, virtualColumns);
    if ((mode & MODE_COLUMNS_132) != 0) {
        // The forced widths are lower limits: a window that fits 150 columns keeps 150 in
        // 132-column mode, while one that fits 100 gets at least 132 and shows 100 of them.
        newColumns = std::max(newColumns, kWideColumns);
    } else if ((mode & MODE_COLUMNS_SET) != 0) {
        newColumns = std::max(newColumns, kNarrowColumns);
    }
    SetTerminalSize(newColumns, std::max(fitRows, virtualRows));
    visibleColumns = fitColumns;
    visibleRows = fitRows;
    // Measured afresh from the rows now in view; DrawRect raises it when it meets a wider line.
    widestLine = 0;
    IDvScreenLine* line = viewTop;
    for (int32_t r = 0; r < visibleRows && line != nullptr; ++r, line = line->next)
        widestLine = std::max(widestLine, line->ColumnOf(line->length));
    horizontalOffset = std::min(horizontalOffset, MaxHorizontalOffset());
    UpdateScrolling();
    // A view that was away from the cursor stays where it is. Refresh restarts the caret timer
    // that HideCursor stopped.
    if (caretWasInView) {
        FollowCursor();
        if (windowThread) Refresh();
    }
    LeaveCriticalSection(&lock);
    InvalidateWindow();
}

// Gives the whole terminal, which can be larger than the visible part. The pixel size leaves out
// the margins.
void IDvScreenData_TextTerm::GetSize(SIZE* cells, SIZE* pixels) {
    if (cells != nullptr) *cells = SIZE{columns, rows};
    if (pixels != nullptr) *pixels = SIZE{columns * cellWidth, rows * cellHeight};
}

// The cell is relative to the view's top left corner, without scrolling added or limits applied.
// Division rounds toward zero: with cells of 8, a point 3 pixels left of the origin is column 0,
// and one 9 pixels left is column -1.
bool IDvScreenData_TextTerm::PixelToCell(POINT* point) {
    if (cellWidth <= 0 || cellHeight <= 0) return false;
    point->x = (point->x - originX) / cellWidth;
    point->y = (point->y - originY) / cellHeight;
    return true;
}

// Sets the least columns and rows that OnResize will use, and ends a forced column mode. True
// means something changed, which includes ending such a mode at an unchanged size. The layout
// itself is not redone here.
bool IDvScreenData_TextTerm::SetVirtualSize(int newColumns, int newRows) {
    if (newColumns == virtualColumns && newRows == virtualRows &&
        (mode & (MODE_COLUMNS_132 | MODE_COLUMNS_SET)) == 0) {
        return false;
    }
    mode &= uint16_t(~(MODE_COLUMNS_132 | MODE_COLUMNS_SET));
    virtualColumns = newColumns;
    virtualRows = newRows;
    return true;
}

void IDvScreenData_TextTerm::GetVirtualSize(int* outColumns, int* outRows) {
    if (outColumns != nullptr) *outColumns = virtualColumns;
    if (outRows != nullptr) *outRows = virtualRows;
}

int32_t IDvScreenData_TextTerm::MeasureIndex(const IDvScreenLine* line, int32_t i) {
    return renderer.MeasureToIndex(line, i);
}

int32_t IDvScreenData_TextTerm::IndexAtPixel(const IDvScreenLine* line, int32_t x) {
    int32_t charX = 0;
    int32_t charWidth = 0;
    return renderer.IndexAtPixel(line, x, &charX, &charWidth);
}

// Measured from the start of the line; UpdateCaret adds the margin and takes off the horizontal
// scroll.
int32_t IDvScreenData_TextTerm::CursorPixelX() {
    // Inside a wide character the cursor stands one cell into it.
    return MeasureIndex(cursorLine, cursorIndex) + halfCell * cellWidth;
}

int32_t IDvScreenData_TextTerm::CaretWidth() const {
    return renderer.caret.width;
}
