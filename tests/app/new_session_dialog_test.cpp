// Quick connect on the headless device: the page it prefills from the session defaults and a
// session address, and the configuration and address that Connect builds from what was entered.
#include <functional>
#include <string>

#include "app/new_session_dialog.h"
#include "platform/testing/message_pump.h"
#include "terminal/links/link_options_comport.h"
#include "terminal/links/link_options_ssh.h"
#include "terminal/links/link_options_tapi.h"
#include "terminal/links/link_options_tcp.h"
#include "tests/app/app_fixture.h"

namespace {

constexpr int32_t kAddress = 5301;
constexpr int32_t kSshPort = 5311;
constexpr int32_t kPreference = 5312;
constexpr int32_t kTelnetPort = 5361;
constexpr int32_t kTcpPort = 5371;
constexpr int32_t kDial = 5501;

std::string Narrow(const IDvWideString& text) {
    return text.Text() ? std::string(text.Text(), text.Text() + text.length) : std::string();
}
std::string Narrow(const IDvByteString& text) {
    return text.Text() ? std::string(text.Text(), size_t(text.length)) : std::string();
}

class NewSessionDialogTest : public AppTest {
  protected:
    IDvPropertyGridItem* Item(int32_t id) { return dialog_.grid.root->Find(id, nullptr, true); }
    std::string Text(int32_t id) {
        IDvWideString text;
        Item(id)->GetValueText(text);
        return Narrow(text);
    }
    // Opens the page, lets `enter` change it, then Connect (or Cancel).
    IDvSessionConfig* Run(LinkType type, LPCWSTR initial, const std::function<void()>& enter,
                          INT_PTR end = IDOK) {
        device_.Script().AnswerDialog(end, [&](HWND) {
            if (enter) enter();
        });
        config_.reset(dialog_.Run(nullptr, type, initial, false));
        return config_.get();
    }
    IDvLinkOptions_SSH* Ssh() { return static_cast<IDvLinkOptions_SSH*>(config_->linkOptions); }

