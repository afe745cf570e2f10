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
#include "tests/tools/editors/token_editor_driver.h"
#include "tools/editors/method_order_dialog.h"
#include "tools/editors/token_pages.h"
#include "tools/passwords/stored_password.h"

namespace {

using platform::testing::RunUntilIdle;
using namespace token_editor_driver;

constexpr const WCHAR* kToken = u"\\My Documents\\Pelicanterm\\address.book\\Lab.pel";

class TokenEditorTest : public KitDeviceTest {
  protected:
    void SetUp() override {
        KitDeviceTest::SetUp();
        options_.homePath.Assign(u"\\My Documents", -1);
        CreateDirectoryW(u"\\My Documents\\Pelicanterm", nullptr);
        CreateDirectoryW(u"\\My Documents\\Pelicanterm\\address.book", nullptr);
    }
    static bool Hidden(HWND dialog, int32_t id) { return !Item(dialog, id)->IsSelectable(); }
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
        HANDLE file =
            CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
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
        PickFromMenu(device_, dialog, TOKEN_SSH2_PUBLICKEY_FILE, 1);
        EXPECT_EQ(Value(dialog, TOKEN_SSH2_PUBLICKEY_FILE), u"lab");
        // The cipher order: aes256-ctr to the top, arcfour disabled.
        ReorderMethods(device_, dialog, TOKEN_SSH2_CIPHERS, u"aes256-ctr", u"arcfour");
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
    EXPECT_EQ(Attribute(Element(document, u"Connection/TCPIP/SSH/SSH2/UserAuth"), u"KeyFile_publickey"),
              u"lab");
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
    EXPECT_EQ(std::u16string(ssh->ssh2PublickeyKeyFile.Text()).find(u"lab"),
              std::u16string(ssh->ssh2PublickeyKeyFile.Text()).size() - 3);
    EXPECT_EQ(ssh->ssh2Methods[kSsh2CipherOffset], 7);                                 // aes256-ctr
    EXPECT_EQ(ssh->ssh2Methods[kSsh2CipherOffset + kSsh2CipherSlots - 1], kNoMethod);  // ten of eleven

