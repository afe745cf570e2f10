// The modem link over the scripted Hayes modem: a dialled call with its progress texts and
// data, each failure answer's text, a busy line redialled ten times, an answered incoming call
// with caller information, hang-up at either end, and the choice of the line device.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "net/link_events.h"
#include "terminal/links/link_tapi.h"
#include "tests/comm_integration/modem_peer.h"
#include "tests/terminal/links/tcp_link_sink.h"

namespace {

const std::string kConnected = std::to_string(LINKEVT_STATE) + "/" + std::to_string(LINKSTATE_CONNECTED);
const std::string kClosed = std::to_string(LINKEVT_STATE) + "/" + std::to_string(LINKSTATE_CLOSED) + "p";

// The length check comes first, since a text shorter than the ending would make the subtraction
// wrap. It serves lines whose bracketed beginning is not compared.
bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Runs the link as the terminal uses it, against the scripted modem. One side is checked through
// the texts and events in sink_, the other through the commands the modem reports on the control
// connection.
class TapiLinkTest : public ModemPeerTest {
  protected:
    void TearDown() override {
        // The link goes before the modem process it is talking to.
        link_.reset();
        ModemPeerTest::TearDown();
    }

    // An empty dial string makes the link wait for a call instead of dialling. Open is expected to
    // succeed even if no device can be used; that failure arrives later as a line and a closed
    // event.
    void Open(const char16_t* dial, const char16_t* device = u"") {
        auto* options = new IDvLinkOptions_TAPI;
        options->dialString.Assign(dial, -1);
        options->deviceName.Assign(device, -1);
        link_ = std::make_unique<IDvLink_TAPI>();
        // Attached before Open so that no early line is missed. The link keeps a plain pointer, so
        // tests that replace sink_ reset link_ first.
        link_->sink = sink_.get();
        ASSERT_TRUE(link_->Open(options));
    }

    size_t CountLines(const std::string& text) {
        size_t n = 0;
        for (const std::string& line : sink_->Lines()) n += line == text;
        return n;
    }

    void ExpectEcho() {
        // The greeting shows that data is flowing from the modem. The echo is then searched for as
        // a text, so the greeting before it does no harm.
        ASSERT_TRUE(sink_->WaitForText("WELCOME\r\n"));
        std::string bytes;
        for (int b = 0; b < 256; ++b) bytes += char(b);
        EXPECT_EQ(link_->Send(reinterpret_cast<const BYTE*>(bytes.data()), int(bytes.size())), int(bytes.size()));
        ASSERT_TRUE(sink_->WaitForText(bytes));
    }

    std::unique_ptr<link_test::RecordingSink> sink_ = std::make_unique<link_test::RecordingSink>();
    std::unique_ptr<IDvLink_TAPI> link_;
};

TEST_F(TapiLinkTest, DialledCallConnectsCarriesDataAndHangsUpOnClose) {
    Open(u"5550001");
    ASSERT_TRUE(sink_->WaitForEvent(kConnected));
    // An exact comparison: four lines, with the connected line ahead of the speed.
    EXPECT_EQ(sink_->Lines(), (std::vector<std::string>{"Test Modem initialized.", "Dialing 5550001...",
                                                       "Connected to 5550001.", "Connection speed is 9600bps..."}));
    EXPECT_TRUE(link_->IsConnected());
    IDvWideString description;
    link_->GetDescription(&description);
    EXPECT_EQ(std::u16string(description.Text()), u"5550001");
    ExpectEcho();

    link_->Close(0);
    ASSERT_TRUE(sink_->WaitForEvent(kClosed));
    EXPECT_EQ(sink_->Lines().back(), "Session closed.");
    // This skips the setup and dial commands reported earlier, so the next read finds the hang-up
    // that follows the escape.
    EXPECT_EQ(ReportedStarting("offline"), "offline");
    EXPECT_EQ(ReportedStarting("cmd ATH"), "cmd ATH");
    EXPECT_EQ(link_->Send(reinterpret_cast<const BYTE*>("x"), 1), -1);
    EXPECT_FALSE(link_->SendBreak());
}

TEST_F(TapiLinkTest, FailureAnswersPrintTheirReasonAndEndTheSession) {
    const std::pair<const char16_t*, const char*> cases[] = {
        {u"5550003", "Disconnected: Line unavailable."},
        {u"5550004", "Disconnected: No dial tone."},
        {u"5550005", "Disconnected: No answer."},
    };
    for (const auto& [number, text] : cases) {
        SCOPED_TRACE(text);
        sink_ = std::make_unique<link_test::RecordingSink>();
        Open(number);
        ASSERT_TRUE(sink_->WaitForEvent(kClosed));
        const std::vector<std::string> lines = sink_->Lines();
        ASSERT_GE(lines.size(), 3u);
        // The reason is followed by two closing lines, so it stands third from the end.
        EXPECT_EQ(lines[lines.size() - 3], text);
        EXPECT_FALSE(link_->IsConnected());
        // Destroys the link before the next round replaces the sink it points to.
        link_.reset();
    }
}

TEST_F(TapiLinkTest, BusyLineIsDialledTenTimesThenTheSessionEnds) {
    Open(u"5550002");
    ASSERT_TRUE(sink_->WaitForEvent(kClosed));
    // Each dial prints a line, but the tenth busy answer ends the session without announcing
    // another try, hence ten against nine.
    EXPECT_EQ(CountLines("Dialing 5550002..."), 10u);
    EXPECT_EQ(CountLines("Line is busy! Redialing..."), 9u);
    // The answer to the ping marks the end of the modem's report, so the count stops there without
    // waiting 10 s for silence.
    Control("ping");
    int dials = 0;
    for (std::string line = Reported(); !line.empty() && line != "pong"; line = Reported())
        dials += line == "cmd ATD5550002";
    EXPECT_EQ(dials, 10);
}

TEST_F(TapiLinkTest, IncomingCallIsAnsweredAndEndsWhenTheFarEndHangsUp) {
    Open(u"");
    IDvWideString description;
    link_->GetDescription(&description);
    EXPECT_EQ(std::u16string(description.Text()), u"Modem Answering Mode");
    EXPECT_EQ(ReportedStarting("cmd"), "cmd ATE0V1");  // the line is open
    // The ring is sent only now, after the setup command has shown that the link is listening.
    Control("ring 5551234 Alice Example");
    ASSERT_TRUE(sink_->WaitForEvent(kConnected));
    const std::vector<std::string> lines = sink_->Lines();
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[0], "Test Modem initialized.");
    EXPECT_EQ(lines[1], "Waiting for incoming call...");
    // The bracketed beginning is left out of the comparison apart from its opening and closing
    // brackets.
    EXPECT_TRUE(lines[2][0] == '(' && EndsWith(lines[2], ") Answering incoming call...")) << lines[2];
    // Name and number share one line, which is printed before the connection is announced.
    EXPECT_EQ(lines[3], "Caller Info: Alice Example (5551234)");
    EXPECT_EQ(lines[4], "Connection established.");
    EXPECT_EQ(lines[5], "Connection speed is 9600bps...");
    ExpectEcho();

