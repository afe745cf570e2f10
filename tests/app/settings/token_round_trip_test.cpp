// Tokens written by the system read back into the same configuration, keep what was written by
// hand, and hold passwords only in their stored form.
#include <string>

#include "app/settings/options.h"
#include "app/settings/session_config.h"
#include "common/xml_document.h"
#include "terminal/links/link_options_comport.h"
#include "terminal/links/link_options_ssh.h"
#include "terminal/links/link_options_tapi.h"
#include "terminal/links/link_options_tcp.h"
#include "tests/app/settings/settings_fixture.h"
#include "tools/tokens/session_token_writer.h"

namespace {

class TokenRoundTripTest : public SettingsTest {
  protected:
    void SetUp() override {
        options_.homePath.Assign(u"\\Home", -1);
        LoadOptions(options_, nullptr, true);
        CreateDirectoryW(u"\\Home\\Pelicanterm\\address.book", nullptr);
    }
    // Writes, reads back, writes again: the second file must equal the first.
    void RoundTrip(IDvSessionConfig& written, IDvSessionConfig& read) {
        ASSERT_TRUE(SaveSessionToken(kPath, written));
        ASSERT_EQ(LoadSessionToken(read, kPath, options_.defaults, LINK_NONE), written.linkType);
        const std::string first = FileText();
        DeleteFileW(kPath);
        ASSERT_TRUE(SaveSessionToken(kPath, read));
        EXPECT_EQ(FileText(), first);
    }
    static std::string FileText() {
        HANDLE file = CreateFileW(kPath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return {};
        std::string text(GetFileSize(file, nullptr), '\0');
        DWORD read = 0;
        ReadFile(file, text.data(), DWORD(text.size()), &read, nullptr);
        CloseHandle(file);
        text.resize(read);
        return text;
    }
    static constexpr const char16_t* kPath = u"\\Home\\Pelicanterm\\address.book\\t.pel";
    IDvOptions options_;
};

TEST_F(TokenRoundTripTest, SshTokenReadsBackAndKeepsThePasswordProtected) {
    IDvSessionConfig config;
    ASSERT_TRUE(LoadSessionConfigFromDefaults(config, LINK_SSH, options_.defaults));
    auto* ssh = static_cast<IDvLinkOptions_SSH*>(config.linkOptions);
    ssh->host.Assign("shell.example", -1);
    ssh->port = 2222;
    ssh->protocol = 1;
    ssh->userName.Assign("u", -1);
    ssh->password.Assign("pw-secret", -1);
    ssh->ssh2PublickeyKeyFile.Assign(u"id_rsa", -1);
    const uint8_t ciphers[] = {7, 1, kNoMethod};
    std::copy(std::begin(ciphers), std::end(ciphers), ssh->ssh2Methods + kSsh2CipherOffset);
    ssh->ssh1Ciphers[0] = kSsh1CipherDes;
    ssh->SetString(kSshKeyTerminalType, "xterm");
    config.captureMode = CAPTURE_TEXT_ONLY;
    config.terminal.flags = TERMINAL_LOCAL_ECHO;
    config.screen.fontKind = FONT_KIND_DEVICE;
    config.screen.fontFace.Assign(u"Courier New", -1);
    config.screen.fontSize = 9;
    config.screen.textColor = 0x00A0FF;

    IDvSessionConfig read;
    RoundTrip(config, read);
    EXPECT_EQ(FileText().find("pw-secret"), std::string::npos);
    auto* back = static_cast<IDvLinkOptions_SSH*>(read.linkOptions);
    EXPECT_STREQ(back->host.Text(), "shell.example");
    EXPECT_EQ(back->port, 2222);
    EXPECT_EQ(back->protocol, 1);
    EXPECT_STREQ(back->userName.Text(), "u");
    EXPECT_STREQ(back->password.Text(), "pw-secret");
    EXPECT_EQ(std::u16string(back->ssh2PublickeyKeyFile.Text()), u"id_rsa");
    EXPECT_EQ(back->ssh2Methods[kSsh2CipherOffset], 7);
    EXPECT_EQ(back->ssh2Methods[kSsh2CipherOffset + 1], 1);
    EXPECT_EQ(back->ssh2Methods[kSsh2CipherOffset + 2], kNoMethod);
    EXPECT_EQ(back->ssh1Ciphers[0], kSsh1CipherDes);
    EXPECT_STREQ(back->GetString(kSshKeyTerminalType, nullptr), "xterm");
    EXPECT_EQ(read.captureMode, CAPTURE_TEXT_ONLY);
    EXPECT_EQ(read.terminal.flags, TERMINAL_LOCAL_ECHO);
    EXPECT_EQ(std::u16string(read.screen.fontFace.Text()), u"Courier New");
    EXPECT_EQ(read.screen.fontSize, 9);
    EXPECT_EQ(read.screen.textColor, COLORREF(0x00A0FF));
}

TEST_F(TokenRoundTripTest, EveryOtherLinkKindReadsBack) {
    IDvSessionConfig telnet;
    ASSERT_TRUE(LoadSessionConfigFromDefaults(telnet, LINK_TELNET, options_.defaults));
    auto* t = static_cast<IDvLinkOptions_TELNET*>(telnet.linkOptions);
    t->hostName.Assign("bbs", -1);
    t->port = 2323;
    IDvAutoLogin* login = t->GetAutoLogin();
    login->userIdPrompt.Assign(u"login:", -1);
    login->userIdResponse.Assign(u"me", -1);
    login->passwordResponse.Assign(u"pa//ss", -1);
    login->enable = 1;
    t->startupMacro = DuplicateWideText(u"net\\start", -1);
    IDvSessionConfig telnetBack;
    RoundTrip(telnet, telnetBack);
    EXPECT_EQ(FileText().find("pa//ss"), std::string::npos);
    auto* tb = static_cast<IDvLinkOptions_TELNET*>(telnetBack.linkOptions);
    EXPECT_EQ(tb->port, 2323);
    ASSERT_NE(tb->autoLogin, nullptr);
    EXPECT_EQ(std::u16string(tb->autoLogin->passwordResponse.Text()), u"pa//ss");
    EXPECT_EQ(std::u16string(tb->startupMacro), u"net\\start");

    IDvSessionConfig com;
    ASSERT_TRUE(LoadSessionConfigFromDefaults(com, LINK_COMPORT, options_.defaults));
    auto* c = static_cast<IDvLinkOptions_COMPORT*>(com.linkOptions);
    ParseComPortSpec(*c, u"3,115200,7,e,2,dtr,rtsh,cts");
    DeleteFileW(kPath);
    IDvSessionConfig comBack;
    RoundTrip(com, comBack);
    IDvWideString spec;
    FormatComPortSpec(*static_cast<IDvLinkOptions_COMPORT*>(comBack.linkOptions), spec);
    EXPECT_EQ(std::u16string(spec.Text()), u"3,115200,7,e,2,dtr,rtsh,cts");

    IDvSessionConfig modem;
    ASSERT_TRUE(LoadSessionConfigFromDefaults(modem, LINK_TAPI, options_.defaults));
    static_cast<IDvLinkOptions_TAPI*>(modem.linkOptions)->dialString.Assign(u"5551234", -1);
    DeleteFileW(kPath);
    IDvSessionConfig modemBack;
    RoundTrip(modem, modemBack);
    EXPECT_EQ(std::u16string(static_cast<IDvLinkOptions_TAPI*>(modemBack.linkOptions)->dialString.Text()),
              u"5551234");
    // The COM port element of the previous token went with the change of connection type.
    EXPECT_EQ(FileText().find("COMPort"), std::string::npos);
}

TEST_F(TokenRoundTripTest, HandWrittenElementsStayAndDamagedFilesAreNotOverwritten) {
    WriteDeviceFile(
        kPath,
        "<PelicantermSessionToken><Connection Type=\"TCPIP\"><TCPIP Address=\"h\">"
        "<SSH X11_DisplayLocation=\"localhost:0\"/><ProxyServer Type=\"1\"/></TCPIP></Connection>"
        "<Screen><Common VirtualWidth=\"99\"/></Screen><Extra keep=\"1\"/></PelicantermSessionToken>");
    IDvSessionConfig config;
    ASSERT_EQ(LoadSessionToken(config, kPath, options_.defaults, LINK_NONE), LINK_TELNET);
    ASSERT_TRUE(SaveSessionToken(kPath, config));
    IDvXmlDocument saved;
    ASSERT_TRUE(saved.Load(kPath));
    IDvXmlNode* ssh = saved.FindPath(u"PelicantermSessionToken/Connection/TCPIP/SSH", FALSE);
    ASSERT_NE(ssh, nullptr);
    EXPECT_EQ(std::u16string(ssh->FindAttribute(u"X11_DisplayLocation", FALSE)->value), u"localhost:0");
    EXPECT_NE(saved.FindPath(u"PelicantermSessionToken/Connection/TCPIP/ProxyServer", FALSE), nullptr);
    EXPECT_EQ(
        saved.FindPath(u"PelicantermSessionToken/Screen/Common", FALSE)->GetIntAttribute(u"VirtualWidth", 0),
        99);
    EXPECT_NE(saved.FindPath(u"PelicantermSessionToken/Extra", FALSE), nullptr);
    IDvXmlNode* autoLogin = saved.FindPath(u"PelicantermSessionToken/Connection/AutoLogin", FALSE);
    ASSERT_NE(autoLogin, nullptr);  // every auto-login text empty: no children
    EXPECT_EQ(autoLogin->firstChild, nullptr);

    const std::string damaged = "<PelicantermSessionToken><Connection Type=\"TCPIP\"><TCPIP Addr";
    WriteDeviceFile(kPath, damaged);
    EXPECT_FALSE(SaveSessionToken(kPath, config));
    EXPECT_EQ(FileText(), damaged);
    WriteDeviceFile(kPath, "<OtherRoot/>");
    EXPECT_FALSE(SaveSessionToken(kPath, config));
    EXPECT_EQ(FileText(), "<OtherRoot/>");
}

}  // namespace
