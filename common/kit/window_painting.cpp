// The kit's painting operations.
#include "common/kit/window_painting.h"

#include <string>
#include <vector>

#include "platform/text.h"

namespace {

constexpr WCHAR kLineSample[] = u"yAqUa";
// The unit counts of the two texts leave out the closing NUL and must change together with the
// texts.
constexpr int kLineSampleUnits = 5;
constexpr WCHAR kShortenMark[] = u"...";
constexpr int kShortenMarkUnits = 3;
// Tenths of a point per inch.
constexpr int kTenthsPerInch = 720;

// GradientFill takes 16-bit channels, so the 8-bit value goes into the high byte: 0x80 becomes
// 0x8000 and 0xFF becomes 0xFF00.
COLOR16 Widen(BYTE component) {
    return COLOR16(component << 8);
}

// The extent of n units of text in the selected font; a text line's height even when n is 0.
SIZE Extent(HDC dc, LPCWSTR text, int n) {
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, text, n, &size);
    if (size.cy == 0) {
        TEXTMETRICW metrics{};
        if (GetTextMetricsW(dc, &metrics)) size.cy = metrics.tmHeight;
    }
    return size;
}

// The first unit of `title` from which "..." and the rest fit in `room` (n when nothing fits).
int ShortenedStart(HDC dc, LPCWSTR title, int n, int room) {
    // prefix[i] is the width of the first i units. Slot 0 stays 0 for the empty prefix, which is
    // why the widths are written from slot 1 and the vector has n + 1 slots.
    std::vector<int> prefix(size_t(n) + 1, 0);
    SIZE whole{};
    GetTextExtentExPointW(dc, title, n, 0, nullptr, prefix.data() + 1, &whole);
    // Dropping the first `start` units leaves about mark + whole.cx - prefix[start]. With a mark
    // of 9, a whole of 100 and a room of 60, the first candidate is the first start whose prefix
    // reaches 49.
    const int mark = Extent(dc, kShortenMark, kShortenMarkUnits).cx;
    // The prefix widths give the first candidate in one pass; the measured loop then settles
    // any difference that kerning makes.
    int start = 1;
    while (start < n && mark + whole.cx - prefix[size_t(start)] > room) ++start;
    // Measures exactly the text that the caller will draw, mark included, and only moves forward.
    // When start reaches n, the caller draws the mark alone.
    while (start < n) {
        std::u16string candidate(kShortenMark);
        candidate.append(title + start, size_t(n - start));
        if (Extent(dc, candidate.c_str(), int(candidate.size())).cx <= room) break;
        ++start;
    }
    return start;
}

}  // namespace

HFONT CreatePointFont(LPCWSTR face, int tenths, LONG weight) {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    LOGFONTW font{};
    // A negative height asks for the character height without internal leading. The division
    // truncates: 85 tenths at 96 dpi give 8160 / 720 = 11, so lfHeight is -11.
    font.lfHeight = -(tenths * dpi / kTenthsPerInch);
    font.lfWeight = weight;
    // Stops one unit short of the array, so the zeroed last unit stays as the NUL and a longer
    // name is cut. A null face leaves the name empty, and the font mapper then goes by the other
    // fields.
    for (int i = 0; face && face[i] && i < LF_FACESIZE - 1; ++i) font.lfFaceName[i] = face[i];
    return CreateFontIndirectW(&font);
}

int TextLineHeight(HFONT font) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font ? font : reinterpret_cast<HFONT>(GetStockObject(SYSTEM_FONT)));
    const int height = Extent(dc, kLineSample, kLineSampleUnits).cy;
    // The font is selected out before the DC is released, so the caller, who still owns it, can
    // delete it afterwards.
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    return height;
}

void FillSolidRect(HDC dc, const RECT& rect, COLORREF color) {
    const COLORREF old = SetBkColor(dc, color);
    // With ETO_OPAQUE and no text, the call fills the rectangle with the background colour, so no
    // brush has to be created and deleted.
    ExtTextOutW(dc, 0, 0, ETO_OPAQUE, &rect, nullptr, 0, nullptr);
    SetBkColor(dc, old);
}

// The top and bottom bars take the full width, and the side bars run only between them, so no
// corner is painted twice. For a 10 by 10 rectangle and width 1, the sides cover rows 1 to 8.
void DrawFrame(HDC dc, const RECT& rect, COLORREF color, int width) {
    FillSolidRect(dc, RECT{rect.left, rect.top, rect.right, rect.top + width}, color);
    FillSolidRect(dc, RECT{rect.left, rect.bottom - width, rect.right, rect.bottom}, color);
    FillSolidRect(dc, RECT{rect.left, rect.top + width, rect.left + width, rect.bottom - width}, color);
    FillSolidRect(dc, RECT{rect.right - width, rect.top + width, rect.right, rect.bottom - width}, color);
}

BOOL FillGradientRect(HDC dc, const RECT& rect, COLORREF from, COLORREF to, bool vertical) {
    TRIVERTEX corners[2] = {
        {rect.left, rect.top, Widen(GetRValue(from)), Widen(GetGValue(from)), Widen(GetBValue(from)), 0},
        {rect.right, rect.bottom, Widen(GetRValue(to)), Widen(GetGValue(to)), Widen(GetBValue(to)), 0},
    };
    // The two numbers are indexes into `corners`: the upper-left vertex carries `from` and the
    // lower-right one `to`.
    GRADIENT_RECT mesh{0, 1};
    return GradientFill(dc, corners, 2, &mesh, 1, vertical ? GRADIENT_FILL_RECT_V : GRADIENT_FILL_RECT_H);
}

