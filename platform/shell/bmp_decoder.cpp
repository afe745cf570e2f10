/*
 * Turns a "BM" bitmap held in memory into rows of 32-bit pixels, top row first, with alpha in the
 * high byte, then red, green and blue. DecodeBmp checks the headers and every size against the
 * buffer before it reads colours or pixels, so the pixel loop itself needs no bounds checks.
 * Depths up to 8 bits go through a palette, deeper ones through a Channel per colour. Nothing is
 * kept between calls.
 */
#include "platform/shell/bmp_decoder.h"

#include <bit>
#include <climits>

namespace platform::shell {
namespace {

constexpr size_t kFileHeaderBytes = 14;
constexpr DWORD kInfoHeaderBytes = 40;      // BITMAPINFOHEADER; later versions extend it
constexpr DWORD kMaxInfoHeaderBytes = 124;  // BITMAPV5HEADER
constexpr DWORD kRgb = 0;                   // BI_RGB
constexpr DWORD kBitFields = 3;             // BI_BITFIELDS
constexpr DWORD kMaskBytes = 12;            // its red, green and blue masks
constexpr uint32_t kOpaque = 0xFF000000u;

// Assembled byte by byte, lowest first, so neither the host's byte order nor the alignment of p
// matters.
DWORD Read32(const BYTE* p) {
    return DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16) | (DWORD(p[3]) << 24);
}
WORD Read16(const BYTE* p) {
    return WORD(p[0] | (p[1] << 8));
}

// One colour component under a bit mask, scaled to 8 bits.
struct Channel {
    DWORD mask = 0;
    int shift = 0;
    DWORD max = 0;

    explicit Channel(DWORD m) : mask(m) {
        // Shifting by the 32 that countr_zero gives for zero would be undefined; max stays 0 and
        // Of then returns 0.
        if (mask == 0) return;
        shift = std::countr_zero(mask);
        max = mask >> shift;
    }
    // In 64 bits: a component of more than 24 bits times 255 does not fit 32.
    uint32_t Of(DWORD pixel) const {
        // With mask 0x7C00, shift is 10 and max 31, so pixel 0x4000 gives 16 * 255 / 31 = 131. The
        // masked value never exceeds max, so the result fits 8 bits even if the mask has gaps.
        return max ? uint32_t(uint64_t((pixel & mask) >> shift) * 255 / max) : 0;
    }
};

struct Masks {
    Channel red, green, blue;
};

uint32_t FromMasks(const Masks& masks, DWORD pixel) {
    return kOpaque | (masks.red.Of(pixel) << 16) | (masks.green.Of(pixel) << 8) | masks.blue.Of(pixel);
}

}  // namespace

bool IsBmpData(const BYTE* data, size_t size) {
    return data && size >= 2 && data[0] == 'B' && data[1] == 'M';
}

