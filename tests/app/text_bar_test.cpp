// The text bar on the headless device: lines typed into it reach the link whole, followed by
// Enter, and its history of ten lines is kept in text.windows.inx.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/command_ids.h"
#include "app/text_bar.h"
#include "platform/testing/device_input.h"
#include "tests/app/connected_app_fixture.h"

namespace {

constexpr char kHistoryFile[] = "/My Documents/Pelicanterm/options/text.windows.inx";

class TextBarTest : public ConnectedAppTest {
  protected:
    // Types the line into the focused text bar and presses Enter.
    void SendLine(const std::u16string& line) {
        platform::testing::TypeText(line);
        platform::testing::PressKey(VK_RETURN);
        platform::testing::RunUntilIdle();
    }
    std::vector<std::u16string> History() const {
        IDvStringArray items;
        GetTextBarItems(app_->textBar, items);
        return std::vector<std::u16string>(items.items, items.items + items.count);
    }
    std::string HistoryFile() const {
        std::ifstream file(device_.Root() + kHistoryFile, std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
};

TEST_F(TextBarTest, ALineGoesWholeToTheLinkAndToTheTopOfTheHistory) {
    ASSERT_NO_FATAL_FAILURE(Start());
    ASSERT_NO_FATAL_FAILURE(Connect());
    Command(IDM_TEXT_BAR);
    ASSERT_TRUE(IsTextBarVisible(app_->textBar));
    EXPECT_EQ(GetParent(GetFocus()), app_->textBar.comboBox);  // its edit field

    // Enter alone sends only Enter and keeps nothing.
    SendLine(u"");
    const std::string enter = ReceivedUntil("\r");
    EXPECT_TRUE(enter == "\r" || enter == "\r\n") << enter;
    EXPECT_TRUE(History().empty());

    SendLine(u"ls -l");
    EXPECT_EQ(ReceivedUntil("ls -l" + enter), "ls -l" + enter);
    SendLine(u"pwd");
    EXPECT_EQ(ReceivedUntil("pwd" + enter), "pwd" + enter);
    EXPECT_EQ(History(), (std::vector<std::u16string>{u"pwd", u"ls -l"}));
    // The second entry in another letter case: the new text replaces it at the top.
    SendLine(u"LS -L");
    EXPECT_EQ(ReceivedUntil("LS -L" + enter), "LS -L" + enter);
    EXPECT_EQ(History(), (std::vector<std::u16string>{u"LS -L", u"pwd"}));
    // The first entry in another letter case: the history stays as it is.
    SendLine(u"ls -L");
    EXPECT_EQ(ReceivedUntil("ls -L" + enter), "ls -L" + enter);
    EXPECT_EQ(History(), (std::vector<std::u16string>{u"LS -L", u"pwd"}));
    EXPECT_EQ(GetWindowTextLengthW(app_->textBar.comboBox), 0);

    std::vector<std::u16string> expected;
    for (char16_t c = u'a'; c <= u'j'; ++c) {
        SendLine(std::u16string(1, c));
        expected.insert(expected.begin(), std::u16string(1, c));
    }
    EXPECT_EQ(History(), expected);  // ten kept, the oldest gone

    // Shown again after hiding, with the same history; hiding gives the focus back.
    Command(IDM_TEXT_BAR);
    EXPECT_FALSE(IsTextBarVisible(app_->textBar));
    EXPECT_EQ(GetFocus(), app_->host.terminalWindow);
    Command(IDM_TEXT_BAR);
    EXPECT_TRUE(IsTextBarVisible(app_->textBar));
    EXPECT_EQ(History(), expected);
}

TEST_F(TextBarTest, TheHistoryIsReadUpToTheFirstGapAndSavedAtExit) {
    ASSERT_NO_FATAL_FAILURE(Start());
    MakeFile(u"\\My Documents\\Pelicanterm\\options\\text.windows.inx");
    std::ofstream(device_.Root() + kHistoryFile)
        << "<?xml version=\"1.0\"?>\r\n<PelicantermTextWindows><Textbar Item1=\"uptime\" Item2=\"\" "
           "Item3=\"df -h\" "
           "Item5=\"never\"/></PelicantermTextWindows>";
    ASSERT_NO_FATAL_FAILURE(Connect());
    Command(IDM_TEXT_BAR);
    EXPECT_EQ(History(), (std::vector<std::u16string>{u"uptime", u"df -h"}));

    SendLine(u"who");
    HWND main = app_->mainWindow;
    Command(IDM_EXIT);
    ASSERT_TRUE(Ended(main));
    const std::string file = HistoryFile();
    for (const char* item : {"Item1=\"who\"", "Item2=\"uptime\"", "Item3=\"df -h\""})
        EXPECT_NE(file.find(item), std::string::npos) << item << "\n" << file;
    EXPECT_EQ(file.find("never"), std::string::npos) << file;
}

}  // namespace
