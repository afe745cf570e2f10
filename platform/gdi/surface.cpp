/*
 * Stores pixels in three formats and delays allocating them for as long as one colour describes
 * the whole surface. Create checks the size and works out the row length; the first access through
 * Row or Bits then calls Materialize, which writes out the remembered colour. Get, Set and partial
 * fills all go through Row, so even a read allocates the memory. None of them takes the mutex: the
 * caller holds a SurfaceLock around them.
 */
#include "platform/gdi/surface.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/region.h"

namespace platform::gdi {

std::shared_ptr<Surface> Surface::Create(int width, int height, PixelFormat format, bool bottomUp) {
    if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide) return nullptr;
    if (int64_t(width) * height > kMaxSurfacePixels) return nullptr;
    int bits = format == PixelFormat::Rgb32 ? 32 : format == PixelFormat::Rgb24 ? 24 : 1;
    // Rounds a row up to whole 32-bit words: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
    // words, so 16 bytes.
    int stride = ((width * bits + 31) / 32) * 4;
    // The constructor is private, which rules out std::make_shared here.
    return std::shared_ptr<Surface>(new Surface(width, height, format, bottomUp, stride));
}

Surface::Surface(int width, int height, PixelFormat format, bool bottomUp, int stride)
    : width_(width), height_(height), format_(format), bottomUp_(bottomUp), stride_(stride) {}

void Surface::Materialize() {
    bits_.assign(size_t(stride_) * size_t(height_), 0);
    if (uniformPixel_ == 0) return;
    // Only 32-bit surfaces take another colour before they have rows (Fill).
    auto* pixels = reinterpret_cast<uint32_t*>(bits_.data());
    // 32-bit rows have no padding, so the pixels form one unbroken run, and with a single colour
    // the row order does not matter.
    std::fill(pixels, pixels + size_t(width_) * size_t(height_), uniformPixel_);
}

int Surface::BitsPerPixel() const {
    return format_ == PixelFormat::Rgb32 ? 32 : format_ == PixelFormat::Rgb24 ? 24 : 1;
}

COLORREF Surface::Get(int x, int y) {
    uint8_t* row = Row(y);
    switch (format_) {
        case PixelFormat::Rgb32:
            return RGB(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
        case PixelFormat::Rgb24:
            return RGB(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
        case PixelFormat::Mono1:
            return (row[x / 8] & (0x80 >> (x % 8))) ? RGB(255, 255, 255) : RGB(0, 0, 0);
    }
    return 0;
}

void Surface::Set(int x, int y, COLORREF color) {
    uint8_t* row = Row(y);
    switch (format_) {
        case PixelFormat::Rgb32:
            row[x * 4] = GetBValue(color);
            row[x * 4 + 1] = GetGValue(color);
            row[x * 4 + 2] = GetRValue(color);
            row[x * 4 + 3] = 0;
            break;
        case PixelFormat::Rgb24:
            row[x * 3] = GetBValue(color);
            row[x * 3 + 1] = GetGValue(color);
            row[x * 3 + 2] = GetRValue(color);
            break;
        // The channel sum decides: (128, 128, 128) gives 384 and sets the bit, (127, 127, 127)
        // gives 381 and clears it, and pure red with 255 also becomes black. Eight pixels share a
        // byte, so the other bits must be kept.
        case PixelFormat::Mono1:
            // A 1-bit target is white only for white (the platform's nearest-colour rule
            // for the two-entry palette, taken at the midpoint).
            if (GetRValue(color) + GetGValue(color) + GetBValue(color) >= 384) {
                row[x / 8] |= uint8_t(0x80 >> (x % 8));
            } else {
                row[x / 8] &= uint8_t(~(0x80 >> (x % 8)));
            }
            break;
    }
}

void Surface::Fill(const RECT& rect, COLORREF color) {
    RECT r = IntersectRects(rect, Bounds());
    if (RectEmpty(r)) return;
    if (format_ == PixelFormat::Rgb32) {
        uint32_t pixel =
            uint32_t(GetBValue(color)) | uint32_t(GetGValue(color)) << 8 | uint32_t(GetRValue(color)) << 16;
        // Remembering the colour is enough only while no rows exist. Once they do, callers may
        // hold pointers into them, so even a whole fill has to write the pixels.
        if (bits_.empty() && r.left == 0 && r.top == 0 && r.right == width_ && r.bottom == height_) {
            uniformPixel_ = pixel;
            return;
        }
        for (int y = r.top; y < r.bottom; ++y) {
            uint32_t* row = reinterpret_cast<uint32_t*>(Row(y));
            std::fill(row + r.left, row + r.right, pixel);
        }
        return;
    }
    for (int y = r.top; y < r.bottom; ++y) {
        for (int x = r.left; x < r.right; ++x) Set(x, y, color);
    }
}

SurfaceLock::SurfaceLock(const Surface& a, const Surface& b) {
    // Locking one std::mutex twice from the same thread is undefined, so a blit within one surface
    // leaves second_ empty.
    if (&a == &b) {
        first_ = std::unique_lock(a.Lock());
        return;
    }
    first_ = std::unique_lock(a.Lock(), std::defer_lock);
    second_ = std::unique_lock(b.Lock(), std::defer_lock);
    // std::lock backs off and retries, so two threads naming the same pair in opposite order
    // cannot deadlock.
    std::lock(first_, second_);
}

SurfaceLock::~SurfaceLock() = default;

}  // namespace platform::gdi
