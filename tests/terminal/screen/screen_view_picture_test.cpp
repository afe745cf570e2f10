// What a selection looks like on the screen: the composed screen compared with a reference
// picture in tests/fixtures/pictures/view. With PELICAN_WRITE_VIEW_FIXTURES set, the test
// writes the reference instead (look at it before keeping it).

#include "tests/platform/font_test_support.h"
#include "tests/terminal/screen/screen_view_fixture.h"

namespace {

class ScreenViewPictureTest : public ScreenViewTest {
  protected:
    void ExpectTopMatches(const std::string& name, int height) {
        Pump();
        int screenWidth = 0, screenHeight = 0;
        const std::vector<COLORREF> pixels = platform::testing::ScreenPixels(&screenWidth, &screenHeight);
        ASSERT_GE(screenWidth, kWidth);
        ASSERT_GE(screenHeight, height);
        font_test::Picture picture(kWidth, height, 0);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const COLORREF c = pixels[size_t(y) * size_t(screenWidth) + size_t(x)];
                picture.pixels[size_t(y) * kWidth + size_t(x)] =
                    (uint32_t(GetRValue(c)) << 16) | (uint32_t(GetGValue(c)) << 8) | GetBValue(c);
            }
        }
        font_test::ExpectMatchesPicture(
            picture, std::string(PELICAN_SOURCE_DIR) + "/tests/fixtures/pictures/view/" + name + ".png",
            "PELICAN_WRITE_VIEW_FIXTURES", name);
    }
};

TEST_F(ScreenViewPictureTest, SelectionAcrossLines) {
    // No caret in the picture, and no copy on pen lift: the selection stays shown.
    screen->SetConnected(false);
    Feed("Select me across\r\ntwo lines, then\r\n\x1b[4mnot\x1b[0m this \x1b[7mone\x1b[0m");
    Drag(CellX(7), CellY(0), CellX(8), CellY(1));
    ASSERT_TRUE(screen->HasSelection());
    EXPECT_EQ(screen->SelectionText(), u"me across\r\ntwo lines");
    ExpectTopMatches("selection", 4 * 16);
}

}  // namespace
