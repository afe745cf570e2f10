// Pixel memory of bitmaps, window backing stores and the device framebuffer.
#pragma once

#include <memory>
#include <mutex>
#include <vector>

#include "platform/types.h"

namespace platform::gdi {

enum class PixelFormat { Rgb32, Rgb24, Mono1 };

// Largest side and pixel count of one surface: bitmap sizes can come from files.
constexpr int kMaxSurfaceSide = 16384;
constexpr int64_t kMaxSurfacePixels = int64_t(64) << 20;

// Rows are stored as in a device-independent bitmap: 32-bit pixels are B, G, R, unused bytes;
// 24-bit pixels B, G, R with rows padded to 4 bytes; 1-bit rows padded to 4 bytes (a set bit is
// white). Pixels are read and written under lock(); drawing from several threads is safe.
// A surface that is all one colour (new, or a 32-bit one filled whole) keeps only that colour
// until its rows are first asked for: a screen that is measured on but never drawn holds no
// pixel memory. Bits() and Row() stay valid for the surface's life once given out.
class Surface {
  public:
    // Null when the size is not positive or beyond the limits.
    static std::shared_ptr<Surface> Create(int width, int height, PixelFormat format, bool bottomUp = false);

    int Width() const { return width_; }
    int Height() const { return height_; }
    PixelFormat Format() const { return format_; }
    int BitsPerPixel() const;
    int Stride() const { return stride_; }
    bool BottomUp() const { return bottomUp_; }
    uint8_t* Bits() {
        if (bits_.empty()) Materialize();
        return bits_.data();
    }
    std::mutex& Lock() const { return lock_; }

    // Callers hold Lock() and pass coordinates inside the surface.
    uint8_t* Row(int y) { return Bits() + size_t(bottomUp_ ? height_ - 1 - y : y) * size_t(stride_); }
    COLORREF Get(int x, int y);
    void Set(int x, int y, COLORREF color);
    // Fills the part of `rect` inside the surface.
    void Fill(const RECT& rect, COLORREF color);
    RECT Bounds() const { return RECT{0, 0, width_, height_}; }

  private:
    Surface(int width, int height, PixelFormat format, bool bottomUp, int stride);
    // Gives the surface its rows, every pixel in the colour it has held so far.
    void Materialize();
    int width_;
    int height_;
    PixelFormat format_;
    bool bottomUp_;
    int stride_;
    std::vector<uint8_t> bits_;  // empty while every pixel is uniformPixel_
    uint32_t uniformPixel_ = 0;
    mutable std::mutex lock_;
};

// Locks one or two surfaces (the same one once) without risk of lock-order inversion.
class SurfaceLock {
  public:
    explicit SurfaceLock(const Surface& a) : first_(a.Lock()) {}
    SurfaceLock(const Surface& a, const Surface& b);
    ~SurfaceLock();
    SurfaceLock(const SurfaceLock&) = delete;
    SurfaceLock& operator=(const SurfaceLock&) = delete;

  private:
    std::unique_lock<std::mutex> first_;
    std::unique_lock<std::mutex> second_;
};

}  // namespace platform::gdi
