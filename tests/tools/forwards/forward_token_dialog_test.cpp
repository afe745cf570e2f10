// The port-forwarding token editor on the device: forwards added through the forward-entry
// dialog and saved in the token's order; a token without SSH settings filled with the defaults;
// editing, deleting and tapping forwards; a token that cannot be read; how forward entries
// split into the dialog's fields and join again.
#include "tools/forwards/forward_token_dialog.h"

#include <gtest/gtest.h>

#include <string>

#include <algorithm>

#include "platform/files.h"
#include "platform/testing/device_input.h"
#include "platform/testing/message_pump.h"
#include "platform/text.h"
#include "tests/common/kit/window_test_support.h"
#include "tests/common/settings/grid_dialog_driver.h"
#include "tools/editors/token_pages.h"
#include "tools/forwards/forward_entry_dialog.h"
#include "tools/passwords/stored_password.h"

namespace {

using platform::testing::RunUntilIdle;

constexpr LPCWSTR kToken = u"\\My Documents\\Pelicanterm\\ssh\\pf\\Lab.pel";

using namespace grid_dialog_driver;

// The labels of a group's forward items, joined by "|".
std::u16string Forwards(HWND dialog, int32_t group) {
    std::u16string out;
    for (IDvPropertyGridItem* item = Item(dialog, group)->firstChild; item; item = item->nextSibling) {
        if (!out.empty()) out += u"|";
        out += item->label.Text();
    }
    return out;
}

class ForwardTokenDialogTest : public KitDeviceTest {
  protected:
    void SetUp() override {
        KitDeviceTest::SetUp();
        options_.homePath.Assign(u"\\My Documents", -1);
        options_.defaults.sshPort = 2200;
        for (LPCWSTR folder : {u"\\My Documents\\Pelicanterm", u"\\My Documents\\Pelicanterm\\ssh",
                               u"\\My Documents\\Pelicanterm\\ssh\\pf"})
            CreateDirectoryW(folder, nullptr);
    }
    // The command (a menu or popup command of the editor) opens the forward dialog, which
    // `fill` answers before OK.
    void AddForward(HWND dialog, UINT command, std::function<void(HWND)> fill) {
        device_.Script().AnswerDialog(IDCANCEL, [&](HWND forward) {
            ASSERT_TRUE(RunUntilIdle());
            fill(forward);
            ASSERT_TRUE(platform::PressSoftKey(0));
        });
        SendMessageW(dialog, WM_COMMAND, command, 0);
        ASSERT_TRUE(RunUntilIdle());
    }
    static std::string FileText(LPCWSTR path) {
        HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return "<missing>";
        std::string bytes(65536, '\0');
        DWORD read = 0;
        ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr);
        CloseHandle(file);
        bytes.resize(read);
        return bytes;
    }
    static void WriteFileText(LPCWSTR path, const std::string& text) {
        HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
        CloseHandle(file);
    }

    IDvOptions options_;
};

