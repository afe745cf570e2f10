// Raw upload through a raw TCP link to socat, which writes what it receives to a file.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "terminal/links/link_options_tcp.h"
#include "terminal/links/link_tcpdirect.h"
#include "terminal/session/terminal_session.h"
#include "tests/common/temp_device_root.h"
#include "tests/peers/peer.h"
#include "tests/terminal/links/tcp_link_sink.h"
#include "tests/transfer/protocols/transfer_harness.h"
#include "transfer/protocols/raw_upload.h"

namespace {

using transfer_test::ReadFile;
using transfer_test::TestBytes;
using transfer_test::WriteFile;

class RawUploadSocatTest : public TempDeviceRoot {};

// A raw upload has no protocol to confirm arrival, so the test compares the file socat wrote with
// the one sent, after the link is closed.
TEST_F(RawUploadSocatTest, TheFileArrivesUnchanged) {
    std::string error;
    std::unique_ptr<peers::Peer> sink = peers::Peer::Start("socat_sink.sh", {}, &error);
    ASSERT_NE(sink, nullptr) << error;
    const std::string content = TestBytes(5 << 20, 9);
    WriteFile(Host("\\My Documents\\raw.bin"), content);

    link_test::RecordingSink events;
    IDvLink_TCPDIRECT link;
    // Set before Open, so that no event of the connection is missed.
    link.sink = &events;
    auto* options = new IDvLinkOptions_TCPDIRECT;
    options->hostName.Assign("127.0.0.1", -1);
    options->port = sink->Port();
    ASSERT_TRUE(link.Open(options));
    // The transfer must not start before the link has reported this event.
    ASSERT_TRUE(events.WaitForEvent("100/10"));
    // The session holds the address of this pointer, not the link itself, so the variable has to
    // stay alive as long as the session uses it.
    IDvLink* slot = &link;
    IDvTerminalSession session;
    session.linkSlot = &slot;

    transfer_test::ProgressStandIn window;
    IDvFileTransfer_RAW transfer(&session, u"\\My Documents", u"raw.bin");
    window.transfer = &transfer;
    ASSERT_TRUE(transfer.Start(window.Window()));
    ASSERT_TRUE(window.Run(120));
    EXPECT_TRUE(window.finished);
    EXPECT_FALSE(window.failed);
    // Once the link is closed socat has written the last byte.
    link.Close(1);
    const std::string file = sink->Value("file");
    // socat is another process and may still be writing. Waiting for "at least" the size also ends
    // when too much arrives, and the comparison below then fails.
    ASSERT_TRUE(window.RunUntil([&] { return ReadFile(file).size() >= content.size(); }, 30));
    EXPECT_TRUE(ReadFile(file) == content);
}

}  // namespace
