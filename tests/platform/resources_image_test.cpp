// PNG and GIF decoding into 32-bit pixels, from the fixture resources and from GIF files built
// here (an independent encoder: every pixel is its own LZW code after a clear code).
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/gdi.h"
#include "platform/kernel.h"
#include "platform/resources.h"

namespace {

using platform::Image;

// Decodes images by two routes and compares the result pixel by pixel with hand-written values.
// Fixture resources go by id through LoadResourceImage and LoadBitmapW, while GIF files made from
// a GifSpec by BuildGif go as bytes in memory through DecodeResourceImage. The fixture tests
// depend on what the program's own module holds under fixed ids, so a changed fixture needs its
// expectations changed too. The later tests also damage or shorten valid data and check that a
// failed decode leaves no pixels behind.
HMODULE Program() {
    return GetModuleHandleW(nullptr);
}

// Pixels are 0xAARRGGBB with alpha in the top byte: kSky is opaque with red 0, green 0x80 and blue
// 0xFF.
constexpr uint32_t kBlack = 0xFF000000;
constexpr uint32_t kWhite = 0xFFFFFFFF;
constexpr uint32_t kRed = 0xFFFF0000;
constexpr uint32_t kSky = 0xFF0080FF;
// A transparent GIF pixel has its colour bits zeroed as well as its alpha, so a comparison with
// the palette colour under it would fail.
constexpr uint32_t kClear = 0x00000000;

TEST(ResourceImages, DecodesColourPngWithAlpha) {
    Image image;
    ASSERT_TRUE(platform::LoadResourceImage(Program(), MAKEINTRESOURCEW(10), RT_BITMAP, image));
    EXPECT_EQ(image.width, 3);
    EXPECT_EQ(image.height, 2);
    EXPECT_FALSE(image.monochrome);
    // The fourth pixel keeps its white under alpha 0. Premultiplied colour would turn 0x00FFFFFF
    // into 0, so this value pins down that colour and alpha stay separate.
    const std::vector<uint32_t> expected = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF,
                                            0x00FFFFFF, 0x80000000, 0xFF123456};
    EXPECT_EQ(image.pixels, expected);
}

TEST(ResourceImages, DecodesOneBitGreyPngAsMonochrome) {
    Image image;
    ASSERT_TRUE(platform::LoadResourceImage(Program(), MAKEINTRESOURCEW(11), RT_BITMAP, image));
    EXPECT_EQ(image.width, 10);  // not a whole number of bytes per row
    EXPECT_EQ(image.height, 2);
    EXPECT_TRUE(image.monochrome);
    const uint32_t B = kBlack, W = kWhite;
    // Ten one-bit pixels take one byte and two bits of the next, leaving six padding bits per row.
    // The second row has to start at a fresh byte; reading on through the padding would shift it.
    const std::vector<uint32_t> expected = {W, B, W, B, B, W, W, W, W, B,  //
                                            B, B, B, B, B, B, B, B, B, W};
    EXPECT_EQ(image.pixels, expected);
}

TEST(ResourceImages, DecodesGifResourceWithTransparentIndex) {
    Image image;
    ASSERT_TRUE(platform::LoadResourceImage(Program(), MAKEINTRESOURCEW(2050), RT_GIF, image));
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 2);
    // The second row mirrors the first, so swapped rows or a reversed direction would show.
    const std::vector<uint32_t> expected = {kBlack, kRed, kSky, kClear, kClear, kSky, kRed, kBlack};
    EXPECT_EQ(image.pixels, expected);
}

TEST(ResourceImages, RefusesWhatIsNotAnImage) {
    Image image;
    // Ids 499 and 1000 exist but hold a sound and a menu, while bitmap 12 does not exist. Both
    // kinds of failure return false and leave the image empty.
    EXPECT_FALSE(platform::LoadResourceImage(Program(), MAKEINTRESOURCEW(499), RT_WAVE, image));
    EXPECT_FALSE(platform::LoadResourceImage(Program(), MAKEINTRESOURCEW(1000), RT_MENU, image));
    EXPECT_FALSE(platform::LoadResourceImage(Program(), MAKEINTRESOURCEW(12), RT_BITMAP, image));
    EXPECT_TRUE(image.pixels.empty());
}