SIZE BitmapSize(HBITMAP bitmap) {
    BITMAP info{};
    if (!bitmap || !GetObjectW(bitmap, sizeof info, &info)) return SIZE{0, 0};
    return SIZE{info.bmWidth, info.bmHeight};
}

// The bitmap must not be selected into another DC during the call, since GDI allows a bitmap in
// one memory DC at a time. An empty or null bitmap returns before any DC is made.
void DrawKeyedBitmap(HDC dc, HBITMAP bitmap, int x, int y) {
    const SIZE size = BitmapSize(bitmap);
    if (size.cx < 1 || size.cy < 1) return;
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, bitmap);
    const COLORREF transparent = GetPixel(source, 0, 0);
    TransparentImage(dc, x, y, size.cx, size.cy, reinterpret_cast<HANDLE>(source), 0, 0, size.cx, size.cy,
                     transparent);
    // Selecting the old bitmap back frees the caller's bitmap for other uses and for deletion.
    SelectObject(source, old);
    DeleteDC(source);
}

// Measuring and painting share this routine, so the bottom that a dialog uses for its layout
// matches the band painted later. The height depends on the font, the icon and the system metrics,
// not on the title's width.
int DrawDialogHeader(HDC dc, LPCWSTR title, const RECT& rect, bool shortenPath, HBITMAP icon, int /*unused*/,
                     bool paint) {
    if (!title) title = u"";
    const int n = lstrlenW(title);
    HFONT font = CreatePointFont(u"Tahoma", kHeaderFontTenths, FW_BOLD);
    HGDIOBJ oldFont = SelectObject(dc, font);
    const SIZE text = Extent(dc, title, n);
    const int margin = text.cy * 2 / 5;
    const SIZE iconSize = BitmapSize(icon);
    const int b = GetSystemMetrics(SM_CYBORDER);

    int height = text.cy + 2 * margin;
    int left = text.cy / 4;
    // The taller of text and icon decides. With a text height of 15 and a border of 1, the text
    // needs 15 + 2 * 6 = 27; a 16-pixel icon needs 24 and changes nothing, while a 32-pixel icon
    // raises the band to 40 and the left inset from 3 to 4.
    if (height < iconSize.cy + 8 * b) {
        height = iconSize.cy + 8 * b;
        left = 4 * b;
    }
    const int bottom = rect.top + height;

    if (paint) {
        FillSolidRect(dc, RECT{rect.left, rect.top, rect.right, bottom}, GetSysColor(COLOR_STATIC));
        int textLeft = rect.left + left + 3 * GetSystemMetrics(SM_CXBORDER);
        if (iconSize.cx > 0) {
            DrawKeyedBitmap(dc, icon, rect.left + left, rect.top + (height - iconSize.cy) / 2);
            textLeft += iconSize.cx;
        }
        RECT textRect{textLeft, rect.top, rect.right - text.cy / 2, bottom};
        const COLORREF oldColor = SetTextColor(dc, GetSysColor(COLOR_ACTIVECAPTION));
        const int oldMode = SetBkMode(dc, TRANSPARENT);
        // DT_NOPREFIX keeps an ampersand in a title or path as a plain character instead of an
        // underline mark.
        const UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
        const int room = textRect.right - textRect.left;
        if (shortenPath && text.cx > room) {
            const int start = ShortenedStart(dc, title, n, room);
            std::u16string shortened(kShortenMark);
            shortened.append(title + start, size_t(n - start));
            DrawTextW(dc, shortened.c_str(), int(shortened.size()), &textRect, format);
        } else {
            DrawTextW(dc, title, n, &textRect, format | DT_END_ELLIPSIS);
        }
        SetBkMode(dc, oldMode);
        SetTextColor(dc, oldColor);
    }
    // A font cannot be deleted properly while it is selected into a DC, so the old one goes back
    // first.
    SelectObject(dc, oldFont);
    DeleteObject(font);
    return bottom;
}

int MeasureDialogHeader(HWND dialog, LPCWSTR title, bool shortenPath, HBITMAP icon) {
    RECT client{};
    GetClientRect(dialog, &client);
    HDC dc = GetDC(dialog);
    const int bottom = DrawDialogHeader(dc, title, client, shortenPath, icon, 0, false);
    ReleaseDC(dialog, dc);
    return bottom;
}

void PaintDialogHeader(HWND dialog, LPCWSTR title, bool shortenPath, HBITMAP icon) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(dialog, &paint);
    RECT client{};
    GetClientRect(dialog, &client);
    // The whole band is drawn each time; the DC from BeginPaint clips the output to the region
    // that needs repainting.
    DrawDialogHeader(dc, title, client, shortenPath, icon, 0, true);
    EndPaint(dialog, &paint);
}

void PlaceBelowHeader(HWND control, HWND dialog, int top) {
    RECT client{};
    GetClientRect(dialog, &client);
    const int bx = GetSystemMetrics(SM_CXBORDER);
    // With 1-pixel borders, a 240 by 320 client area and a top of 27, the control starts at x =
    // -1, is 242 wide and 294 high, and so ends one pixel past the right and bottom edges.
    MoveWindow(control, -bx, top, client.right + 2 * bx, client.bottom - top + GetSystemMetrics(SM_CYBORDER), TRUE);
}
