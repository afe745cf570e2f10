// Drawing a run of text into plain pixel memory, as ExtTextOutW does on a surface.
#pragma once

#include <cstddef>

#include "platform/gdi/font_instance.h"

namespace platform::gdi {

// Pixel memory to draw into: rows of B, G, R (and one unused byte with 4 bytes per pixel).
struct PixelBuffer {
    uint8_t* firstRow = nullptr;  // the row of y = 0
    ptrdiff_t stride = 0;         // bytes from row y to row y + 1 (negative for bottom-up memory)
    int width = 0;
    int height = 0;
    int bytesPerPixel = 4;  // 4 or 3
};

// One ExtTextOutW call in buffer coordinates. The text's cell has its top-left corner at
// (x, y); the pen moves by each character's advance, by dx[i] instead when dx is given
// (one entry per UTF-16 unit, the second unit of a pair included), plus `extraSpacing` per
// character otherwise.
struct TextRun {
    int x = 0;
    int y = 0;
    const WCHAR* text = nullptr;
    size_t count = 0;
    const int* dx = nullptr;
    int extraSpacing = 0;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF backgroundColor = RGB(255, 255, 255);
    bool opaqueBackground = false;  // background mode OPAQUE: the text's cell is filled first
    UINT options = 0;               // ETO_OPAQUE: fill `rect`; ETO_CLIPPED: draw only inside it
    RECT rect{0, 0, 0, 0};
};

// Draws `run` with `font` inside `clip` (buffer coordinates; a device context with a complex
// clip calls this once per rectangle) and returns the pen's advance. Underline and strikeout
// come from the font.
int DrawTextRun(const PixelBuffer& buffer, const RECT& clip, FontInstance& font, const TextRun& run);

}  // namespace platform::gdi