TEST(ResourceImages, LoadsColourAndOneBitBitmaps) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    // The bitmap the new DC starts with is kept so that it can be selected back before a test
    // bitmap is deleted.
    HGDIOBJ original = GetCurrentObject(dc, OBJ_BITMAP);
    struct Case {
        UINT id;
        WORD bitsPerPixel;
        POINT at[3];
        COLORREF expected[3];
    };
    // The points repeat pixels from the decoding tests. COLORREF has no alpha and keeps red in its
    // low byte, so 0xFF123456 reads back as RGB(0x12, 0x34, 0x56) and the half-transparent
    // 0x80000000 at (1, 1) as plain black.
    const Case cases[] = {
        {10, 32, {{0, 0}, {2, 1}, {1, 1}}, {RGB(255, 0, 0), RGB(0x12, 0x34, 0x56), RGB(0, 0, 0)}},
        {11, 1, {{0, 0}, {1, 0}, {9, 1}}, {RGB(255, 255, 255), RGB(0, 0, 0), RGB(255, 255, 255)}},
    };
    for (const Case& c : cases) {
        HBITMAP bitmap = LoadBitmapW(Program(), MAKEINTRESOURCEW(c.id));
        ASSERT_NE(bitmap, nullptr) << c.id;
        BITMAP info{};
        // GetObjectW returns the number of bytes it stored, so equality with the size means that
        // info was filled completely.
        ASSERT_EQ(GetObjectW(reinterpret_cast<HGDIOBJ>(bitmap), sizeof info, &info), int(sizeof info));
        EXPECT_EQ(info.bmBitsPixel, c.bitsPerPixel) << c.id;
        EXPECT_EQ(info.bmWidth, c.id == 10 ? 3 : 10);
        EXPECT_EQ(info.bmHeight, 2);
        SelectObject(dc, reinterpret_cast<HGDIOBJ>(bitmap));
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(GetPixel(dc, c.at[i].x, c.at[i].y), c.expected[i])
                << c.id << " at " << c.at[i].x << "," << c.at[i].y;
        }
        // GDI does not delete a bitmap that is still selected into a DC, so the original goes back
        // first.
        SelectObject(dc, original);
        EXPECT_TRUE(DeleteObject(reinterpret_cast<HGDIOBJ>(bitmap)));
    }
    DeleteDC(dc);

    // Cleared so that the code read below can only come from the failing load.
    SetLastError(0);
    EXPECT_EQ(LoadBitmapW(Program(), MAKEINTRESOURCEW(12)), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
    EXPECT_EQ(LoadBitmapW(Program(), MAKEINTRESOURCEW(2050)), nullptr) << "a GIF is no bitmap resource";
}

// ---- GIF files built here

struct Rgb {
    BYTE r, g, b;
};

// One image inside the GIF, placed at (left, top) on the screen. BuildGif reads width * height
// entries from pixels without checking, and they stay in display order even for an interlaced
// frame, because BuildGif does the reordering.
struct GifFrame {
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    std::vector<Rgb> localColors;  // empty: the global table
    std::vector<BYTE> pixels;      // indexes, top row first
};

// The tests fill this by position, so a change in the order of the fields here or in GifFrame
// changes what their initializers mean.
struct GifSpec {
    int width = 0, height = 0;
    std::vector<Rgb> globalColors;  // a power of two from 2 to 256 entries, or empty
    // An index from 0 up writes a graphic control block naming it; -1 leaves the block out.
    int transparent = -1;
    GifFrame frame;
};

// GIF words are stored low byte first: 320 is 0x0140 and becomes 0x40, 0x01. Bits above the
// sixteenth are dropped.
void PutWord(std::vector<BYTE>& out, int v) {
    out.push_back(BYTE(v));
    out.push_back(BYTE(v >> 8));
}

// Gives the smallest number of bits, at least 1, whose power of two covers count: 2 for four
// colours, 8 for 256, and 1 for an empty table.
int TableBits(size_t count) {
    int bits = 1;
    while ((size_t(1) << bits) < count) ++bits;
    return bits;
}

