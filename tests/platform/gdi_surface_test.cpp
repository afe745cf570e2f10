// Pixel memory: a surface that holds one colour without rows reads and draws like one with them.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/gdi/surface.h"

namespace {

using platform::gdi::PixelFormat;
using platform::gdi::Surface;

// The three channels differ within each colour, so a swapped or dropped channel shows up as a
// mismatch.
constexpr COLORREF kRed = RGB(200, 10, 20);
constexpr COLORREF kBlue = RGB(5, 6, 250);

TEST(SurfaceTest, AWholeFillIsWhatEveryPixelReadsUntilDrawnOver) {
    auto surface = Surface::Create(7, 5, PixelFormat::Rgb32, true);
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->Get(6, 4), RGB(0, 0, 0));
    surface->Fill(surface->Bounds(), kRed);
    surface->Set(3, 2, kBlue);
    EXPECT_EQ(surface->Get(3, 2), kBlue);
    EXPECT_EQ(surface->Get(0, 0), kRed);
    EXPECT_EQ(surface->Get(6, 4), kRed);
    // Filling the whole surface again once it has rows replaces what was drawn.
    surface->Fill(RECT{-3, -3, 20, 20}, kBlue);
    // The rectangle just filled reaches past the 7 by 5 surface on each side, so it has to be
    // clipped and still cover everything, including the pixel at (3, 2) that was drawn blue
    // before.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) ASSERT_EQ(surface->Get(x, y), kBlue) << x << "," << y;
}

TEST(SurfaceTest, RowsAskedForAfterAWholeFillHoldItsPixelsAndStayPut) {
    auto surface = Surface::Create(3, 2, PixelFormat::Rgb32);
    ASSERT_TRUE(surface);
    surface->Fill(surface->Bounds(), kRed);
    uint8_t* bits = surface->Bits();
    // Bytes lie in memory as blue, green, red and a zero, so kRed is stored as 20, 10, 200, 0.
    const uint8_t pixel[4] = {GetBValue(kRed), GetGValue(kRed), GetRValue(kRed), 0};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(std::memcmp(bits + i * 4, pixel, 4), 0) << i;
    // A later whole fill must write into the rows already handed out, since callers may still hold
    // the pointer.
    surface->Fill(surface->Bounds(), kBlue);
    EXPECT_EQ(surface->Bits(), bits);
    EXPECT_EQ(surface->Row(1), bits + surface->Stride());
    EXPECT_EQ(surface->Get(2, 1), kBlue);
}

TEST(SurfaceTest, OtherFormatsStartBlackAndFillPixelByPixel) {
    for (const PixelFormat format : {PixelFormat::Rgb24, PixelFormat::Mono1}) {
        // Nine pixels do not fit one byte at one bit each, so x = 8 tests the second byte of a
        // Mono1 row.
        auto surface = Surface::Create(9, 3, format);
        ASSERT_TRUE(surface);
        EXPECT_EQ(surface->Get(8, 2), RGB(0, 0, 0));
        surface->Fill(surface->Bounds(), RGB(255, 255, 255));
        EXPECT_EQ(surface->Get(8, 2), RGB(255, 255, 255));
        EXPECT_EQ(surface->Get(0, 0), RGB(255, 255, 255));
    }
}

}  // namespace
