// What the SDL window ties to the desktop besides the screen: the clipboard's text, sound,
// and the screen saver while a power requirement is held.
#include <fstream>
#include <thread>

#include "platform/kernel.h"
#include "platform/shell.h"
#include "tests/platform/display_sdl_fixture.h"

namespace {

std::u16string DeviceClipboard() {
    std::u16string text;
    if (!OpenClipboard(nullptr)) return u"<busy>";
    if (HGLOBAL data = GetClipboardData(CF_UNICODETEXT)) {
        text = static_cast<const WCHAR*>(LocalLock(data));
        LocalUnlock(data);
    }
    CloseClipboard();
    return text;
}

void SetDeviceClipboard(const std::u16string& text) {
    HLOCAL memory = LocalAlloc(LMEM_MOVEABLE, (text.size() + 1) * sizeof(WCHAR));
    auto* units = static_cast<WCHAR*>(LocalLock(memory));
    std::copy(text.c_str(), text.c_str() + text.size() + 1, units);
    LocalUnlock(memory);
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
}

std::string DesktopClipboard() {
    char* text = SDL_GetClipboardText();
    std::string copy = text ? text : "";
    SDL_free(text);
    return copy;
}

TEST_F(SdlDisplayTest, ClipboardTextIsMirroredBothWays) {
    // The dummy video driver keeps a clipboard of SDL's own, which stands for the desktop's.
    SetDeviceClipboard(u"h\u00E9llo");
    Run();
    EXPECT_EQ(DesktopClipboard(), "h\xC3\xA9llo");

    ASSERT_EQ(SDL_SetClipboardText("from the desktop \xE2\x82\xAC"), 0);
    SDL_Event update{};
    update.type = SDL_CLIPBOARDUPDATE;
    Push(update);
    Run();
    EXPECT_EQ(DeviceClipboard(), u"from the desktop \u20AC");
    // The device's copy of the desktop's text is not sent back over a newer desktop text.
    ASSERT_EQ(SDL_SetClipboardText("changed on the desktop, unannounced"), 0);
    Run();
    EXPECT_EQ(DesktopClipboard(), "changed on the desktop, unannounced");
    EXPECT_EQ(DeviceClipboard(), u"from the desktop \u20AC");
    // Coming back to the window finds it.
    SDL_Event focus{};
    focus.type = SDL_WINDOWEVENT;
    focus.window.event = SDL_WINDOWEVENT_FOCUS_GAINED;
    Push(focus);
    Run();
    EXPECT_EQ(DeviceClipboard(), u"changed on the desktop, unannounced");
    SetDeviceClipboard(u"from the desktop \u20AC");
    Run();

    // A program holding the clipboard open: the desktop's text waits until it is closed.
    HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread program([&] {
        OpenClipboard(nullptr);
        SetEvent(opened);
        WaitForSingleObject(release, INFINITE);
        CloseClipboard();
    });
    WaitForSingleObject(opened, INFINITE);
    ASSERT_EQ(SDL_SetClipboardText("later"), 0);
    Push(update);
    Run();
    SetEvent(release);
    program.join();
    EXPECT_EQ(DeviceClipboard(), u"from the desktop \u20AC");
    Run();
    EXPECT_EQ(DeviceClipboard(), u"later");
    CloseHandle(opened);
    CloseHandle(release);
}

std::string Wave8BitMono(uint32_t rate, uint32_t samples) {
    auto u32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    std::string format =
        std::string("\x01\x00\x01\x00", 4) + u32(rate) + u32(rate) + std::string("\x01\x00\x08\x00", 4);
    std::string data(samples, '\x80');
    std::string chunks = "fmt " + u32(uint32_t(format.size())) + format + "data" + u32(samples) + data;
    return "RIFF" + u32(uint32_t(4 + chunks.size())) + "WAVE" + chunks;
}

TEST_F(SdlDisplayTest, PlaysTheSoundsProgramsStartAndStopsThem) {
    // Ten seconds at 8000 samples a second: far longer than the test takes to look.
    constexpr uint32_t kSamples = 80000;
    std::ofstream(device_.Root() + "/My Documents/long.wav", std::ios::binary)
        << Wave8BitMono(8000, kSamples);
    ASSERT_TRUE(PlaySoundW(u"\\My Documents\\long.wav", nullptr, SND_ASYNC | SND_FILENAME | SND_NODEFAULT));
    Run();
    const uint32_t queued = display_->Sound().QueuedBytes();
    EXPECT_GT(queued, kSamples / 2);
    EXPECT_LE(queued, kSamples);
    ASSERT_TRUE(PlaySoundW(nullptr, nullptr, 0));
    Run();
    EXPECT_EQ(display_->Sound().QueuedBytes(), 0u);
    // A missing file without SND_NODEFAULT plays the default sound.
    EXPECT_FALSE(PlaySoundW(u"\\My Documents\\missing.wav", nullptr, SND_ASYNC | SND_FILENAME));
    Run();
    EXPECT_GT(display_->Sound().QueuedBytes(), 0u);
    ASSERT_TRUE(PlaySoundW(nullptr, nullptr, 0));
    Run();
    ASSERT_EQ(display_->Sound().QueuedBytes(), 0u);
    MessageBeep(MB_ICONEXCLAMATION);
    Run();
    EXPECT_GT(display_->Sound().QueuedBytes(), 0u);
}

TEST_F(SdlDisplayTest, ScreenSaverIsHeldOffWhileAPowerRequirementIsHeld) {
    Run();
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
    HANDLE requirement = SetPowerRequirement(const_cast<WCHAR*>(u"BKL1:"), D0, POWER_NAME, nullptr, 0);
    ASSERT_NE(requirement, nullptr);
    Run();
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    ReleasePowerRequirement(requirement);
    Run();
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
}

}  // namespace