    // Opened again, the page shows what was saved.
    IDvTokenEditorDialog again(options_);
    WhenShown([&](HWND dialog) { EXPECT_EQ(Values(dialog), saved); });
    EXPECT_FALSE(again.Run(owner_, kToken, false));
}

TEST_F(TokenEditorTest, PagesKeepTheirEditsAcrossSwitchesAndCancelWritesNothing) {
    IDvTokenEditorDialog editor(options_);
    WhenShown([&](HWND dialog) {
        TypeInto(dialog, TOKEN_ADDRESS, u"gw.example");
        Page(dialog, kTokenPageScreen);
        EXPECT_EQ(Self(dialog)->currentPage, kTokenPageScreen);
        HMENU bar = reinterpret_cast<HMENU>(SendMessageW(Self(dialog)->menuBar, SHCMBM_GETMENU, 0, 0));
        EXPECT_TRUE(GetMenuState(GetSubMenu(bar, 1), kTokenPageScreen, MF_BYCOMMAND) & MF_CHECKED);
        EXPECT_FALSE(GetMenuState(GetSubMenu(bar, 1), kTokenPageConnection, MF_BYCOMMAND) & MF_CHECKED);
        // A new token shows the default font; unchecking the defaults shows its settings.
        EXPECT_EQ(Item(dialog, TOKEN_SCREEN_DEFAULTS)->value.number, 1);
        EXPECT_TRUE(Hidden(dialog, TOKEN_FONT_NAME));
        Toggle(dialog, TOKEN_SCREEN_DEFAULTS);
        EXPECT_FALSE(Hidden(dialog, TOKEN_FONT_NAME));
        EXPECT_EQ(Value(dialog, TOKEN_FONT_NAME), u"Courier New");
        EXPECT_EQ(Value(dialog, TOKEN_CODE_PAGE), u"Western European (Windows) [1252]");
        ExpectScreenMatches("token_screen", "tools");
        // The built-in fonts: the size follows the font and cannot be typed.
        Toggle(dialog, TOKEN_BUILT_IN_FONT);
        EXPECT_TRUE(Item(dialog, TOKEN_FONT_SIZE)->IsReadOnly());
        EXPECT_GT(Item(dialog, TOKEN_FONT_SIZE)->value.number, 0);
        Page(dialog, kTokenPageAutoLogin);
        EXPECT_TRUE(Hidden(dialog, TOKEN_USER_PROMPT));
        Toggle(dialog, TOKEN_AUTO_LOGIN_ENABLE);
        EXPECT_EQ(Value(dialog, TOKEN_USER_PROMPT), u"login:");
        EXPECT_EQ(Value(dialog, TOKEN_PASSWORD_PROMPT), u"password:");
        ExpectScreenMatches("token_auto_login", "tools");
        Page(dialog, kTokenPageTerminal);
        EXPECT_EQ(Value(dialog, TOKEN_ANSWERBACK), u"vt100");
        ExpectScreenMatches("token_terminal", "tools");
        // Back on the pages edited before: everything is as it was left.
        Page(dialog, kTokenPageScreen);
        EXPECT_EQ(Item(dialog, TOKEN_SCREEN_DEFAULTS)->value.number, 0);
        EXPECT_EQ(Item(dialog, TOKEN_BUILT_IN_FONT)->value.number, 1);
        Page(dialog, kTokenPageAutoLogin);
        EXPECT_EQ(Value(dialog, TOKEN_USER_PROMPT), u"login:");
        Page(dialog, kTokenPageConnection);
        EXPECT_EQ(Value(dialog, TOKEN_ADDRESS), u"gw.example");
    });
    EXPECT_FALSE(editor.Run(owner_, kToken, true));
    EXPECT_EQ(GetFileAttributesW(kToken), INVALID_FILE_ATTRIBUTES);
}

TEST_F(TokenEditorTest, DependentItemsFollowTheirValuesAndSaveAsShown) {
    WriteFileText(kToken,
                  "<PelicantermSessionToken><Connection Type=\"TCPIP\"><TCPIP Address=\"h.example\" "
                  "DefaultProtocol=\"SSH\"><SSH Port=\"22\" ProtocolPref=\"0\"><SSH2><UserAuth "
                  "Methods=\"password,publickey\" "
                  "KeyFile_publickey=\"lab\"/><Cipher Methods=\"aes128-ctr\"/></SSH2></SSH></TCPIP>"
                  "<AutoLogin><UserID Prompt=\"login:\" Send=\"me\"/></AutoLogin></Connection>"
                  "<Terminal Hand=\"kept\"/></PelicantermSessionToken>");
    IDvTokenEditorDialog editor(options_);
    WhenShown([&](HWND dialog) {
        EXPECT_EQ(Value(dialog, TOKEN_SSH2_PUBLICKEY_FILE), u"lab");
        EXPECT_TRUE(Hidden(dialog, TOKEN_SSH1_AUTH));
        EXPECT_TRUE(Hidden(dialog, TOKEN_COM_PORT));
        // "SSH1" hides the SSH2 group; "SSH2" brings it back.
        Choose(dialog, TOKEN_SSH_PROTOCOL, 3);
        EXPECT_TRUE(Hidden(dialog, TOKEN_SSH2_CIPHERS));
        EXPECT_FALSE(Hidden(dialog, TOKEN_SSH1_AUTH));
        Choose(dialog, TOKEN_SSH_PROTOCOL, 2);
        EXPECT_FALSE(Hidden(dialog, TOKEN_SSH2_CIPHERS));
        Choose(dialog, TOKEN_SSH_PROTOCOL, 3);
        // Without "publickey" the key file is not used.
        ReorderMethods(device_, dialog, TOKEN_SSH2_AUTH, u"password", u"publickey");
        EXPECT_EQ(Value(dialog, TOKEN_SSH2_AUTH), u"password");
        EXPECT_EQ(Value(dialog, TOKEN_SSH2_PUBLICKEY_FILE), u"(Not Used)");
        EXPECT_TRUE(Item(dialog, TOKEN_SSH2_PUBLICKEY_FILE)->IsReadOnly());
        // A serial port shows its own group and no answerback.
        Choose(dialog, TOKEN_CONNECTION_TYPE, 2);
        EXPECT_TRUE(Hidden(dialog, TOKEN_ADDRESS));
        EXPECT_FALSE(Hidden(dialog, TOKEN_COM_PORT));
        EXPECT_TRUE(Hidden(dialog, TOKEN_COM_DTR));  // no flow control
        Choose(dialog, TOKEN_CONNECTION_TYPE, 1);
        // Unchecking auto-login empties its texts.
        Page(dialog, kTokenPageAutoLogin);
        EXPECT_EQ(Item(dialog, TOKEN_AUTO_LOGIN_ENABLE)->value.number, 1);
        EXPECT_EQ(Value(dialog, TOKEN_USER_SEND), u"me");
        Toggle(dialog, TOKEN_AUTO_LOGIN_ENABLE);
        EXPECT_TRUE(Hidden(dialog, TOKEN_USER_SEND));
        ASSERT_TRUE(platform::PressSoftKey(0));
    });
    ASSERT_TRUE(editor.Run(owner_, kToken, false));
    IDvXmlDocument document;
    ASSERT_TRUE(document.Load(kToken));
    EXPECT_EQ(Attribute(Element(document, u"Connection/TCPIP/SSH"), u"ProtocolPref"), u"2");
    // The hidden SSH2 settings stay as they were; the unused key file is saved empty.
    EXPECT_EQ(Attribute(Element(document, u"Connection/TCPIP/SSH/SSH2/Cipher"), u"Methods"), u"aes128-ctr");
    EXPECT_EQ(Attribute(Element(document, u"Connection/TCPIP/SSH/SSH2/UserAuth"), u"Methods"), u"password");
    EXPECT_EQ(Attribute(Element(document, u"Connection/TCPIP/SSH/SSH2/UserAuth"), u"KeyFile_publickey"), u"");
    IDvXmlNode* autoLogin = Element(document, u"Connection/AutoLogin");
    ASSERT_NE(autoLogin, nullptr);
    EXPECT_EQ(autoLogin->firstChild, nullptr);
    EXPECT_EQ(Element(document, u"Connection/COMPort"), nullptr);
    // A page never shown is not rewritten; what was written by hand stays.
    EXPECT_EQ(Attribute(Element(document, u"Terminal"), u"Hand"), u"kept");
}

TEST_F(TokenEditorTest, AStoredMethodListWithoutTheSha2MethodsShowsThemAfterItsOwn) {
    WriteFileText(kToken,
                  "<PelicantermSessionToken><Connection Type=\"TCPIP\"><TCPIP Address=\"h.example\" "
                  "DefaultProtocol=\"SSH\"><SSH><SSH2><KeyExchange Methods=\"diffie-hellman-group14-sha1\"/>"
                  "<HostKeyType Methods=\"rsa-sha2-256,ssh-rsa\"/></SSH2></SSH></TCPIP></Connection>"
                  "</PelicantermSessionToken>");
    IDvTokenEditorDialog editor(options_);
    WhenShown([&](HWND dialog) {
        EXPECT_EQ(Value(dialog, TOKEN_SSH2_KEX),
                  u"diffie-hellman-group14-sha1,diffie-hellman-group-exchange-sha256,diffie-hellman-group14-sha256");
        // A list that names one of them already is the user's own choice.
        EXPECT_EQ(Value(dialog, TOKEN_SSH2_HOST_KEYS), u"rsa-sha2-256,ssh-rsa");
        // The order editor moves and disables them like any other method.
        ReorderMethods(device_, dialog, TOKEN_SSH2_KEX, u"diffie-hellman-group14-sha256",
                       u"diffie-hellman-group-exchange-sha256");
        EXPECT_EQ(Value(dialog, TOKEN_SSH2_KEX), u"diffie-hellman-group14-sha256,diffie-hellman-group14-sha1");
        ASSERT_TRUE(platform::PressSoftKey(0));
    });
    ASSERT_TRUE(editor.Run(owner_, kToken, false));
    IDvXmlDocument document;
    ASSERT_TRUE(document.Load(kToken));
    EXPECT_EQ(Attribute(Element(document, u"Connection/TCPIP/SSH/SSH2/KeyExchange"), u"Methods"),
              u"diffie-hellman-group14-sha256,diffie-hellman-group14-sha1");
}

TEST_F(TokenEditorTest, SerialTokenOpensWithItsFlowControlAndTheUserChoiceResetsTheOptions) {
    WriteFileText(
        kToken,
        "<PelicantermSessionToken><Connection Type=\"COMPort\"><COMPort Port=\"2\" BaudRate=\"115200\" "
        "DataBits=\"7\" Parity=\"2\" StopBits=\"2\" FlowControl=\"hardware\"><hardware dtr=\"0\" "
        "dtr_handshake=\"1\" dsr=\"1\" rts=\"0\" rts_handshake=\"0\" cts=\"1\"/></COMPort></Connection>"
        "</PelicantermSessionToken>");
    IDvTokenEditorDialog editor(options_);
    WhenShown([&](HWND dialog) {
        EXPECT_EQ(Value(dialog, TOKEN_CONNECTION_TYPE), u"Serial(COM) Port");
        EXPECT_TRUE(Hidden(dialog, TOKEN_ADDRESS));
        EXPECT_EQ(Value(dialog, TOKEN_COM_BAUD), u"115200");
        EXPECT_EQ(Value(dialog, TOKEN_COM_PARITY), u"Even");
        EXPECT_EQ(Value(dialog, TOKEN_COM_FLOW), u"Hardware");
        std::vector<int32_t> options;
        for (int32_t id = TOKEN_COM_DTR; id <= TOKEN_COM_TRANSMIT; ++id)
            options.push_back(Item(dialog, id)->value.number);
        EXPECT_EQ(options, (std::vector<int32_t>{0, 1, 1, 0, 0, 1, 1, 1}));
        EXPECT_FALSE(Hidden(dialog, TOKEN_COM_DTR));
        EXPECT_TRUE(Hidden(dialog, TOKEN_COM_RECEIVE));
        // The user's choice resets the options to the defaults.
        Choose(dialog, TOKEN_COM_FLOW, 3);
        EXPECT_TRUE(Hidden(dialog, TOKEN_COM_DTR));
        EXPECT_FALSE(Hidden(dialog, TOKEN_COM_RECEIVE));
        EXPECT_EQ(Item(dialog, TOKEN_COM_DTR)->value.number, 1);
        EXPECT_EQ(Item(dialog, TOKEN_COM_DTR + 1)->value.number, 0);
        Page(dialog, kTokenPageTerminal);
        EXPECT_TRUE(Hidden(dialog, TOKEN_ANSWERBACK));
        ASSERT_TRUE(platform::PressSoftKey(0));
    });
    ASSERT_TRUE(editor.Run(owner_, kToken, false));
    IDvXmlDocument document;
    ASSERT_TRUE(document.Load(kToken));
    IDvXmlNode* com = Element(document, u"Connection/COMPort");
    EXPECT_EQ(Attribute(com, u"FlowControl"), u"software");
    EXPECT_EQ(Element(document, u"Connection/COMPort/hardware"), nullptr);
    EXPECT_EQ(Attribute(Element(document, u"Connection/COMPort/software"), u"transmit"), u"1");
    EXPECT_EQ(Attribute(com, u"BaudRate"), u"115200");
}

TEST_F(TokenEditorTest, AddressPasswordIsStoredProtectedAndNeverShown) {
    WriteFileText(
        kToken,
        "<PelicantermSessionToken><Connection Type=\"TCPIP\"><TCPIP Address=\"ssh://u:pw@h.example\" "
        "DefaultProtocol=\"SSH\"/></Connection></PelicantermSessionToken>");
    IDvTokenEditorDialog editor(options_);
    WhenShown([&](HWND dialog) {
        EXPECT_EQ(Value(dialog, TOKEN_ADDRESS), u"ssh://u@h.example");
        // Typed again with a new password: the same move on save.
        TypeInto(dialog, TOKEN_ADDRESS, u"u:s3cret@h.example");
        ASSERT_TRUE(platform::PressSoftKey(0));
    });
    ASSERT_TRUE(editor.Run(owner_, kToken, false));
    const std::string file = FileText(kToken);
    EXPECT_EQ(file.find("s3cret"), std::string::npos) << file;
    EXPECT_EQ(file.find(":pw"), std::string::npos) << file;
    IDvXmlDocument document;
    ASSERT_TRUE(document.Load(kToken));
    EXPECT_EQ(Attribute(Element(document, u"Connection/TCPIP"), u"Address"), u"u@h.example");
    IDvWideString password;
    ReadStoredPasswordAttribute(Element(document, u"Connection/AutoLogin/Password"), u"Send", password);
    EXPECT_EQ(std::u16string(password.Text()), u"s3cret");
    IDvSessionConfig config;
    ASSERT_EQ(LoadSessionToken(config, kToken, options_.defaults, LINK_NONE), LINK_SSH);
    auto* ssh = dynamic_cast<IDvLinkOptions_SSH*>(config.linkOptions);
    ASSERT_NE(ssh, nullptr);
    EXPECT_STREQ(ssh->userName.Text(), "u");
    EXPECT_STREQ(ssh->password.Text(), "s3cret");
}

TEST_F(TokenEditorTest, ATokenThatCannotBeReadIsReportedAndNotOpened) {
    for (const char* content :
         {static_cast<const char*>(nullptr), "<PelicantermSessionToken><Connection", "<Other/>"}) {
        SCOPED_TRACE(content ? content : "missing");
        DeleteFileW(kToken);
        if (content) WriteFileText(kToken, content);
        device_.Script().AnswerMessageBox(IDOK);
        IDvTokenEditorDialog editor(options_);
        EXPECT_FALSE(editor.Run(owner_, kToken, false));
        EXPECT_NE(device_.Script().Asked().back().find(
                      u"Failed to read from file '\\My Documents\\Pelicanterm\\address.book\\Lab.pel'!"),
                  std::u16string::npos);
    }
}

TEST_F(TokenEditorTest, ASaveThatFailsAsksAndCancelKeepsTheEditorOpen) {
    // A folder where the replacing write puts the new file first.
    const std::u16string blocked = std::u16string(kToken) + u"~new";
    CreateDirectoryW(blocked.c_str(), nullptr);
    IDvTokenEditorDialog editor(options_);
    WhenShown([&](HWND dialog) {
        device_.Script().AnswerMessageBox(IDCANCEL);
        ASSERT_TRUE(platform::PressSoftKey(0));
        ASSERT_TRUE(RunUntilIdle());
        EXPECT_TRUE(IsWindowVisible(dialog));
        EXPECT_NE(
            device_.Script().Asked().back().find(u"(\\My Documents\\Pelicanterm\\address.book\\Lab.pel)"),
            std::u16string::npos);
        // Saved once the way is free: written, and the editor ends.
        RemoveDirectoryW(blocked.c_str());
        ASSERT_TRUE(platform::PressSoftKey(0));
    });
    EXPECT_TRUE(editor.Run(owner_, kToken, true));
    EXPECT_NE(FileText(kToken).find("PelicantermSessionToken"), std::string::npos);
}

TEST_F(TokenEditorTest, TheStartupMacroIsPickedFromTheMacroFolderAndStoredRelative) {
    CreateDirectoryW(u"\\My Documents\\Pelicanterm\\macro", nullptr);
    WriteFileText(u"\\My Documents\\Pelicanterm\\macro\\start up.txt", "echo\r\n");
    IDvTokenEditorDialog editor(options_);
    WhenShown([&](HWND dialog) {
        Page(dialog, kTokenPageAutoLogin);
        EXPECT_TRUE(Hidden(dialog, TOKEN_MACRO_FILE));
        Toggle(dialog, TOKEN_MACRO_ENABLE);
        EXPECT_FALSE(Hidden(dialog, TOKEN_MACRO_FILE));
        PickFromMenu(device_, dialog, TOKEN_MACRO_FILE, 1);
        EXPECT_EQ(Value(dialog, TOKEN_MACRO_FILE), u"start up");
        ASSERT_TRUE(platform::PressSoftKey(0));
    });
    ASSERT_TRUE(editor.Run(owner_, kToken, true));
    IDvXmlDocument document;
    ASSERT_TRUE(document.Load(kToken));
    EXPECT_EQ(Attribute(Element(document, u"Connection"), u"StartupMacro"), u"start up");
}

}  // namespace
