// The text renderer of a screen: builds the screen font (a built-in bitmap font or a device
// font), draws one screen line at a time into a one-row off-screen bitmap, and measures lines
// for the cursor, the caret and the pen.
//
// Concurrency: drawing and measuring a line take `glyphLock` (the paint path holds it around
// its whole loop; it is recursive). Lock order: the screen lock, then `glyphLock`, then the
// built-in font's glyph-cache lock. The row DC and fonts are only used under `glyphLock`.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/types.h"
#include "terminal/screen/builtin_fonts.h"
#include "terminal/screen/cell_attribute.h"
#include "terminal/screen/color_map.h"
#include "terminal/screen/glyph_set.h"
#include "terminal/screen/screen_line.h"
#include "terminal/screen/screen_settings.h"
#include "terminal/screen/tab_stops.h"

// The window's background while no screen settings were applied.
constexpr COLORREF NO_SCREEN_BACKGROUND_COLOR = 0xFFFFFF;

// The session's background record: the window's background colour and its brush (not owned
// here), an extra drawing object and the settings' background value, carried unchanged.
struct IDvBackgroundRecord {
    COLORREF color = NO_SCREEN_BACKGROUND_COLOR;
    HBRUSH brush = nullptr;
    HGDIOBJ extraObject = nullptr;
    int32_t value = DEFAULT_BACKGROUND_VALUE;
};

// The renderer's copy of the screen settings' font part, with the cell it computed.
struct IDvRendererSettings : IDvScreenFont {
    int32_t cellWidth = 0;  // pixels; 0 while there is no font
    int32_t cellHeight = 0;
};

// IDvTextRenderer::flags
constexpr uint8_t RENDER_BLINK_DRAWN = 0x01;   // a blinking cell was drawn: the blink timer is needed
constexpr uint8_t RENDER_BLINK_HIDDEN = 0x80;  // blink phase: blinking text is hidden

// Cursor styles.
constexpr int32_t CURSOR_STYLE_BLOCK = 0;
constexpr int32_t CURSOR_STYLE_BAR = 1;
constexpr int32_t CURSOR_STYLE_NONE = 2;

// The caret of the terminal window; the screen view keeps it.
struct IDvCaretState {
    HWND window = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    bool shown = false;
    int32_t cursorStyle = CURSOR_STYLE_BLOCK;
};

// The face of the font drawing characters that a built-in font lacks.
constexpr LPCWSTR kFallbackFace = u"Courier New";

class IDvTextRenderer {
  public:
    // Code page 1252, no font: the cell is 0 x 0 until SetUpFont.
    IDvTextRenderer();
    ~IDvTextRenderer();
    IDvTextRenderer(const IDvTextRenderer&) = delete;
    IDvTextRenderer& operator=(const IDvTextRenderer&) = delete;

    // ---- what the screen hands over (none of it owned here)
    void SetBackground(const IDvBackgroundRecord* record) { background_ = record; }
    void SetTabStops(const IDvTabStops* tabs) { tabs_ = tabs; }
    // Registers a glyph set; an entry for a charset already registered replaces it.
    void AddGlyphSet(const IDvGlyphSetEntry& entry);

    // Builds the font from `settings` and computes the cell; returns the character width (the
    // caret width of the block cursor). 0 when no font could be made.
    int32_t SetUpFont();
    int32_t CharacterWidth() const { return characterWidth_; }
    // The built-in font in use (null with a device font).
    const IDvBuiltInFontState* BuiltInState() const { return builtIn_.get(); }

    // Makes the row bitmap at least `width` wide and exactly `height` high. False when it
    // cannot be made (the previous row stays).
    bool PrepareRow(int32_t width, int32_t height);
    HDC RowDc() const { return rowDc_; }
    int32_t RowWidth() const { return rowWidth_; }
    int32_t RowHeight() const { return rowHeight_; }

