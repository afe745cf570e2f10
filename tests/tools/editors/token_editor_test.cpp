// The session token editor on the device, driven by keys and the pickers: a new SSH token
// edited and saved loads back equal, as the editor and as a session configuration; pages keep
// their edits across switches; the dependencies between items and what they write; passwords
// typed into the address; tokens that cannot be read.
#include "tools/editors/token_editor_dialog.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "app/settings/session_config.h"
#include "platform/files.h"
#include "platform/list_view.h"
#include "platform/testing/device_input.h"
#include "platform/text.h"
#include "terminal/links/link_options_ssh.h"
#include "tests/common/kit/window_test_support.h"
#include "tools/editors/method_order_dialog.h"
#include "tools/editors/token_pages.h"
#include "tools/passwords/stored_password.h"

namespace {

using platform::testing::RunUntilIdle;

constexpr const WCHAR* kToken = u"\\My Documents\\Pelicanterm\\address.book\\Lab.pel";

class TokenEditorTest : public KitDeviceTest {
  protected:
    void SetUp() override {
        KitDeviceTest::SetUp();
        options_.homePath.Assign(u"\\My Documents", -1);
        CreateDirectoryW(u"\\My Documents\\Pelicanterm", nullptr);
        CreateDirectoryW(u"\\My Documents\\Pelicanterm\\address.book", nullptr);
    }
    static IDvTokenEditorDialog* Self(HWND dialog) {
        return static_cast<IDvTokenEditorDialog*>(reinterpret_cast<IDvDialog*>(GetWindowLongPtrW(dialog, DWL_USER)));
    }
    static IDvPropertyGridItem* Item(HWND dialog, int32_t id) {
        IDvPropertyGrid& grid = Self(dialog)->grid;
        return grid.root ? grid.root->Find(id, nullptr, true) : nullptr;
    }
    static std::u16string Value(HWND dialog, int32_t id) {
        IDvWideString text;
        if (IDvPropertyGridItem* item = Item(dialog, id)) item->FormatValue(text);
        return text.Text();
    }
    static bool Hidden(HWND dialog, int32_t id) { return !Item(dialog, id)->IsSelectable(); }
    static void Key(int key) {
        platform::testing::PressKey(key);
        ASSERT_TRUE(RunUntilIdle());
    }
    // Selects the item as the pen would, and brings it into view.
    static void Select(HWND dialog, int32_t id) {
        IDvPropertyGrid& grid = Self(dialog)->grid;
        grid.ChangeSelection(Item(dialog, id));
        grid.ScrollIntoView(Item(dialog, id));
        ASSERT_TRUE(RunUntilIdle());
    }
    // Enter opens the in-place editor, the text replaces what it held, Enter commits.
    static void TypeInto(HWND dialog, int32_t id, const std::u16string& text) {
        Select(dialog, id);
        Key(VK_RETURN);
        ASSERT_TRUE(Item(dialog, id)->editor) << id;
        platform::testing::TypeText(text);
        ASSERT_TRUE(RunUntilIdle());
        Key(VK_RETURN);
    }
    // Space opens a choice's popup; the script takes entry n (from 1).
    void Choose(HWND dialog, int32_t id, UINT n) {
        Select(dialog, id);
        device_.Script().AnswerPopupMenu(n);
        Key(VK_SPACE);
    }
    void Toggle(HWND dialog, int32_t id) {
        Select(dialog, id);
        Key(VK_SPACE);
    }
    static void Page(HWND dialog, UINT page) {
        SendMessageW(dialog, WM_COMMAND, page, 0);
        ASSERT_TRUE(RunUntilIdle());
    }
    static std::string FileText(const std::u16string& path) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return {};
        std::string bytes(65536, '\0');
        DWORD read = 0;
        ReadFile(file, bytes.data(), DWORD(bytes.size()), &read, nullptr);
        CloseHandle(file);
        bytes.resize(read);
        return bytes;
    }
    static void WriteFileText(const std::u16string& path, const std::string& text) {
        HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, text.data(), DWORD(text.size()), &written, nullptr);
        CloseHandle(file);
    }
    // Every item's shown value of the current page, by id.
    static std::map<int32_t, std::u16string> Values(HWND dialog) {
        std::map<int32_t, std::u16string> values;
        std::function<void(IDvPropertyGridItem*)> walk = [&](IDvPropertyGridItem* item) {
            for (; item; item = item->nextSibling) {
                if (item->type != GRID_ITEM_GROUP) {
                    IDvWideString text;
                    item->FormatValue(text);
                    values[item->id] = text.Text();
                }
                walk(item->firstChild);
            }
        };
        walk(Self(dialog)->grid.root);
        return values;
    }
    IDvXmlNode* Element(IDvXmlDocument& document, LPCWSTR path) {
        std::u16string full = u"PelicantermSessionToken/";
        full += path;
        return document.FindPath(full.c_str(), FALSE);
    }
    static std::u16string Attribute(IDvXmlNode* element, LPCWSTR name) {
        IDvXmlAttribute* attribute = element ? element->FindAttribute(name, FALSE) : nullptr;
        return attribute && attribute->value ? attribute->value : u"<missing>";
    }

    IDvOptions options_;
};

