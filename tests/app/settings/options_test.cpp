#include "app/settings/options.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "app/settings/data_home.h"
#include "app/settings/global_options.h"
#include "common/xml_document.h"
#include "ssh/crypto/crypto_engine.h"
#include "tests/app/settings/settings_fixture.h"

namespace {

class OptionsTest : public SettingsTest {
  protected:
    void SetUp() override { options_.homePath.Assign(u"\\Home", -1); }
    void WriteOptionsFile(const char16_t* name, const std::string& xml) {
        WriteDeviceFile(std::u16string(u"\\Home\\Pelicanterm\\options\\") + name, xml);
    }
    IDvOptions options_;
};

std::u16string Text(const IDvWideString& s) {
    return std::u16string(s.Text(), size_t(s.length));
}

TEST_F(OptionsTest, WithoutFilesEveryKeyHasItsDefault) {
    LoadOptions(options_, nullptr, true);
    const IDvSessionBlock& block = options_.defaults.block;
    EXPECT_EQ(block.optionFlags, OPTION_USE_SLIDING_KEYBAR);
    EXPECT_EQ(block.agentFlags, 0);
    ASSERT_NE(block.clickMode, nullptr);
    EXPECT_EQ(*block.clickMode, 1);
    EXPECT_EQ(block.loadFlags, 1u);
    EXPECT_EQ(block.slowPasteInterval, 0);
    EXPECT_EQ(options_.defaults.sshPort, 22);
    EXPECT_EQ(options_.defaults.telnetPort, 23);
    EXPECT_EQ(options_.defaults.breakSignalLength, 500);
    EXPECT_EQ(Text(options_.defaults.answerback), u"vt100");
    EXPECT_EQ(options_.defaults.proxy, nullptr);
    EXPECT_EQ(options_.defaults.screen.fontKind, FONT_KIND_BUILTIN);
    EXPECT_EQ(options_.defaults.screen.textLineBufferSize, 100);
    // White on black, also in a record that no file was read into.
    IDvSessionDefaults fresh;
    for (const IDvScreenSettings* screen : {&options_.defaults.screen, &fresh.screen}) {
        EXPECT_EQ(screen->textColor, RGB(255, 255, 255));
        EXPECT_EQ(screen->backgroundColor, RGB(0, 0, 0));
    }
}

TEST_F(OptionsTest, GlobalOptionsAndSessionDefaultsAreRead) {
    WriteOptionsFile(
        u"general.mobile.inx",
        "<PelicantermGlobalOptions><SmartClick ClickMode=\"0\"/>"
        "<FileTransfer TransferCompletionSound=\"done\"/><Clipboard SlowPasteInterval=\"40\"/>"
        "<MiscOptions ExitWhenDisconnected=\"1\" UseSlidingKeybar=\"0\" UseInternetConnManager=\"1\"/>"
        "<LoginAgent SSHAgentForwarding=\"1\"/></PelicantermGlobalOptions>");
    WriteOptionsFile(
        u"session.defaults.inx",
        "<PelicantermSessionDefaults><Connection><COMPort BreakSignalLength=\"250\"/>"
        "<Modem Device=\"Hayes\"/><TCPIP><SSH Port=\"2022\"><SSH2 RemoteCopyCommand=\"scp2\"/></SSH>"
        "<Telnet Port=\"2323\"/><ProxyServer Type=\"4\" Address=\"proxy\" Port=\"1080\" UserName=\"u\" "
        "Password=\"11E897EBB21750E8\" DirectConnection=\"*.lan\"/></TCPIP></Connection>"
        "<Terminal TerminalAnswerback=\"xterm\" KeyMap=\"mine\" ASCII_BEL=\"ding\"/>"
        "<Screen><Font Name=\"Courier New\" BuiltInFont=\"0\" Size=\"8\" CharCodePage=\"932\" "
        "TextColor=\"#00ff00\"/><Common VirtualWidth=\"132\" TextLineBufferSize=\"500\"/></Screen>"
        "</PelicantermSessionDefaults>");
    LoadOptions(options_, nullptr, true);
    const IDvSessionDefaults& d = options_.defaults;
    EXPECT_EQ(d.block.clickMode, nullptr);
    EXPECT_EQ(Text(d.block.transferCompletionSound), u"\\Home\\Pelicanterm\\sound\\done.wav");
    EXPECT_EQ(Text(d.block.bellSound), u"\\Home\\Pelicanterm\\sound\\ding.wav");
    EXPECT_EQ(Text(d.terminal.keyMap), u"\\Home\\Pelicanterm\\keymap\\mine.inx");
    EXPECT_EQ(d.terminal.colorMap.length, 0);
    EXPECT_EQ(d.block.slowPasteInterval, 40);
    EXPECT_EQ(d.block.optionFlags, OPTION_EXIT_WHEN_DISCONNECTED | OPTION_USE_INTERNET_CONN_MANAGER);
    EXPECT_EQ(d.block.agentFlags, AGENT_FLAG_ENABLED | AGENT_FLAG_FORWARDING);
    EXPECT_EQ(d.breakSignalLength, 250);
    EXPECT_EQ(Text(d.modemDevice), u"Hayes");
    EXPECT_EQ(d.sshPort, 2022);
    EXPECT_EQ(Text(d.remoteCopyCommand), u"scp2");
    EXPECT_EQ(d.telnetPort, 2323);
    EXPECT_EQ(Text(d.answerback), u"xterm");
    ASSERT_NE(d.proxy, nullptr);
    EXPECT_EQ(d.proxy->type, 4);
    EXPECT_STREQ(d.proxy->host, "proxy");
    EXPECT_EQ(d.proxy->port, 1080);
    EXPECT_STREQ(d.proxy->userName, "u");
    EXPECT_STREQ(d.proxy->password, "abc");
    EXPECT_STREQ(d.proxy->noProxyList, "*.lan");
    EXPECT_EQ(d.screen.fontKind, FONT_KIND_DEVICE);
    EXPECT_EQ(Text(d.screen.fontFace), u"Courier New");
    EXPECT_EQ(d.screen.fontSize, 8);
    EXPECT_EQ(d.screen.codePage, 932);
    EXPECT_EQ(d.screen.textColor, 0x00FF00u);
    EXPECT_EQ(d.screen.virtualWidth, 132);
    EXPECT_EQ(d.screen.textLineBufferSize, 500);
}

TEST_F(OptionsTest, ProxyElementsThatMeanADirectConnection) {
    for (const char* xml : {"<ProxyServer Type=\"0\" Address=\"p\" Port=\"8080\"/>",
                            "<ProxyServer Type=\"6\" Address=\"p\" Port=\"8080\"/>",
                            "<ProxyServer Type=\"1\" Address=\"\" Port=\"8080\"/>",
                            "<ProxyServer Type=\"1\" Address=\"p\" Port=\"0\"/>",
                            "<ProxyServer Type=\"1\" Address=\"p\" Port=\"70000\"/>"}) {
        IDvXmlDocument document;
        ASSERT_TRUE(document.Parse(xml, std::strlen(xml)));
        EXPECT_EQ(LoadProxySettings(document.root), nullptr) << xml;
    }
    EXPECT_EQ(LoadProxySettings(nullptr), nullptr);
}

TEST_F(OptionsTest, EngineChoiceIsRefusedWhileASessionRunsAndFailuresAreReportedTogether) {
    const char* xml =
        "<CryptographicEngine><Mobile><RNG Name=\"No Such Provider\" Type=\"1\"/>"
        "<AES Name=\"Another Missing One\" Type=\"24\"/></Mobile></CryptographicEngine>";
    IDvXmlDocument document;
    ASSERT_TRUE(document.Parse(xml, std::strlen(xml)));
    device_.Script().AnswerMessageBox(IDOK);
    ApplyCryptoEngineSettings(document.root, nullptr, false);
    device_.Script().AnswerMessageBox(IDOK);
    ApplyCryptoEngineSettings(document.root, nullptr, true);
    const auto asked = device_.Script().Asked();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[0].find(u"cannot be applied"), std::u16string::npos);
    EXPECT_NE(asked[1].find(u"> RNG: No Such Provider (1)\r\n> AES: Another Missing One (24)\r\n"),
              std::u16string::npos);
    for (const IDvCryptoEngineSlot& slot : g_cryptoEngineSlots) EXPECT_EQ(slot.provider, 0u);