TEST_F(ForwardTokenDialogTest, NewTokenWithForwardsIsSavedInTheTokensOrderWithTheDefaultsFilledIn) {
    WriteFileText(kToken, "");  // the manager's new, empty token
    IDvPortForwardTokenDialog editor(options_);
    device_.Script().AnswerDialog(IDCANCEL, [&](HWND dialog) {
        ASSERT_TRUE(RunUntilIdle());
        EXPECT_EQ(Value(dialog, TOKEN_ADDRESS), u"userid@server.address");
        EXPECT_EQ(Value(dialog, TOKEN_SSH_PORT), u"2200");
        EXPECT_EQ(Value(dialog, FORWARD_SSH_OPTIONS), u"Configure...");
        TypeInto(dialog, TOKEN_ADDRESS, u"ssh://tester:secret@127.0.0.1");
        AddForward(dialog, kForwardNewDynamic, [&](HWND forward) {
            // A new dynamic forward proposes 1080.
            EXPECT_EQ(Value(forward, FORWARD_LOCAL_PORT), u"1080");
            TypeInto(forward, FORWARD_LOCAL_PORT, u" 1090 ");
        });
        AddForward(dialog, kForwardNewLocal, [&](HWND forward) {
            TypeInto(forward, FORWARD_LOCAL_PORT, u"0.0.0.0:8080");
            TypeInto(forward, FORWARD_ADDRESS, u"web.example ");
            TypeInto(forward, FORWARD_PORT, u"80");
        });
        AddForward(dialog, kForwardNewRemote, [&](HWND forward) {
            TypeInto(forward, FORWARD_REMOTE_PORT, u"9000");
            TypeInto(forward, FORWARD_ADDRESS, u"127.0.0.1");
            TypeInto(forward, FORWARD_PORT, u"22");
        });
        // A cancelled or empty entry adds nothing.
        device_.Script().AnswerDialog(IDCANCEL);
        SendMessageW(dialog, WM_COMMAND, kForwardNewLocal, 0);
        ASSERT_TRUE(RunUntilIdle());
        EXPECT_EQ(Forwards(dialog, FORWARD_LOCAL_GROUP), u"0.0.0.0:8080:web.example:80");
        EXPECT_EQ(Forwards(dialog, FORWARD_DYNAMIC_GROUP), u"1090");
        EXPECT_EQ(Forwards(dialog, FORWARD_REMOTE_GROUP), u"9000:127.0.0.1:22");
        // The new entry is selected.
        EXPECT_EQ(Grid(dialog).selected, Item(dialog, kForwardItemBase[FORWARD_REMOTE]));
        Select(dialog, FORWARD_LOCAL_GATEWAY);
        Key(VK_SPACE);
        ExpectScreenMatches("forward_token", "tools");
        SendMessageW(dialog, WM_COMMAND, kForwardTokenSave, 0);
    });
    ASSERT_TRUE(editor.Run(owner_, kToken, true));

    IDvXmlDocument saved;
    ASSERT_TRUE(saved.Load(kToken));
    IDvXmlNode* tubex = saved.FindPath(u"PelicantermSessionToken/Connection/TCPIP/SSH/Tubex", FALSE);
    ASSERT_TRUE(tubex);
    std::u16string order;
    for (IDvXmlNode* entry = tubex->firstChild; entry; entry = entry->next) {
        IDvXmlAttribute* pf = entry->FindAttribute(u"pf", FALSE);
        order += std::u16string(entry->name) + u"=" + (pf ? pf->value : u"") +
                 (entry->GetBoolAttribute(u"dynamic", FALSE) ? u"+" : u"") + u";";
    }
    EXPECT_EQ(order, u"Local=0.0.0.0:8080:web.example:80;Local=1090+;Remote=9000:127.0.0.1:22;");
    EXPECT_TRUE(tubex->GetBoolAttribute(u"LocalGatewayMode", FALSE));
    EXPECT_FALSE(tubex->GetBoolAttribute(u"RemoteGatewayMode", TRUE));
    // The password typed into the address is dropped, not stored.
    EXPECT_EQ(FileText(kToken).find("secret"), std::string::npos);
    IDvXmlNode* tcpip = saved.FindPath(u"PelicantermSessionToken/Connection/TCPIP", FALSE);
    EXPECT_EQ(std::u16string(tcpip->FindAttribute(u"Address", FALSE)->value), u"ssh://tester@127.0.0.1");
    EXPECT_EQ(tcpip->FindPath(u"SSH", FALSE, nullptr)->GetIntAttribute(u"Port", 0), 2200);
    // The SSH settings the empty token lacked are there in full.
    for (LPCWSTR path : {u"SSH/SSH2/Cipher", u"SSH/SSH2/UserAuth", u"SSH/SSH2/KeyExchange",
                         u"SSH/SSH1/UserAuth", u"SSH/SSH1/Cipher"})
        EXPECT_TRUE(tcpip->FindPath(path, FALSE, nullptr)) << std::string(path, path + lstrlenW(path));
    EXPECT_TRUE(saved.FindPath(u"PelicantermSessionToken/Connection/AutoLogin", FALSE));
}

