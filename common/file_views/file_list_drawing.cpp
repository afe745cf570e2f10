// Drawing the file list's rows through its back buffer.
#include <algorithm>

#include "common/file_utils.h"
#include "common/file_views/file_list.h"
#include "platform/gdi.h"
#include "platform/text.h"

// Paints each row into an off-screen bitmap and copies it to the screen in one step, which avoids
// flicker. OnDrawItem keeps the bitmap between calls and replaces it when a row is wider or higher
// than it. DrawItem then works from the left through check box and icon, and places the size at
// the right edge before the name, which gets the room left between them.
BOOL IDvFileList::OnDrawItem(const DRAWITEMSTRUCT* draw) {
    if (!draw) return FALSE;
    const RECT& row = draw->rcItem;
    const int width = int(row.right - row.left), height = int(row.bottom - row.top);
    if (width <= 0 || height <= 0) return TRUE;
    if (!backDC || width > backWidth || height > backHeight) {
        FreeBackBuffer();
        backDC = CreateCompatibleDC(draw->hDC);
        backBitmap = CreateCompatibleBitmap(draw->hDC, width, height);
        if (!backDC || !backBitmap) {
            // Either half may have been created, and FreeBackBuffer copes with both cases.
            FreeBackBuffer();
            return FALSE;
        }
        backPrevious = SelectObject(backDC, backBitmap);
        backWidth = width;
        backHeight = height;
    }
    const RECT local{0, 0, width, height};
    const IDvFileListItem* item = Item(int(draw->itemID));
    if (item) {
        // The memory DC does not take over the control's font. The former font goes back
        // afterwards because the DC outlives this call.
        HGDIOBJ font = SelectObject(backDC, reinterpret_cast<HFONT>(SendMessageW(window, WM_GETFONT, 0, 0)));
        DrawItem(backDC, local, item, (draw->itemState & ODS_SELECTED) != 0);
        SelectObject(backDC, font);
    } else {
        // An index with no row behind it is painted as plain background.
        FillRect(backDC, &local, GetSysColorBrush(COLOR_WINDOW));
    }
    BitBlt(draw->hDC, row.left, row.top, width, height, backDC, 0, 0, SRCCOPY);
    return TRUE;
}

void IDvFileList::DrawItem(HDC dc, const RECT& rect, const IDvFileListItem* item, bool selected) {
    // The whole row is filled first, since the buffer still holds the row drawn before.
    FillRect(dc, &rect, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    SetBkMode(dc, TRANSPARENT);
    const int borderX = GetSystemMetrics(SM_CXBORDER), borderY = GetSystemMetrics(SM_CYBORDER);
    int x = rect.left;
    if (options & kFileListCheckBoxes) {
        RECT box{x + borderX, rect.top + borderY, x + iconWidth - borderX, rect.bottom - borderY};
        // A square box, centred in the row.
        const int side = std::min(box.right - box.left, box.bottom - box.top);
        // With a 16 pixel icon, a border of 1 and a row 20 high, the side is 14 and the box runs
        // from 3 to 17.
        box.top = (rect.top + rect.bottom - side) / 2;
        box.bottom = box.top + side;
        box.right = box.left + side;
        DrawFrameControl(dc, &box, DFC_BUTTON,
                         DFCS_BUTTONCHECK | DFCS_FLAT | (item->IsChecked() ? DFCS_CHECKED : 0));
        x += iconWidth;
    }
    x += borderX;
    int iconW = 0, iconH = 0;
    if (systemImageList && ImageList_GetIconSize(systemImageList, &iconW, &iconH)) {
        ImageList_Draw(systemImageList, item->icon, dc, x, (rect.top + rect.bottom - iconH) / 2,
                       selected ? ILD_SELECTED : ILD_NORMAL);
    }
    // The position advances even when no icon could be drawn, so the names stay aligned.
    x += iconWidth + textMargin;
    RECT text{x, rect.top, rect.right, rect.bottom};
    if (!item->IsFolder() && !item->IsShortcut()) {
        WCHAR size[kByteSizeTextLength] = {};
        FormatByteSize(size, (uint64_t(item->sizeHigh) << 32) | item->sizeLow, TRUE);
        RECT sizeRect{x, rect.top, rect.right - (rect.bottom - rect.top) / 4, rect.bottom};
        SIZE extent{};
        GetTextExtentPoint32W(dc, size, lstrlenW(size), &extent);
        DrawTextW(dc, size, -1, &sizeRect, DT_SINGLELINE | DT_VCENTER | DT_RIGHT | DT_NOPREFIX);
        // In a row 240 wide and 20 high the size ends at 235. If it is 40 wide and the margin is
        // 6, the name ends at 189.
        text.right = sizeRect.right - extent.cx - sizeMargin;
    }
    // In a narrow row the size may leave no room, and the name is then omitted.
    if (text.right > text.left) {
        DrawTextW(dc, item->Shown(), -1, &text,
                  DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
    }
}
