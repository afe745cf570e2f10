// What the settings tests share: a page with one item of every kind, bound to the attributes
// of one element, and the screen points of its rows.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "common/settings/grid_dialog.h"
#include "platform/testing/device_input.h"
#include "tests/common/kit/window_test_support.h"

namespace settings_test {

enum ItemId : int32_t {
    kConnection = 100,
    kHost = 101,
    kKeyFile = 102,
    kPort = 103,
    kProtocol = 105,
    kCommand = 106,
    kKeepAlive = 107,
    kBackground = 108,
    kTerminal = 110,
    kEmulation = 111,
    kPassword = 112,
    kColumns = 113,
    kTargets = 114,
};

inline const IDvGridBuildEntry kPageEntries[] = {
    {0, kConnection},
    {GRID_ITEM_TEXT, kHost},
    {GRID_ITEM_PICK, kKeyFile},
    {GRID_ITEM_NUMBER, kPort},
    {GRID_ITEM_CHOICE, kProtocol},
    {GRID_ITEM_COMBO, kCommand},
    {GRID_ITEM_BOOL, kKeepAlive},
    {GRID_ITEM_COLOR, kBackground},
    {-1, kTerminal},
    {GRID_ITEM_TEXT, kEmulation},
    {GRID_ITEM_TEXT, kPassword},
    {GRID_ITEM_TEXT, kColumns},
    {GRID_ITEM_COMBO, kTargets},
};

// Signed values on purpose: a negative choice must come back as it was.
inline const IDvPropertyGridItem::ChoicePair kProtocols[] = {
    {u"SSH2", 2}, {u"SSH1", 1}, {u"Telnet", 0}, {u"Serial", -1}};

inline const IDvSettingField kPageFields[] = {
    {0, kHost, IDvSettingKind::Text, u"Host", u"example.org"},
    {0, kKeyFile, IDvSettingKind::Text, u"KeyFile", u""},
    {0, kPort, IDvSettingKind::Number, u"Port", nullptr, 22, 1, 65535},
    {0, kProtocol, IDvSettingKind::Choice, u"Protocol", nullptr, 2, 1, 0, kProtocols, 4},
    {0, kCommand, IDvSettingKind::History, u"Commands", u"", 0, 0, 5},
    {0, kKeepAlive, IDvSettingKind::Bool, u"KeepAlive", nullptr, 1},
    {0, kBackground, IDvSettingKind::Color, u"Background", nullptr, LONG(RGB(0, 0, 0))},
    {kTerminal, kEmulation, IDvSettingKind::TextOrDefault, u"Emulation", u"vt100"},
    {kTerminal, kPassword, IDvSettingKind::Text, u"Secret", u""},
    {kTerminal, kColumns, IDvSettingKind::NumberText, u"Columns", nullptr, 80, 20, 255},
    {kTerminal, kTargets, IDvSettingKind::HostList, u"TargetHost"},
};

inline const IDvSettingsPage kPage = {kPageEntries, int32_t(std::size(kPageEntries)), kPageFields,
                                      int32_t(std::size(kPageFields))};

inline const std::map<int32_t, const char16_t*> kLabels = {
    {kConnection, u"Connection"}, {kHost, u"Host name"},
    {kKeyFile, u"Key file"},      {kPort, u"Port"},
    {kProtocol, u"Protocol"},     {kCommand, u"Command"},
    {kKeepAlive, u"Keep alive"},  {kBackground, u"Background"},
    {kTerminal, u"Terminal"},     {kEmulation, u"Emulation"},
    {kPassword, u"Password"},     {kColumns, u"Columns"},
    {kTargets, u"Ping targets"},
};

// Labels that the programs' string table would give, and the password row's flag.
inline void DressPage(IDvPropertyGrid& grid) {
    for (auto [id, label] : kLabels) {
        if (IDvPropertyGridItem* item = grid.root->Find(id, nullptr, true)) item->label.Reset(label);
    }
    if (IDvPropertyGridItem* password = grid.root->Find(kPassword, nullptr, true))
        password->flags |= GRID_ITEM_PASSWORD;
}

// The page as a settings dialog of the programs would be: the tables, and labels that the
// programs' string table would give.
struct TestPage : IDvGridDialog {
    std::vector<std::pair<WPARAM, int32_t>> notices;  // code, item id
    std::vector<WORD> commands;                       // WM_COMMAND ids that reached the page

    explicit TestPage(IDvXmlNode* settings) {
        page = &kPage;
        element = settings;
    }
    void OnInitDialog() override {
        IDvGridDialog::OnInitDialog();
        DressPage(grid);
    }
    void OnGridNotify(HWND hwnd, WPARAM code, IDvPropertyGridItem* item) override {
        notices.emplace_back(code, item ? item->id : -1);
        if (code == GRIDN_PICK_VALUE && item && item->id == kKeyFile)
            item->SetValueText(u"\\My Documents\\id_rsa");
        IDvGridDialog::OnGridNotify(hwnd, code, item);
    }
    void OnCommand(HWND hwnd, WPARAM wParam, LPARAM lParam) override {
        commands.push_back(LOWORD(wParam));
        IDvGridDialog::OnCommand(hwnd, wParam, lParam);
    }
    IDvPropertyGridItem* Item(int32_t id) { return grid.root ? grid.root->Find(id, nullptr, true) : nullptr; }
};

// The screen point of a row's label (or of its value with `value`), as it is scrolled now.
inline POINT RowPoint(const IDvPropertyGrid& grid, const IDvPropertyGridItem* item, bool value = false) {
    POINT p{(item->rectangle.left + item->rectangle.right) / 2,
            (value ? item->rectangle.bottom - 4 : item->rectangle.top + 5) - grid.scrollOffset};
    ClientToScreen(grid.window, &p);
    return p;
}

inline std::u16string ValueText(const IDvPropertyGridItem* item) {
    IDvWideString text;
    item->FormatValue(text);
    return std::u16string(text.Text());
}

// The device with the test page's helpers: keys and taps that run until the queues are idle.
class SettingsDeviceTest : public KitDeviceTest {
  protected:
    using KitDeviceTest::KitDeviceTest;

    static void Key(int key) {
        platform::testing::PressKey(key);
        ASSERT_TRUE(platform::testing::RunUntilIdle());
    }
    static void TapAt(POINT p) {
        platform::testing::Tap(p.x, p.y);
        ASSERT_TRUE(platform::testing::RunUntilIdle());
    }
    static void Type(const std::u16string& text) {
        platform::testing::TypeText(text);
        ASSERT_TRUE(platform::testing::RunUntilIdle());
    }
    static TestPage* Page(HWND dialog) {
        return static_cast<TestPage*>(reinterpret_cast<IDvDialog*>(GetWindowLongPtrW(dialog, DWL_USER)));
    }
};

}  // namespace settings_test
