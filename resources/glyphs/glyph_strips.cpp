// Generates the glyph strips of the two built-in terminal fonts (bitmaps 410/411 for the 8 x 16
// font, 420/421 for the 6 x 10 font) and the DEC special graphics bitmap 400, as 1-bit grey PNG
// files (black glyphs on white) in the folder given. See README.md for the sources and how to
// run it; the output is committed, so the build never runs this.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace {

const char* const kMiscFolder = "/usr/share/fonts/X11/misc/";
const char* const kDejaVuMono = "/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf";

// A cell of 0/1 pixels (1 = ink), row-major.
struct Cell {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> ink;
    unsigned char& At(int x, int y) { return ink[size_t(y) * size_t(width) + size_t(x)]; }
    bool Empty() const {
        for (unsigned char v : ink)
            if (v) return false;
        return true;
    }
};

Cell NewCell(int width, int height) {
    Cell c;
    c.width = width;
    c.height = height;
    c.ink.assign(size_t(width) * size_t(height), 0);
    return c;
}

FT_Library g_library;

// One source face drawn into cells of a given height with its baseline at `baseline`.
struct Source {
    FT_Face face = nullptr;
    int baseline = 0;   // cell row of the baseline
    int pixelSize = 0;  // outline faces only
};

Source OpenSource(const std::string& path, int baseline, int pixelSize) {
    Source s;
    if (FT_New_Face(g_library, path.c_str(), 0, &s.face) != 0) {
        std::fprintf(stderr, "cannot open %s\n", path.c_str());
        std::exit(1);
    }
    if (pixelSize > 0)
        FT_Set_Pixel_Sizes(s.face, 0, FT_UInt(pixelSize));
    else if (s.face->num_fixed_sizes > 0)
        FT_Select_Size(s.face, 0);
    s.baseline = baseline;
    s.pixelSize = pixelSize;
    return s;
}

// The font's ascent in pixels (bitmap faces: from the selected strike).
int Ascent(const Source& s) {
    return int(s.face->size->metrics.ascender >> 6);
}

// Draws code point `cp` of `s` into a cell; nothing when the face lacks it.
std::optional<Cell> Draw(const Source& s, unsigned cp, int width, int height) {
    FT_UInt index = FT_Get_Char_Index(s.face, cp);
    if (index == 0) return std::nullopt;
    if (FT_Load_Glyph(s.face, index, FT_LOAD_RENDER | FT_LOAD_TARGET_MONO | FT_LOAD_MONOCHROME) != 0)
        return std::nullopt;
    const FT_GlyphSlot slot = s.face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    Cell cell = NewCell(width, height);
    int left = slot->bitmap_left;
    if (s.pixelSize > 0) {
        // Outline glyphs: centre the advance in the cell.
        left += (width - int(slot->advance.x >> 6)) / 2;
    }
    const int top = s.baseline - slot->bitmap_top;
    for (int y = 0; y < int(bm.rows); ++y) {
        for (int x = 0; x < int(bm.width); ++x) {
            const unsigned char* row = bm.buffer + ptrdiff_t(y) * bm.pitch;
            bool on =
                bm.pixel_mode == FT_PIXEL_MODE_MONO ? (row[x / 8] & (0x80 >> (x % 8))) != 0 : row[x] >= 128;
            const int cx = left + x, cy = top + y;
            if (on && cx >= 0 && cx < width && cy >= 0 && cy < height) cell.At(cx, cy) = 1;
        }
    }
    return cell;
}

// Stretches a line-drawing glyph of a shorter font to `height` rows by repeating its top and
// bottom rows, so that vertical strokes still meet the cell edges and join across lines.
Cell ExtendRows(const Cell& c, int height, int above) {
    Cell out = NewCell(c.width, height);
    for (int y = 0; y < height; ++y) {
        int from = y - above;
        if (from < 0) from = 0;
        if (from >= c.height) from = c.height - 1;
        for (int x = 0; x < c.width; ++x) out.At(x, y) = c.ink[size_t(from) * size_t(c.width) + size_t(x)];
    }
    return out;
}

