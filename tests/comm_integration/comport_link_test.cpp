// The COM port link over a socat pseudo-terminal pair: the settings it prints and sets, every
// byte value both ways at several speeds, parities and flow controls, a break, the far end
// dropping the line, a port that cannot be opened and settings the port refuses.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/xml_document.h"
#include "net/link_events.h"
#include "platform/kernel.h"
#include "terminal/links/link_comport.h"
#include "terminal/links/link_options_comport.h"
#include "terminal/links/link_options_tapi.h"
#include "tests/platform/comm_pty_pair.h"
#include "tests/terminal/links/tcp_link_sink.h"

namespace {

// The expected texts spell this number out, as in "COM7", Port="7" and the specs that start with
// "7,", so a change here needs the same change in those literals.
constexpr int kPort = 7;
// The sink records an event as text: the event number, a slash and its value. The closed event is
// expected with a p at the end, which belongs to the compared text.
const std::string kConnected = std::to_string(LINKEVT_STATE) + "/" + std::to_string(LINKSTATE_CONNECTED);
const std::string kClosed = std::to_string(LINKEVT_STATE) + "/" + std::to_string(LINKSTATE_CLOSED) + "p";

// One row of a test table. The numbers go into the link's options, and the three texts are what
// the link must print for them. The flow text depends on kind and flags together: software flow
// with COM_FLOW_SWFLOW prints "Software (RX/TX)", while COM_FLOW_FLAG_XOUT prints "Software (TX)".
struct Setting {
    int baud;
    int dataBits;
    int parity;
    int stopBits;
    int flowKind;
    uint16_t flowFlags;
    const char* parityText;
    const char* stopText;
    const char* flowText;
};

// Gives each test a pseudo-terminal pair whose near end is mapped as the COM port. The link under
// test opens that port and reports to sink_, while the test plays the remote device through line_.
// Link callbacks arrive on their own time, so tests wait on the sink before they compare what it
// recorded.
class ComPortLinkTest : public DeviceRootTest {
  protected:
    void SetUp() override {
        DeviceRootTest::SetUp();
        line_ = std::make_unique<PtyPair>(base_);
        // A failed assertion ends SetUp and the test body is skipped, but TearDown still runs. It
        // copes with that because resetting an empty pointer does nothing.
        ASSERT_TRUE(line_->Ready()) << "socat could not make a pseudo-terminal pair";
        MapComPort(kPort, line_->ComPath());
    }
    void TearDown() override {
        // The link goes first, while its port and sink still exist. The pair follows, and the base
        // fixture comes last, the reverse of SetUp.
        link_.reset();
        line_.reset();
        DeviceRootTest::TearDown();
    }

    // Builds heap options for a link. The tests pass the pointer straight to Open and never delete
    // it themselves. The break length of 200 is the lower bound in milliseconds that the break
    // test measures.
    static IDvLinkOptions_COMPORT* Options(const Setting& s, int port = kPort) {
        auto* options = new IDvLinkOptions_COMPORT;
        options->port = port;
        options->baudRate = s.baud;
        options->dataBits = s.dataBits;
        options->parity = s.parity;
        options->stopBits = s.stopBits;
        options->flowKind = s.flowKind;
        options->flowFlags = s.flowFlags;
        options->breakLength = 200;
        return options;
    }

    // The sink is attached before Open because lines and events can be produced during the call
    // itself; the failed-open test reads them right after it returns. Assigning link_ also
    // destroys a link left from an earlier call.
    bool Open(IDvLinkOptions_COMPORT* options) {
        link_ = std::make_unique<IDvLink_COMPORT>();
        link_->sink = sink_.get();
        return link_->Open(options);
    }

