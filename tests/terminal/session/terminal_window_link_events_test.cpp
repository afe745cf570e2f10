// Link events at the terminal window: connection state, the end of a link (link and
// interpreter go, the screen stays), the SSH engine's questions sent from a link thread while
// the UI thread is already in a modal dialog, multi-line server texts, and closing the window
// while a link thread waits in a sent event.
#include <mutex>
#include <string>
#include <thread>

#include "common/kit/input_dialog.h"
#include "common/kit/message_box.h"
#include "common/kit/message_box_layout.h"
#include "platform/controls.h"
#include "platform/shell.h"
#include "ssh/options/ssh_options.h"
#include "terminal/screen/data_capture.h"
#include "terminal/session/session_capture.h"
#include "tests/terminal/session/terminal_window_fixture.h"

namespace terminal_window_test {
namespace {

std::u16string ItemText(HWND dialog, int id) {
    return platform::testing::TestDevice::ItemText(dialog, id);
}

TEST_F(TerminalWindowTest, StateEventsFollowTheLinkAndItsEndKeepsTheScreen) {
    IDvScreenData* screen = session->screen;
    Feed("last words");
    session->processor->OnLinkEvent(LINKEVT_STATE, LINKSTATE_CLOSING, false);
    EXPECT_EQ(session->connected, 0);
    EXPECT_EQ(screen->connected, 0);
    session->processor->OnLinkEvent(LINKEVT_STATE, LINKSTATE_CONNECTED, false);
    EXPECT_EQ(session->connected, 1);
    EXPECT_EQ(screen->connected, 1);

    // The end of the link is posted.
    session->processor->OnLinkEvent(LINKEVT_STATE, LINKSTATE_CLOSED, true);
    EXPECT_FALSE(record.deleted);
    Pump();
    EXPECT_TRUE(record.deleted);
    EXPECT_EQ(session->link, nullptr);
    EXPECT_EQ(session->processor, nullptr);
    EXPECT_EQ(session->screen, screen);
    EXPECT_EQ(ScreenLines().front(), u"last words");
    // Each of the three went on to the host.
    ASSERT_EQ(passedOn.size(), 3u);
    for (const PassedOn& p : passedOn) EXPECT_EQ(p.wParam, WPARAM(LINKEVT_STATE));

    // Typing after the end reaches nothing, and a late request finds no link.
    platform::testing::TypeText(u"x");
    IDvSendBytesRecord bytes{"y", 1};
    SendMessageW(window, WM_TERMINAL_REQUEST, TERMREQ_SEND_BYTES, reinterpret_cast<LPARAM>(&bytes));
    Pump();
    EXPECT_EQ(record.Sent(), "");
}

TEST_F(TerminalWindowTest, ALinkHeldByAnotherUserIsDeletedWhenTheLastHoldGoes) {
    session->HoldLink();
    session->HoldLink();
    session->processor->OnLinkEvent(LINKEVT_STATE, LINKSTATE_CLOSED, true);
    Pump();
    // Still there for the holders, though no longer connected.
    EXPECT_FALSE(record.deleted);
    EXPECT_NE(session->link, nullptr);
    session->ReleaseLink();
    EXPECT_FALSE(record.deleted);
    session->ReleaseLink();
    EXPECT_TRUE(record.deleted);
    EXPECT_EQ(session->link, nullptr);
    EXPECT_EQ(session->processor, nullptr);
    // A hold and release with no close in between deletes nothing.
    session->HoldLink();
    session->ReleaseLink();
    EXPECT_EQ(session->linkHolds, 0);
}
TEST_F(TerminalWindowTest, TheEndOfALinkWaitsForItsThreadBeforeTheInterpreterGoes) {
    // As a receive thread ends: the posted end first, then the thread still prints and sends an
    // event before it returns. Its link is deleted while it runs; the interpreter must outlive it.
    IDvScreenProcessor* sink = session->processor;
    std::atomic<LRESULT> result{-1};
    link->StartThread([sink, &result] {
        sink->OnLinkEvent(LINKEVT_STATE, LINKSTATE_CLOSED, true);
        sink->OnReceive("closing", 7);
        static const char16_t kLines[] = u"bye";
        result = sink->OnLinkEvent(LINKEVT_TEXT_LINES, reinterpret_cast<LPARAM>(kLines), false);
        sink->OnReceive("!", 1);
    });
    while (!record.deleted) {
        Pump();
        std::this_thread::yield();
    }
    EXPECT_EQ(result, 0);
    EXPECT_EQ(session->processor, nullptr);
    const std::vector<std::u16string> lines = ScreenLines();
    // The server text starts a fresh line and stands after an empty one.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], u"closing");
    EXPECT_EQ(lines[1], u"");
    EXPECT_EQ(lines[2], u"bye");
}

// What the link thread got back from the window.
struct Answers {
    std::mutex lock;
    std::string answer;
    int32_t cancelled = -1;
    int32_t button = 0;
    IDvSshTerminalSize size;
};

TEST_F(TerminalWindowTest, QuestionsFromALinkThreadAreAnsweredInsideAModalDialog) {
    Answers answers;
    IDvScreenProcessor* sink = session->processor;
    auto& script = device_.Script();
    // The UI thread is in a message box of its own when the link thread asks.
    script.AnswerDialog(IDOK, [&](HWND) {
        link->StartThread([&answers, sink] {
            IDvSshTextPrompt prompt;
            prompt.message = "Password for alice:";
            prompt.title = "Log in";
            prompt.answer.Assign("old", -1);
            sink->OnLinkEvent(LINKEVT_PROMPT, reinterpret_cast<LPARAM>(&prompt), false);
            IDvSshConfirmPrompt question;
            question.message = "Accept the host key?";
            question.title = "Host key";
            question.style = MB_YESNO | MB_ICONQUESTION;
            question.result = IDNO;
            sink->OnLinkEvent(LINKEVT_MESSAGE_BOX, reinterpret_cast<LPARAM>(&question), false);
            IDvSshTerminalSize size;
            sink->OnLinkEvent(LINKEVT_GET_TERMINAL_SIZE, reinterpret_cast<LPARAM>(&size), false);
            std::lock_guard guard(answers.lock);
            answers.answer.assign(prompt.answer.Text(), size_t(prompt.answer.length));
            answers.cancelled = prompt.cancelled;
            answers.button = question.result;
            answers.size = size;
        });
        EXPECT_TRUE(WaitForLinkThread(link->Thread(), INFINITE));
    });
    script.AnswerDialog(IDCANCEL, [&](HWND dialog) {
        ASSERT_TRUE(platform::testing::RunUntilIdle());
        HWND entry = GetDlgItem(dialog, kSheetEntryId);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(SendMessageW(entry, EM_GETPASSWORDCHAR, 0, 0), u'*');
        EXPECT_EQ(ItemText(dialog, kSheetEntryId), u"old");
        SetWindowTextW(entry, u"s3cret");
        ASSERT_TRUE(platform::PressSoftKey(0));
    });
    script.AnswerDialog(IDCANCEL, [&](HWND box) {
        ASSERT_TRUE(platform::testing::RunUntilIdle());
        // The box's text field may pad the text.
        EXPECT_EQ(ItemText(box, kSheetTextId).rfind(u"Accept the host key?", 0), 0u);
        ASSERT_TRUE(platform::PressSoftKey(0));  // Yes
    });
    IDvMessageBox outer;
    EXPECT_EQ(outer.Show(window, u"Connecting", u"Test", MB_OK), IDOK);
    EXPECT_EQ(script.Pending(), 0u);

    std::lock_guard guard(answers.lock);
    EXPECT_EQ(answers.answer, "s3cret");
    EXPECT_EQ(answers.cancelled, 0);
    EXPECT_EQ(answers.button, IDYES);
    SIZE cells{}, pixels{};
    session->screen->GetSize(&cells, &pixels);
    EXPECT_EQ(answers.size.columns, cells.cx);
    EXPECT_EQ(answers.size.rows, cells.cy);
    EXPECT_EQ(answers.size.width, pixels.cx);
    EXPECT_EQ(answers.size.height, pixels.cy);
    EXPECT_GT(answers.size.columns, 0);
    EXPECT_EQ(GetFocus(), window);
}

TEST_F(TerminalWindowTest, ACancelledPromptKeepsItsAnswer) {
    IDvSshTextPrompt prompt;
    prompt.message = "Pass phrase:";
    prompt.title = "Key";
    prompt.answer.Assign("kept", -1);
    device_.Script().AnswerDialog(IDCANCEL, [](HWND dialog) {
        SetWindowTextW(GetDlgItem(dialog, kSheetEntryId), u"typed");
        ASSERT_TRUE(platform::PressSoftKey(1));  // Cancel
    });
    session->processor->OnLinkEvent(LINKEVT_PROMPT, reinterpret_cast<LPARAM>(&prompt), false);
    EXPECT_EQ(prompt.cancelled, 1);
    EXPECT_EQ(std::string(prompt.answer.Text()), "kept");
    EXPECT_EQ(GetFocus(), window);
}

struct TextLinesCase {
    const char16_t* text;
    std::vector<std::u16string> lines;  // the screen afterwards, the cursor's empty line last
};

TEST_F(TerminalWindowTest, TextLinesShowExactlyTheirLinesBetweenEmptyOnes) {
    const TextLinesCase cases[] = {
        {u"first\r\nsecond", {u"", u"first", u"second", u"", u""}},
        {u"a\nb\rc", {u"", u"a", u"b", u"c", u"", u""}},
        {u"only\r\n", {u"", u"only", u"", u""}},
        {u"gap\r\n\r\nend", {u"", u"gap", u"", u"end", u"", u""}},
        {u"", {u""}},
    };
    for (const TextLinesCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        SetUpScreen(1252);
        session->processor->OnLinkEvent(LINKEVT_TEXT_LINES, reinterpret_cast<LPARAM>(c.text), false);
        EXPECT_EQ(ScreenLines(), c.lines);
    }
}

// The link thread sends an event and then goes on using the interpreter, as a receive thread
// does. The host deletes the link (which waits for that thread) before the session.
void DeleteAsTheHostDoes(IDvTerminalSession*& session) {
    delete session->link;
    session->link = nullptr;
    delete session;
    session = nullptr;
}

TEST_F(TerminalWindowTest, ClosingTheWindowWhileALinkThreadWaitsInASentEvent) {
    std::atomic<LRESULT> result{-1};
    IDvScreenProcessor* sink = session->processor;
    link->StartThread([&result, sink] {
        static const char16_t kLines[] = u"server\r\nbanner";
        result = sink->OnLinkEvent(LINKEVT_TEXT_LINES, reinterpret_cast<LPARAM>(kLines), false);
        sink->OnReceive("after", 5);
    });
    // The event waits in this thread's queue, not yet served.
    while ((GetQueueStatus(QS_SENDMESSAGE) & QS_SENDMESSAGE) == 0) std::this_thread::yield();
    EXPECT_TRUE(DestroyWindow(window));
    DeleteAsTheHostDoes(session);
    EXPECT_TRUE(record.deleted);
    EXPECT_EQ(result, 0);
}

TEST_F(TerminalWindowTest, ClosingTheWindowUnderAPromptCancelsIt) {
    std::atomic<int32_t> cancelled{-1};
    IDvScreenProcessor* sink = session->processor;
    device_.Script().AnswerDialog(IDCANCEL, [&](HWND) { EXPECT_TRUE(DestroyWindow(window)); });
    link->StartThread([&cancelled, sink] {
        IDvSshTextPrompt prompt;
        prompt.message = "Password:";
        prompt.title = "Log in";
        sink->OnLinkEvent(LINKEVT_PROMPT, reinterpret_cast<LPARAM>(&prompt), false);
        cancelled = prompt.cancelled;
        sink->OnReceive("after", 5);
    });
    EXPECT_TRUE(WaitForLinkThread(link->Thread(), INFINITE));
    EXPECT_EQ(cancelled, 1);
    EXPECT_FALSE(IsWindow(window));
    DeleteAsTheHostDoes(session);
    EXPECT_TRUE(record.deleted);
}

TEST_F(TerminalWindowTest, CaptureFileStaysOpenAcrossTheLinkEndAndARecordWithoutOneGoes) {
    ASSERT_TRUE(OpenDataCapture(*session, u"\\capture.txt", true, false));
    ASSERT_NE(session->capture, nullptr);
    EXPECT_EQ(Screen().Capture(), session->capture);
    Feed("first");
    session->processor->OnLinkEvent(LINKEVT_STATE, LINKSTATE_CLOSED, true);
    Pump();
    ASSERT_NE(session->capture, nullptr);
    EXPECT_TRUE(session->capture->HasFile());

    // The next session's screen finds the record; once stopped, the end of a link drops it.
    SetUpScreen(1252);
    EXPECT_EQ(Screen().Capture(), session->capture);
    Feed("+second");
    session->capture->Stop();
    session->processor->OnLinkEvent(LINKEVT_STATE, LINKSTATE_CLOSED, true);
    Pump();
    EXPECT_EQ(session->capture, nullptr);
    EXPECT_EQ(Screen().Capture(), nullptr);

    HANDLE file = CreateFileW(u"\\capture.txt", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char buffer[64];
    DWORD got = 0;
    ReadFile(file, buffer, sizeof buffer, &got, nullptr);
    CloseHandle(file);
    EXPECT_EQ(std::string(buffer, got), "first+second");
}


}  // namespace
}  // namespace terminal_window_test