    // SilentFallback: no report at all.
    const char* silent =
        "<CryptographicEngine><Mobile SilentFallback=\"1\"><SHA1 Name=\"Missing\"/></Mobile>"
        "</CryptographicEngine>";
    ASSERT_TRUE(document.Parse(silent, std::strlen(silent)));
    ApplyCryptoEngineSettings(document.root, nullptr, true);
    EXPECT_EQ(device_.Script().Asked().size(), 2u);
}

}  // namespace

namespace {

class LoginAgentSwitchesTest : public OptionsTest {
  protected:
    std::string ReadOptionsFile() {
        const std::string host = device_.Root() + "/Home/Pelicanterm/options/general.mobile.inx";
        std::ifstream in(host, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(LoginAgentSwitchesTest, SwitchesAreWrittenBesideTheOtherOptionsAndReadBack) {
    WriteOptionsFile(
        u"general.mobile.inx",
        "<PelicantermGlobalOptions><MiscOptions ExitWhenDisconnected=\"1\"/></PelicantermGlobalOptions>");
    ASSERT_TRUE(SaveLoginAgentSwitches(options_, AGENT_FLAG_FORWARDING));
    LoadOptions(options_, nullptr, true);
    EXPECT_EQ(options_.defaults.block.agentFlags, AGENT_FLAG_FORWARDING);
    EXPECT_TRUE(options_.defaults.block.optionFlags & OPTION_EXIT_WHEN_DISCONNECTED);
    // A missing file is made with the element alone.
    DeleteFileW(u"\\Home\\Pelicanterm\\options\\general.mobile.inx");
    ASSERT_TRUE(SaveLoginAgentSwitches(options_, AGENT_FLAG_ENABLED | AGENT_FLAG_FORWARDING));
    LoadOptions(options_, nullptr, true);
    EXPECT_EQ(options_.defaults.block.agentFlags, AGENT_FLAG_ENABLED | AGENT_FLAG_FORWARDING);
}

TEST_F(LoginAgentSwitchesTest, AFileThatCannotBeReadWholeIsLeftAlone) {
    const std::string damaged = "<PelicantermGlobalOptions><MiscOptions ExitWhenDisconnected=\"1\"/><Login";
    WriteOptionsFile(u"general.mobile.inx", damaged);
    EXPECT_FALSE(SaveLoginAgentSwitches(options_, AGENT_FLAG_ENABLED));
    EXPECT_EQ(ReadOptionsFile(), damaged);
}

}  // namespace