bool DecodeBmp(const BYTE* data, size_t size, Image& out) {
    out = Image{};
    // This minimum covers the fixed header reads below and keeps size - kFileHeaderBytes from
    // wrapping.
    if (!IsBmpData(data, size) || size < kFileHeaderBytes + kInfoHeaderBytes) return false;
    DWORD pixelOffset = Read32(data + 10);
    const BYTE* info = data + kFileHeaderBytes;
    DWORD headerBytes = Read32(info);
    if (headerBytes < kInfoHeaderBytes || headerBytes > kMaxInfoHeaderBytes ||
        headerBytes > size - kFileHeaderBytes) {
        return false;
    }
    auto width = int32_t(Read32(info + 4));
    auto height = int32_t(Read32(info + 8));
    WORD planes = Read16(info + 12);
    WORD bits = Read16(info + 14);
    DWORD compression = Read32(info + 16);
    DWORD colorsUsed = Read32(info + 32);
    bool topDown = height < 0;
    // INT32_MIN has no positive counterpart, so it must go before the negation.
    if (height == INT32_MIN || planes != 1) return false;
    if (topDown) height = -height;
    if (width <= 0 || height <= 0 || width > kMaxImageSide || height > kMaxImageSide) return false;

    size_t tableStart = kFileHeaderBytes + headerBytes;
    Masks masks{Channel(0x7C00), Channel(0x03E0), Channel(0x001F)};  // 16 bits: 5-5-5
    if (bits == 24 || bits == 32) masks = Masks{Channel(0xFF0000), Channel(0xFF00), Channel(0xFF)};
    if (compression == kBitFields) {
        if (bits != 16 && bits != 32) return false;
        // The masks follow a 40-byte header; later headers hold them at the same place.
        if (headerBytes != kInfoHeaderBytes && headerBytes < kInfoHeaderBytes + kMaskBytes) return false;
        // With a 40-byte header the masks lie past it, where the headerBytes check does not reach.
        if (size - (kFileHeaderBytes + kInfoHeaderBytes) < kMaskBytes) return false;
        const BYTE* m = info + kInfoHeaderBytes;
        masks = Masks{Channel(Read32(m)), Channel(Read32(m + 4)), Channel(Read32(m + 8))};
        if (headerBytes == kInfoHeaderBytes) tableStart += kMaskBytes;
    } else if (compression != kRgb) {
        return false;
    }

    std::vector<uint32_t> palette;
    if (bits == 1 || bits == 4 || bits == 8) {
        DWORD capacity = DWORD(1) << bits;
        DWORD count = colorsUsed ? colorsUsed : capacity;
        if (count > capacity || count > (size - tableStart) / 4) return false;
        // Sized to capacity, not count, so an index of this depth is always in range.
        palette.resize(capacity, kOpaque);  // indexes beyond the table are black
        for (DWORD i = 0; i < count; ++i) {
            const BYTE* entry = data + tableStart + 4 * i;
            // Entries are stored blue, green, red; the fourth byte is ignored.
            palette[i] = kOpaque | (uint32_t(entry[2]) << 16) | (uint32_t(entry[1]) << 8) | entry[0];
        }
    } else if (bits != 16 && bits != 24 && bits != 32) {
        return false;
    }

    // Rows are padded to 4 bytes: 5 pixels of 24 bits take (120 + 31) / 32 * 4 = 16 bytes, not 15.
    size_t stride = (size_t(width) * bits + 31) / 32 * 4;
    // The first test keeps the subtraction from wrapping. Passing both also means memory is
    // allocated only for pixels the data really holds.
    if (pixelOffset > size || stride * size_t(height) > size - pixelOffset) return false;

    out.width = width;
    out.height = height;
    out.pixels.resize(size_t(width) * size_t(height));
    for (int row = 0; row < height; ++row) {
        // Bottom-up files store the last row first: with height 3, output row 0 reads stored row
        // 2.
        const BYTE* source = data + pixelOffset + stride * size_t(topDown ? row : height - 1 - row);
        uint32_t* target = out.pixels.data() + size_t(row) * size_t(width);
        for (int x = 0; x < width; ++x) {
            switch (bits) {
                case 1:
                    // The leftmost pixel is in the highest bit.
                    target[x] = palette[(source[x / 8] >> (7 - x % 8)) & 1];
                    break;
                case 4:
                    // Even x takes the high half of the byte, odd x the low half.
                    target[x] = palette[(source[x / 2] >> (x % 2 ? 0 : 4)) & 0xF];
                    break;
                case 8:
                    target[x] = palette[source[x]];
                    break;
                case 16:
                    target[x] = FromMasks(masks, Read16(source + 2 * x));
                    break;
                case 24: {
                    const BYTE* p = source + 3 * x;
                    target[x] = FromMasks(masks, DWORD(p[0]) | (DWORD(p[1]) << 8) | (DWORD(p[2]) << 16));
                    break;
                }
                default:
                    target[x] = FromMasks(masks, Read32(source + 4 * x));
                    break;
            }
        }
    }
    return true;
}

}  // namespace platform::shell
