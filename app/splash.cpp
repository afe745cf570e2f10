/*
 * Fills the rectangle with black, puts a bitmap in its bottom-left corner when it is wide enough,
 * then draws the text right-aligned over both. The drawing order matters: text comes last so that
 * it stays on top where it meets the picture. Fonts and bitmap are made for each paint and freed
 * again, so nothing is kept between calls.
 */
#include "app/splash.h"

#include <algorithm>
#include <iterator>

#include "common/kit/window_painting.h"
#include "common/program_version.h"
#include "platform/resources.h"
#include "platform/shell.h"

namespace {

constexpr int kNoPictureWidth = 170;
constexpr int kLargePictureWidth = 341;
constexpr int kLargePictureDpi = 192;
constexpr COLORREF kTextColour = 0xE3E3E3;
constexpr int kTitleTenths = 95;
constexpr int kTextTenths = 70;
constexpr UINT kLineFormat = DT_RIGHT | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX;

constexpr LPCWSTR kTitle = u"Pelicanterm/Mobile";
constexpr LPCWSTR kLines[] = {
    (u"Version " PELICAN_PROGRAM_VERSION),
    u"Terminal and SSH client",
    u"Telnet, SSH and serial sessions",
    u"for handheld devices",
};

void DrawPicture(HDC dc, const RECT& rect) {
    // Both tests must hold: at 192 dpi a rectangle 300 wide still gets the small picture.
    const bool large = GetDeviceCaps(dc, LOGPIXELSY) >= kLargePictureDpi && rect.right - rect.left >= kLargePictureWidth;
    HBITMAP picture = SHLoadImageResource(platform::ProgramModule(), large ? IDG_SPLASH_LARGE : IDG_SPLASH_SMALL);
    SIZE size = BitmapSize(picture);
    if (size.cx <= 0 || size.cy <= 0) size = large ? SIZE{340, 260} : SIZE{170, 130};
    if (!picture) return;
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, picture);
    BitBlt(dc, rect.left, rect.bottom - size.cy, size.cx, size.cy, source, 0, 0, SRCCOPY);
    // The bitmap leaves the memory DC before either is deleted, since GDI does not delete a bitmap
    // that is still selected.
    SelectObject(source, old);
    DeleteDC(source);
    DeleteObject(picture);
}

}  // namespace

void PaintSplash(HDC dc, const RECT& rect) {
    FillRect(dc, &rect, reinterpret_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    if (rect.right - rect.left >= kNoPictureWidth) DrawPicture(dc, rect);

    HFONT title = CreatePointFont(u"Tahoma", kTitleTenths, FW_BOLD);
    HFONT text = CreatePointFont(u"Tahoma", kTextTenths, FW_NORMAL);
    const int titleHeight = TextLineHeight(title);
    const int lineHeight = TextLineHeight(text);
    const int inset = lineHeight * 2 / 3;
    RECT area{rect.left + inset, rect.top + inset, rect.right - inset, rect.bottom - inset};

    // Centred vertically; with room to spare, half a line higher, and a line more in portrait.
    const int blockHeight = titleHeight + lineHeight * int(std::size(kLines));
    // With an area 300 high, a title of 20 and lines of 15, the block is 80 and starts 110 down;
    // that exceeds 45, so it moves up 7, and 15 more in portrait, to 88.
    int top = area.top + (area.bottom - area.top - blockHeight) / 2;
    if (top - area.top > 3 * lineHeight) {
        top -= lineHeight / 2;
        if (rect.right - rect.left < rect.bottom - rect.top) top -= lineHeight;
    }
    // A block taller than the area gives a negative offset; the title still starts no higher than
    // y 0.
    top = std::max(top, 0);

    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, kTextColour);
    HGDIOBJ old = SelectObject(dc, title);
    RECT line{area.left, top, area.right, top + titleHeight};
    DrawTextW(dc, kTitle, -1, &line, kLineFormat);
    SelectObject(dc, text);
    for (LPCWSTR entry : kLines) {
        line.top = line.bottom;
        line.bottom = line.top + lineHeight;
        DrawTextW(dc, entry, -1, &line, kLineFormat);
    }
    SelectObject(dc, old);
    DeleteObject(title);
    DeleteObject(text);
}
