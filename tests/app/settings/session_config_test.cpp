#include "app/settings/session_config.h"

#include <string>

#include "app/settings/data_home.h"
#include "app/settings/options.h"
#include "terminal/links/link_options_comport.h"
#include "terminal/links/link_options_ssh.h"
#include "terminal/links/link_options_tapi.h"
#include "terminal/links/link_options_tcp.h"
#include "tests/app/settings/settings_fixture.h"

namespace {

class SessionConfigTest : public SettingsTest {
  protected:
    void SetUp() override {
        options_.homePath.Assign(u"\\Home", -1);
        LoadOptions(options_, nullptr, true);
    }
    LinkType Load(const std::string& xml, LinkType forced = LINK_NONE) {
        WriteDeviceFile(kPath, xml);
        return LoadSessionToken(config_, kPath, options_.defaults, forced);
    }
    static std::string Token(const std::string& connection, const std::string& rest = "") {
        return "<?xml version=\"1.0\"?>\r\n<PelicantermSessionToken><Connection " + connection +
               "</Connection>" + rest + "</PelicantermSessionToken>";
    }
    static constexpr const char16_t* kPath = u"\\Home\\Pelicanterm\\address.book\\Work Server.pel";
    IDvOptions options_;
    IDvSessionConfig config_;
};

std::u16string Text(const IDvWideString& s) {
    return std::u16string(s.Text(), size_t(s.length));
}

TEST_F(SessionConfigTest, LinkTypeOfTheConnectionElementAndForcedTypes) {
    struct Case {
        std::string connection;
        LinkType forced;
        LinkType expected;
    };
    const Case cases[] = {
        {"Type=\"tcpip\"><TCPIP Address=\"h\"/>", LINK_NONE, LINK_TELNET},
        {"Type=\"TCPIP\"><TCPIP Address=\"h\" DefaultProtocol=\"ssh\"/>", LINK_NONE, LINK_SSH},
        {"Type=\"TCPIP\"><TCPIP Address=\"h\" DefaultProtocol=\"TCPDIRECT\"/>", LINK_NONE, LINK_TCPDIRECT},
        {"Type=\"TCPIP\"><TCPIP Address=\"h\" DefaultProtocol=\"gopher\"/>", LINK_NONE, LINK_TELNET},
        {"Type=\"COMPort\">", LINK_NONE, LINK_COMPORT},
        {"Type=\"modem\"><Modem Dial=\"123\"/>", LINK_NONE, LINK_TAPI},
        {"Type=\"Pigeon\">", LINK_NONE, LINK_NONE},
        {">", LINK_NONE, LINK_NONE},
        {"Type=\"TCPIP\"><TCPIP Address=\"h\"/>", LINK_SSH, LINK_SSH},
        {"Type=\"TCPIP\"><TCPIP Address=\"h\"/>", LINK_COMPORT, LINK_NONE},
        {"Type=\"COMPort\">", LINK_COMPORT, LINK_COMPORT},
        {"Type=\"COMPort\">", LINK_TELNET, LINK_NONE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Load(Token(c.connection), c.forced), c.expected) << c.connection << " forced " << c.forced;
        EXPECT_EQ(config_.linkType, c.expected);
        EXPECT_EQ(config_.linkOptions == nullptr, c.expected == LINK_NONE);
        if (c.expected != LINK_NONE) {
            ASSERT_NE(config_.linkOptions, nullptr);
            EXPECT_EQ(config_.linkOptions->linkType, c.expected);
        }
    }
    EXPECT_EQ(Text(config_.sessionName), u"Work Server");
}

TEST_F(SessionConfigTest, DamagedTokensAreRefused) {
    const std::string good = Token("Type=\"TCPIP\"><TCPIP Address=\"h\"/>");
    const std::string damaged[] = {
        good.substr(0, good.size() / 2),
        good.substr(0, good.size() - 3),
        "<SomethingElse><Connection Type=\"TCPIP\"><TCPIP Address=\"h\"/></Connection></SomethingElse>",
        Token("Type=\"TCPIP\"><TCPIP Address=\"h\"><Telnet Port=\"77777\"/></TCPIP>"),
        Token("Type=\"TCPIP\"><TCPIP Address=\"\"/>"),
        Token("Type=\"COMPort\"><COMPort Parity=\"9\"/>"),
        Token("Type=\"Modem\"><Modem Dial=\"\"/>"),
        "",
    };
    for (const std::string& xml : damaged) {
        EXPECT_EQ(Load(xml), LINK_NONE) << xml;
        EXPECT_EQ(config_.linkOptions, nullptr) << xml;
    }
    EXPECT_EQ(LoadSessionToken(config_, u"\\Home\\none.pel", options_.defaults, LINK_NONE), LINK_NONE);
    EXPECT_EQ(Load(good), LINK_TELNET);
}

TEST_F(SessionConfigTest, AddressCredentialsGoToAutoLoginOrToTheSshLogin) {
    ASSERT_EQ(Load(Token("Type=\"TCPIP\"><TCPIP Address=\"telnet://ann:secret@host.lan:2323\"/>")),
              LINK_TELNET);
    auto* telnet = static_cast<IDvLinkOptions_TELNET*>(config_.linkOptions);
    EXPECT_STREQ(telnet->hostName.Text(), "host.lan");
    EXPECT_EQ(telnet->port, 23);
    ASSERT_NE(telnet->autoLogin, nullptr);
    EXPECT_EQ(telnet->autoLogin->enable, 1);
    EXPECT_EQ(Text(telnet->autoLogin->userIdResponse), u"ann");
    EXPECT_EQ(Text(telnet->autoLogin->passwordResponse), u"secret");
    EXPECT_STREQ(telnet->terminalType.Text(), "");  // no answerback: no terminal type is sent

    ASSERT_EQ(Load(Token("Type=\"TCPIP\"><TCPIP Address=\"ann:secret@host.lan\" DefaultProtocol=\"SSH\"/>")),
              LINK_SSH);
    auto* ssh = static_cast<IDvLinkOptions_SSH*>(config_.linkOptions);
    EXPECT_STREQ(ssh->host.Text(), "host.lan");
    EXPECT_STREQ(ssh->userName.Text(), "ann");
    EXPECT_STREQ(ssh->password.Text(), "secret");
    EXPECT_EQ(ssh->autoLogin, nullptr);
    EXPECT_STREQ(ssh->GetString(kSshKeyTerminalType, nullptr), "vt100");    // the defaults' answerback
    EXPECT_EQ(ssh->GetString(kSshKeyRemoteCopyCommand, nullptr), nullptr);  // none in token or defaults

    ASSERT_EQ(Load(Token("Type=\"Modem\"><Modem Dial=\"me:pw@5551234\"/>")), LINK_TAPI);
    auto* tapi = static_cast<IDvLinkOptions_TAPI*>(config_.linkOptions);
    EXPECT_EQ(Text(tapi->dialString), u"5551234");
    ASSERT_NE(tapi->autoLogin, nullptr);
    EXPECT_EQ(Text(tapi->autoLogin->userIdResponse), u"me");
}

TEST_F(SessionConfigTest, ScreenTerminalAndCaptureFromTheTokenOrTheDefaults) {
    ASSERT_EQ(
        Load(Token(
            "Type=\"TCPIP\"><TCPIP Address=\"h\"/>",
            "<Terminal SessionDataCapture=\"raw DATA\" KeyMap=\"k\"><InitialState Newline_Local=\"2\" "
            "LineAutowrap=\"0\" LocalEcho=\"1\"/></Terminal>"
            "<Screen><Font Name=\"0\" BuiltInFont=\"1\" CharCodePage=\"437\" BackgroundColor=\"#102030\"/>"
            "<Common VirtualWidth=\"200\"/></Screen>")),
        LINK_TELNET);
    EXPECT_EQ(config_.captureMode, CAPTURE_RAW_DATA);
    EXPECT_EQ(Text(config_.terminal.keyMap), u"k");
    EXPECT_EQ(config_.terminal.newlineLocal, 2);
    EXPECT_EQ(config_.terminal.flags, TERMINAL_LOCAL_ECHO);
    EXPECT_EQ(config_.screen.fontKind, FONT_KIND_BUILTIN);
    EXPECT_EQ(config_.screen.builtInFont, 0);
    EXPECT_EQ(config_.screen.codePage, 437);
    EXPECT_EQ(config_.screen.backgroundColor, COLORREF(0x302010));
    EXPECT_EQ(config_.screen.virtualWidth, 0);  // always the defaults' virtual size
    EXPECT_EQ(config_.screen.sessionBlock, &options_.defaults.block);

    options_.defaults.screen.textColor = 0x123456;
    options_.defaults.screen.codePage = 1251;
    IDvSessionConfig fresh;
    WriteDeviceFile(kPath, Token("Type=\"TCPIP\"><TCPIP Address=\"h\"/>",
                                 "<Terminal SessionDataCapture=\"Text only\"/>"));
    ASSERT_EQ(LoadSessionToken(fresh, kPath, options_.defaults, LINK_NONE), LINK_TELNET);
    EXPECT_EQ(fresh.captureMode, CAPTURE_TEXT_ONLY);
    EXPECT_EQ(fresh.screen.textColor, COLORREF(0x123456));
    EXPECT_EQ(fresh.screen.codePage, 1251);
    EXPECT_EQ(fresh.terminal.flags, TERMINAL_LINE_AUTOWRAP);
}

TEST_F(SessionConfigTest, ConfigurationsFromTheDefaultsAlone) {
    options_.defaults.sshPort = 2200;
    options_.defaults.telnetPort = 2323;
    options_.defaults.block.agentFlags = AGENT_FLAG_ENABLED | AGENT_FLAG_FORWARDING;
    options_.defaults.remoteCopyCommand.Assign(u"scp -q", -1);
    IDvSessionConfig ssh;
    ASSERT_TRUE(LoadSessionConfigFromDefaults(ssh, LINK_SSH, options_.defaults));
    auto* sshOptions = static_cast<IDvLinkOptions_SSH*>(ssh.linkOptions);
    EXPECT_EQ(sshOptions->port, 2200);
    EXPECT_EQ(sshOptions->features & kSshFeatureAgent, kSshFeatureAgent);
    EXPECT_STREQ(sshOptions->GetString(kSshKeyRemoteCopyCommand, nullptr), "scp -q");
    EXPECT_STREQ(sshOptions->GetString(kSshKeyTerminalType, nullptr), "vt100");
    IDvSessionConfig telnet;
    ASSERT_TRUE(LoadSessionConfigFromDefaults(telnet, LINK_TELNET, options_.defaults));
    EXPECT_EQ(static_cast<IDvLinkOptions_TELNET*>(telnet.linkOptions)->port, 2323);
    EXPECT_STREQ(static_cast<IDvLinkOptions_TELNET*>(telnet.linkOptions)->terminalType.Text(), "vt100");
    IDvSessionConfig none;
    EXPECT_FALSE(LoadSessionConfigFromDefaults(none, LinkType(4), options_.defaults));
}

}  // namespace
