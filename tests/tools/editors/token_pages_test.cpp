// The page routines on grids that other dialogs build (the session-defaults pages hold the
// proxy and the engine items): what they save for the values a user leaves, and what they load.
#include "tools/editors/token_pages.h"

#include <gtest/gtest.h>

#include <string>

#include "common/settings/property_grid.h"
#include "platform/files.h"
#include "platform/testing/device.h"
#include "tools/passwords/stored_password.h"

namespace {

constexpr IDvGridBuildEntry kProxyEntries[] = {
    {0, TOKEN_TCPIP},
    {GRID_ITEM_TEXT, TOKEN_ADDRESS},
    {-1, TOKEN_PROXY},
    {GRID_ITEM_CHOICE, TOKEN_PROXY_TYPE},
    {GRID_ITEM_TEXT, TOKEN_PROXY_ADDRESS},
    {GRID_ITEM_NUMBER, TOKEN_PROXY_PORT},
    {GRID_ITEM_TEXT, TOKEN_PROXY_USER},
    {GRID_ITEM_TEXT, TOKEN_PROXY_PASSWORD},
    {GRID_ITEM_TEXT, TOKEN_PROXY_DIRECT},
};

class TokenPagesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        grid_.Build(kProxyEntries, int32_t(std::size(kProxyEntries)), 0,
                    [](IDvPropertyGridItem* item, int32_t id) { FillTokenEditorChoices(item, id); });
    }
    IDvPropertyGridItem* Item(int32_t id) { return grid_.root->Find(id, nullptr, true); }
    static std::u16string Attribute(IDvXmlNode* element, LPCWSTR name) {
        IDvXmlAttribute* attribute = element ? element->FindAttribute(name, FALSE) : nullptr;
        if (!attribute) return u"<missing>";
        return attribute->value ? attribute->value : u"";  // written as an empty value
    }

    platform::testing::TestDevice device_{[](const std::string& failure) { ADD_FAILURE() << failure; }};
    IDvPropertyGrid grid_;
    IDvSessionDefaults defaults_;
};

TEST_F(TokenPagesTest, AProxyWithoutAddressOrPortIsSavedAsNone) {
    struct Case {
        const char* name;
        UINT type;  // choice index
        LPCWSTR address;
        int32_t port;
        LPCWSTR savedType;
    };
    const Case cases[] = {
        {"HTTP without an address", 1, u"", 8080, u"0"},
        {"SOCKS 5 with port 0", 4, u"proxy.lan", 0, u"0"},
        {"HTTP complete", 1, u"proxy.lan", 3128, u"1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Item(TOKEN_PROXY_TYPE)->GetChoiceList(true)->selected = int32_t(c.type);
        Item(TOKEN_PROXY_ADDRESS)->SetText(c.address);
        Item(TOKEN_PROXY_PORT)->value.number = c.port;
        IDvXmlDocument document;
        IDvXmlNode* tcpip = document.FindPath(u"Defaults/TCPIP", TRUE);
        ExchangeTcpIpPage(tcpip, grid_, defaults_, true);
        EXPECT_EQ(Attribute(tcpip->FindPath(u"ProxyServer", FALSE, nullptr), u"Type"), c.savedType);
    }
    // Set back to none, the login items are hidden and emptied.
    EXPECT_TRUE(Item(TOKEN_PROXY_USER)->flags & GRID_ITEM_HIDDEN);
}

TEST_F(TokenPagesTest, AProxyLoginIsShownForItsTypeAndItsPasswordStoredProtected) {
    IDvXmlDocument document;
    IDvXmlNode* proxy = document.FindPath(u"Defaults/TCPIP/ProxyServer", TRUE);
    proxy->SetAttribute(u"Type", u"5");
    proxy->SetAttribute(u"Address", u"proxy.lan");
    proxy->SetAttribute(u"Port", u"1080");
    proxy->SetAttribute(u"UserName", u"me");
    ASSERT_TRUE(WriteStoredPasswordAttribute(proxy, u"Password", u"hidden"));
    ExchangeTcpIpPage(document.FindPath(u"Defaults/TCPIP", FALSE), grid_, defaults_, false);
    EXPECT_EQ(Item(TOKEN_PROXY_TYPE)->GetSelectedValue(), 5);
    EXPECT_EQ(std::u16string(Item(TOKEN_PROXY_PASSWORD)->GetTextPtr()), u"hidden");
    EXPECT_FALSE(Item(TOKEN_PROXY_USER)->flags & GRID_ITEM_HIDDEN);
    EXPECT_TRUE(Item(TOKEN_PROXY_PASSWORD)->flags & GRID_ITEM_PASSWORD);
    // SOCKS 5 without a login hides the login and empties it.
    Item(TOKEN_PROXY_TYPE)->GetChoiceList(true)->SelectValue(4);
    ASSERT_TRUE(OnTokenEditorControlChanged(grid_, TOKEN_PROXY_TYPE, nullptr, true));
    EXPECT_TRUE(Item(TOKEN_PROXY_USER)->flags & GRID_ITEM_HIDDEN);
    EXPECT_EQ(Item(TOKEN_PROXY_USER)->GetTextPtr(), nullptr);
    ExchangeTcpIpPage(document.FindPath(u"Defaults/TCPIP", FALSE), grid_, defaults_, true);
    EXPECT_EQ(Attribute(proxy, u"Password"), u"");
    EXPECT_EQ(Attribute(proxy, u"Type"), u"4");
}

TEST_F(TokenPagesTest, AMapOfTheSessionDefaultsIsTheShownDefaultOnlyWhileItsFileExists) {
    constexpr IDvGridBuildEntry kTerminal[] = {
        {0, TOKEN_TERMINAL}, {GRID_ITEM_PICK, TOKEN_KEY_MAP}, {GRID_ITEM_PICK, TOKEN_COLOR_MAP}};
    grid_.Build(kTerminal, 3, 0, {});
    CreateDirectoryW(u"\\maps", nullptr);
    HANDLE file = CreateFileW(u"\\maps\\vi keys.inx", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    defaults_.terminal.keyMap.Assign(u"\\maps\\vi keys.inx", -1);
    defaults_.terminal.colorMap.Assign(u"\\maps\\gone.inx", -1);
    IDvXmlDocument document;
    IDvXmlNode* terminal = document.FindPath(u"T/Terminal", TRUE);
    ExchangeTerminalPage(terminal, grid_, defaults_, false);
    EXPECT_EQ(std::u16string(Item(TOKEN_KEY_MAP)->GetTextPtr()), u"vi keys");
    EXPECT_EQ(std::u16string(Item(TOKEN_COLOR_MAP)->GetTextPtr()), u"<default>");
    // The shown default is saved as an empty value; another name as itself.
    Item(TOKEN_COLOR_MAP)->SetText(u"night");
    ExchangeTerminalPage(terminal, grid_, defaults_, true);
    EXPECT_EQ(Attribute(terminal, u"KeyMap"), u"");
    EXPECT_EQ(Attribute(terminal, u"ColorMap"), u"night");
}

}  // namespace