// Writes the parts in file order: header, global colours, optional transparency block, frame
// header, local colours, compressed pixels, trailer. Colour tables are not padded, so three
// colours would declare four entries and the decoder would take the following bytes as the fourth.
std::vector<BYTE> BuildGif(const GifSpec& spec) {
    std::vector<BYTE> out = {'G', 'I', 'F', '8', '9', 'a'};
    PutWord(out, spec.width);
    PutWord(out, spec.height);
    const bool global = !spec.globalColors.empty();
    // The top bit announces a global table and the low three bits hold its size in bits minus one,
    // so four colours give 0x81.
    out.push_back(BYTE(global ? 0x80 | (TableBits(spec.globalColors.size()) - 1) : 0));
    out.push_back(0);
    out.push_back(0);
    for (const Rgb& c : spec.globalColors) out.insert(out.end(), {c.r, c.g, c.b});
    // This block applies to the image that follows it, so it has to come before the frame. Its
    // flag 1 says that the index is valid, and the two zeros after that are the delay.
    if (spec.transparent >= 0) out.insert(out.end(), {0x21, 0xF9, 4, 1, 0, 0, BYTE(spec.transparent), 0});

    const GifFrame& f = spec.frame;
    out.push_back(0x2C);
    PutWord(out, f.left);
    PutWord(out, f.top);
    PutWord(out, f.width);
    PutWord(out, f.height);
    const bool local = !f.localColors.empty();
    out.push_back(
        BYTE((local ? 0x80 | (TableBits(f.localColors.size()) - 1) : 0) | (f.interlaced ? 0x40 : 0)));
    for (const Rgb& c : f.localColors) out.insert(out.end(), {c.r, c.g, c.b});

    std::vector<int> rows;
    if (f.interlaced) {
        // Each pair is the first row and the step of one interlace pass. Ten rows are written as
        // 0, 8, then 4, then 2, 6, then 1, 3, 5, 7, 9, so each row appears once.
        for (auto [first, step] : {std::pair{0, 8}, {4, 8}, {2, 4}, {1, 2}}) {
            for (int row = first; row < f.height; row += step) rows.push_back(row);
        }
    } else {
        for (int row = 0; row < f.height; ++row) rows.push_back(row);
    }
    // GIF allows no code size below 2, so a two-colour table still uses 2 and its clear code is 4.
    const int minimumCodeSize =
        std::max(2, TableBits(local ? f.localColors.size() : spec.globalColors.size()));
    const int clear = 1 << minimumCodeSize;
    // The width can stay fixed because a clear code comes before each pixel: the decoder's table
    // never grows, so its codes never widen.
    const int codeBits = minimumCodeSize + 1;
    std::vector<BYTE> packed;
    uint32_t buffer = 0;
    int bits = 0;
    // Packs codes from the low bit up. With 3-bit codes, 4, 1, 4 fill nine bits as 0x10C: the byte
    // 0x0C goes out and one bit, 1, stays in buffer for the next code.
    auto put = [&](int code) {
        buffer |= uint32_t(code) << bits;
        for (bits += codeBits; bits >= 8; bits -= 8, buffer >>= 8) packed.push_back(BYTE(buffer));
    };
    for (int row : rows) {
        for (int x = 0; x < f.width; ++x) {
            put(clear);
            put(f.pixels[size_t(row * f.width + x)]);
        }
    }
    // The code after clear ends the data. The bits still waiting then go out as a last byte,
    // padded with zeros.
    put(clear + 1);
    if (bits > 0) packed.push_back(BYTE(buffer));
    out.push_back(BYTE(minimumCodeSize));
    // Data travels in blocks of at most 255 bytes, each after its length: 600 bytes would become
    // 255, 255 and 90. The zero length written after the loop ends the chain.
    for (size_t at = 0; at < packed.size(); at += 255) {
        const size_t n = std::min<size_t>(255, packed.size() - at);
        out.push_back(BYTE(n));
        out.insert(out.end(), packed.begin() + long(at), packed.begin() + long(at + n));
    }
    out.push_back(0);
    out.push_back(0x3B);
    return out;
}

// The order matches kBlack, kRed, kSky, kWhite, so index n decodes to the nth of those.
const std::vector<Rgb> kFourColors = {{0, 0, 0}, {255, 0, 0}, {0, 128, 255}, {255, 255, 255}};

TEST(ResourceImages, DecodesInterlacedRowsInDisplayOrder) {
    GifSpec spec{1, 10, kFourColors, -1, {0, 0, 1, 10, true, {}, {}}};
    // Colours repeat every four rows. Rows left in file order would put row 8, index 0, second in
    // the image, giving black where red is expected.
    for (int row = 0; row < 10; ++row) spec.frame.pixels.push_back(BYTE(row % 4));
    const std::vector<BYTE> gif = BuildGif(spec);
    Image image;
    ASSERT_TRUE(platform::DecodeResourceImage(gif.data(), gif.size(), image));
    const uint32_t colors[] = {kBlack, kRed, kSky, kWhite};
    ASSERT_EQ(image.pixels.size(), 10u);
    for (int row = 0; row < 10; ++row) EXPECT_EQ(image.pixels[size_t(row)], colors[row % 4]) << row;
}