    Control("hangup");
    ASSERT_TRUE(sink_->WaitForEvent(kClosed));
    const std::vector<std::string> after = sink_->Lines();
    ASSERT_GE(after.size(), 3u);
    // The bracketed prefix appears on this reason too, and two closing lines follow it.
    EXPECT_TRUE(EndsWith(after[after.size() - 3], ") Disconnected: Disconnected by remote party."))
        << after[after.size() - 3];
}

TEST_F(TapiLinkTest, UnknownDeviceNameTakesTheFirstUsableDevice) {
    // Device 0 cannot carry data; the fixture's modem is device 1; another follows it.
    HKEY modems = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, platform::kModemsKey, 0, KEY_ALL_ACCESS, &modems), ERROR_SUCCESS);
    // The fixture's modem is removed and registered again after Modem0, so the order of creation
    // and the order of the key names agree.
    RegDeleteKeyW(modems, u"Modem1");
    RegCloseKey(modems);
    RegisterModem(u"Modem0", modem_->Value("device") + "-none", u"Voice Only");
    SetModemNumber(u"Modem0", u"BearerModes", LINEBEARERMODE_VOICE);
    RegisterModem(u"Modem1", modem_->Value("device"), kModemName);
    RegisterModem(u"Modem2", modem_->Value("device") + "-other", u"B");
    std::vector<std::pair<std::u16string, DWORD>> devices;
    // The lambda captures nothing, so it can be passed as a plain function pointer. The vector
    // travels through the user argument instead.
    auto collect = [](LPCWSTR name, DWORD id, void* user) {
        static_cast<std::vector<std::pair<std::u16string, DWORD>>*>(user)->emplace_back(name, id);
        return 1;
    };
    // The voice device is left out of the count, yet the ids stay those of the line devices: 1 and
    // 2, not 0 and 1.
    EXPECT_EQ(IDvLink_TAPI::EnumerateModemDevices(collect, &devices), 2);
    EXPECT_EQ(devices, (std::vector<std::pair<std::u16string, DWORD>>{{kModemName, 1}, {u"B", 2}}));

    // No device is called "Z", so the link falls back to device 1, the first that carries data.
    Open(u"5550001", u"Z");
    ASSERT_TRUE(sink_->WaitForEvent(kConnected));
    EXPECT_EQ(sink_->Lines().front(), "Test Modem initialized.");
    // Seen on the fixture's control connection, so the call went out through that modem and not
    // one of the others.
    EXPECT_EQ(ReportedStarting("cmd ATD"), "cmd ATD5550001");
}

TEST_F(TapiLinkTest, NoUsableDeviceEndsTheSession) {
    // Leaves the one registered modem with voice alone, before the link looks for a device.
    SetModemNumber(u"Modem1", u"BearerModes", LINEBEARERMODE_VOICE);
    Open(u"5550001");
    ASSERT_TRUE(sink_->WaitForEvent(kClosed));
    EXPECT_EQ(sink_->Lines().front(), "Cannot detect any usable modem or TAPI device.");
}

}  // namespace
