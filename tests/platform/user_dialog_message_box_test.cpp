// MessageBoxW: its buttons, keys and results, its scripted answers, and calls from a thread
// that does not own the owner window.
#include <atomic>
#include <thread>

#include "platform/kernel.h"
#include "platform/testing/screen_capture.h"
#include "platform/user/message_box.h"
#include "tests/platform/testing_device_fixture.h"

namespace {

constexpr const char16_t* kOwnerClass = u"MessageBoxTestOwner";

LRESULT OwnerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(window, message, wParam, lParam);
}

// Gives each test a visible, enabled owner window, so that the tests can see it disabled while a
// box is open and enabled again afterwards.
class MessageBoxTest : public DeviceTest {
  protected:
    void SetUp() override {
        // The static initializer registers the class once per process, since registering the same
        // name a second time fails. Later tests reuse the stored result.
        static bool registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = OwnerProc;
            wc.lpszClassName = kOwnerClass;
            return RegisterClassW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        owner_ = CreateWindowExW(0, kOwnerClass, u"main", WS_POPUP | WS_VISIBLE, 0, 26, 240, 268, nullptr,
                                 nullptr, nullptr, nullptr);
        ASSERT_NE(owner_, nullptr);
        // The list of beeps is not part of the device object, so it is emptied here to leave only
        // what the test itself causes.
        platform::testing::ClearBeeps();
    }
    HWND owner_ = nullptr;
};

TEST_F(MessageBoxTest, KeysAndTheDefaultButtonGiveTheResult) {
    struct Case {
        UINT type;
        std::vector<int> keys;
        int expected;
    };
    // Each row presses its keys in order from the default button. In the Yes/No row with three
    // keys, Escape does nothing, Right moves from Yes to No and Enter takes No. In the
    // MB_YESNOCANCEL row, Left from Yes wraps round to Cancel.
    const Case cases[] = {
        {MB_OK, {VK_RETURN}, IDOK},
        {MB_OK, {VK_ESCAPE}, IDOK},
        {MB_OKCANCEL, {VK_ESCAPE}, IDCANCEL},
        {MB_YESNO, {VK_RETURN}, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, {VK_RETURN}, IDNO},
        {MB_YESNO, {VK_ESCAPE, VK_RIGHT, VK_RETURN}, IDNO},  // Escape cannot close a Yes/No box
        {MB_YESNOCANCEL | MB_DEFBUTTON3, {VK_RETURN}, IDCANCEL},
        {MB_YESNOCANCEL, {VK_LEFT, VK_RETURN}, IDCANCEL},  // wraps
        {MB_RETRYCANCEL, {VK_TAB, VK_SPACE}, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, {VK_RETURN}, IDRETRY},
        {MB_ABORTRETRYIGNORE, {VK_RIGHT, VK_RIGHT, VK_RETURN}, IDIGNORE},
    };
    for (const Case& c : cases) {
        // An answer of 0 names no button, so the result comes from the keys the callback presses
        // once the box is open.
        device_.Script().AnswerMessageBox(0, [&](HWND) {
            for (int key : c.keys) platform::testing::PressKey(key);
        });
        EXPECT_EQ(MessageBoxW(owner_, u"Question", u"Caption", c.type), c.expected)
            << c.type << " " << c.keys.size();
    }
}

TEST_F(MessageBoxTest, PenPressesAButtonAndTheIconSounds) {
    // The callback looks up where the No button lies and taps its centre, so the test does not
    // depend on the box's layout.
    device_.Script().AnswerMessageBox(0, [](HWND box) {
        RECT no;
        ASSERT_TRUE(platform::user::MessageBoxButtonRect(box, IDNO, &no));
        platform::testing::Tap((no.left + no.right) / 2, (no.top + no.bottom) / 2);
    });
    EXPECT_EQ(MessageBoxW(owner_, u"Connection is still active!\nDo you want to disconnect and exit?",
                          u"Pelicanterm/Mobile", MB_YESNO | MB_ICONEXCLAMATION),
              IDNO);
    EXPECT_EQ(platform::testing::Beeps(), (std::vector<UINT>{MB_ICONEXCLAMATION}));
    // After the call returns, the owner must accept input again and no window of the box's class
    // may remain.
    EXPECT_TRUE(IsWindowEnabled(owner_));
    EXPECT_EQ(FindWindowW(platform::user::kMessageBoxClass, nullptr), nullptr);
}

