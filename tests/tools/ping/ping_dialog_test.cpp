// The ping dialog on the test device: its items from tools.ping.inx (defaults without one), the
// request that "Ping" and "Trace Route" give, the file they save, an empty address refused with
// its message, Cancel saving nothing, and the dialog's picture.
#include "tools/ping/ping_dialog.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "tests/common/kit/window_test_support.h"

namespace {

namespace fs = std::filesystem;
using platform::testing::RunUntilIdle;

// The device's name for the settings file. Host() builds the host path of the same file, so the
// two must be changed together.
constexpr LPCWSTR kSettings = u"\\My Documents\\tools.ping.inx";

class PingDialogTest : public KitDeviceTest {
  protected:
    std::string Host() const { return device_.Root() + "/My Documents/tools.ping.inx"; }
    // Reads in binary so that line ends stay as saved. A file that does not exist gives an empty
    // string.
    std::string Read() const {
        std::ifstream in(Host(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Number and yes/no items are read from the value they hold, so a yes/no item gives "0" or "1"
    // whatever text the grid shows for it. A missing item gives "(none)", which makes the
    // comparison fail instead of using a null pointer.
    static std::u16string Value(IDvPingDialog& dialog, int32_t id) {
        IDvWideString text;
        IDvPropertyGridItem* item = dialog.grid.root ? dialog.grid.root->Find(id, nullptr, true) : nullptr;
        if (!item) return u"(none)";
        if (item->type == GRID_ITEM_NUMBER || item->type == GRID_ITEM_BOOL) {
            const std::string number = std::to_string(item->value.number);
            return std::u16string(number.begin(), number.end());
        }
        item->GetValueText(text);
        return std::u16string(text.Text(), size_t(text.length));
    }
    // Runs the dialog; `step` sees it shown, then the soft-key command `command` ends it.
    int RunWith(IDvPingDialog& dialog, LPCWSTR target, WORD command, IDvPingRequest& request,
                std::function<void(HWND)> step = nullptr) {
        // Set up before Run, which does not return until the dialog has ended. The references stay
        // valid for that reason: everything they name outlives the call.
        WhenShown([&, step, command](HWND hwnd) {
            if (step) step(hwnd);
            PostMessageW(hwnd, WM_COMMAND, command, 0);
            RunUntilIdle();
        });
        return dialog.Run(owner_, kSettings, target, &request);
    }
};

TEST_F(PingDialogTest, SettingsAndTheGivenTargetMakeTheRequestAndAreSaved) {
    fs::create_directories(device_.Root() + "/My Documents");
    // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
    // before the dialog reads it. TargetHost holds a list of quoted names separated by commas,
    // latest first.
    std::ofstream(Host())
        << "<?xml version=\"1.0\"?>\r\n<PelicantermTools><Ping TargetHost=\"&quot;a.example&quot;,"
           "&quot;127.0.0.1&quot;\" ReplyTimeout=\"500\" PacketSize=\"64\" AudioFeedback=\"0\"/>"
           "</PelicantermTools>";
    IDvPingDialog dialog;
    IDvPingRequest request;
    // The target is given with spaces around it to follow it through: the grid shows it as given,
    // the request gets it trimmed, and the saved history keeps the spaces.
    ASSERT_EQ(RunWith(dialog, u"  127.0.0.9 ", IDM_TRACE_ROUTE_START, request,
                      [&](HWND) {
                          EXPECT_EQ(Value(dialog, 6121), u"  127.0.0.9 ");
                          EXPECT_EQ(Value(dialog, 6122), u"500");
                          EXPECT_EQ(Value(dialog, 6126), u"64");
                          EXPECT_EQ(Value(dialog, 6127), u"0");
                      }),
              1);
    EXPECT_EQ(std::string(request.targetHost.Text()), "127.0.0.9");
    EXPECT_EQ(request.replyTimeout, 500);
    EXPECT_EQ(request.packetSize, 64);
    EXPECT_FALSE(request.audioFeedback);
    EXPECT_TRUE(request.traceRoute);
    // The given target goes in front of the two names already in the history, which keep their
    // order.
    const std::string saved = Read();
    EXPECT_NE(
        saved.find("TargetHost=\"&quot;  127.0.0.9 &quot;,&quot;a.example&quot;,&quot;127.0.0.1&quot;\""),
        std::string::npos)
        << saved;
    EXPECT_NE(saved.find("ReplyTimeout=\"500\""), std::string::npos);

    // The history comes back with the last target first; Ping asks for no trace.
    IDvPingDialog again;
    IDvPingRequest second;
    // With no target given, the first history entry is used. It was saved with its spaces, so the
    // trimmed result shows that trimming also applies to a name read from the file.
    ASSERT_EQ(RunWith(again, nullptr, IDM_PING_START, second), 1);
    EXPECT_EQ(std::string(second.targetHost.Text()), "127.0.0.9");
    EXPECT_FALSE(second.traceRoute);
}

TEST_F(PingDialogTest, WithoutSettingsTheDefaultsShowAndCancelSavesNothing) {
    IDvPingDialog dialog;
    IDvPingRequest request;
    // Posts no command, unlike RunWith, so neither Ping nor Trace Route is chosen and Run gives 0.
    WhenShown([&](HWND) {
        EXPECT_EQ(Value(dialog, 6121), u"host.address");
        EXPECT_EQ(Value(dialog, 6122), u"900");
        EXPECT_EQ(Value(dialog, 6126), u"32");
        EXPECT_EQ(Value(dialog, 6127), u"1");
        ExpectScreenMatches("ping", "tools");
    });
    EXPECT_EQ(dialog.Run(owner_, kSettings, nullptr, &request), 0);
    // Neither starting without a settings file nor cancelling may create one.
    EXPECT_FALSE(fs::exists(Host()));
}

TEST_F(PingDialogTest, AnEmptyAddressIsRefusedWithItsMessage) {
    IDvPingDialog dialog;
    IDvPingRequest request;
    // The refused Ping must leave the dialog open, and the scripted Cancel then ends it. Had Ping
    // been accepted, Run would give 1 as in the tests above.
    device_.Script().AnswerDialog(IDCANCEL, [&](HWND hwnd) {
        RunUntilIdle();
        // Spaces alone count as empty, since the address is trimmed before use.
        dialog.grid.root->Find(6121, nullptr, true)->SetValueText(u"   ");
        PostMessageW(hwnd, WM_COMMAND, IDM_PING_START, 0);
        RunUntilIdle();
    });
    // The answer has to be ready before Run, because the message box opens while Run is still
    // going on.
    device_.Script().AnswerMessageBox(IDOK);
    EXPECT_EQ(dialog.Run(owner_, kSettings, nullptr, &request), 0);
    // Looks for the message among everything the script was asked, so other prompts before or
    // after it do not matter.
    bool told = false;
    for (const std::u16string& asked : device_.Script().Asked())
        told = told || asked.find(u"Invalid destination address.") != std::u16string::npos;
    EXPECT_TRUE(told);
    // A refused address must not reach the caller's request.
    EXPECT_EQ(request.targetHost.length, 0);
}

}  // namespace
