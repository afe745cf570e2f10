// Icon strips from the program's icon sets: the cell size of each screen density, the source
// chosen, centring and stretching, and transparency by the key colour.
#include <iterator>
#include <vector>

#include "common/kit/icon_strip.h"
#include "common/kit/window_painting.h"
#include "tests/common/kit/kit_canvas.h"
#include "tests/common/kit/window_test_support.h"

namespace {

constexpr COLORREF kGreen = RGB(0, 200, 0);

// A bitmap of the program selected into a DC of its own, to read source pixels.
class SourcePixels {
  public:
    explicit SourcePixels(UINT id) : dc_(CreateCompatibleDC(nullptr)) {
        bitmap_ = LoadBitmapW(platform::ProgramModule(), MAKEINTRESOURCEW(id));
        old_ = SelectObject(dc_, bitmap_);
    }
    ~SourcePixels() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }

  private:
    HDC dc_;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ old_ = nullptr;
};

using kit_test::Canvas;

class IconStripTest : public KitDeviceTest {};

TEST_F(IconStripTest, ImageListsTakeTheSmallIconSizeOfTheScreen) {
    struct DensityCase {
        int dpi;
        int cell;     // image size
        UINT source;  // the set drawn from
        int sourceCell;
    };
    const DensityCase cases[] = {
        {96, 16, 2020, 16},
        {132, 20, 2021, 20},  // 22-pixel small icons come from the 20-pixel set at 20 x 20
        {144, 24, 2021, 20},  // centred in a larger cell
        {192, 32, 2022, 32},
    };
    const IDvIconPick picks[] = {{1, 0}, {12, 1}, {11, 2}, {14, 3}};  // index 14 is not in the set
    for (const DensityCase& c : cases) {
        SCOPED_TRACE(c.dpi);
        platform::SetScreen(240 * c.dpi / 96, 320 * c.dpi / 96, c.dpi);
        IDvIconStrip strip{};
        strip.keyColour = kIconKeyColour;
        HIMAGELIST list = BuildIconImageList(strip, picks, int(std::size(picks)));
        ASSERT_TRUE(list);
        int width = 0, height = 0;
        ImageList_GetIconSize(list, &width, &height);
        EXPECT_EQ(width, c.cell);
        EXPECT_EQ(height, c.cell);
        ASSERT_EQ(ImageList_GetImageCount(list), 4);

        SourcePixels source(c.source);
        const int margin = (c.cell - c.sourceCell) / 2;
        for (int image = 0; image < 4; ++image) {
            Canvas canvas(c.cell, c.cell, kGreen);
            ASSERT_TRUE(ImageList_Draw(list, image, canvas.Dc(), 0, 0, ILD_TRANSPARENT));
            // The corners are transparent; the icon's pixels are the set's own.
            EXPECT_EQ(canvas.At(0, 0), kGreen) << image;
            EXPECT_EQ(canvas.At(c.cell - 1, c.cell - 1), kGreen) << image;
            int opaque = 0;
            for (int y = 0; y < c.sourceCell; ++y) {
                for (int x = 0; x < c.sourceCell; ++x) {
                    const COLORREF drawn = canvas.At(margin + x, margin + y);
                    const COLORREF expected = picks[image].sourceIndex < kProgramIconCount
                                                  ? source.At(picks[image].sourceIndex * c.sourceCell + x, y)
                                                  : kIconKeyColour;
                    if (expected == kIconKeyColour) {
                        ASSERT_EQ(drawn, kGreen) << image << " at " << x << "," << y;
                    } else {
                        ++opaque;
                        ASSERT_EQ(drawn, expected) << image << " at " << x << "," << y;
                    }
                }
            }
            EXPECT_EQ(opaque > 0, picks[image].sourceIndex < kProgramIconCount) << image;
        }
        ImageList_Destroy(list);
    }
}

TEST_F(IconStripTest, TheSourceNearestTheTargetHeightIsLoaded) {
    struct SourceCase {
        int target;
        int sourceCell;
        BYTE scale;
    };
    const SourceCase cases[] = {
        {16, 16, 0}, {18, 16, 0},                           // equally near 16 and 20: the first
        {19, 20, 0}, {26, 20, 0}, {40, 32, 0}, {8, 16, 1},  // twice the target: scaled
        {10, 16, 0},                                        // less than twice: centred
    };
    for (const SourceCase& c : cases) {
        IDvIconStrip strip{};
        strip.keyColour = kIconKeyColour;
        strip.targetCellWidth = strip.targetCellHeight = c.target;
        ASSERT_EQ(strip.LoadSource(kProgramIconSources, int(std::size(kProgramIconSources))), 1);
        EXPECT_EQ(strip.sourceCellHeight, c.sourceCell) << c.target;
        EXPECT_EQ(strip.scale, c.scale) << c.target;
        EXPECT_EQ(strip.sourceTransparent, kIconKeyColour);
        strip.Free();
        EXPECT_EQ(strip.sourceBitmap, nullptr);
    }
}

TEST_F(IconStripTest, LargerSourcesAreStretchedAndTheMaskFollowsTheIcon) {
    IDvIconStrip strip{};
    strip.keyColour = kIconKeyColour;
    strip.targetCellWidth = strip.targetCellHeight = 16;
    ASSERT_EQ(strip.Create(2), 1);
    const IDvIconSource large[] = {{2022, 32, 32}};
    ASSERT_EQ(strip.LoadSource(large, 1), 1);
    EXPECT_EQ(strip.scale, 1);
    strip.CopyIcon(1, 11);  // the stop sign into the second cell
    SourcePixels source(2022);
    // Nearest-pixel halving: cell pixel (x, y) shows source pixel (2x, 2y).
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const COLORREF expected = source.At(11 * 32 + 2 * x, 2 * y);
            ASSERT_EQ(GetPixel(strip.stripDC, 16 + x, y), expected) << x << "," << y;
            const bool transparent = expected == kIconKeyColour;
            ASSERT_EQ(GetPixel(strip.maskDC, x, y), transparent ? RGB(255, 255, 255) : RGB(0, 0, 0));
        }
    }
    // The first cell was never drawn: all key colour.
    EXPECT_EQ(GetPixel(strip.stripDC, 8, 8), kIconKeyColour);
    // Out-of-range cells and icons change nothing.
    strip.CopyIcon(2, 0);
    strip.CopyIcon(0, 99);
    EXPECT_EQ(GetPixel(strip.stripDC, 8, 8), kIconKeyColour);
    strip.Free();
    EXPECT_EQ(strip.stripBitmap, nullptr);
    EXPECT_EQ(strip.keyColour, 0u);
}

TEST_F(IconStripTest, AStripNeedsACellSize) {
    IDvIconStrip strip{};
    strip.keyColour = kIconKeyColour;
    EXPECT_EQ(strip.Create(3), 0);
    EXPECT_EQ(strip.stripBitmap, nullptr);
    EXPECT_EQ(strip.keyColour, 0u);  // the record is zeroed
    strip.targetCellWidth = strip.targetCellHeight = 16;
    EXPECT_EQ(strip.Create(0), 0);
}

}  // namespace