TEST(ResourceImages, PlacesTheFrameOnItsScreenAndCutsWhatLiesOutside) {
    // A 3 x 2 frame at (2, 1) on a 4 x 3 screen, with its own colours: its last column and
    // nothing else is cut; the rest of the screen is transparent.
    GifSpec spec{4, 3, {}, -1, {2, 1, 3, 2, false, {{10, 20, 30}, {40, 50, 60}}, {0, 1, 0, 1, 0, 1}}};
    const std::vector<BYTE> gif = BuildGif(spec);
    Image image;
    ASSERT_TRUE(platform::DecodeResourceImage(gif.data(), gif.size(), image));
    // A is (10, 20, 30) and B is (40, 50, 60) in hex. The frame covers columns 2 to 4 of a screen
    // that ends at column 3, so its rows A B A and B A B keep their first two pixels.
    const uint32_t A = 0xFF0A141E, B = 0xFF28323C, _ = kClear;
    const std::vector<uint32_t> expected = {_, _, _, _,  //
                                            _, _, A, B,  //
                                            _, _, B, A};
    EXPECT_EQ(image.pixels, expected);
}

TEST(ResourceImages, RefusesDamagedAndOversizedImages) {
    GifSpec good{2, 2, kFourColors, -1, {0, 0, 2, 2, false, {}, {0, 1, 2, 3}}};
    GifSpec noColors{2, 2, {}, -1, {0, 0, 2, 2, false, {}, {0, 1, 0, 1}}};
    // The two oversized cases differ in where the limit is passed: huge has too wide a screen,
    // hugeFrame too wide a frame on a 1 x 1 screen.
    GifSpec huge{platform::kMaxImageSide + 1, 1, kFourColors, -1, {0, 0, 1, 1, false, {}, {0}}};
    GifSpec hugeFrame{1, 1, kFourColors, -1, {0, 0, platform::kMaxImageSide + 1, 1, false, {}, {}}};
    // The frame gets all its pixels, so BuildGif stays within the vector and the file is refused
    // for its size, not for missing data.
    hugeFrame.frame.pixels.assign(size_t(platform::kMaxImageSide + 1), 0);
    Image image;
    const std::vector<BYTE> valid = BuildGif(good);
    // A successful decode fills image first, so the checks below show that a failure empties it
    // instead of leaving the old pixels.
    ASSERT_TRUE(platform::DecodeResourceImage(valid.data(), valid.size(), image));
    for (const GifSpec& spec : {noColors, huge, hugeFrame}) {
        const std::vector<BYTE> gif = BuildGif(spec);
        EXPECT_FALSE(platform::DecodeResourceImage(gif.data(), gif.size(), image));
        EXPECT_TRUE(image.pixels.empty());
    }
    // Every cut of a GIF and of a PNG before its last data byte fails cleanly.
    for (size_t length = 0; length + 2 < valid.size(); ++length) {
        // The file ends with the zero block length and the trailer byte. The longest cut tried is
        // three bytes short, so it also loses the last byte of compressed data.
        EXPECT_FALSE(platform::DecodeResourceImage(valid.data(), length, image)) << length;
    }
    // Flipped bytes give an image of the size it claims or nothing (and, under the sanitizers,
    // no access outside the data).
    for (size_t at = 0; at < valid.size(); ++at) {
        std::vector<BYTE> damaged = valid;
        damaged[at] ^= 0xA5;
        if (platform::DecodeResourceImage(damaged.data(), damaged.size(), image)) {
            EXPECT_EQ(image.pixels.size(), size_t(image.width) * size_t(image.height)) << at;
        } else {
            EXPECT_TRUE(image.pixels.empty()) << at;
        }
    }
    HRSRC png = FindResourceW(Program(), MAKEINTRESOURCEW(10), RT_BITMAP);
    ASSERT_NE(png, nullptr);
    const auto* pngData = static_cast<const BYTE*>(LockResource(LoadResource(Program(), png)));
    const size_t pngSize = SizeofResource(Program(), png);
    for (size_t length = 0; length + 12 < pngSize; ++length) {  // the last 12 bytes are IEND
        EXPECT_FALSE(platform::DecodeResourceImage(pngData, length, image)) << length;
    }
    std::vector<BYTE> flipped(pngData, pngData + pngSize);
    // The signature takes 8 bytes and IHDR 25, so when IDAT comes next its data starts at offset
    // 41, after the chunk's length and type.
    flipped[45] ^= 0x10;  // inside the compressed pixels: the CRC no longer matches
    EXPECT_FALSE(platform::DecodeResourceImage(flipped.data(), flipped.size(), image));
    EXPECT_FALSE(platform::DecodeResourceImage(nullptr, 0, image));
}

}  // namespace