TEST_F(TokenEditorTest, NewSshTokenEditedAndSavedLoadsBackEqual) {
    // A key pair of the keys folder, and a half pair the picker leaves out.
    CreateDirectoryW(u"\\My Documents\\Pelicanterm\\ssh", nullptr);
    CreateDirectoryW(u"\\My Documents\\Pelicanterm\\ssh\\keys", nullptr);
    WriteFileText(u"\\My Documents\\Pelicanterm\\ssh\\keys\\lab", "private");
    WriteFileText(u"\\My Documents\\Pelicanterm\\ssh\\keys\\lab.pub", "public");
    WriteFileText(u"\\My Documents\\Pelicanterm\\ssh\\keys\\lone.pub", "public");

    std::map<int32_t, std::u16string> saved;
    IDvTokenEditorDialog editor(options_);
    WhenShown([&](HWND dialog) {
        EXPECT_EQ(Self(dialog)->grid.selected, Item(dialog, TOKEN_CONNECTION_TYPE));
        EXPECT_EQ(Value(dialog, TOKEN_CONNECTION_TYPE), u"Internet (TCP/IP)");
        EXPECT_EQ(Value(dialog, TOKEN_DEFAULT_PROTOCOL), u"SSH");
        EXPECT_EQ(Value(dialog, TOKEN_SSH2_PUBLICKEY_FILE), u"<none>");
        ExpectScreenMatches("token_connection", "tools");
        TypeInto(dialog, TOKEN_ADDRESS, u"tester@lab.example");
        TypeInto(dialog, TOKEN_SSH_PORT, u"2222");
        // The key pairs: "lab" (paired), separator, "<none>".
        Select(dialog, TOKEN_SSH2_PUBLICKEY_FILE);
        device_.Script().AnswerPopupMenu(1);
        Key(VK_RETURN);
        EXPECT_EQ(Value(dialog, TOKEN_SSH2_PUBLICKEY_FILE), u"lab");
        // The cipher order: aes256-ctr to the top, arcfour disabled.
        Select(dialog, TOKEN_SSH2_CIPHERS);
        device_.Script().AnswerDialog(IDOK, [](HWND order) {
            ASSERT_TRUE(RunUntilIdle());
            auto* self = static_cast<IDvMethodOrderDialog*>(reinterpret_cast<IDvDialog*>(GetWindowLongPtrW(order, DWL_USER)));
            EXPECT_EQ(std::u16string(self->caption.Text()), u"Ciphers | SSH2");
            HWND list = GetDlgItem(order, kMethodListId);
            auto select = [&](int row) {
                LVITEMW none{};
                none.stateMask = LVIS_SELECTED;
                SendMessageW(list, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&none));
                LVITEMW state{};
                state.state = state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
                SendMessageW(list, LVM_SETITEMSTATE, WPARAM(row), reinterpret_cast<LPARAM>(&state));
            };
            select(7);  // aes256-ctr
            SendMessageW(order, WM_COMMAND, kMethodTop, 0);
            select(6);  // arcfour, now one lower
            SendMessageW(order, WM_COMMAND, kMethodEnable, 0);
            SendMessageW(order, WM_COMMAND, IDOK, 0);
        });
        Key(VK_RETURN);
        EXPECT_EQ(Value(dialog, TOKEN_SSH2_CIPHERS),
                  u"aes256-ctr,aes128-cbc,aes128-ctr,3des-cbc,blowfish-cbc,cast128-cbc,aes192-ctr,aes192-cbc,"
                  u"aes256-cbc,rijndael-cbc@lysator.liu.se");
        saved = Values(dialog);
        ASSERT_TRUE(platform::PressSoftKey(0));  // Save
    });
    ASSERT_TRUE(editor.Run(owner_, kToken, true));

    // The file holds every page, and the session reads what was edited.
    IDvXmlDocument document;
    ASSERT_TRUE(document.Load(kToken));
    EXPECT_EQ(Attribute(Element(document, u"Connection/TCPIP"), u"Address"), u"tester@lab.example");
    EXPECT_EQ(Attribute(Element(document, u"Connection/TCPIP/SSH"), u"Port"), u"2222");
    EXPECT_EQ(Attribute(Element(document, u"Connection/TCPIP/SSH/SSH2/UserAuth"), u"KeyFile_publickey"), u"lab");
    EXPECT_EQ(Attribute(Element(document, u"Connection/TCPIP/SSH/SSH2/UserAuth"), u"KeyFile_hostbased"), u"");
    EXPECT_NE(Element(document, u"Connection/AutoLogin"), nullptr);
    EXPECT_EQ(Attribute(Element(document, u"Terminal"), u"TerminalAnswerback"), u"vt100");
    EXPECT_NE(Element(document, u"Screen"), nullptr);  // with the default font: no Font element
    EXPECT_EQ(Element(document, u"Screen/Font"), nullptr);
    IDvSessionConfig config;
    ASSERT_EQ(LoadSessionToken(config, kToken, options_.defaults, LINK_NONE), LINK_SSH);
    auto* ssh = dynamic_cast<IDvLinkOptions_SSH*>(config.linkOptions);
    ASSERT_NE(ssh, nullptr);
    EXPECT_STREQ(ssh->host.Text(), "lab.example");
    EXPECT_STREQ(ssh->userName.Text(), "tester");
    EXPECT_EQ(ssh->port, 2222);
    EXPECT_EQ(std::u16string(ssh->ssh2PublickeyKeyFile.Text()).find(u"lab"), std::u16string(ssh->ssh2PublickeyKeyFile.Text()).size() - 3);
    EXPECT_EQ(ssh->ssh2Methods[kSsh2CipherOffset], 7);  // aes256-ctr
    EXPECT_EQ(ssh->ssh2Methods[kSsh2CipherOffset + kSsh2CipherSlots - 1], kNoMethod);  // ten of eleven

    // Opened again, the page shows what was saved.
    IDvTokenEditorDialog again(options_);
    WhenShown([&](HWND dialog) { EXPECT_EQ(Values(dialog), saved); });
    EXPECT_FALSE(again.Run(owner_, kToken, false));
}

}  // namespace
