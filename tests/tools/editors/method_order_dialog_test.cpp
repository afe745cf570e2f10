// The method-order editor on the device: the rows a list opens with, the keys and commands that
// enable, disable and move methods, Reset, the menu's state, and the list OK gives.
#include "tools/editors/method_order_dialog.h"

#include <string>
#include <vector>

#include "platform/list_view.h"
#include "platform/testing/screen_capture.h"
#include "tests/common/kit/window_test_support.h"

namespace {

using platform::testing::RunUntilIdle;

constexpr const WCHAR* kCiphers =
    u"aes128-cbc,aes128-ctr,3des-cbc,blowfish-cbc,cast128-cbc,arcfour,aes192-ctr,aes256-ctr,aes192-cbc,"
    u"aes256-cbc,rijndael-cbc@lysator.liu.se";

struct Row {
    std::u16string name;
    bool enabled;
    bool operator==(const Row&) const = default;
};

class MethodOrderDialogTest : public KitDeviceTest {
  protected:
    static IDvMethodOrderDialog* Self(HWND dialog) {
        return static_cast<IDvMethodOrderDialog*>(
            reinterpret_cast<IDvDialog*>(GetWindowLongPtrW(dialog, DWL_USER)));
    }
    static std::vector<Row> Rows(HWND dialog) {
        HWND list = GetDlgItem(dialog, kMethodListId);
        std::vector<Row> rows;
        const int count = int(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        for (int i = 0; i < count; ++i) {
            WCHAR text[128] = {};
            LVITEMW item{};
            item.mask = LVIF_TEXT | LVIF_IMAGE;
            item.iItem = i;
            item.pszText = text;
            item.cchTextMax = 128;
            SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
            rows.push_back({text, item.iImage == kMethodEnabledImage});
        }
        return rows;
    }
    static std::vector<std::u16string> Names(const std::vector<Row>& rows, bool enabled) {
        std::vector<std::u16string> names;
        for (const Row& row : rows)
            if (row.enabled == enabled) names.push_back(row.name);
        return names;
    }
    static int Selected(HWND dialog) {
        return int(
            SendMessageW(GetDlgItem(dialog, kMethodListId), LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    }
    static void Select(HWND dialog, int index) {
        LVITEMW none{};
        none.stateMask = LVIS_SELECTED;
        SendMessageW(GetDlgItem(dialog, kMethodListId), LVM_SETITEMSTATE, WPARAM(-1),
                     reinterpret_cast<LPARAM>(&none));
        LVITEMW state{};
        state.state = state.stateMask = LVIS_FOCUSED | LVIS_SELECTED;
        SendMessageW(GetDlgItem(dialog, kMethodListId), LVM_SETITEMSTATE, WPARAM(index),
                     reinterpret_cast<LPARAM>(&state));
    }
    static void Key(int key) {
        platform::testing::PressKey(key);
        ASSERT_TRUE(RunUntilIdle());
    }
    static void Command(HWND dialog, WORD command) {
        SendMessageW(dialog, WM_COMMAND, command, 0);
        ASSERT_TRUE(RunUntilIdle());
    }
};

TEST_F(MethodOrderDialogTest, OpensWithTheListEnabledInOrderAndTheRestSorted) {
    IDvMethodOrderDialog editor;
    WhenShown([&](HWND dialog) {
        const std::vector<Row> rows = Rows(dialog);
        // Matched without regard to case and shown as the full list spells them; a name the
        // full list lacks and an empty piece are dropped.
        EXPECT_EQ(Names(rows, true), (std::vector<std::u16string>{u"aes256-ctr", u"3des-cbc"}));
        EXPECT_EQ(Names(rows, false),
                  (std::vector<std::u16string>{u"aes128-cbc", u"aes128-ctr", u"aes192-cbc", u"aes192-ctr",
                                               u"aes256-cbc", u"arcfour", u"blowfish-cbc", u"cast128-cbc",
                                               u"rijndael-cbc@lysator.liu.se"}));
        EXPECT_TRUE(rows[0].enabled && rows[1].enabled && !rows[2].enabled);
        ExpectScreenMatches("method_order", "tools");
        Command(dialog, IDOK);
    });
    ASSERT_EQ(editor.Run(owner_, u"Ciphers | SSH2", u"AES256-CTR,chacha20-poly1305,,3des-cbc",
                         u"aes128-cbc,aes128-ctr", kCiphers),
              IDOK);
    EXPECT_EQ(std::u16string(editor.currentList.Text()), u"aes256-ctr,3des-cbc");
}

TEST_F(MethodOrderDialogTest, KeysEnableDisableAndMoveRowsAndBeepAtTheEnds) {
    IDvMethodOrderDialog editor;
    WhenShown([&](HWND dialog) {
        HWND list = GetDlgItem(dialog, kMethodListId);
        EXPECT_EQ(GetFocus(), list);
        // Space enables a disabled row: it goes just after the last enabled one.
        Select(dialog, 4);  // aes192-cbc, after 3des-cbc and aes128-cbc
        Key(VK_SPACE);
        EXPECT_EQ(Names(Rows(dialog), true),
                  (std::vector<std::u16string>{u"aes128-ctr", u"arcfour", u"aes192-cbc"}));
        EXPECT_EQ(Selected(dialog), 2);
        // Left moves it up; Left on the first row beeps and changes nothing.
        Key(VK_LEFT);
        Key(VK_LEFT);
        EXPECT_EQ(Names(Rows(dialog), true),
                  (std::vector<std::u16string>{u"aes192-cbc", u"aes128-ctr", u"arcfour"}));
        platform::testing::ClearBeeps();
        Key(VK_LEFT);
        EXPECT_EQ(platform::testing::Beeps(), std::vector<UINT>{0});
        EXPECT_EQ(Selected(dialog), 0);
        // Right on the last enabled row beeps; Bottom takes the first row there.
        Command(dialog, kMethodBottom);
        EXPECT_EQ(Names(Rows(dialog), true),
                  (std::vector<std::u16string>{u"aes128-ctr", u"arcfour", u"aes192-cbc"}));
        platform::testing::ClearBeeps();
        Key(VK_RIGHT);
        EXPECT_EQ(platform::testing::Beeps(), std::vector<UINT>{0});
        Command(dialog, kMethodTop);
        EXPECT_EQ(Names(Rows(dialog), true),
                  (std::vector<std::u16string>{u"aes192-cbc", u"aes128-ctr", u"arcfour"}));
        // Enter disables an enabled row: it goes among the disabled rows in sorted order.
        Select(dialog, 2);  // arcfour
        Key(VK_RETURN);
        const std::vector<Row> rows = Rows(dialog);
        EXPECT_EQ(Names(rows, true), (std::vector<std::u16string>{u"aes192-cbc", u"aes128-ctr"}));
        EXPECT_EQ(rows[Selected(dialog)], (Row{u"arcfour", false}));
        EXPECT_EQ(rows[Selected(dialog) - 1].name, u"aes256-ctr");
        // A disabled row does not move; without a selection Enable beeps.
        platform::testing::ClearBeeps();
        Command(dialog, kMethodUp);
        LVITEMW none{};
        none.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&none));
        Command(dialog, kMethodEnable);
        EXPECT_EQ(platform::testing::Beeps(), (std::vector<UINT>{0, 0}));
        Command(dialog, IDOK);
    });
    ASSERT_EQ(editor.Run(owner_, u"Ciphers | SSH2", u"aes128-ctr,arcfour", u"aes128-cbc", kCiphers), IDOK);
    EXPECT_EQ(std::u16string(editor.currentList.Text()), u"aes192-cbc,aes128-ctr");
}

TEST_F(MethodOrderDialogTest, MenuStateFollowsTheSelectedRow) {
    IDvMethodOrderDialog editor;
    WhenShown([&](HWND dialog) {
        HMENU bar = reinterpret_cast<HMENU>(SendMessageW(Self(dialog)->menuBar, SHCMBM_GETMENU, 0, 0));
        HMENU menu = GetSubMenu(bar, 1);
        ASSERT_TRUE(menu);
        auto state = [&](int row) {
            if (row >= 0) Select(dialog, row);
            SendMessageW(dialog, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 1);
            std::vector<UINT> flags;
            for (WORD id : {kMethodEnable, kMethodTop, kMethodBottom, kMethodUp, kMethodDown})
                flags.push_back(GetMenuState(menu, id, MF_BYCOMMAND) & (MF_CHECKED | MF_GRAYED));
            return flags;
        };
        const UINT on = MF_CHECKED, grey = MF_GRAYED;
        EXPECT_EQ(state(-1), (std::vector<UINT>{grey, grey, grey, grey, grey}));
        EXPECT_EQ(state(0), (std::vector<UINT>{on, 0, 0, 0, 0}));
        EXPECT_EQ(state(1), (std::vector<UINT>{0, grey, grey, grey, grey}));
    });
    EXPECT_EQ(
        editor.Run(owner_, u"Host Key Types | SSH2", u"ssh-rsa", u"ssh-rsa,ssh-dss", u"ssh-rsa,ssh-dss"),
        IDCANCEL);
}

TEST_F(MethodOrderDialogTest, ResetAsksThenTakesTheDefaultsAndAnEmptyListIsAResult) {
    IDvMethodOrderDialog editor;
    WhenShown([&](HWND dialog) {
        // No: nothing changes.
        device_.Script().AnswerMessageBox(IDNO);
        Command(dialog, kMethodReset);
        EXPECT_EQ(Names(Rows(dialog), true), std::vector<std::u16string>{u"zlib"});
        device_.Script().AnswerMessageBox(IDYES);
        Command(dialog, kMethodReset);
        EXPECT_EQ(Names(Rows(dialog), true), (std::vector<std::u16string>{u"none", u"zlib"}));
        // Disabling every row leaves nothing enabled.
        for (int i = 0; i < 2; ++i) {
            Select(dialog, 0);
            Command(dialog, kMethodEnable);
        }
        EXPECT_EQ(Rows(dialog), (std::vector<Row>{{u"none", false}, {u"zlib", false}}));
        Command(dialog, IDOK);
    });
    ASSERT_EQ(editor.Run(owner_, u"Compression Methods | SSH2", u"zlib", u"none,zlib", u"none,zlib"), IDOK);
    EXPECT_EQ(std::u16string(editor.currentList.Text()), u"");
    const std::vector<std::u16string> asked = device_.Script().Asked();
    ASSERT_FALSE(asked.empty());
    EXPECT_NE(asked.back().find(u"Reset to defaults?"), std::u16string::npos);
}

}  // namespace