    IDvSessionDefaults defaults_;
    IDvNewSessionDialog dialog_{defaults_};
    std::unique_ptr<IDvSessionConfig> config_;
};

TEST_F(NewSessionDialogTest, AnSsh1AddressPrefillsThePageWithoutItsPassword) {
    Run(LINK_SSH, u"ssh1://admin:secret@example.org:2222", nullptr, IDCANCEL);
    EXPECT_EQ(config_, nullptr);
    EXPECT_EQ(Text(kAddress), "admin@example.org");
    EXPECT_EQ(Item(kSshPort)->value.number, 2222);
    EXPECT_EQ(Item(kPreference)->GetSelectedValue(), kSshPreferSsh1Only);
    EXPECT_EQ(Text(6401), "");  // the check box has no text; its state is the flag
    EXPECT_EQ(Item(6401)->value.number, 0);

    // Connect with the address as prefilled: the password of the address logs in, and the
    // address kept for later names the user, never the password.
    ASSERT_NE(Run(LINK_SSH, u"ssh1://admin:secret@example.org:2222", nullptr), nullptr);
    EXPECT_EQ(Narrow(Ssh()->host), "example.org");
    EXPECT_EQ(Ssh()->port, 2222);
    EXPECT_EQ(Ssh()->protocol, kSshPreferSsh1Only);
    EXPECT_EQ(Narrow(dialog_.url), "ssh1://admin@example.org:2222");
    EXPECT_EQ(Narrow(Ssh()->userName), "admin");
    EXPECT_EQ(Narrow(Ssh()->password), "secret");

    // Another user typed: that password is not theirs.
    ASSERT_NE(Run(LINK_SSH, u"ssh1://admin:secret@example.org",
                  [&] { Item(kAddress)->SetText(u"guest@example.org"); }),
              nullptr);
    EXPECT_EQ(Narrow(Ssh()->userName), "guest");
    EXPECT_EQ(Narrow(Ssh()->password), "");
}

TEST_F(NewSessionDialogTest, TheAddressNamesThePortOnlyWhenItIsNotTheProtocolsOwn) {
    defaults_.tcpDirectPort = 0;
    struct Case {
        LinkType type;
        const char16_t* typed;
        int32_t portItem, port;
        const char* url;
    };
    const Case cases[] = {
        {LINK_SSH, u"h", kSshPort, 22, "ssh2://h"},
        {LINK_SSH, u"u@h", kSshPort, 2022, "ssh2://u@h:2022"},
        {LINK_SSH, u"host:2222", kSshPort, 22, "ssh2://host:2222"},  // not ":2222:2222"
        {LINK_SSH, u"u:pw@h", kSshPort, 22, "ssh2://u@h"},
        {LINK_TELNET, u"h:2323", kTelnetPort, 23, "telnet://h:2323"},
        {LINK_TELNET, u"h", kTelnetPort, 23, "telnet://h"},
        {LINK_TCPDIRECT, u"h", kTcpPort, 0, "tcp://h"},
        {LINK_TCPDIRECT, u"h", kTcpPort, 7, "tcp://h:7"},
    };
    for (const Case& c : cases) {
        ASSERT_NE(Run(c.type, nullptr,
                      [&] {
                          Item(kAddress)->SetText(c.typed);
                          Item(c.portItem)->value.number = c.port;
                      }),
                  nullptr)
            << c.url;
        EXPECT_EQ(Narrow(dialog_.url), c.url);
    }
    // The typed password reaches the configuration, not the address.
    ASSERT_NE(Run(LINK_SSH, nullptr, [&] { Item(kAddress)->SetText(u"u:pw@h"); }), nullptr);
    EXPECT_EQ(Narrow(Ssh()->password), "pw");
}

TEST_F(NewSessionDialogTest, AnEmptyDestinationIsReportedAfterTheDialogClosed) {
    for (LinkType type : {LINK_SSH, LINK_TAPI}) {
        EXPECT_EQ(Run(type, nullptr,
                      [&] {
                          Item(type == LINK_SSH ? kAddress : kDial)->SetText(u" ");
                          device_.Script().AnswerMessageBox(IDOK);
                      }),
                  nullptr);
        ASSERT_FALSE(device_.Script().Asked().empty());
        EXPECT_EQ(device_.Script().Asked().back(), u"Invalid destination address.");
    }
}

TEST_F(NewSessionDialogTest, AModemSessionWithTheDefaultDeviceNamesNoDevice) {
    ASSERT_NE(Run(LINK_TAPI, u"phone://5551234", nullptr), nullptr);
    auto* tapi = static_cast<IDvLinkOptions_TAPI*>(config_->linkOptions);
    EXPECT_EQ(Narrow(tapi->dialString), "5551234");
    EXPECT_EQ(Narrow(dialog_.url), "phone://5551234");
}

TEST_F(NewSessionDialogTest, AComAddressFillsThePortSettingsAndComesBackFromThem) {
    ASSERT_NE(Run(LINK_COMPORT, u"com://3,115200,7,e,2", nullptr), nullptr);
    EXPECT_EQ(Item(5401)->value.number, 3);
    EXPECT_EQ(Text(5402), "115200");
    EXPECT_EQ(Item(5403)->GetSelectedValue(), 7);
    EXPECT_EQ(Item(5404)->GetSelectedValue(), COM_PARITY_EVEN);
    EXPECT_EQ(Item(5405)->GetSelectedValue(), COM_STOP_BITS_TWO);
    EXPECT_FALSE(Item(5421)->IsSelectable());  // no flow control: its options are hidden
    auto* com = static_cast<IDvLinkOptions_COMPORT*>(config_->linkOptions);
    EXPECT_EQ(com->port, 3);
    EXPECT_EQ(com->baudRate, 115200);
    IDvWideString settings;
    FormatComPortSpec(*com, settings);
    EXPECT_EQ(Narrow(dialog_.url), "com://" + Narrow(settings));
}

}  // namespace
