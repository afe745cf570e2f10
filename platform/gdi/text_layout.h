// The layout of DrawTextW: lines, word breaks, alignment, tabs, ellipsis and '&' prefixes,
// computed over any measure so that it needs neither a device context nor a font.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/font_types.h"

namespace platform::gdi {

class TextMeasure {
  public:
    virtual ~TextMeasure() = default;
    // The advance of every UTF-16 unit of `text` into out[0..count).
    virtual void Advances(const WCHAR* text, size_t count, int* out) const = 0;
    virtual int LineHeight() const = 0;
    // Tabs expand to multiples of eight of these.
    virtual int AverageCharWidth() const = 0;
};

// A piece of one line, drawn with its cell's top-left corner at (x, y).
struct LaidOutRun {
    std::u16string text;
    int x = 0;
    int y = 0;
    int width = 0;
    // The character after a '&' prefix, to be underlined: [underlineLeft, underlineRight).
    int underlineLeft = 0;
    int underlineRight = 0;

    bool operator==(const LaidOutRun&) const = default;
};

struct TextLayout {
    std::vector<LaidOutRun> runs;  // none with DT_CALCRECT
    RECT bounds{0, 0, 0, 0};       // what DT_CALCRECT writes back
    int height = 0;                // DrawTextW's result
    bool clip = true;              // draw inside the rectangle only (no DT_NOCLIP)
};

// DrawTextW's flags DT_CENTER, DT_RIGHT, DT_VCENTER and DT_BOTTOM (single line only, as on the
// platform), DT_WORDBREAK, DT_SINGLELINE, DT_EXPANDTABS, DT_NOCLIP, DT_CALCRECT, DT_NOPREFIX
// and DT_END_ELLIPSIS (on every line wider than the rectangle). Lines end at CR LF, CR or LF
// unless DT_SINGLELINE. As on the platform, a word wider than the rectangle is not broken:
// it is clipped, or widens the rectangle of DT_CALCRECT.
TextLayout LayoutDrawText(std::u16string_view text, const RECT& rect, UINT format,
                          const TextMeasure& measure);

}  // namespace platform::gdi
