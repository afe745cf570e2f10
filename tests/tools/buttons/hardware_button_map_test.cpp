// The device's button list, the action names and the map read from HWAppKeys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/xml_document.h"
#include "platform/registry.h"
#include "platform/testing/device.h"
#include "platform/testing/message_pump.h"
#include "tools/buttons/button_actions.h"
#include "tools/buttons/device_buttons.h"
#include "tools/buttons/hardware_button_map.h"

namespace {

class ButtonsTest : public ::testing::Test {
  protected:
    static void SetButtonName(LPCWSTR subkey, const std::u16string& name) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (std::u16string(kShellKeysKey) + u"\\" + subkey).c_str(), 0,
                                  nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, u"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(name.c_str()),
                       DWORD((name.size() + 1) * sizeof(WCHAR)));
        RegCloseKey(key);
    }
    static void DeleteButtonList() {
        HKEY keys = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kShellKeysKey, 0, KEY_ALL_ACCESS, &keys), ERROR_SUCCESS);
        for (LPCWSTR button : {u"40C1", u"40C2", u"40C3", u"40C4"}) RegDeleteKeyW(keys, button);
        RegCloseKey(keys);
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kShellKeysKey);
    }
    // The map of a HWAppKeys element with the attributes of `xml`, as (key, action) pairs.
    static std::vector<std::pair<int, int>> MapOf(const std::string& xml) {
        IDvXmlDocument document;
        EXPECT_TRUE(document.Parse(xml.data(), xml.size()));
        IDvHardwareButtonMap* map = LoadHardwareButtonMap(document.FindPath(u"HWAppKeys", FALSE));
        std::vector<std::pair<int, int>> pairs;
        for (const IDvHardwareButtonMap* entry = map; entry; entry = entry->next)
            pairs.emplace_back(entry->keyCode, entry->action);
        delete map;
        return pairs;
    }

    platform::testing::TestDevice device_{[](const std::string& failure) { ADD_FAILURE() << failure; }};
};

TEST_F(ButtonsTest, ANewDeviceListsItsFourButtonsAndAnEmptyNameIsNumbered) {
    EXPECT_EQ(EnumerateDeviceButtons(nullptr), 4);
    SetButtonName(u"40C3", u"");
    IDvStringArray names;
    ASSERT_EQ(EnumerateDeviceButtons(&names), 4);
    ASSERT_EQ(names.count, 4);
    EXPECT_EQ(std::u16string(names.items[0]), u"Button 1 (Ctrl+F5)");
    EXPECT_EQ(std::u16string(names.items[2]), u"Button 3");
}

TEST_F(ButtonsTest, TheListEndsAtTheFirstMissingButton) {
    HKEY keys = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kShellKeysKey, 0, KEY_ALL_ACCESS, &keys), ERROR_SUCCESS);
    ASSERT_EQ(RegDeleteKeyW(keys, u"40C2"), ERROR_SUCCESS);
    RegCloseKey(keys);
    EXPECT_EQ(EnumerateDeviceButtons(nullptr), 1);
    EXPECT_EQ(MapOf(R"(<HWAppKeys 0xC1="Tab" 0xC3="ESC"/>)"), (std::vector<std::pair<int, int>>{{0xC1, 9}}));
}

TEST_F(ButtonsTest, ActionNamesCompareWithoutCase) {
    const struct {
        LPCWSTR name;
        int32_t code;
    } cases[] = {
        {u"ESC", 27},         {u"tab", 9},           {u"f5", 116},       {u"F12", 123},
        {u"page down", 34},   {u"Break", 3},         {u"Send Macro", 501}, {u"<ctrl> key panel", 502},
        {u"Scroll Lock", 503}, {u"Scroll", -1},      {u"", -1},          {nullptr, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ActionCodeFromName(c.name), c.code) << (c.name ? std::string(c.name, c.name + 3) : "null");
}

TEST_F(ButtonsTest, TheMapHoldsTheValidActionsInKeyOrder) {
    EXPECT_EQ(MapOf(R"(<HWAppKeys 0xC4="Scroll Lock" 0xC2="f5" 0xC1="Warp" 0xC3="Delete" 0xC5="ESC"/>)"),
              (std::vector<std::pair<int, int>>{{0xC2, 116}, {0xC3, 46}, {0xC4, 503}}));
    EXPECT_TRUE(MapOf(R"(<HWAppKeys 0xC1="Warp"/>)").empty());
    EXPECT_TRUE(MapOf(R"(<Other 0xC1="ESC"/>)").empty());
}

TEST_F(ButtonsTest, WithoutTheButtonListNoMapIsBuilt) {
    DeleteButtonList();
    EXPECT_EQ(EnumerateDeviceButtons(nullptr), 0);
    EXPECT_TRUE(MapOf(R"(<HWAppKeys 0xC1="ESC"/>)").empty());
}

TEST_F(ButtonsTest, TheActionMenuGivesTheChosenNameOrTheDefault) {
    device_.Script().AnswerPopupMenu(1);
    EXPECT_EQ(std::u16string(ShowActionMenu(nullptr, u"(none)", 10, 100)), u"(none)");
    device_.Script().CancelPopupMenu();
    EXPECT_EQ(ShowActionMenu(nullptr, u"(none)", 10, 100), nullptr);
    const std::vector<std::u16string> asked = device_.Script().Asked();
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.back(), u"(none) | ESC | Tab | Function Key | Special Key | Send Macro | <CTRL> Key Panel | Scroll Lock");
}

}  // namespace