bool IsLineDrawing(unsigned cp) {
    return cp >= 0x2500 && cp <= 0x259F;
}

// The glyph sources of one built-in font, tried in order.
struct FontSources {
    int width;
    int height;
    Source primary;
    std::optional<Source> secondary;  // a shorter font of the same width
    int secondaryHeight = 0;
    Source outline;
};

// The full stop as a square dot of two by two pixels on the baseline, in the middle of the
// cell: the bitmap fonts' own full stops are round dots a pixel taller, which at these sizes
// read as a small plus sign.
Cell FullStop(const FontSources& f) {
    Cell c = NewCell(f.width, f.height);
    const int x = f.width / 2 - 1;
    const int y = f.primary.baseline - 2;
    for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) c.At(x + dx, y + dy) = 1;
    return c;
}

Cell Glyph(const FontSources& f, unsigned cp) {
    if (cp == '.') return FullStop(f);
    if (auto c = Draw(f.primary, cp, f.width, f.height)) return *c;
    if (f.secondary) {
        const int above = f.primary.baseline - f.secondary->baseline;
        if (IsLineDrawing(cp)) {
            Source own = *f.secondary;
            if (auto c = Draw(own, cp, f.width, f.secondaryHeight)) return ExtendRows(*c, f.height, above);
        } else {
            Source shifted = *f.secondary;
            shifted.baseline = f.primary.baseline;
            if (auto c = Draw(shifted, cp, f.width, f.height)) return *c;
        }
    }
    if (auto c = Draw(f.outline, cp, f.width, f.height)) return *c;
    return NewCell(f.width, f.height);
}

struct Range {
    int column;
    int row;
    unsigned first;
    unsigned last;
};

// Ranges of the two strips (the same for both fonts).
const std::vector<Range> kLowStrip = {{0, 0, 0x0020, 0x007F},
                                      {96, 0, 0x00A0, 0x00FF},
                                      {0, 1, 0x0190, 0x019F},
                                      {16, 1, 0x0370, 0x03FF},
                                      {160, 1, 0x2070, 0x207F}};
const std::vector<Range> kHighStrip = {
    {0, 0, 0x20A0, 0x20AF}, {16, 0, 0x2200, 0x2272}, {0, 1, 0x2273, 0x22F5}, {0, 2, 0x22F6, 0x2378},
    {0, 3, 0x2379, 0x23FB}, {0, 4, 0x23FC, 0x23FF},  {4, 4, 0x2500, 0x257E}, {0, 5, 0x257F, 0x25FF}};

// A 1-bit picture: true = ink (written black).
struct Picture {
    int width;
    int height;
    std::vector<unsigned char> ink;
    void Put(const Cell& c, int x0, int y0) {
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x)
                ink[size_t(y0 + y) * size_t(width) + size_t(x0 + x)] =
                    c.ink[size_t(y) * size_t(c.width) + size_t(x)];
    }
};

void WritePng(const Picture& p, const std::string& path) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        std::exit(1);
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        std::fprintf(stderr, "PNG error on %s\n", path.c_str());
        std::exit(1);
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(p.width), png_uint_32(p.height), 1, PNG_COLOR_TYPE_GRAY,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<png_byte> row(size_t(p.width + 7) / 8);
    for (int y = 0; y < p.height; ++y) {
        std::fill(row.begin(), row.end(), 0);
        for (int x = 0; x < p.width; ++x)
            if (!p.ink[size_t(y) * size_t(p.width) + size_t(x)])
                row[size_t(x / 8)] |= png_byte(0x80 >> (x % 8));
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
    std::printf("wrote %s (%d x %d)\n", path.c_str(), p.width, p.height);
}