TEST_F(ForwardTokenDialogTest, ForwardsAreEditedAndDeletedFromTheirPopupAndStayChecked) {
    WriteFileText(
        kToken,
        "<PelicantermSessionToken><Connection><TCPIP Address=\"u@h\"><SSH Port=\"22\"><Tubex>"
        "<Local pf=\"8080:web:80\"/><Local pf=\"1080\" dynamic=\"1\"/><Other pf=\"1\"/><Local pf=\"\"/>"
        "<Remote pf=\"9000\"/></Tubex></SSH></TCPIP></Connection></PelicantermSessionToken>");
    IDvPortForwardTokenDialog editor(options_);
    device_.Script().AnswerDialog(IDCANCEL, [&](HWND dialog) {
        ASSERT_TRUE(RunUntilIdle());
        EXPECT_EQ(Value(dialog, TOKEN_ADDRESS), u"u@h");
        EXPECT_EQ(Forwards(dialog, FORWARD_LOCAL_GROUP), u"8080:web:80");
        EXPECT_EQ(Forwards(dialog, FORWARD_DYNAMIC_GROUP), u"1080");
        EXPECT_EQ(Forwards(dialog, FORWARD_REMOTE_GROUP), u"9000");
        const int32_t local = kForwardItemBase[FORWARD_LOCAL];
        // Tapping the forward keeps it checked and offers Edit: the fields split, and OK joins.
        Select(dialog, local);
        device_.Script().AnswerPopupMenu(kForwardEdit);
        device_.Script().AnswerDialog(IDCANCEL, [&](HWND forward) {
            ASSERT_TRUE(RunUntilIdle());
            EXPECT_EQ(Value(forward, FORWARD_LOCAL_PORT), u"8080");
            EXPECT_EQ(Value(forward, FORWARD_ADDRESS), u"web");
            EXPECT_EQ(Value(forward, FORWARD_PORT), u"80");
            ExpectScreenMatches("forward_entry", "tools");
            TypeInto(forward, FORWARD_PORT, u"8000");
            ASSERT_TRUE(platform::PressSoftKey(0));
        });
        Key(VK_SPACE);
        EXPECT_EQ(Item(dialog, local)->value.number, 1);
        EXPECT_EQ(Forwards(dialog, FORWARD_LOCAL_GROUP), u"8080:web:8000");
        // Delete asks with the entry and its group; No keeps it, Yes removes it.
        Select(dialog, kForwardItemBase[FORWARD_REMOTE]);
        device_.Script().AnswerMessageBox(IDNO);
        SendMessageW(dialog, WM_COMMAND, kForwardDelete, 0);
        EXPECT_EQ(Forwards(dialog, FORWARD_REMOTE_GROUP), u"9000");
        device_.Script().AnswerMessageBox(IDYES);
        SendMessageW(dialog, WM_COMMAND, kForwardDelete, 0);
        ASSERT_TRUE(RunUntilIdle());
        EXPECT_EQ(Item(dialog, FORWARD_REMOTE_GROUP)->firstChild, nullptr);
        const std::vector<std::u16string> asked = device_.Script().Asked();
        EXPECT_NE(std::find(asked.begin(), asked.end(), u"Delete '9000 (Remote Forwarding)' ?"), asked.end());
        // The SSH options: both protocols' groups by the preference, the auto-login answers.
        Select(dialog, FORWARD_SSH_OPTIONS);
        device_.Script().AnswerDialog(IDCANCEL, [&](HWND ssh) {
            ASSERT_TRUE(RunUntilIdle());
            EXPECT_TRUE(Item(ssh, TOKEN_SSH2_CIPHERS)->IsSelectable());
            EXPECT_EQ(Item(ssh, TOKEN_USER_PROMPT), nullptr);
            EXPECT_EQ(Item(ssh, TOKEN_REMOTE_COPY), nullptr);
            ExpectScreenMatches("forward_ssh_options", "tools");
        });
        Key(VK_RETURN);
        // Without a forward selected, Delete does nothing.
        Select(dialog, TOKEN_ADDRESS);
        SendMessageW(dialog, WM_COMMAND, kForwardDelete, 0);
        SendMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    ASSERT_TRUE(editor.Run(owner_, kToken, false));
    const std::string text = FileText(kToken);
    EXPECT_NE(text.find("pf=\"8080:web:8000\""), std::string::npos) << text;
    EXPECT_EQ(text.find("9000"), std::string::npos) << text;
    EXPECT_EQ(text.find("Other"), std::string::npos) << text;
}

TEST_F(ForwardTokenDialogTest, GarbledTokenIsReportedAndLeftAsItIs) {
    const std::string garbled = "<PelicantermSessionToken><Connection><TCPIP><SSH><Tubex><Local pf=\"80";
    WriteFileText(kToken, garbled);
    device_.Script().AnswerMessageBox(IDOK);
    IDvPortForwardTokenDialog editor(options_);
    EXPECT_FALSE(editor.Run(owner_, kToken, false));
    EXPECT_EQ(FileText(kToken), garbled);
    const std::vector<std::u16string> asked = device_.Script().Asked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(u"Failed to read from file '\\My Documents\\Pelicanterm\\ssh\\pf\\Lab.pel'"),
              std::u16string::npos);
}

TEST(ForwardEntryTest, EntriesSplitIntoTheirFieldsAndJoinBack) {
    struct Case {
        int32_t type;
        std::u16string text, first, address;
        int32_t port;
        std::u16string joined;
    };
    const Case cases[] = {
        {FORWARD_LOCAL, u"8080:web.example:80", u"8080", u"web.example", 80, u"8080:web.example:80"},
        {FORWARD_LOCAL, u"0.0.0.0:8080:web:80", u"0.0.0.0:8080", u"web", 80, u"0.0.0.0:8080:web:80"},
        {FORWARD_REMOTE, u"9000:127.0.0.1:22", u"9000", u"127.0.0.1", 22, u"9000:127.0.0.1:22"},
        // Fewer than two colons: all of it is the first field.
        {FORWARD_LOCAL, u"8080:web", u"8080:web", u"", 0, u"8080:web::0"},
        {FORWARD_REMOTE, u"9000", u"9000", u"", 0, u"9000::0"},
        {FORWARD_LOCAL, u"", u"", u"", 0, u"::0"},
        {FORWARD_DYNAMIC, u"", u"1080", u"", 0, u"1080"},
        {FORWARD_DYNAMIC, u"127.0.0.1:1081", u"127.0.0.1:1081", u"", 0, u"127.0.0.1:1081"},
        // Digits past what a port can hold stop being read.
        {FORWARD_LOCAL, u"1:h:99999999999", u"1", u"h", 999999, u"1:h:999999"},
    };
    for (const Case& c : cases) {
        IDvWideString first, address, joined;
        int32_t port = -1;
        SplitForwardEntry(c.type, c.text.c_str(), first, address, port);
        EXPECT_EQ(first.Text(), c.first) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(address.Text(), c.address) << std::string(c.text.begin(), c.text.end());
        EXPECT_EQ(port, c.port) << std::string(c.text.begin(), c.text.end());
        JoinForwardEntry(c.type, first.Text(), address.Text(), port, joined);
        EXPECT_EQ(joined.Text(), c.joined) << std::string(c.text.begin(), c.text.end());
    }
}

}  // namespace
