// What the interpreter tells the terminal window: answers to host queries, titles, transfer
// requests, the reset request, link events and the bell.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "platform/shell.h"
#include "platform/testing/screen_capture.h"
#include "terminal/screen/screen_settings.h"
#include "tests/terminal/screen/interpreter_window_fixture.h"

namespace {

using InterpreterAnswersTest = TerminalWindowFixture;

TEST_F(InterpreterAnswersTest, HostQueriesGetTheirAnswers) {
    struct Case {
        const char* name;
        std::string input;
        // An empty answer means that the terminal must send nothing back.
        std::string answer;
        std::string more = "";  // a second chunk
    };
    // Reported positions count from 1. A wide character fills columns 1 and 2, so the report after
    // it says 3. After 80 letters the cursor waits at the margin and is reported as column 80, not
    // 81.
    const Case cases[] = {
        {"device attributes", "\033[c", "\033[?1;2c"},
        {"device attributes 0", "\033[0c", "\033[?1;2c"},
        {"other attributes", "\033[1c\033[?c", ""},
        {"marked attribute requests", "\033[>c\033[>0c\033[=c\033[?6n\033[?5n", ""},
        {"status", "\033[5n", "\033[0n"},
        {"cursor at home", "\033[6n", "\033[1;1R"},
        {"cursor", "\033[3;5H\033[6n", "\033[3;5R"},
        {"cursor after a wide character", "\xe4\xb8\x80\033[6n", "\033[1;3R"},
        {"cursor waiting at the margin", std::string(80, 'a') + "\033[6n", "\033[1;80R"},
        {"other status", "\033[7n", ""},
        {"identify", "\033Z", "\033/Z"},
        {"identify in vt52 mode", "\033[?2l\033Z", "\033/Z"},
        {"answers in order", "\033[5n\033[c", "\033[0n\033[?1;2c"},
        {"query split over chunks", "\033[6", "\033[1;1R", "n"},
    };
    for (const Case& c : cases) {
        // The log is shared by the tests, so each case starts from an empty one and a terminal
        // without leftover modes.
        RequestLog::Get().Clear();
        TestTerminal t(window);
        t.Feed(c.input);
        // For the split query the first chunk ends after "6"; the answer comes only if the parser
        // keeps its state until the "n" arrives.
        if (!c.more.empty()) t.Feed(c.more);
        EXPECT_EQ(RequestLog::Get().Answers(), c.answer) << c.name;
    }
}

TEST_F(InterpreterAnswersTest, TitlesAndTheRemoteFolder) {
    TestTerminal t(window);
    t.Feed("\033]0;user@host: ~/src\007");
    // This is a copy, so the entries stay valid when the log is cleared below.
    std::vector<TerminalRequest> r = RequestLog::Get().requests;
    // Command 0 sets both names, so one sequence makes two requests, the icon name first.
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].code, TERMREQ_SET_ICON_NAME);
    EXPECT_EQ(r[1].code, TERMREQ_SET_TITLE);
    EXPECT_EQ(r[1].text, u"user@host: ~/src");
    // The folder is taken from the title after the colon and the space, with "~" turned into ".".
    EXPECT_EQ(std::u16string(t.screen.remoteFolder.Text()), u"./src");

    RequestLog::Get().Clear();
    t.Feed("\033]1;icon\007\033]2;host:/var/log\033\\\033]2;\007");
    EXPECT_EQ(RequestLog::Get().Codes(),
              (std::vector<WPARAM>{TERMREQ_SET_ICON_NAME, TERMREQ_SET_TITLE, TERMREQ_SET_TITLE}));
    EXPECT_EQ(RequestLog::Get().requests[1].text, u"host:/var/log");
    // An empty title still makes a request, but one marked as having no text, and the folder found
    // before it stays.
    EXPECT_FALSE(RequestLog::Get().requests[2].hasText);
    EXPECT_EQ(std::u16string(t.screen.remoteFolder.Text()), u"/var/log");
    EXPECT_EQ(t.Rows(), u"");  // the string terminator is consumed whole

    // Once the host sets the folder, titles no longer change it.
    t.Feed("\033]5001;/data\007\033]2;host:/other\007");
    EXPECT_EQ(std::u16string(t.screen.remoteFolder.Text()), u"/data");

    RequestLog::Get().Clear();
    // Nothing of an ignored title may leak to the screen either, which the empty rows below
    // confirm.
    t.Feed("\033]2;" + std::string(5000, 'x') + "\007");  // too long: ignored
    t.Feed("\033]x;text\007\033]77;text\007");            // no number, unknown number
    EXPECT_TRUE(RequestLog::Get().Codes().empty());
    EXPECT_EQ(t.Rows(), u"");
}

TEST_F(InterpreterAnswersTest, TransferRequestsCarryTheFolderAndTheFile) {
    TestTerminal t(window);
    t.Feed("\033]5001;/home/me\007\033]5002;\007\033]5002;/up\007\033]5003;file.txt\007\033]5003;\007");
    std::vector<TerminalRequest> r = RequestLog::Get().requests;
    // Five sequences give four requests, because 5001 only stores the folder.
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].code, TERMREQ_UPLOAD_REQUEST);
    EXPECT_EQ(r[0].text, u"/home/me");
    // With no argument the request falls back to the stored folder, and hasText tells this apart
    // from a folder named by the host.
    EXPECT_FALSE(r[0].hasText);
    EXPECT_EQ(r[1].text, u"/up");
    EXPECT_EQ(r[2].code, TERMREQ_DOWNLOAD_REQUEST);
    // The "/up" of the upload before served that request alone; the stored folder is unchanged.
    EXPECT_EQ(r[2].text, u"/home/me");
    EXPECT_EQ(r[2].file, u"file.txt");
    EXPECT_FALSE(r[3].hasText);

    // The folder belongs to the screen, so a new terminal has none and its request carries an
    // empty text.
    TestTerminal fresh(window);
    RequestLog::Get().Clear();
    fresh.Feed("\033]5003;f\007");
    ASSERT_EQ(RequestLog::Get().requests.size(), 1u);
    EXPECT_EQ(RequestLog::Get().requests[0].text, u"");
}

