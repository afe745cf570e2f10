// Tools > Ping / Trace Route on the headless program: the dialog's target pinged over loopback
// in the terminal window under the "Stop" and "Exit" bar, Stop with the statistics and the idle
// bar back, and a trace route to loopback that ends by itself after one hop.
#include <string>

#include "app/command_ids.h"
#include "app/menu_bars.h"
#include "common/settings/property_grid.h"
#include "tests/app/connected_app_fixture.h"
#include "tests/app/screen_text.h"
#include "tools/ping/ping_dialog.h"

namespace {

using PingCommandTest = ConnectedAppTest;

TEST_F(PingCommandTest, PingShowsRepliesUntilStopAndTraceRouteEndsInOneHop) {
    ASSERT_NO_FATAL_FAILURE(Start());
    auto ask = [&](WORD command) {
        device_.Script().AnswerDialog(IDCANCEL, [command](HWND dialog) {
            auto* grid = reinterpret_cast<IDvPropertyGrid*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
            ASSERT_TRUE(grid && grid->root);
            grid->root->Find(6121, nullptr, true)->SetValueText(u"127.0.0.1");
            PostMessageW(dialog, WM_COMMAND, command, 0);
            platform::testing::RunUntilIdle();
        });
        Command(IDM_PING);
    };
    auto shows = [&](const std::string& text) {
        return ServeUntil(
            [&] {
                device_.AdvanceClock(20);
                return ScreenText(*app_).find(text) != std::string::npos;
            },
            kProcessPatience);
    };

    ask(IDM_PING_START);
    EXPECT_EQ(app_->menuBarId, IDR_PING_RUNNING_BAR);
    EXPECT_EQ(platform::testing::TestDevice::WindowText(app_->mainWindow),
              u"127.0.0.1/PING - Pelicanterm/Mobile");
    ASSERT_TRUE(shows("SEQ= 2,  TIME=")) << ScreenText(*app_);
    EXPECT_NE(ScreenText(*app_).find(
                  "PING 127.0.0.1\n32 bytes of data.\n\n32 bytes from 127.0.0.1:\nSEQ= 1,  TIME="),
              std::string::npos)
        << ScreenText(*app_);
    Command(IDM_DISCONNECT);  // "Stop"
    ASSERT_TRUE(ServeUntil([&] { return app_->menuBarId == IDR_MENUBAR_IDLE; }, kProcessPatience));
    EXPECT_EQ(app_->host.session->link, nullptr);
    const std::string stopped = ScreenText(*app_);
    EXPECT_NE(stopped.find(" STATISTICS\n"), std::string::npos) << stopped;
    EXPECT_NE(stopped.find("> Packets (0% Packet Loss)"), std::string::npos) << stopped;
    EXPECT_NE(stopped.find("Session closed."), std::string::npos) << stopped;

    ask(IDM_TRACE_ROUTE_START);
    ASSERT_TRUE(ServeUntil([&] { return app_->menuBarId == IDR_MENUBAR_IDLE; }, kProcessPatience));
    const std::string traced = ScreenText(*app_);
    EXPECT_NE(traced.find("TRACE ROUTE to 127.0.0.1."), std::string::npos) << traced;
    EXPECT_NE(traced.find("   1  RTT= "), std::string::npos) << traced;
    EXPECT_EQ(traced.find("   2  "), std::string::npos) << traced;
    EXPECT_NE(traced.find("TRACE ROUTE completed!"), std::string::npos) << traced;
    EXPECT_EQ(device_.Script().Pending(), 0u);
}

}  // namespace
