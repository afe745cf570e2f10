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
        const font_test::Picture picture = font_test::ScreenPicture(kWidth, height);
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
