// The recent-session list in recent.sessions.inx and the Recent popup it fills.
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/recent_sessions.h"
#include "app/settings/data_home.h"
#include "tests/app/app_fixture.h"

namespace {

class RecentSessionsTest : public AppTest {
  protected:
    void SetUp() override { ASSERT_TRUE(ValidateHomeFolder(options_.homePath, u"\\My Documents")); }
    struct Item {
        std::u16string text;
        ULONG_PTR capture;
        bool grayed;
        bool operator==(const Item&) const = default;
    };
    // The Recent popup as it opens.
    std::vector<Item> Menu() {
        HMENU menu = CreatePopupMenu();
        AppendMenuW(menu, MF_STRING, IDM_RECENT_FIRST, u"old");
        EXPECT_TRUE(FillRecentMenu(options_, menu));
        std::vector<Item> items;
        for (int i = 0; i < GetMenuItemCount(menu); ++i) {
            WCHAR text[256] = {};
            MENUITEMINFOW info{};
            info.cbSize = sizeof info;
            info.fMask = MIIM_TYPE | MIIM_DATA | MIIM_STATE | MIIM_ID;
            info.dwTypeData = text;
            info.cch = 255;
            GetMenuItemInfoW(menu, UINT(i), TRUE, &info);
            EXPECT_EQ(info.wID, IDM_RECENT_FIRST + UINT(i));
            items.push_back({text, info.dwItemData, (info.fState & MFS_GRAYED) != 0});
        }
        DestroyMenu(menu);
        return items;
    }
    std::string File() const {
        std::ifstream file(device_.Root() + "/My Documents/Pelicanterm/recent.sessions.inx",
                           std::ios::binary);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }

    IDvOptions options_;
};

TEST_F(RecentSessionsTest, TheNewestComesFirstAndTenAreKept) {
    EXPECT_EQ(Menu(), (std::vector<Item>{{u"(none)", 0, true}}));
    AddRecentSession(options_, u"telnet://a", false);
    AddRecentSession(options_, u"ssh://b", true);
    AddRecentSession(options_, u"", true);  // nothing to keep
    EXPECT_EQ(Menu(), (std::vector<Item>{{u"ssh://b", 1, false}, {u"telnet://a", 0, false}}));

    // Opening one again moves it up with its new capture flag; letter case tells addresses apart.
    AddRecentSession(options_, u"telnet://a", true);
    AddRecentSession(options_, u"TELNET://a", false);
    EXPECT_EQ(Menu(), (std::vector<Item>{
                          {u"TELNET://a", 0, false}, {u"telnet://a", 1, false}, {u"ssh://b", 1, false}}));

    for (char16_t c = u'0'; c <= u'9'; ++c)
        AddRecentSession(options_, (std::u16string(u"tcp://h") + c).c_str(), false);
    const std::vector<Item> items = Menu();
    ASSERT_EQ(items.size(), 10u);
    EXPECT_EQ(items.front().text, u"tcp://h9");
    EXPECT_EQ(items.back().text, u"tcp://h0");

    // A menu other than the Recent popup is left alone.
    HMENU other = CreatePopupMenu();
    AppendMenuW(other, MF_STRING, 1230, u"SSH");
    EXPECT_FALSE(FillRecentMenu(options_, other));
    EXPECT_EQ(GetMenuItemCount(other), 1);
    DestroyMenu(other);
}

TEST_F(RecentSessionsTest, APasswordInTheAddressIsNotKept) {
    const struct {
        LPCWSTR typed;
        LPCWSTR kept;
    } cases[] = {
        {u"ssh://u:pw@h", u"ssh://u@h"},     {u"ssh2://u:p:w@h:2222", u"ssh2://u@h:2222"},
        {u"telnet://u:@h", u"telnet://u@h"}, {u"ssh://u@h:22", u"ssh://u@h:22"},
        {u"tcp://h:7", u"tcp://h:7"},        {u"ab://Work/server:ssh", u"ab://Work/server:ssh"},
    };
    for (const auto& c : cases) {
        AddRecentSession(options_, c.typed, false);
        EXPECT_EQ(Menu().front().text, c.kept);
    }
    EXPECT_EQ(File().find("pw"), std::string::npos) << File();
    EXPECT_EQ(File().find("p:w"), std::string::npos) << File();
}

TEST_F(RecentSessionsTest, OtherElementsOfTheFileStayAndClearingRemovesOnlyItems) {
    MakeFile(u"\\My Documents\\Pelicanterm\\recent.sessions.inx");
    std::ofstream(device_.Root() + "/My Documents/Pelicanterm/recent.sessions.inx")
        << "<?xml version=\"1.0\"?>\r\n<PelicantermRecentSessions><Note Text=\"mine\"/>"
           "<Item URL=\"\" StartSessionDataCapture=\"1\"/><Item URL=\"telnet://x\" "
           "StartSessionDataCapture=\"1\"/>"
           "</PelicantermRecentSessions>";
    EXPECT_EQ(Menu(), (std::vector<Item>{{u"telnet://x", 1, false}}));
    AddRecentSession(options_, u"tcp://y", false);
    EXPECT_NE(File().find("Text=\"mine\""), std::string::npos) << File();
    ClearRecentSessions(options_);
    EXPECT_EQ(Menu(), (std::vector<Item>{{u"(none)", 0, true}}));
    EXPECT_NE(File().find("Text=\"mine\""), std::string::npos) << File();
}

}  // namespace
