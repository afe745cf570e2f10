// Maps made in the Options menu's managers change the session that uses them: the bytes a key
// sends, checked at the link, and the colours the screen draws, checked on the screen.
#include <functional>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "common/settings/property_grid.h"
#include "platform/testing/device_input.h"
#include "platform/testing/screen_capture.h"
#include "tests/app/connected_app_fixture.h"
#include "tests/app/screen_text.h"
#include "tests/common/kit/window_test_support.h"

namespace {

using platform::testing::PressKey;
using platform::testing::RunUntilIdle;

constexpr WORD kNewMap = 1280;

class MapManagersAppTest : public ConnectedAppTest {
  protected:
    // The manager of `command` makes a new map: its editor gets `edit`, OK saves it as New.inx,
    // and the name edit that follows is left as it is.
    void MakeNewMap(WORD command, std::function<void(IDvPropertyGrid& grid)> edit) {
        device_.Script().AnswerDialog(IDCANCEL, [&](HWND manager) {
            device_.Script().AnswerDialog(IDOK, [&](HWND editor) {
                edit(*reinterpret_cast<IDvPropertyGrid*>(GetWindowLongPtrW(editor, GWLP_USERDATA)));
            });
            SendMessageW(manager, WM_COMMAND, kNewMap, 0);
            PressKey(VK_ESCAPE);
            RunUntilIdle();
        });
        Command(command);
        EXPECT_EQ(device_.Script().Pending(), 0u);
    }
    void Send(const std::string& bytes) {
        ASSERT_EQ(ws::send(peer_, bytes.data(), int(bytes.size()), 0), int(bytes.size()));
    }
    bool ScreenShows(const std::string& text) {
        return ServeUntil([&] { return ScreenText(*app_).find(text) != std::string::npos; }, kProcessPatience);
    }
};

TEST_F(MapManagersAppTest, AKeyMapMadeInItsEditorDecidesWhatTheKeysSend) {
    ASSERT_NO_FATAL_FAILURE(Start());
    MakeNewMap(IDM_KEY_MAPS, [](IDvPropertyGrid& grid) {
        grid.root->firstChild->SetText(u"\\x01F1!");  // Function Keys / F1
        // Arrow Keys / Application Mode / Up
        grid.root->nextSibling->firstChild->nextSibling->firstChild->nextSibling->nextSibling->SetText(u"\\eOx");
    });
    app_->options.defaults.terminal.keyMap.Assign(u"\\My Documents\\Pelicanterm\\keymap\\New.inx", -1);
    ASSERT_NO_FATAL_FAILURE(Connect());
    PressKey(VK_F1);
    EXPECT_EQ(ReceivedUntil("\x01" "F1!"), "\x01" "F1!");
    // The host switches the cursor keys to application mode: Up sends the alternative set's text.
    Send("\x1b[?1hready");
    ASSERT_TRUE(ScreenShows("ready"));
    PressKey(VK_UP);
    EXPECT_EQ(ReceivedUntil("\x1bOx"), "\x1bOx");
}

TEST_F(MapManagersAppTest, AColourMapMadeInItsEditorColoursTheScreen) {
    ASSERT_NO_FATAL_FAILURE(Start());
    // Colours far from the standard ones for index 1 (red, "Color Index 2") and index 4 (blue,
    // "Color Index 5").
    constexpr COLORREF kRed = RGB(0x12, 0xab, 0x34);
    constexpr COLORREF kBlue = RGB(0xfe, 0xdc, 0x10);
    MakeNewMap(IDM_COLOR_MAPS, [&](IDvPropertyGrid& grid) {
        grid.root->nextSibling->firstChild->value.color = kRed;
        grid.root->nextSibling->nextSibling->nextSibling->nextSibling->firstChild->value.color = kBlue;
    });
    app_->options.defaults.terminal.colorMap.Assign(u"\\My Documents\\Pelicanterm\\colormap\\New.inx", -1);
    ASSERT_NO_FATAL_FAILURE(Connect());
    // On a cleared screen, so that the connection's lines with the listener's port are gone.
    Send("\x1b[H\x1b[2J\x1b[31mRED \x1b[44mON BLUE\x1b[0m plain");
    ASSERT_TRUE(ScreenShows("plain"));
    RunUntilIdle();
    int width = 0, height = 0;
    const std::vector<COLORREF> pixels = platform::testing::ScreenPixels(&width, &height);
    int red = 0, blue = 0;
    for (COLORREF p : pixels) {
        red += (p & 0xFFFFFF) == kRed;
        blue += (p & 0xFFFFFF) == kBlue;
    }
    EXPECT_GT(red, 20);    // the text in the map's red
    EXPECT_GT(blue, 200);  // the cells behind "ON BLUE" in the map's blue
    // The terminal window only: the title names the listener's port.
    RECT area{};
    GetWindowRect(app_->host.terminalWindow, &area);
    ExpectScreenMatchesPicture(device_, "color_map_session", "tools", &area);
}

}  // namespace