TEST_F(MessageBoxTest, UnansweredBoxesEndAtOnceWithTheirCancelResult) {
    std::vector<std::string> failures;
    struct Case {
        UINT type;
        int expected;
    };
    // The result is Cancel where there is such a button. A lone OK gives IDOK, Yes/No gives IDNO,
    // and Abort/Retry/Ignore gives IDABORT.
    const Case cases[] = {{MB_OK, IDOK},
                          {MB_OKCANCEL, IDCANCEL},
                          {MB_YESNO, IDNO},
                          {MB_YESNOCANCEL, IDCANCEL},
                          {MB_RETRYCANCEL, IDCANCEL},
                          {MB_ABORTRETRYIGNORE, IDABORT}};
    {
        // The inner device's script answers the boxes while it lives, and its handler collects the
        // reports that the fixture's handler would turn into test failures. The scope ends before
        // the checks because the leftover answer is reported only on destruction.
        platform::testing::TestDevice inner([&](const std::string& f) { failures.push_back(f); });
        for (const Case& c : cases)
            EXPECT_EQ(MessageBoxW(owner_, u"Exit?", nullptr, c.type), c.expected) << c.type;
        // A box where the script expected a dialog is a failure too, and the dialog answer is spent.
        inner.Script().AnswerDialog(IDOK);
        EXPECT_EQ(MessageBoxW(owner_, u"Wrong", nullptr, MB_OKCANCEL), IDCANCEL);
        EXPECT_EQ(inner.Script().Pending(), 0u);
        // An answer left over when the device goes is reported.
        inner.Script().AnswerMessageBox(IDOK);
    }
    // The six unanswered boxes come first, at 0 to 5, then the box of the wrong kind at 6 and the
    // leftover answer at 7.
    ASSERT_EQ(failures.size(), std::size(cases) + 2);
    EXPECT_EQ(failures[0], "unanswered message box \"Exit?\": the test's modal script has no answer left");
    EXPECT_EQ(failures[std::size(cases)],
              "a message box \"Wrong\" opened where the script expected a dialog");
    EXPECT_EQ(failures.back(), "1 scripted modal answer(s) were never used");
}

TEST_F(MessageBoxTest, ABoxFromAnotherThreadRunsItsOwnLoopOwnedByTheWindow) {
    // The callback runs on the worker's thread, as the thread check inside it confirms, so the
    // flag is atomic.
    std::atomic<bool> ownerDisabledWhileOpen{false};
    device_.Script().AnswerMessageBox(IDRETRY, [&](HWND box) {
        ownerDisabledWhileOpen = !IsWindowEnabled(owner_);
        EXPECT_EQ(GetWindow(box, GW_OWNER), owner_);
        EXPECT_EQ(GetWindowThreadProcessId(box, nullptr), GetCurrentThreadId());
    });
    // A manual-reset event stays signalled once the worker has stored its result, so the wait
    // below cannot miss it.
    HANDLE finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::atomic<int> result{0};
    std::thread worker([&] {
        result =
            MessageBoxW(owner_, u"Transfer failed.", u"Pelicanterm/Mobile", MB_RETRYCANCEL | MB_ICONHAND);
        SetEvent(finished);
    });
    // The owner's thread keeps serving what the box sends it (disabling and enabling the owner).
    while (MsgWaitForMultipleObjects(1, &finished, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0)
        platform::testing::RunUntilIdle();
    // Joining is left until the event is set. An earlier join would block the owner's thread while
    // the box still needs it to handle messages, and neither side could go on.
    worker.join();
    CloseHandle(finished);
    EXPECT_EQ(result, IDRETRY);
    EXPECT_TRUE(ownerDisabledWhileOpen);
    EXPECT_TRUE(IsWindowEnabled(owner_));
}

}  // namespace
