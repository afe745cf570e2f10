// A memory DC over a 32-bit top-down bitmap for drawing tests, and reference pictures in
// tests/fixtures/gdi. With PELICAN_WRITE_GDI_FIXTURES set, the picture tests write the
// references instead (look at them before keeping them).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/gdi.h"
#include "tests/platform/font_test_support.h"

namespace gdi_test {

// Owns a DC with a bitmap selected into it, and offers two ways to read the result. At asks GDI
// for one pixel, while Picture copies the bitmap memory directly for comparison with a reference
// file. The two use different channel orders, so their values must not be mixed.
class Canvas {
  public:
    Canvas(int width, int height, COLORREF fill = RGB(255, 255, 255)) : width_(width), height_(height) {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // Negative height puts the top row first in memory, which lets Picture copy rows in order.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void**>(&bits_), nullptr, 0);
        EXPECT_TRUE(dc_ && bitmap_);
        old_ = SelectObject(dc_, bitmap_);
        Fill(RECT{0, 0, width, height}, fill);
    }
    ~Canvas() {
        // The bitmap must leave the DC before it can be deleted.
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    HDC Dc() const { return dc_; }
    HBITMAP Bitmap() const { return bitmap_; }
    COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }
    void Fill(const RECT& r, COLORREF color) const {
        HBRUSH brush = CreateSolidBrush(color);
        FillRect(dc_, &r, brush);
        DeleteObject(brush);
    }
    font_test::Picture Picture() const {
        font_test::Picture picture(width_, height_, 0);
        // Memory holds red in the high byte: RGB(255, 0, 0) is 0xFF0000 here but 0x0000FF from At.
        // Rows of 32-bit pixels have no padding, so one index covers all.
        for (size_t i = 0; i < picture.pixels.size(); ++i) picture.pixels[i] = bits_[i] & 0xFFFFFF;
        return picture;
    }

  private:
    int width_;
    int height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
    // Belongs to bitmap_ and is valid only while that exists.
    uint32_t* bits_ = nullptr;
};

inline void ExpectMatchesFixture(const Canvas& canvas, const std::string& name) {
    font_test::ExpectMatchesPicture(canvas.Picture(),
                                    std::string(PELICAN_SOURCE_DIR) + "/tests/fixtures/gdi/" + name + ".png",
                                    "PELICAN_WRITE_GDI_FIXTURES", name);
}

}  // namespace gdi_test