void WriteStrip(const FontSources& f, const std::vector<Range>& ranges, int width, int height,
                const std::string& path) {
    Picture p{width, height, std::vector<unsigned char>(size_t(width) * size_t(height), 0)};
    for (const Range& r : ranges) {
        for (unsigned cp = r.first; cp <= r.last; ++cp) {
            const int x = (r.column + int(cp - r.first)) * f.width;
            const int y = r.row * f.height;
            if (x + f.width > width || y + f.height > height) {
                std::fprintf(stderr, "range U+%04X does not fit %s\n", r.first, path.c_str());
                std::exit(1);
            }
            p.Put(Glyph(f, cp), x, y);
        }
    }
    WritePng(p, path);
}

// The VT100 line-drawing set for '_' to '~': what each character shows. Scan lines 1, 3, 7
// and 9 (o, p, r, s) are drawn as rows, 0 stands for the blank of '_'.
const unsigned kDecGraphics[32] = {0,      0x25C6, 0x2592, 0x2409, 0x240C, 0x240D, 0x240A, 0x00B0,
                                   0x00B1, 0x2424, 0x240B, 0x2518, 0x2510, 0x250C, 0x2514, 0x253C,
                                   1,      3,      0x2500, 7,      9,      0x251C, 0x2524, 0x2534,
                                   0x252C, 0x2502, 0x2264, 0x2265, 0x03C0, 0x2260, 0x00A3, 0x00B7};

void WriteDecGraphics(const FontSources& f, const std::string& path) {
    Picture p{32 * f.width, f.height, std::vector<unsigned char>(size_t(32 * f.width) * size_t(f.height), 0)};
    // The row of the horizontal line, to place scan line 5 and its neighbours around it.
    const Cell line = Glyph(f, 0x2500);
    int middle = f.height / 2;
    for (int y = 0; y < f.height; ++y)
        if (line.ink[size_t(y) * size_t(line.width)]) middle = y;
    for (int g = 0; g < 32; ++g) {
        const unsigned cp = kDecGraphics[g];
        Cell c = NewCell(f.width, f.height);
        if (cp >= 1 && cp <= 9) {
            // Scan line n of 9: row 1 for the first, `middle` for the fifth, height - 2 for the ninth.
            int row = int(cp) <= 5 ? 1 + (middle - 1) * (int(cp) - 1) / 4
                                   : middle + (f.height - 2 - middle) * (int(cp) - 5) / 4;
            for (int x = 0; x < f.width; ++x) c.At(x, row) = 1;
        } else if (cp != 0) {
            c = Glyph(f, cp);
        }
        p.Put(c, g * f.width, 0);
    }
    WritePng(p, path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }
    const std::string out = argv[1];
    if (FT_Init_FreeType(&g_library) != 0) return 1;
    const std::string misc = kMiscFolder;

    // 8 x 16: the 8x16 font for Latin-1, the 8x13 font (same width) for the rest, DejaVu Sans
    // Mono at 13 pixels (an advance of 8) for what neither has.
    Source large = OpenSource(misc + "8x16.pcf.gz", 0, 0);
    large.baseline = Ascent(large);
    FontSources big{8, 16, large, std::nullopt, 13, OpenSource(kDejaVuMono, large.baseline, 13)};
    Source medium = OpenSource(misc + "8x13.pcf.gz", 0, 0);
    medium.baseline = Ascent(medium);
    big.secondary = medium;

    // 6 x 10: the 6x10 font, DejaVu Sans Mono at 10 pixels for what it lacks.
    Source small = OpenSource(misc + "6x10.pcf.gz", 0, 0);
    small.baseline = Ascent(small);
    FontSources little{6, 10, small, std::nullopt, 0, OpenSource(kDejaVuMono, small.baseline, 10)};

    WriteStrip(big, kLowStrip, 1536, 32, out + "/font8x16_low.png");
    WriteStrip(big, kHighStrip, 1048, 96, out + "/font8x16_high.png");
    WriteStrip(little, kLowStrip, 1152, 20, out + "/font6x10_low.png");
    WriteStrip(little, kHighStrip, 786, 60, out + "/font6x10_high.png");
    WriteDecGraphics(big, out + "/dec_graphics.png");
    return 0;
}
