// The SDL window's input as device input: the pen, keys and text, the right button's
// tap-and-hold, the close button and the desktop keys that stand for the device's buttons.
#include "platform/display/sdl_key_map.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "tests/platform/display_sdl_fixture.h"

namespace {

using platform::display::kProcessKey;

LPARAM At(int x, int y) {
    return MAKELPARAM(x, y);
}

// Messages without their lParam, for key tests where the key data is not the point.
std::vector<std::pair<UINT, WPARAM>> Messages(const std::vector<Heard>& heard) {
    std::vector<std::pair<UINT, WPARAM>> messages;
    for (const Heard& h : heard) messages.emplace_back(h.message, h.wParam);
    return messages;
}

TEST_F(SdlDisplayTest, MouseIsThePenAtDeviceCoordinates) {
    Push(Motion(100, 100));  // a pen in the air moves nothing
    Push(Button(true, SDL_BUTTON_LEFT, 21, 41));
    Push(Motion(30, 51));
    Push(Button(false, SDL_BUTTON_LEFT, 30, 51));
    Push(Button(false, SDL_BUTTON_LEFT, 30, 51));  // a second release is no second lift
    Push(Button(true, SDL_BUTTON_MIDDLE, 30, 51));
    Push(Motion(5000, -40));  // outside the window, with no button down
    Run();
    EXPECT_EQ(Take(), (std::vector<Heard>{{WM_LBUTTONDOWN, MK_LBUTTON, At(10, 20)},
                                          {WM_MOUSEMOVE, MK_LBUTTON, At(15, 25)},
                                          {WM_LBUTTONUP, 0, At(15, 25)}}));

    // A drag beyond the window's edge stays on the screen's last pixel.
    Push(Button(true, SDL_BUTTON_LEFT, 2, 2));
    Push(Motion(5000, 5000));
    Push(Button(false, SDL_BUTTON_LEFT, 5000, 5000));
    Run();
    EXPECT_EQ(Take(), (std::vector<Heard>{{WM_LBUTTONDOWN, MK_LBUTTON, At(1, 1)},
                                          {WM_MOUSEMOVE, MK_LBUTTON, At(239, 319)},
                                          {WM_LBUTTONUP, 0, At(239, 319)}}));
}

TEST_F(SdlDisplayTest, RightButtonIsATapAndHold) {
    Push(Button(true, SDL_BUTTON_RIGHT, 80, 80));
    Push(Motion(90, 90));                         // the hold does not follow the mouse
    Push(Button(true, SDL_BUTTON_LEFT, 90, 90));  // nor take the left button meanwhile
    Push(Button(false, SDL_BUTTON_LEFT, 90, 90));
    Push(Button(false, SDL_BUTTON_RIGHT, 90, 90));
    Run();
    EXPECT_EQ(Take(), (std::vector<Heard>{{WM_LBUTTONDOWN, MK_LBUTTON, At(40, 40)}}));
    device_.AdvanceClock(platform::kTapAndHoldMs);
    Run();
    EXPECT_TRUE(Take().empty()) << "the pen is lifted only once the hold is surely recognised";
    device_.AdvanceClock(100);
    Run();
    EXPECT_EQ(Take(), (std::vector<Heard>{{WM_LBUTTONUP, 0, At(40, 40)}}));
}

TEST_F(SdlDisplayTest, KeysGiveVirtualKeysAndTheirCharactersOnce) {
    // A letter and the text it typed: the key, and one character from the device's layout.
    Push(Key(true, SDLK_a, SDL_SCANCODE_A));
    Push(Text("a"));
    Push(Key(false, SDLK_a, SDL_SCANCODE_A));
    // Enter gives no desktop text; the layout still makes its character.
    Push(Key(true, SDLK_RETURN, SDL_SCANCODE_RETURN));
    Push(Key(false, SDLK_RETURN, SDL_SCANCODE_RETURN));
    // A French layout's A key sits where the US layout has Q: it is still VK_A.
    Push(Key(true, SDLK_a, SDL_SCANCODE_Q));
    Push(Text("a"));
    Push(Key(false, SDLK_a, SDL_SCANCODE_Q));
    Run();
    using M = std::vector<std::pair<UINT, WPARAM>>;
    EXPECT_EQ(Messages(Take()), (M{{WM_KEYDOWN, 'A'},
                                   {WM_CHAR, 'a'},
                                   {WM_KEYUP, 'A'},
                                   {WM_KEYDOWN, VK_RETURN},
                                   {WM_CHAR, '\r'},
                                   {WM_KEYUP, VK_RETURN},
                                   {WM_KEYDOWN, 'A'},
                                   {WM_CHAR, 'a'},
                                   {WM_KEYUP, 'A'}}));

    // Shift+7 types "/" on a German layout, where the US layout would give '&': the key
    // comes as the input method's key and the text as it was typed; its release matches.
    Push(Key(true, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT, KMOD_LSHIFT));
    Push(Key(true, SDLK_7, SDL_SCANCODE_7, KMOD_LSHIFT));
    Push(Text("/"));
    Push(Key(false, SDLK_7, SDL_SCANCODE_7, KMOD_LSHIFT));
    // An umlaut key: no virtual key of its own.
    Push(Key(true, 0xE4, SDL_SCANCODE_APOSTROPHE, KMOD_LSHIFT));
    Push(Text("\xC3\x84"));
    Push(Key(false, 0xE4, SDL_SCANCODE_APOSTROPHE, KMOD_LSHIFT));
    // Shifted letters that agree with the layout are plain keys.
    Push(Key(true, SDLK_b, SDL_SCANCODE_B, KMOD_LSHIFT));
    Push(Text("B"));
    Push(Key(false, SDLK_b, SDL_SCANCODE_B, KMOD_LSHIFT));
    Push(Key(false, SDLK_LSHIFT, SDL_SCANCODE_LSHIFT));
    Run();
    EXPECT_EQ(Messages(Take()), (M{{WM_KEYDOWN, VK_SHIFT},
                                   {WM_KEYDOWN, kProcessKey},
                                   {WM_CHAR, '/'},
                                   {WM_KEYUP, kProcessKey},
                                   {WM_KEYDOWN, kProcessKey},
                                   {WM_CHAR, 0xC4},
                                   {WM_KEYUP, kProcessKey},
                                   {WM_KEYDOWN, 'B'},
                                   {WM_CHAR, 'B'},
                                   {WM_KEYUP, 'B'},
                                   {WM_KEYUP, VK_SHIFT}}));

    // Ctrl+C: control characters come from the layout; the arrows have the extended bit.
    Push(Key(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL));
    Push(Key(true, SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL));
    Push(Key(false, SDLK_c, SDL_SCANCODE_C, KMOD_LCTRL));
    Push(Key(false, SDLK_LCTRL, SDL_SCANCODE_LCTRL));
    Push(Key(true, SDLK_LEFT, SDL_SCANCODE_LEFT));
    Run();
    const std::vector<Heard> heard = Take();
    EXPECT_EQ(Messages(heard), (M{{WM_KEYDOWN, VK_CONTROL},
                                  {WM_KEYDOWN, 'C'},
                                  {WM_CHAR, 3},
                                  {WM_KEYUP, 'C'},
                                  {WM_KEYUP, VK_CONTROL},
                                  {WM_KEYDOWN, VK_LEFT}}));
    ASSERT_EQ(heard.size(), 6u);
    EXPECT_NE(heard[5].lParam & (LPARAM(1) << 24), 0);
}

TEST_F(SdlDisplayTest, TextWithoutAKeyIsCharactersOrTheInputMethodsResult) {
    Push(Text("\xC3\xA9z"));  // text from a desktop tool: two characters
    Push(Text("\xE3\x81\xAB", SDL_TEXTEDITING));
    Push(Text("\xE6\x97\xA5\xE6\x9C\xAC"));
    Run();
    using M = std::vector<std::pair<UINT, WPARAM>>;
    EXPECT_EQ(Messages(Take()), (M{{WM_CHAR, 0xE9},
                                   {WM_CHAR, 'z'},
                                   {WM_IME_STARTCOMPOSITION, 0},
                                   {WM_IME_COMPOSITION, 0x672C},
                                   {WM_CHAR, 0x65E5},  // the default handling types the result
                                   {WM_CHAR, 0x672C},
                                   {WM_IME_ENDCOMPOSITION, 0}}));
    HIMC context = ImmGetContext(main_);
    WCHAR result[8] = {};
    EXPECT_EQ(ImmGetCompositionStringW(context, GCS_RESULTSTR, result, sizeof result),
              LONG(2 * sizeof(WCHAR)));
    EXPECT_EQ(std::u16string(result, 2), u"\u65E5\u672C");
    ImmReleaseContext(main_, context);
}

TEST_F(SdlDisplayTest, CloseButtonAsksTheMainWindowToClose) {
    HWND other = CreateWindowExW(0, u"SdlDisplayTestMain", u"other", WS_POPUP | WS_VISIBLE, 0, 0, 100, 100,
                                 nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    SetForegroundWindow(other);
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(display_->Window());
    // Without a main window: the foreground window's top owner.
    HWND owned = CreateWindowExW(0, u"SdlDisplayTestMain", u"owned", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50,
                                 other, nullptr, nullptr, nullptr);
    ASSERT_NE(owned, nullptr);
    SetForegroundWindow(owned);
    std::vector<HWND> closed;
    Push(close);
    display_->Pump();
    MSG message;
    while (PeekMessageW(&message, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE)) closed.push_back(message.hwnd);
    display_->SetMainWindow(main_);
    Push(close);
    display_->Pump();
    while (PeekMessageW(&message, nullptr, WM_CLOSE, WM_CLOSE, PM_REMOVE)) closed.push_back(message.hwnd);
    EXPECT_EQ(closed, (std::vector<HWND>{other, main_}));
    DestroyWindow(owned);
    DestroyWindow(other);
}

TEST_F(SdlDisplayTest, DesktopKeysPressTheDevicesButtons) {
    SHMENUBARINFO info{};
    info.cbSize = sizeof info;
    info.hwndParent = main_;
    info.dwFlags = SHCMBF_HMENU;
    info.nToolBarId = 1001;  // one key, on the right soft key: command 1214
    info.hInstRes = GetModuleHandleW(nullptr);
    ASSERT_TRUE(SHCreateMenuBar(&info));
    Run();
    Take();
    ASSERT_TRUE(SHSetAppKeyWndAssoc(0xC1, main_));

    Push(Key(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL));
    Push(Key(true, SDLK_F2, SDL_SCANCODE_F2, KMOD_LCTRL));
    Push(Key(false, SDLK_F2, SDL_SCANCODE_F2, KMOD_LCTRL));
    Run();
    using M = std::vector<std::pair<UINT, WPARAM>>;
    EXPECT_EQ(Messages(Take()), (M{{WM_KEYDOWN, VK_CONTROL}, {WM_COMMAND, 1214}}));
    Push(Key(true, SDLK_F5, SDL_SCANCODE_F5, KMOD_LCTRL));
    Push(Key(false, SDLK_F5, SDL_SCANCODE_F5, KMOD_LCTRL));
    Push(Key(true, SDLK_F6, SDL_SCANCODE_F6, KMOD_LCTRL));  // application key 2 has no window
    Push(Key(false, SDLK_F6, SDL_SCANCODE_F6, KMOD_LCTRL));
    Push(Key(false, SDLK_LCTRL, SDL_SCANCODE_LCTRL));
    Push(Key(true, SDLK_F2, SDL_SCANCODE_F2));  // without Ctrl: the device's F2
    Push(Key(false, SDLK_F2, SDL_SCANCODE_F2));
    Run();
    EXPECT_EQ(Messages(Take()), (M{{WM_KEYDOWN, 0xC1},
                                   {WM_KEYUP, 0xC1},
                                   {WM_KEYUP, VK_CONTROL},
                                   {WM_KEYDOWN, VK_F2},
                                   {WM_KEYUP, VK_F2}}));

    // The rotation turns the screen and the window with it.
    Push(Key(true, SDLK_F12, SDL_SCANCODE_F12, KMOD_RCTRL));
    Push(Key(false, SDLK_F12, SDL_SCANCODE_F12, KMOD_RCTRL));
    Run();
    display_->Pump();
    EXPECT_EQ(Messages(Take()), (M{{WM_SETTINGCHANGE, SETTINGCHANGE_RESET}}));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 320);
    int width = 0, height = 0;
    SDL_GetWindowSize(display_->Window(), &width, &height);
    EXPECT_EQ(width, 640);
    EXPECT_EQ(height, 480);
    SHSetAppKeyWndAssoc(0xC1, nullptr);
}

// Keys typed right after a soft key or the title-bar button, before the window's thread has run,
// reach the menu or the window that the press opens, not the window that had them before.
TEST_F(SdlDisplayTest, KeysAfterASoftKeyOrTheDoneButtonGoWhereThePressLeads) {
    SHMENUBARINFO info{};
    info.cbSize = sizeof info;
    info.hwndParent = main_;
    info.nToolBarId = 1000;  // the left soft key opens the Session menu: Recent, 1230, ...
    info.hInstRes = GetModuleHandleW(nullptr);
    ASSERT_TRUE(SHCreateMenuBar(&info));
    Run();
    Take();
    device_.Script().DrivePopupMenu([](HWND) {});  // the menu takes the typed keys itself

    Push(Key(true, SDLK_LCTRL, SDL_SCANCODE_LCTRL, KMOD_LCTRL));
    Push(Key(true, SDLK_F1, SDL_SCANCODE_F1, KMOD_LCTRL));
    Push(Key(false, SDLK_F1, SDL_SCANCODE_F1, KMOD_LCTRL));
    Push(Key(false, SDLK_LCTRL, SDL_SCANCODE_LCTRL));
    for (SDL_Keycode key : {SDLK_DOWN, SDLK_DOWN, SDLK_RETURN}) {
        const SDL_Scancode code = key == SDLK_DOWN ? SDL_SCANCODE_DOWN : SDL_SCANCODE_RETURN;
        Push(Key(true, key, code));
        Push(Key(false, key, code));
    }
    Run();
    using M = std::vector<std::pair<UINT, WPARAM>>;
    // The menu takes the keys from Ctrl's release to Return's; the owner hears the command once
    // the menu has closed, after Return's release.
    EXPECT_EQ(Messages(Take()), (M{{WM_KEYDOWN, VK_CONTROL}, {WM_KEYUP, VK_RETURN}, {WM_COMMAND, 1230}}));

    SHINITDLGINFO init{SHIDIM_FLAGS, main_, SHIDIF_DONEBUTTON};
    ASSERT_TRUE(SHInitDialog(&init));
    Push(Key(true, SDLK_F3, SDL_SCANCODE_F3, KMOD_LCTRL));
    Push(Key(false, SDLK_F3, SDL_SCANCODE_F3, KMOD_LCTRL));
    Push(Key(true, SDLK_ESCAPE, SDL_SCANCODE_ESCAPE));
    Run();
    const std::vector<std::pair<UINT, WPARAM>> heard = Messages(Take());
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.front(), (std::pair<UINT, WPARAM>{WM_COMMAND, IDOK})) << "the press comes before the key";
}

