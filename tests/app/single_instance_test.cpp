// Finding a running instance by its main window, the one-time permission for another instance,
// and the command line handed over through the registry.
#include "app/single_instance.h"
#include "app/command_line.h"
#include "tests/app/app_fixture.h"

namespace {

class SingleInstanceTest : public AppTest {
  protected:
    void SetUp() override {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.lpszClassName = kMainWindowClass;
        ASSERT_TRUE(RegisterClassW(&windowClass));
    }
    void TearDown() override {
        for (HWND window : windows_) DestroyWindow(window);
        AppTest::TearDown();
    }
    HWND Window(LPCWSTR className, LPCWSTR title) {
        HWND window =
            CreateWindowExW(0, className, title, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        EXPECT_NE(window, nullptr);
        windows_.push_back(window);
        return window;
    }
    std::vector<HWND> windows_;
};

TEST_F(SingleInstanceTest, TheMainWindowIsFoundByClassAndTitleEnd) {
    const struct {
        LPCWSTR title;
        bool found;
    } cases[] = {
        {u"Pelicanterm/Mobile", true},  {u"office - Pelicanterm/Mobile", true},
        {u"Pelicanterm/Mobil", false},  {u"Pelicanterm/Mobile ", false},
        {u"pelicanterm/mobile", false}, {u"", false},
    };
    for (const auto& c : cases) {
        HWND window = Window(kMainWindowClass, c.title);
        EXPECT_EQ(FindRunningInstance(), c.found ? window : nullptr) << int(&c - cases);
        DestroyWindow(window);
        windows_.clear();
    }
    // Another class with the right title is not ours.
    Window(u"BUTTON", kMainWindowTitle);
    EXPECT_EQ(FindRunningInstance(), nullptr);
}

TEST_F(SingleInstanceTest, AllowMultipleInstancesLetsOneMoreStart) {
    HWND running = Window(kMainWindowClass, kMainWindowTitle);
    const DWORD one = 1;
    SetRegistryValue(kAllowMultipleInstancesValue, REG_DWORD, &one, sizeof one);
    EXPECT_EQ(FindRunningInstance(), nullptr);
    EXPECT_FALSE(RegistryHas(kAllowMultipleInstancesValue));
    EXPECT_EQ(FindRunningInstance(), running);

    // A zero value is gone after the reading as well.
    const DWORD zero = 0;
    SetRegistryValue(kAllowMultipleInstancesValue, REG_DWORD, &zero, sizeof zero);
    EXPECT_EQ(FindRunningInstance(), running);
    EXPECT_FALSE(RegistryHas(kAllowMultipleInstancesValue));
}

TEST_F(SingleInstanceTest, TheCommandLineIsStoredAndTakenOnce) {
    EXPECT_FALSE(StoreCommandLine(u""));
    EXPECT_FALSE(StoreCommandLine(nullptr));
    EXPECT_FALSE(RegistryHas(kCommandLineValue));

    ASSERT_TRUE(StoreCommandLine(u"\"\\My Documents\\a b.pel\" ssh://user:pw@host"));
    EXPECT_EQ(RegistryText(kCommandLineValue), u"\"\\My Documents\\a b.pel\" ssh://user:pw@host");
    IDvWideString text;
    EXPECT_TRUE(TakeCommandLine(&text));
    EXPECT_EQ(std::u16string(text.Text()), u"\"\\My Documents\\a b.pel\" ssh://user:pw@host");
    EXPECT_FALSE(RegistryHas(kCommandLineValue));
    EXPECT_FALSE(TakeCommandLine(&text));
    EXPECT_EQ(text.length, 0);
}

TEST_F(SingleInstanceTest, OddCommandLineValuesAreReadSafelyAndDeleted) {
    const char16_t noTerminator[] = {u'h', u'o', u's', u't'};
    const DWORD number = 7;
    const struct {
        DWORD type;
        const void* data;
        DWORD size;
        std::u16string text;
    } cases[] = {
        {REG_SZ, noTerminator, sizeof noTerminator, u"host"},  // keeps its last character
        {REG_SZ, u"", 0, u""},
        {REG_SZ, u"x", 1, u""},  // half a character
        {REG_DWORD, &number, sizeof number, u""},
    };
    for (const auto& c : cases) {
        SetRegistryValue(kCommandLineValue, c.type, c.data, c.size);
        IDvWideString text;
        EXPECT_EQ(TakeCommandLine(&text), !c.text.empty());
        EXPECT_EQ(std::u16string(text.Text()), c.text);
        EXPECT_FALSE(RegistryHas(kCommandLineValue));
    }
}

}  // namespace
