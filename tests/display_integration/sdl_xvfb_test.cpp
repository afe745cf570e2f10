// The SDL display under a virtual X server (Xvfb): a dialog program takes a click and a typed
// word from xdotool, and the window X shows holds exactly the screen the program composed.
#include "tests/display_integration/xvfb_display.h"

namespace {

using namespace xvfb;

constexpr const char* kWord = "pelican";

using SdlXvfbTest = XvfbTest;

TEST_F(SdlXvfbTest, DialogTakesAClickAndAWordAndTheWindowShowsTheComposedScreen) {
    const std::string textPath = dir_ + "/text";
    const std::string framebufferPath = dir_ + "/framebuffer.png";
    const std::string shotPath = dir_ + "/window.png";
    Child probe({SDL_DIALOG_PROBE, textPath, framebufferPath}, true);
    ASSERT_TRUE(probe.Started());
    std::istringstream where(probe.ReadLine());
    std::string editLabel, okLabel;
    int editX = 0, editY = 0, okX = 0, okY = 0;
    where >> editLabel >> editX >> editY >> okLabel >> okX >> okY;
    ASSERT_EQ(editLabel + okLabel, "editok") << "the probe did not show its dialog";

    std::string found;
    ASSERT_TRUE(
        RunTool({"xdotool", "search", "--sync", "--onlyvisible", "--name", "^sdl_dialog_probe$"}, &found));
    const std::string window = found.substr(0, found.find('\n'));
    // The window's origin is the screen's: the coordinates are relative to it.
    auto click = [&](int x, int y) {
        return RunTool({"xdotool", "mousemove", "--sync", "--window", window, std::to_string(x),
                        std::to_string(y), "click", "1"});
    };
    ASSERT_TRUE(click(editX, editY));
    ASSERT_TRUE(RunTool({"xdotool", "type", "--delay", "30", kWord}));
    ASSERT_TRUE(click(okX, okY));

    const auto deadline = Clock::now() + std::chrono::seconds(kWaitSeconds);
    while (!std::filesystem::exists(textPath) && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    std::ifstream in(textPath, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string expected;
    for (const char* c = kWord; *c; ++c) expected += std::string{*c, '\0'};  // UTF-16LE
    EXPECT_EQ(bytes, expected);

    platform::Image framebuffer;
    ASSERT_TRUE(Decode(framebufferPath, &framebuffer));
    // The window is presented from the SDL thread a moment after the program paints.
    platform::Image shot;
    bool same = false;
    while (!same && Clock::now() < deadline) {
        ASSERT_TRUE(RunTool({"import", "-window", window, "PNG24:" + shotPath}));
        ASSERT_TRUE(Decode(shotPath, &shot));
        same = shot.width == framebuffer.width && shot.height == framebuffer.height &&
               shot.pixels == framebuffer.pixels;
        if (!same) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(shot.width, framebuffer.width);
    EXPECT_EQ(shot.height, framebuffer.height);
    EXPECT_TRUE(same) << "the window's pixels differ from the composed screen";

    ASSERT_TRUE(RunTool({"xdotool", "key", "Escape"}));
    EXPECT_EQ(probe.Wait(), 0);
}

}  // namespace