TEST_F(SdlDisplayTest, DesktopKeysComeFromTheRegistry) {
    HKEY key = nullptr;
    const std::u16string path = std::u16string(platform::kDeviceConfigKey) + u"\\DesktopKeys";
    ASSERT_EQ(
        RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
        LONG(ERROR_SUCCESS));
    auto set = [&](const char16_t* name, const std::u16string& text) {
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       DWORD((text.size() + 1) * sizeof(WCHAR)));
    };
    set(u"Rotate", u"alt+shift+Home");
    set(u"SoftKey1", u"");         // no key
    set(u"AppKey1", u"Hyper+F5");  // no such modifier: the default stays
    RegCloseKey(key);
    Reopen();
    Push(Key(true, SDLK_F1, SDL_SCANCODE_F1, KMOD_LCTRL));
    Push(Key(false, SDLK_F1, SDL_SCANCODE_F1, KMOD_LCTRL));
    Run();
    using M = std::vector<std::pair<UINT, WPARAM>>;
    EXPECT_EQ(Messages(Take()), (M{{WM_KEYDOWN, VK_F1}, {WM_KEYUP, VK_F1}}));
    Push(Key(true, SDLK_HOME, SDL_SCANCODE_HOME, KMOD_LALT | KMOD_RSHIFT));
    Run();
    EXPECT_EQ(Messages(Take()), (M{{WM_SETTINGCHANGE, SETTINGCHANGE_RESET}}));
}

TEST(SdlDesktopKeys, ParsesModifiersAndKeyNames) {
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0);  // the key names need SDL's keymap
    struct Case {
        const char* text;
        bool valid;
        SDL_Keycode key;
        unsigned modifiers;
    };
    using namespace platform::display;
    for (const Case& c : {Case{"Ctrl+F1", true, SDLK_F1, kDesktopCtrl},
                          Case{"SHIFT+alt+PageUp", true, SDLK_PAGEUP, kDesktopAlt | kDesktopShift},
                          Case{"Ctrl++", true, SDLK_PLUS, kDesktopCtrl}, Case{"F9", true, SDLK_F9, 0},
                          Case{"Ctrl+", false, 0, 0}, Case{"Meta+F1", false, 0, 0},
                          Case{"Ctrl+NoSuchKey", false, 0, 0}, Case{"", false, 0, 0}}) {
        DesktopKey key;
        EXPECT_EQ(ParseDesktopKey(c.text, &key), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(key.keycode, c.key) << c.text;
            EXPECT_EQ(key.modifiers, c.modifiers) << c.text;
        }
    }
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
}

}  // namespace
