// The icon and caption band of the message box and the input dialog.
#include "common/kit/message_box_header.h"

#include <algorithm>
#include <iterator>

#include "common/kit/icon_strip.h"
#include "common/kit/window_painting.h"
#include "platform/text.h"
#include "platform/user.h"

namespace {

// Draws and measures the header band of a sheet and builds the icon shown in it. One routine
// serves both tasks: the height is worked out from the font and the icon first, and painting is an
// optional second step, so the measured and the painted band cannot differ. DrawSheetHeader
// chooses the kind of band, and MeasureSheetHeader takes the same path with painting off. The icon
// bitmap is passed in by the caller and is not deleted here.
constexpr COLORREF kHeaderGradientTop = 0x202020;

}  // namespace

int DrawIconHeader(HDC dc, LPCWSTR caption, const RECT& rect, HBITMAP icon, bool paint) {
    if (!caption) caption = u"";
    const int n = lstrlenW(caption);
    HFONT font = CreatePointFont(u"Tahoma", kHeaderFontTenths, FW_BOLD);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SIZE text{0, 0};
    GetTextExtentPoint32W(dc, caption, n, &text);
    // An empty caption has no extent, so the font's own height keeps the band one text line high.
    if (text.cy == 0) {
        TEXTMETRICW metrics{};
        if (GetTextMetricsW(dc, &metrics)) text.cy = metrics.tmHeight;
    }
    const SIZE iconSize = BitmapSize(icon);
    // With a text height of 13, an icon of 16 and a border of 1 the band is 16 + 3 = 19 high: the
    // gradient takes the upper 9 rows and the solid colour the other 10.
    const int height = std::max<int>(text.cy, iconSize.cy) + 3 * GetSystemMetrics(SM_CYBORDER);

    if (paint) {
        const COLORREF frame = GetSysColor(COLOR_WINDOWFRAME);
        const int middle = rect.top + height / 2;
        FillGradientRect(dc, RECT{rect.left, rect.top, rect.right, middle}, kHeaderGradientTop, frame, true);
        FillSolidRect(dc, RECT{rect.left, middle, rect.right, rect.top + height}, frame);
        const int cxBorder = GetSystemMetrics(SM_CXBORDER);
        int textLeft = rect.left + 3 * cxBorder;
        if (iconSize.cx > 0) {
            DrawKeyedBitmap(dc, icon, textLeft, rect.top + (height - iconSize.cy) / 2);
            // With a border of 1 and an icon 16 wide the text starts at 3 + 16 + 4 = 23 from the
            // left; without an icon it starts at 3.
            textLeft += iconSize.cx + 4 * cxBorder;
        }
        RECT textRect{textLeft, rect.top, rect.right, rect.top + height};
        const COLORREF oldColor = SetTextColor(dc, GetSysColor(COLOR_CAPTIONTEXT));
        const int oldMode = SetBkMode(dc, TRANSPARENT);
        DrawTextW(dc, caption, n, &textRect, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
        SetBkMode(dc, oldMode);
        SetTextColor(dc, oldColor);
    }
    // The font has to leave the DC before it is deleted, as GDI does not free a font that is still
    // selected.
    SelectObject(dc, oldFont);
    DeleteObject(font);
    return height;
}

HBITMAP BuildMessageIcon(int index) {
    IDvIconStrip strip{};
    strip.keyColour = kIconKeyColour;
    const IDvIconPick pick{index, 0};
    return BuildIconStripBitmap(strip, kMessageIconSources, int(std::size(kMessageIconSources)),
                                kMessageIconCount, &pick, 1);
}

int DrawSheetHeader(HDC dc, LPCWSTR caption, const RECT& client, HBITMAP icon, bool fillWorkArea,
                    bool paint) {
    // A null caption means no band, while an empty one still gets a band of full height.
    if (!caption) return 0;
    // Subtracting client.top makes this branch return a height, like the other one.
    if (fillWorkArea) return DrawDialogHeader(dc, caption, client, false, icon, 0, paint) - client.top;
    return DrawIconHeader(dc, caption, client, icon, paint);
}

int MeasureSheetHeader(HWND window, LPCWSTR caption, HBITMAP icon, bool fillWorkArea) {
    if (!caption) return 0;
    HDC dc = GetDC(window);
    RECT client{};
    GetClientRect(window, &client);
    const int height = DrawSheetHeader(dc, caption, client, icon, fillWorkArea, false);
    ReleaseDC(window, dc);
    return height;
}
