// Both programs name one version: the terminal program's About box (Menu > About > Version
// Info) and the port-forwarding program's banner at the top of its log.
#include <gtest/gtest.h>

#include <string>

#include "app/application.h"
#include "app/command_ids.h"
#include "app/main_commands.h"
#include "common/kit/message_box.h"
#include "platform/resources.h"
#include "platform/testing/device.h"
#include "platform/testing/message_pump.h"
#include "portforward/app/forwarder_app.h"

namespace {

// What follows "Version " in the text up to the end of its line; empty when the text names none.
std::u16string VersionIn(const std::u16string& text) {
    const size_t at = text.find(u"Version ");
    if (at == std::u16string::npos) return {};
    const size_t start = at + 8;
    return text.substr(start, text.find_first_of(u"\r\n", start) - start);
}

TEST(ProgramVersionsTest, TheAboutBoxAndTheForwardersBannerNameOneVersion) {
    platform::testing::TestDevice device([](const std::string& failure) { ADD_FAILURE() << failure; });

    IDvApplication terminal;
    std::u16string box;
    device.Script().AnswerDialog(IDOK, [&](HWND dialog) {
        const auto* shown = reinterpret_cast<const IDvMessageBox*>(GetWindowLongPtrW(dialog, DWL_USER));
        if (shown && shown->text) box = shown->text;
    });
    ExecuteIdleCommand(terminal, IDM_ABOUT);
    const std::u16string about = VersionIn(box);

    ASSERT_TRUE(InitForwarderInstance(platform::ProgramModule(), u"", SW_SHOWNORMAL));
    platform::testing::RunUntilIdle();
    const std::u16string log = platform::testing::TestDevice::WindowText(g_forwarder.log.edit);
    DestroyWindow(g_forwarder.mainWindow);
    platform::testing::RunUntilIdle();
    UnregisterClassW(kForwarderWindowClass, platform::ProgramModule());

    EXPECT_FALSE(about.empty()) << std::string(box.begin(), box.end());
    EXPECT_EQ(about, VersionIn(log)) << std::string(log.begin(), log.end());
}

}  // namespace
