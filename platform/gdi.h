// Drawing on the device: device contexts of windows and memory, bitmaps (32- and 24-bit
// surfaces, 1-bit bitmaps), brushes and pens, rectangle fills, pixels and blits.
//
// Handles of drawing objects may be used from any thread; one device context is used by one
// thread at a time, as on the platform. Window painting (BeginPaint, GetDC...) is in
// platform/user.h.
#pragma once

#include "platform/gdi/font_types.h"
#include "platform/types.h"

// ---- object types and stock objects
constexpr DWORD OBJ_PEN = 1;
constexpr DWORD OBJ_BRUSH = 2;
constexpr DWORD OBJ_DC = 3;
constexpr DWORD OBJ_FONT = 6;
constexpr DWORD OBJ_BITMAP = 7;
constexpr DWORD OBJ_REGION = 8;
constexpr DWORD OBJ_MEMDC = 10;

constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int SYSTEM_FONT = 13;
constexpr int DEFAULT_GUI_FONT = 17;

constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;

constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_NULL = 5;

struct LOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    ULONG_PTR lbHatch;
};

struct LOGPEN {
    UINT lopnStyle;
    POINT lopnWidth;
    COLORREF lopnColor;
};

struct BITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
};

struct BITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    LONG biHeight;  // positive: rows bottom-up; negative: top-down
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    DWORD biClrUsed;
    DWORD biClrImportant;
};

struct RGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
};

struct BITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    RGBQUAD bmiColors[1];
};

struct DIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
};

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;
constexpr UINT DIB_RGB_COLORS = 0;

// Region kinds (ScrollWindowEx and the region calls).
constexpr int RGN_ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

// Any drawing-object handle, where the platform's calls take an untyped HGDIOBJ: bitmaps,
// brushes, pens, fonts and regions pass without a cast, as on the platform.
struct GdiObjectHandle {
    GdiObjectHandle(HGDIOBJ h) : handle(h) {}
    GdiObjectHandle(HBITMAP h) : handle(reinterpret_cast<HGDIOBJ>(h)) {}
    GdiObjectHandle(HBRUSH h) : handle(reinterpret_cast<HGDIOBJ>(h)) {}
    GdiObjectHandle(HPEN h) : handle(reinterpret_cast<HGDIOBJ>(h)) {}
    GdiObjectHandle(HFONT h) : handle(reinterpret_cast<HGDIOBJ>(h)) {}
    GdiObjectHandle(HRGN h) : handle(reinterpret_cast<HGDIOBJ>(h)) {}
    GdiObjectHandle(std::nullptr_t) : handle(nullptr) {}
    HGDIOBJ handle;
};

// ---- device contexts
HDC CreateCompatibleDC(HDC dc);
BOOL DeleteDC(HDC dc);
HGDIOBJ SelectObject(HDC dc, GdiObjectHandle object);
HGDIOBJ GetCurrentObject(HDC dc, UINT type);
BOOL DeleteObject(GdiObjectHandle object);
int GetObjectW(GdiObjectHandle object, int size, LPVOID out);
DWORD GetObjectType(GdiObjectHandle object);
HGDIOBJ GetStockObject(int index);

constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;
int GetDeviceCaps(HDC dc, int index);

constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;
constexpr COLORREF CLR_INVALID = 0xFFFFFFFF;
COLORREF SetTextColor(HDC dc, COLORREF color);
COLORREF GetTextColor(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF color);
COLORREF GetBkColor(HDC dc);
int SetBkMode(HDC dc, int mode);
int GetBkMode(HDC dc);

// ---- bitmaps and brushes
HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// 1-bit bitmaps only (`planes` 1, `bitsPerPixel` 1); `bits` rows are WORD-aligned, may be null.
HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// 24- and 32-bit BI_RGB sections; *bits receives the pixel memory the caller may write.
HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section,
                         DWORD offset);
HBRUSH CreateSolidBrush(COLORREF color);
HPEN CreatePen(int style, int width, COLORREF color);

// ---- drawing
// A brush value from 1 to 29 is a system colour index plus one, as for class backgrounds.
int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
COLORREF GetPixel(HDC dc, int x, int y);

constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;
// A 1-bit source drawn on a colour target maps black to the text colour and white to the
// background colour; a colour source drawn on a 1-bit target gives white where it equals the
// background colour.
BOOL BitBlt(HDC dest, int x, int y, int width, int height, HDC source, int sourceX, int sourceY, DWORD rop);
BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);

// ---- fonts and text (FreeType with the DejaVu faces; see platform/gdi/font_engine.h)
HFONT CreateFontIndirectW(const LOGFONTW* font);
BOOL GetTextMetricsW(HDC dc, TEXTMETRICW* metrics);
BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, SIZE* size);
// How many characters of `text` fit in `maxExtent` (when `fit` is given) and each prefix's width.
BOOL GetTextExtentExPointW(HDC dc, LPCWSTR text, int count, int maxExtent, int* fit, int* widths, SIZE* size);
BOOL GetCharWidth32W(HDC dc, UINT first, UINT last, int* widths);
BOOL GetCharABCWidthsW(HDC dc, UINT first, UINT last, ABC* widths);
// `rect` is used with ETO_OPAQUE (filled with the background colour) and ETO_CLIPPED; `dx`
// gives the advance of each unit instead of the font's.
BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const int* dx);
// A count of -1 means a NUL-terminated text. Returns the text's height (0 on failure).
int DrawTextW(HDC dc, LPCWSTR text, int count, RECT* rect, UINT format);
