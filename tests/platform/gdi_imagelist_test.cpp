// Image lists: adding images with masks from a bitmap or a colour key, the drawing styles, and
// the shell's system list.
#include "platform/shell.h"
#include "platform/user.h"
#include "tests/platform/gdi_drawing_support.h"

namespace {

using gdi_test::Canvas;

constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kGround = RGB(0, 160, 0);
constexpr COLORREF kA = RGB(200, 100, 40);
constexpr COLORREF kB = RGB(20, 40, 240);

// Two 3 x 2 images side by side: the first all kA, the second kB with its left column keyed.
void PaintStrip(const Canvas& strip) {
    strip.Fill(RECT{0, 0, 3, 2}, kA);
    strip.Fill(RECT{3, 0, 6, 2}, kB);
    strip.Fill(RECT{3, 0, 4, 2}, kKey);
}

TEST(GdiImageListTest, MaskedImagesDrawInEachStyle) {
    Canvas strip(6, 2);
    PaintStrip(strip);
    HIMAGELIST list = ImageList_Create(3, 2, ILC_COLOR32 | ILC_MASK, 2, 2);
    ASSERT_TRUE(list);
    EXPECT_EQ(ImageList_AddMasked(list, strip.Bitmap(), kKey), 0);
    EXPECT_EQ(ImageList_AddMasked(list, strip.Bitmap(), kKey), 2);
    EXPECT_EQ(ImageList_GetImageCount(list), 4);
    int width = 0, height = 0;
    ASSERT_TRUE(ImageList_GetIconSize(list, &width, &height));
    EXPECT_EQ(width, 3);
    EXPECT_EQ(height, 2);

    const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
    auto half = [&](COLORREF c) {
        return RGB((GetRValue(c) + GetRValue(highlight)) / 2, (GetGValue(c) + GetGValue(highlight)) / 2,
                   (GetBValue(c) + GetBValue(highlight)) / 2);
    };
    const struct {
        const char* name;
        COLORREF bkColor;
        UINT style;
        COLORREF keyed;   // what the keyed column shows
        COLORREF opaque;  // what the other pixels show
    } cases[] = {
        {"normal without a background", CLR_NONE, ILD_NORMAL, kGround, kB},
        {"normal with a background", RGB(1, 2, 3), ILD_NORMAL, RGB(1, 2, 3), kB},
        {"transparent", RGB(1, 2, 3), ILD_TRANSPARENT, kGround, kB},
        {"selected", CLR_NONE, ILD_SELECTED, kGround, half(kB)},
        {"mask", CLR_NONE, ILD_MASK, RGB(255, 255, 255), RGB(0, 0, 0)},
    };
    for (const auto& c : cases) {
        Canvas dest(5, 3, kGround);
        ImageList_SetBkColor(list, c.bkColor);
        ASSERT_TRUE(ImageList_Draw(list, 1, dest.Dc(), 1, 1, c.style)) << c.name;
        EXPECT_EQ(dest.At(0, 1), kGround) << c.name;
        EXPECT_EQ(dest.At(1, 1), c.keyed) << c.name;
        EXPECT_EQ(dest.At(1, 2), c.keyed) << c.name;
        EXPECT_EQ(dest.At(2, 1), c.opaque) << c.name;
        EXPECT_EQ(dest.At(3, 2), c.opaque) << c.name;
        EXPECT_EQ(dest.At(4, 1), kGround) << c.name;
        EXPECT_EQ(dest.At(2, 0), kGround) << c.name;
    }
    // The keyed pixels of the image itself became black.
    Canvas dest(3, 2, kGround);
    ImageList_SetBkColor(list, CLR_NONE);
    ASSERT_TRUE(ImageList_Draw(list, 0, dest.Dc(), 0, 0, ILD_NORMAL));
    EXPECT_EQ(dest.At(0, 0), kA);
    EXPECT_FALSE(ImageList_Draw(list, 4, dest.Dc(), 0, 0, ILD_NORMAL));
    EXPECT_FALSE(ImageList_Draw(list, -1, dest.Dc(), 0, 0, ILD_NORMAL));
    ASSERT_TRUE(ImageList_Destroy(list));
    EXPECT_FALSE(ImageList_Draw(list, 0, dest.Dc(), 0, 0, ILD_NORMAL));
    EXPECT_EQ(ImageList_GetImageCount(list), 0);
}

TEST(GdiImageListTest, AddTakesAOneBitMaskAndOnlyWholeImages) {
    Canvas strip(6, 2);
    PaintStrip(strip);
    // Mask rows: white (transparent) on the second column of each image.
    static const BYTE maskRows[] = {0b01001000, 0, 0b01001000, 0};
    HBITMAP mask = CreateBitmap(6, 2, 1, 1, maskRows);
    HIMAGELIST masked = ImageList_Create(3, 2, ILC_COLOR32 | ILC_MASK, 1, 1);
    HIMAGELIST plain = ImageList_Create(3, 2, ILC_COLOR32, 1, 1);
    ASSERT_EQ(ImageList_Add(masked, strip.Bitmap(), mask), 0);
    ASSERT_EQ(ImageList_Add(plain, strip.Bitmap(), mask), 0);
    EXPECT_EQ(ImageList_GetImageCount(masked), 2);
    Canvas dest(3, 1, kGround);
    ASSERT_TRUE(ImageList_Draw(masked, 0, dest.Dc(), 0, 0, ILD_TRANSPARENT));
    EXPECT_EQ(dest.At(0, 0), kA);
    EXPECT_EQ(dest.At(1, 0), kGround);
    EXPECT_EQ(dest.At(2, 0), kA);
    // A list without masks draws every pixel, the key colour included.
    ASSERT_TRUE(ImageList_Draw(plain, 1, dest.Dc(), 0, 0, ILD_TRANSPARENT));
    EXPECT_EQ(dest.At(0, 0), kKey);
    EXPECT_EQ(ImageList_AddMasked(plain, strip.Bitmap(), kKey), 2);
    ASSERT_TRUE(ImageList_Draw(plain, 3, dest.Dc(), 0, 0, ILD_TRANSPARENT));
    EXPECT_EQ(dest.At(0, 0), kKey);

    // Too narrow or too short for one image, or not a bitmap.
    HIMAGELIST wide = ImageList_Create(8, 2, ILC_MASK, 1, 1);
    HIMAGELIST tall = ImageList_Create(3, 3, ILC_MASK, 1, 1);
    EXPECT_EQ(ImageList_Add(wide, strip.Bitmap(), nullptr), -1);
    EXPECT_EQ(ImageList_Add(tall, strip.Bitmap(), nullptr), -1);
    EXPECT_EQ(ImageList_Add(masked, HBITMAP(GetStockObject(WHITE_BRUSH)), nullptr), -1);
    EXPECT_FALSE(ImageList_Create(0, 2, ILC_MASK, 1, 1));
    for (HIMAGELIST list : {masked, plain, wide, tall}) EXPECT_TRUE(ImageList_Destroy(list));
    DeleteObject(mask);
}

TEST(GdiImageListTest, SystemListHoldsTheFiveShellIcons) {
    HIMAGELIST list = platform::kSystemImageList;
    int width = 0, height = 0;
    ASSERT_TRUE(ImageList_GetIconSize(list, &width, &height));
    EXPECT_EQ(width, 16);
    EXPECT_EQ(height, 16);
    EXPECT_EQ(ImageList_GetImageCount(list), int(platform::kSystemIconCount));
    // It is the shell's: neither grown nor destroyed.
    Canvas strip(16, 16);
    EXPECT_EQ(ImageList_Add(list, strip.Bitmap(), nullptr), -1);
    EXPECT_FALSE(ImageList_Destroy(list));

    Canvas canvas(5 * 18, 36, GetSysColor(COLOR_WINDOW));
    for (int i = 0; i < platform::kSystemIconCount; ++i) {
        EXPECT_TRUE(ImageList_Draw(list, i, canvas.Dc(), 1 + 18 * i, 1, ILD_NORMAL));
        EXPECT_TRUE(ImageList_Draw(list, i, canvas.Dc(), 1 + 18 * i, 19, ILD_SELECTED));
    }
    // The corners of the document are see-through.
    EXPECT_EQ(canvas.At(1, 1), GetSysColor(COLOR_WINDOW));
    EXPECT_FALSE(ImageList_Draw(list, platform::kSystemIconCount, canvas.Dc(), 0, 0, ILD_NORMAL));
    gdi_test::ExpectMatchesFixture(canvas, "system_icons");
}

}  // namespace