    std::unique_ptr<PtyPair> line_;
    // The link holds a plain pointer to this sink, so a test that replaces the sink must have
    // destroyed the previous link first.
    std::unique_ptr<link_test::RecordingSink> sink_ = std::make_unique<link_test::RecordingSink>();
    std::unique_ptr<IDvLink_COMPORT> link_;
};

const Setting kPlain = {9600, 8, COM_PARITY_NONE, COM_STOP_BITS_ONE, COM_FLOW_NONE, 0, "None", "1", "None"};

TEST_F(ComPortLinkTest, PrintsItsSettingsAndCarriesEveryByteBothWays) {
    // The rows cover the five parities, both stop bit counts the host can set, and flow control
    // that is off, complete or limited to a single flag.
    const Setting settings[] = {
        kPlain,
        {19200, 7, COM_PARITY_ODD, COM_STOP_BITS_ONE, COM_FLOW_SOFTWARE, COM_FLOW_SWFLOW, "Odd", "1",
         "Software (RX/TX)"},
        {57600, 8, COM_PARITY_EVEN, COM_STOP_BITS_TWO, COM_FLOW_HARDWARE, COM_FLOW_HWFLOW, "Even", "2",
         "Hardware (DTR/RTS(H)/CTS)"},
        {115200, 8, COM_PARITY_MARK, COM_STOP_BITS_ONE, COM_FLOW_SOFTWARE, COM_FLOW_FLAG_XOUT, "Mark", "1",
         "Software (TX)"},
        {230400, 8, COM_PARITY_SPACE, COM_STOP_BITS_ONE, COM_FLOW_HARDWARE, COM_FLOW_FLAG_RTS, "Space", "1",
         "Hardware (RTS)"},
    };
    for (const Setting& s : settings) {
        SCOPED_TRACE(s.baud);
        // A new sink per round keeps the exact comparison of lines to one session.
        sink_ = std::make_unique<link_test::RecordingSink>();
        ASSERT_TRUE(Open(Options(s)));
        ASSERT_TRUE(sink_->WaitForEvent(kConnected));
        // Ten lines in a set order. The connected line has index 8, which is where the
        // refused-settings test finds its warning instead.
        const std::vector<std::string> expected = {
            "",
            "> COM Port     : COM7",
            "> Baud Rate    : " + std::to_string(s.baud),
            "> Data Bits    : " + std::to_string(s.dataBits),
            std::string("> Parity       : ") + s.parityText,
            std::string("> Stop Bits    : ") + s.stopText,
            std::string("> Flow Control : ") + s.flowText,
            "",
            "Connected to COM7.",
            "",
        };
        EXPECT_EQ(sink_->Lines(), expected);
        EXPECT_TRUE(link_->IsConnected());
        IDvWideString description;
        link_->GetDescription(&description);
        // The length is checked before the first character is read, so an empty description gives
        // a null character and fails the comparison.
        EXPECT_EQ(description.length > 0 ? description.Text()[0] : u'\0', u'C');

        // XON and XOFF are the flow itself under software flow; every other byte value passes.
        std::string bytes;
        // Four rounds make 4 * 256 = 1024 bytes, or 4 * 254 = 1016 under software flow. The choice
        // goes by flowKind, so the row with just the XOUT flag leaves out both control bytes too.
        for (int round = 0; round < 4; ++round)
            for (int b = 0; b < 256; ++b)
                if (s.flowKind != COM_FLOW_SOFTWARE || (b != 0x11 && b != 0x13)) bytes += char(b);
        ASSERT_TRUE(line_->FarWrite(bytes));
        // Bytes arrive asynchronously, perhaps in several pieces, so the full count is awaited
        // before the contents are compared.
        ASSERT_TRUE(sink_->WaitForReceived(bytes.size()));
        EXPECT_EQ(sink_->Received(), bytes);
        EXPECT_EQ(link_->Send(reinterpret_cast<const BYTE*>(bytes.data()), int(bytes.size())), int(bytes.size()));
        EXPECT_EQ(line_->FarRead(bytes.size()), bytes);

        link_->Close(0);
        // The link counts as closed once Close returns, whereas the closed event may come later
        // and has to be awaited.
        EXPECT_FALSE(link_->IsOpen());
        ASSERT_TRUE(sink_->WaitForEvent(kClosed));
        // Frees the port for the next row and drops the pointer to the sink that the next round
        // replaces.
        link_.reset();
    }
}

TEST_F(ComPortLinkTest, SendsABreakOfTheConfiguredLengthAndGoesOn) {
    ASSERT_TRUE(Open(Options(kPlain)));
    ASSERT_TRUE(sink_->WaitForEvent(kConnected));
    // SendBreak blocks for the length of the break, so the elapsed ticks measure it. The unsigned
    // subtraction stays right if the tick counter wraps. There is no upper bound, since a busy
    // machine may take longer.
    const DWORD start = GetTickCount();
    EXPECT_TRUE(link_->SendBreak());
    EXPECT_GE(GetTickCount() - start, 200u);
    EXPECT_EQ(link_->Send(reinterpret_cast<const BYTE*>("after"), 5), 5);
    // The far end must read exactly these five bytes, so the break may leave no stray byte ahead
    // of them.
    EXPECT_EQ(line_->FarRead(5), "after");

    link_->Close(1);
    // On a closed link a break reports false and a send gives -1 rather than a count of 0.
    EXPECT_FALSE(link_->SendBreak());
    EXPECT_EQ(link_->Send(reinterpret_cast<const BYTE*>("x"), 1), -1);
}

TEST_F(ComPortLinkTest, FarEndDroppingTheLineClosesTheSession) {
    ASSERT_TRUE(Open(Options(kPlain)));
    ASSERT_TRUE(sink_->WaitForEvent(kConnected));
    line_->Drop();
    ASSERT_TRUE(sink_->WaitForEvent(kClosed));
    const std::vector<std::string> events = sink_->Events();
    // Guards the index below: with fewer than two events, size() - 2 would wrap to a huge unsigned
    // value.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], std::to_string(LINKEVT_STATE) + "/" + std::to_string(LINKSTATE_CLOSING));
    EXPECT_EQ(sink_->Lines().back(), "Session closed.");
}

TEST_F(ComPortLinkTest, PortThatCannotBeOpenedFailsTheOpen) {
    MapComPort(8, base_ + "/no-such-device");
    EXPECT_FALSE(Open(Options(kPlain, 8)));
    // The failure is reported before Open returns, so nothing is awaited. The exact comparisons
    // also demand that no settings are printed and no state event is sent.
    EXPECT_EQ(sink_->Lines(), std::vector<std::string>{"Opening COM8 failed!"});
    EXPECT_EQ(sink_->Events(),
              std::vector<std::string>{std::to_string(LINKEVT_CONNECT) + "/" + std::to_string(LINKCONNECT_FAILED)});
    EXPECT_FALSE(link_->IsOpen());
    EXPECT_FALSE(link_->SendBreak());
}

TEST_F(ComPortLinkTest, RefusedSettingsWarnAndStillConnect) {
    // 1.5 stop bits have no host setting; a rate of 0 is refused too and must not divide by 0.
    Setting half = kPlain;
    half.stopBits = COM_STOP_BITS_ONE_AND_HALF;
    Setting zero = kPlain;
    zero.baud = 0;
    // Each copy differs from the plain settings in one field, so the warning can be traced to that
    // field.
    for (const Setting& s : {half, zero}) {
        sink_ = std::make_unique<link_test::RecordingSink>();
        ASSERT_TRUE(Open(Options(s)));
        ASSERT_TRUE(sink_->WaitForEvent(kConnected));
        const std::vector<std::string> lines = sink_->Lines();
        ASSERT_GE(lines.size(), 9u);
        // The warning comes after the blank line that ends the settings. 87 is the Win32 code for
        // an invalid parameter.
        EXPECT_EQ(lines[8], "Warning(87): SetCommState() failed! Default settings will be used.");
        ASSERT_TRUE(line_->FarWrite("ok"));
        ASSERT_TRUE(sink_->WaitForReceived(2));
        link_.reset();
    }
}

// What a token or a short address leaves out comes from the port: the settings it holds since
// the last program set them. (A pseudo-terminal holds no parity and always 8 data bits.)
TEST_F(ComPortLinkTest, SettingsATokenLeavesOutComeFromThePort) {
    const struct {
        // Serves just to set the port, so its three texts stay empty.
        Setting held;
        const char* spec;     // FormatComPortSpec of what a token with only the port reads
        const char* address;  // the same of the address "7": without flow words, no flow control
    } cases[] = {
        {{57600, 8, COM_PARITY_NONE, COM_STOP_BITS_TWO, COM_FLOW_HARDWARE, COM_FLOW_HWFLOW, "", "", ""},
         "7,57600,8,n,2,hwflow", "7,57600,8,n,2"},
        {{19200, 8, COM_PARITY_NONE, COM_STOP_BITS_ONE, COM_FLOW_SOFTWARE, COM_FLOW_FLAG_XIN, "", "", ""},
         "7,19200,8,n,1,xin", "7,19200,8,n,1"},
        {kPlain, "7,9600,8,n,1", "7,9600,8,n,1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.spec);
        // Opening a link with these settings is what stores them in the port for the reads below.
        ASSERT_TRUE(Open(Options(c.held)));
        ASSERT_TRUE(sink_->WaitForEvent(kConnected));
        link_.reset();  // the port is closed again and keeps its settings

        const std::string token =
            "<PelicantermSessionToken><Connection Type=\"COMPort\"><COMPort Port=\"7\"/></Connection>"
            "</PelicantermSessionToken>";
        IDvXmlDocument document;
        ASSERT_TRUE(document.Parse(token.data(), token.size()));
        IDvLinkOptions_COMPORT fromToken;
        ASSERT_TRUE(fromToken.Load(document.root, 250, 1252));
        IDvWideString spec;
        FormatComPortSpec(fromToken, spec);
        // The text is plain ASCII, so narrowing it one UTF-16 unit at a time loses nothing.
        EXPECT_EQ(std::string(spec.Text(), spec.Text() + spec.length), c.spec);

        // The short address "7": the port's speed and format.
        IDvLinkOptions_COMPORT fromAddress;
        // Speed and format match the token's, but the flow word is gone: "7,57600,8,n,2,hwflow"
        // becomes "7,57600,8,n,2".
        ParseComPortSpec(fromAddress, u"7");
        FormatComPortSpec(fromAddress, spec);
        EXPECT_EQ(std::string(spec.Text(), spec.Text() + spec.length), c.address);
    }
    // A port that cannot be opened gives the fixed settings.
    MapComPort(8, base_ + "/no-such-device");
    IDvLinkOptions_COMPORT missing;
    ParseComPortSpec(missing, u"8");
    IDvWideString spec;
    FormatComPortSpec(missing, spec);
    EXPECT_EQ(std::string(spec.Text(), spec.Text() + spec.length), "8,9600,8,n,1");
}

TEST_F(ComPortLinkTest, OptionsOfAnotherLinkFailTheOpen) {
    link_ = std::make_unique<IDvLink_COMPORT>();
    link_->sink = sink_.get();
    // Open takes the base options type, so the mismatch shows up at run time. After the refusal
    // the link must hold no options.
    EXPECT_FALSE(link_->Open(new IDvLinkOptions_TAPI));
    EXPECT_EQ(link_->GetOptions(), nullptr);
}

}  // namespace