    // Draws (with `draw`, into the row at target's top-left, filling target first; the whole
    // row when target is null) or only measures the characters of `line` before index `limit`
    // (-1: all). Returns the pixel width. When the whole line is drawn, LINE_HAS_BLINK is set
    // or cleared by whether a blinking run was drawn, and *blink (when given) receives it.
    int32_t RenderLine(IDvScreenLine* line, int32_t limit, const RECT* target, bool* blink, bool draw);
    // The pixel x of index i of `line` (a null line counts as empty; past the line's end each
    // further index adds one cell width).
    int32_t MeasureToIndex(const IDvScreenLine* line, int32_t i);
    // The index of the character under pixel x (past the end: the index x lies at, counting one
    // cell per further index), with that character's x and width.
    int32_t IndexAtPixel(const IDvScreenLine* line, int32_t x, int32_t* charX, int32_t* charWidth);

    // Fills with the background record's brush (its colour when it has none).
    void FillBackground(HDC dc, const RECT* rect) const;
    // Frees fonts, bitmaps, DCs and the built-in font state; the cell becomes 0 x 0.
    void Release();

    uint8_t flags = 0;
    IDvRendererSettings settings;
    CRITICAL_SECTION glyphLock;
    IDvCaretState caret;
    IDvColorMap colorMap;
    std::vector<IDvGlyphSetEntry> glyphSets;

  private:
    // Where a walk over a line stops.
    struct Walk {
        int32_t limit = -1;  // index to stop at (-1: the end)
        int32_t hitX = -1;   // pixel to find (-1: none)
        int32_t hitIndex = -1;
        int32_t hitCharX = 0;
        int32_t hitCharWidth = 0;
        bool draw = false;
        int32_t top = 0;
        bool blinkDrawn = false;
    };
    int32_t WalkLine(const IDvScreenLine* line, int32_t x, Walk& walk);
    void ApplyAttribute(const IDvCellAttribute* attribute, bool draw);
    // One run of characters of the current attribute at x; returns its width. With walk.hitX
    // inside it, records the character there.
    int32_t DrawRun(int32_t x, const WCHAR* chars, int32_t n, int32_t firstIndex, Walk& walk);
    int32_t PlainRun(int32_t x, const WCHAR* chars, int32_t n, int32_t firstIndex, Walk& walk,
                     bool underline);
    int32_t BuiltInRun(int32_t x, const WCHAR* chars, int32_t n, int32_t firstIndex, Walk& walk,
                       bool underline);
    int32_t DeviceRun(int32_t x, const WCHAR* chars, int32_t n, int32_t firstIndex, Walk& walk);
    int32_t GlyphSetRun(int32_t x, const WCHAR* chars, int32_t n, int32_t firstIndex, Walk& walk);
    void DrawFallback(int32_t x, int32_t width, int32_t top, WCHAR c);
    void DrawUnderline(int32_t left, int32_t right, int32_t top, int32_t thickness);
    // The width of a character a built-in font lacks.
    int32_t FallbackWidth(WCHAR c) const;
    HFONT CreateDeviceFont(bool underline) const;
    void SelectDeviceFont(bool underline);
    void DropDeviceFonts();
    bool EnsureDc();
    void ResetAttribute();

    const IDvBackgroundRecord* background_ = nullptr;
    const IDvTabStops* tabs_ = nullptr;
    std::unique_ptr<IDvBuiltInFontState> builtIn_;
    std::unique_ptr<IDvLoadedGlyphSet> loadedSet_;
    bool loadedSetFailed_ = false;  // the charset-3 bitmap is missing: draw plainly
    IDvLoadedGlyphSet* activeSet_ = nullptr;
    int32_t characterWidth_ = 0;

    // The attribute last applied and what it gave.
    IDvCellAttribute lastAttribute_;
    bool attributeValid_ = false;
    COLORREF textColor_ = 0;
    COLORREF backColor_ = 0;
    bool runHidden_ = false;
    bool runBlinking_ = false;
    bool runUnderline_ = false;

    HDC rowDc_ = nullptr;
    HBITMAP rowBitmap_ = nullptr;
    HGDIOBJ previousBitmap_ = nullptr;
    int32_t rowWidth_ = 0;
    int32_t rowHeight_ = 0;
    HFONT deviceFont_ = nullptr;     // plain
    HFONT underlineFont_ = nullptr;  // made on first use
    HFONT fallbackFont_ = nullptr;   // for characters a built-in font lacks; made on first use
    bool fallbackFailed_ = false;
    HGDIOBJ previousFont_ = nullptr;
    bool underlineSelected_ = false;
    std::vector<int> extents_;  // prefix widths of a device run, reused
};