TEST_F(InterpreterAnswersTest, ResetAndColumnModeAskTheSessionToResendTheSize) {
    for (const char* sequence : {"\033c", "\033[?3l", "\033[?3h"}) {
        TestTerminal t(window);
        // Cleared after the terminal is built, so that requests made while it is set up do not
        // count.
        RequestLog::Get().Clear();
        t.Feed(sequence);
        // Adding 1 skips the escape byte, which keeps the failure message printable.
        EXPECT_EQ(RequestLog::Get().Codes(), std::vector<WPARAM>{TERMREQ_TERMINAL_RESET}) << sequence + 1;
    }
}

TEST_F(InterpreterAnswersTest, BellPlaysTheProgramSoundOrBeeps) {
    // Beeps and sounds are logged for the whole process, so both logs are emptied before the bell
    // rings.
    platform::testing::ClearBeeps();
    platform::ClearSoundLog();
    TestTerminal t(window);
    t.Feed("\007");
    // The program's chime is among the resources every program carries: the bell plays it,
    // never the system's default sound, and does not beep as well.
    ASSERT_EQ(platform::SoundLog().size(), 1u);
    EXPECT_EQ(platform::SoundLog()[0].source, platform::SoundSource::Resource);
    // "#499" is the Windows way to write a numeric resource id as a name.
    EXPECT_EQ(platform::SoundLog()[0].name, u"#499");
    EXPECT_TRUE(platform::testing::Beeps().empty());
}

TEST_F(InterpreterAnswersTest, BellPlaysTheOptionsSoundFileWhenItIsOne) {
    const std::filesystem::path folder = std::filesystem::path(platform::DeviceRootHostPath()) / "sound";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(std::string(PELICAN_SOURCE_DIR) + "/resources/pelicanterm/images/notification.wav",
                               folder / "chime.wav");
    // Four bytes that begin like a WAVE file but hold nothing more. The temporary stream closes at
    // the end of the statement, so the file is complete before the bell looks at it.
    std::ofstream(folder / "ding.wav", std::ios::binary) << "RIFF";
    const struct {
        const char16_t* path;
        platform::SoundSource source;
    } cases[] = {
        {u"\\sound\\chime.wav", platform::SoundSource::File},
        {u"\\sound\\missing.wav", platform::SoundSource::Resource},
        {u"\\sound", platform::SoundSource::Resource},  // a folder is no sound file
        {u"\\sound\\ding.wav", platform::SoundSource::Resource},  // not a WAVE file
        {u"", platform::SoundSource::Resource},
    };
    // Declared before the terminal, which keeps a pointer to it, and so destroyed after it.
    IDvSessionBlock options;
    TestTerminal t(window);
    t.screen.options = &options;
    for (const auto& c : cases) {
        // The terminal stays the same for all paths, so the bell has to read the option anew each
        // time it rings.
        options.bellSound.Reset(c.path);
        platform::ClearSoundLog();
        t.Feed("\007");
        const std::vector<platform::SoundEvent> log = platform::SoundLog();
        ASSERT_FALSE(log.empty());
        // The last event counts, since the log may hold more than one for a bell. A path that
        // cannot be played must end at the program's own sound.
        EXPECT_EQ(log.back().source, c.source) << Utf8(c.path);
        EXPECT_EQ(log.back().name, c.source == platform::SoundSource::File ? std::u16string(c.path) : u"#499");
        EXPECT_TRUE(log.back().sound) << "a WAVE sound plays";
    }
}

TEST_F(InterpreterAnswersTest, LinkEventsAreSentOrPosted) {
    TestTerminal t(window);
    RequestLog::Get().linkEventAnswer = 6;
    // A sent event waits for the window and returns its answer, here 6. A posted one returns 0 at
    // once.
    EXPECT_EQ(t.processor.OnLinkEvent(LINKEVT_MESSAGE_BOX, 1234, false), 6);
    EXPECT_EQ(t.processor.OnLinkEvent(LINKEVT_STATE, LINKSTATE_CLOSED, true), 0);
    {
        // The lock is held for this block only and is free again before the dispatch below, which
        // adds to the same list.
        std::lock_guard guard(RequestLog::Get().lock);
        ASSERT_EQ(RequestLog::Get().linkEvents.size(), 1u);  // the posted one is still queued
    }
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
    std::lock_guard guard(RequestLog::Get().lock);
    ASSERT_EQ(RequestLog::Get().linkEvents.size(), 2u);
    EXPECT_EQ(RequestLog::Get().linkEvents[0], (std::pair<WPARAM, LPARAM>{LINKEVT_MESSAGE_BOX, 1234}));
    EXPECT_EQ(RequestLog::Get().linkEvents[1], (std::pair<WPARAM, LPARAM>{LINKEVT_STATE, LINKSTATE_CLOSED}));
    // The log outlives this test, so the answer is set back for the tests that follow.
    RequestLog::Get().linkEventAnswer = 0;
}

}  // namespace
