// Notification bubbles: the HTML subset they read, and the bubble's links, buttons, close box,
// time-out, update and removal as a sink window sees them.
#include <string>
#include <vector>

#include "platform/gdi.h"
#include "platform/shell.h"
#include "platform/shell/notification_html.h"
#include "platform/testing/device_input.h"
#include "tests/platform/font_test_support.h"
#include "tests/platform/testing_device_fixture.h"

namespace {

using platform::BubblePiece;
using platform::shell::HtmlRun;

// The runs in a short form: "T" text, "B" bold, "S" small, "R" right, "@ref" a link; "|" a
// line break, "/" a block end, "-" a rule, "[value@name]" a button.
std::string Describe(const std::vector<HtmlRun>& runs) {
    std::string out;
    for (const HtmlRun& run : runs) {
        auto utf8 = [](const std::u16string& s) {
            std::string t;
            for (char16_t c : s) t += c < 0x80 ? char(c) : '?';
            return t;
        };
        switch (run.kind) {
            case HtmlRun::Text:
                out += "{";
                // The flag letters run straight into the text: "{BHost}" is the bold word Host.
                if (run.bold) out += "B";
                if (run.small) out += "S";
                if (run.right) out += "R";
                out += utf8(run.text);
                if (!run.reference.empty()) out += "@" + utf8(run.reference);
                out += "}";
                break;
            case HtmlRun::LineBreak:
                out += "|";
                break;
            case HtmlRun::BlockEnd:
                out += "/";
                break;
            case HtmlRun::Rule:
                out += "-";
                break;
            case HtmlRun::Button:
                out += "[" + utf8(run.text) + "@" + utf8(run.reference) + "]";
                break;
        }
    }
    return out;
}

// Runs of blanks and line ends shrink to one space and leading ones vanish, while one trailing
// space stays. Unknown or malformed entities remain as typed. Bold is counted by depth: after two
// <b> the first </b> leaves y bold, the second makes z plain, and a third has nothing left to
// close, yet still splits z from w. A right-aligned cell carries the space that separates it from
// the cell before, hence "{R b}".
TEST(NotificationHtml, ReadsTheSubsetAndLeavesEverythingElseAsText) {
    const struct {
        const char16_t* html;
        const char* runs;
    } cases[] = {
        {u"<b>Host</b><br>File transfer completed.", "{BHost}|{File transfer completed.}"},
        {u"&lt;b&gt;&amp;&quot;&#39;&#x41;&nbsp;x", "{<b>&\"'A?x}"},
        {u"a &unknown; & b &#; &#xZZ;", "{a &unknown; & b &#; &#xZZ;}"},
        {u"a < b > c", "{a < b > c}"},
        {u"  many \r\n  blanks  ", "{many blanks }"},
        {u"<style>a { x }</style><title>t</title>shown", "{shown}"},
        {u"<!-- hidden <b> --><!DOCTYPE html>x", "{x}"},
        {u"<a href='cmd:490'>info</a> <A HREF=\"http://h\">web</a>", "{info@cmd:490}{ }{web@http://h}"},
        {u"<input type=button name='cmd:500' value='Connect'><input type=text name=x>", "[Connect@cmd:500]"},
        {u"x<div align=\"right\">(12:00)</div>y", "{x}/{R(12:00)}/{y}"},
        {u"<font size=\"-1\">small</font>big", "{Ssmall}{big}"},
        {u"<table><tr><td>a</td><td align=\"right\">b</td></tr></table><hr size=1>", "//{a}{R b}//-"},
        {u"<b><b>x</b>y</b>z</b>w", "{Bx}{By}{z}{w}"},
        {u"<a href='unterminated>x", "{<a href='unterminated>x}"},
    };
    for (const auto& c : cases) EXPECT_EQ(Describe(platform::shell::ParseNotificationHtml(c.html)), c.runs);
}

TEST(NotificationHtml, LongTagsAndEntitiesAreText) {
    // An unclosed quote or tag is looked at over a bounded stretch only, so reading stays linear.
    std::u16string html;
    // Six characters each, 120000 in all. Scanning to the end of the input from every tag would
    // make the work grow with the square of the count.
    for (int i = 0; i < 20000; ++i) html += u"<a x=\"";
    const std::vector<HtmlRun> runs = platform::shell::ParseNotificationHtml(html);
    // The rejected tags have to join into one run, and the size check shows that no character is
    // lost.
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].text.size(), html.size());
}

constexpr GUID kClass{0x7D9DC583, 0x4C56, 0x4C5E, {0xAF, 0xED, 0x9F, 0xC0, 0x5B, 0x3A, 0xD5, 0x75}};
// Class and id together identify a notification; update and remove fail with E_INVALIDARG when
// either one differs.
constexpr DWORD kId = 10101;

// Filled by SinkProc in order of arrival. SetUp clears it, and tests that run several phases reset
// it between them so each can be compared as a whole.
struct Heard {
    std::vector<WPARAM> commands;
    std::vector<std::pair<UINT, BOOL>> notices;  // code, fTimeout
    std::vector<std::u16string> links;
    std::vector<UINT_PTR> ids;
};
Heard g_heard;

LRESULT SinkProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND) {
        g_heard.commands.push_back(wParam);
        return 0;
    }
    if (message == WM_NOTIFY) {
        // NMSHN starts with the NMHDR that WM_NOTIFY points to, so the wider type can be read
        // here.
        const NMSHN* notice = reinterpret_cast<const NMSHN*>(lParam);
        g_heard.ids.push_back(notice->hdr.idFrom);
        // No window stands behind a notification, so hwndFrom is null and idFrom carries the dwID
        // of the record.
        EXPECT_EQ(notice->hdr.hwndFrom, nullptr);
        // Copied into a string, so the list does not depend on how long the notice's pointer stays
        // valid.
        if (notice->hdr.code == SHNN_LINKSEL) g_heard.links.emplace_back(notice->pszLink);
        // fTimeout means something only in a dismissal; for other codes 0 is stored instead of
        // whatever the field holds.
        g_heard.notices.emplace_back(notice->hdr.code,
                                     notice->hdr.code == SHNN_DISMISS ? notice->fTimeout : 0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

class NotificationTest : public DeviceTest {
  protected:
    void SetUp() override {
        // The class outlives a single test, and registering it twice would fail, so the result is
        // kept for the whole process.
        static const bool registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = SinkProc;
            wc.lpszClassName = u"NotificationSink";
            return RegisterClassW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        g_heard = Heard{};
        sink_ = CreateWindowExW(0, u"NotificationSink", u"main", WS_POPUP | WS_VISIBLE, 0, 0, 240, 294,
                                nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(sink_);
    }
    // Dismissing a bubble leaves its notification listed, so leftovers are removed here; they
    // would upset the next test's count and send notices to a sink that is no longer its own.
    void TearDown() override {
        for (const platform::NotificationState& n : platform::Notifications())
            SHNotificationRemove(&n.clsid, n.id);
    }

    // Gives a complete record that a test then alters. The duration is in seconds, and DWORD(-1)
    // means no time-out. Only the html pointer is stored, so the text must outlive the record's
    // use; the tests pass literals.
    SHNOTIFICATIONDATA Record(const char16_t* html, DWORD duration = DWORD(-1)) {
        SHNOTIFICATIONDATA data{};
        data.cbStruct = 88;
        data.dwID = kId;
        data.npPriority = SHNP_INFORM;
        data.csDuration = duration;
        data.grfFlags = SHNF_FORCEMESSAGE | SHNF_DISPLAYON;
        data.clsid = kClass;
        data.hwndSink = sink_;
        data.pszHTML = html;
        data.pszTitle = u"Pelicanterm/Mobile";
        return data;
    }

    // Gives the first piece of the kind, with an empty text matching any, or null if there is
    // none. The pointer leads into the caller's vector, so that vector must be kept while the
    // result is used.
    static const BubblePiece* Piece(const std::vector<BubblePiece>& pieces, BubblePiece::Kind kind,
                                    const std::u16string& text = u"") {
        for (const BubblePiece& p : pieces)
            if (p.kind == kind && (text.empty() || p.text == text)) return &p;
        return nullptr;
    }
    // Taps the centre and handles the messages that follow, so g_heard is up to date on return.
    // Callers check the piece for null or know that it exists.
    static void TapOn(const BubblePiece& piece) {
        platform::testing::Tap((piece.rect.left + piece.rect.right) / 2,
                               (piece.rect.top + piece.rect.bottom) / 2);
        ASSERT_TRUE(platform::testing::RunUntilIdle());
    }

    HWND sink_ = nullptr;
};

TEST_F(NotificationTest, EscapedMarkupShowsLiterallyAndTheBubbleIsDrawnAsItsPicture) {
    SHNOTIFICATIONDATA data = Record(
        u"<div style=\"padding-left:0.4em;padding-right:0.4em;\"><b>ssh &lt;b&gt;&amp; host</b><br>File "
        u"transfer completed.<br><br><div align=\"right\">(4:05 PM, 12/24/2026)</div></div>");
    ASSERT_EQ(SHNotificationAdd(&data), S_OK);
    ASSERT_TRUE(platform::testing::RunUntilIdle());
    const std::vector<BubblePiece> pieces = platform::BubblePieces(kClass, kId);
    // The entities are decoded after the tags are recognised, so &lt;b&gt; ends up as visible text
    // and only the real <b> makes it bold.
    const BubblePiece* host = Piece(pieces, BubblePiece::Text, u"ssh <b>& host");
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->bold);
    const BubblePiece* done = Piece(pieces, BubblePiece::Text, u"File transfer completed.");
    ASSERT_NE(done, nullptr);
    EXPECT_FALSE(done->bold);
    const BubblePiece* when = Piece(pieces, BubblePiece::Text, u"(4:05 PM, 12/24/2026)");
    ASSERT_NE(when, nullptr);
    EXPECT_GT(when->rect.top, done->rect.bottom);  // the empty line between them
    EXPECT_GT(when->rect.left, done->rect.left);   // right-aligned
    // Showing the bubble sends one SHNN_SHOW and nothing else.
    EXPECT_EQ(g_heard.notices, (std::vector<std::pair<UINT, BOOL>>{{SHNN_SHOW, 0}}));
    // Compares the whole screen with a stored picture, which catches changes in font, colour or
    // spacing that the checks on pieces miss.
    font_test::ExpectMatchesPicture(
        font_test::ScreenPicture(),
        std::string(PELICAN_SOURCE_DIR) + "/tests/fixtures/pictures/shell/bubble.png",
        "PELICAN_WRITE_SHELL_PICTURES", "bubble");
}

TEST_F(NotificationTest, CommandLinksAndButtonsHideTheBubbleAndReachTheSink) {
    // Digits after "cmd:" make a WM_COMMAND, so cmd:490 sends 490. Other references, including the
    // malformed cmd:12x, reach the sink unchanged as SHNN_LINKSEL.
    const struct {
        const char16_t* html;
        BubblePiece::Kind kind;
        const char16_t* text;
        std::vector<WPARAM> commands;
        std::vector<std::u16string> links;
    } cases[] = {
        {u"<a href='cmd:490'>&nbsp;info/config&nbsp;</a>",
         BubblePiece::Link,
         u"\u00A0info/config\u00A0",
         {490},
         {}},
        {u"<input type=button name='cmd:520' value='Exit'>", BubblePiece::Button, u"Exit", {520}, {}},
        {u"<a href='http://host/'>web</a>", BubblePiece::Link, u"web", {}, {u"http://host/"}},
        {u"<a href='cmd:12x'>odd</a>", BubblePiece::Link, u"odd", {}, {u"cmd:12x"}},
    };
    for (const auto& c : cases) {
        g_heard = Heard{};
        SHNOTIFICATIONDATA data = Record(c.html);
        ASSERT_EQ(SHNotificationAdd(&data), S_OK);
        ASSERT_TRUE(platform::testing::RunUntilIdle());
        const std::vector<BubblePiece> pieces = platform::BubblePieces(kClass, kId);
        const BubblePiece* target = Piece(pieces, c.kind, c.text);
        ASSERT_NE(target, nullptr);
        // The target points into the local copy of the pieces, so it stays valid even when the tap
        // hides the bubble.
        TapOn(*target);
        EXPECT_EQ(g_heard.commands, c.commands);
        EXPECT_EQ(g_heard.links, c.links);
        // A command hides the bubble; a plain link leaves it for the sink to act on.
        EXPECT_EQ(platform::BubblePieces(kClass, kId).empty(), !c.commands.empty());
        // Hidden or not, the notification is still listed; removing it lets the next row add the
        // same class and id afresh.
        ASSERT_EQ(platform::Notifications().size(), 1u);
        ASSERT_EQ(SHNotificationRemove(&kClass, kId), S_OK);
    }
}

TEST_F(NotificationTest, BlankSoftKeysLeaveNoBarUnderThePage) {
    SHNOTIFICATIONDATA data = Record(u"<input type=button name='cmd:520' value='Exit'>");
    // A title of one space counts as blank, and with both keys blank no soft-key bar is drawn.
    data.rgskn[0] = SOFTKEYNOTIFY{u" ", {2, NOTIF_SOFTKEY_FLAGS_DISABLED}};
    data.rgskn[1] = SOFTKEYNOTIFY{u" ", {5, NOTIF_SOFTKEY_FLAGS_DISABLED}};
    ASSERT_EQ(SHNotificationAdd(&data), S_OK);
    ASSERT_TRUE(platform::testing::RunUntilIdle());
    std::vector<BubblePiece> pieces = platform::BubblePieces(kClass, kId);
    EXPECT_EQ(Piece(pieces, BubblePiece::SoftKey), nullptr);
    ASSERT_NE(Piece(pieces, BubblePiece::Button, u"Exit"), nullptr);
    // One key with a title brings the bar back, below the page's own buttons.
    data.rgskn[1] = SOFTKEYNOTIFY{u"Menu", {5, 0}};
    // The class and id are unchanged, so this replaces the first notification and its bubble is
    // laid out again.
    ASSERT_EQ(SHNotificationAdd(&data), S_OK);
    ASSERT_TRUE(platform::testing::RunUntilIdle());
    pieces = platform::BubblePieces(kClass, kId);
    const BubblePiece* key = Piece(pieces, BubblePiece::SoftKey);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(key->text, u"Menu");
    EXPECT_GE(key->rect.top, Piece(pieces, BubblePiece::Button, u"Exit")->rect.bottom);
}

TEST_F(NotificationTest, TheCloseBoxAndTheTimeOutDismissWithTheirFlag) {
    SHNOTIFICATIONDATA data = Record(u"x");
    ASSERT_EQ(SHNotificationAdd(&data), S_OK);
    ASSERT_TRUE(platform::testing::RunUntilIdle());
    // No time-out: an hour later it is still shown.
    device_.AdvanceClock(3600 * 1000);
    ASSERT_TRUE(platform::testing::RunUntilIdle());
    const std::vector<BubblePiece> pieces = platform::BubblePieces(kClass, kId);
    ASSERT_NE(Piece(pieces, BubblePiece::CloseBox), nullptr);
    // The user's tap dismisses with fTimeout FALSE, while the time-out further down gives TRUE;
    // the sink can tell them apart only by this flag.
    TapOn(*Piece(pieces, BubblePiece::CloseBox));
    EXPECT_TRUE(platform::BubblePieces(kClass, kId).empty());
    EXPECT_EQ(g_heard.notices, (std::vector<std::pair<UINT, BOOL>>{{SHNN_SHOW, 0}, {SHNN_DISMISS, FALSE}}));
    // One id for each notice: the show and the dismissal both carry kId.
    EXPECT_EQ(g_heard.ids, (std::vector<UINT_PTR>{kId, kId}));
    ASSERT_EQ(platform::Notifications().size(), 1u);  // dismissed, not removed

    g_heard = Heard{};
    data = Record(u"y", 5);
    ASSERT_EQ(SHNotificationAdd(&data), S_OK);  // the same class and id: replaced
    ASSERT_TRUE(platform::testing::RunUntilIdle());
    // A duration of 5 is 5000 ms: at 4999 the bubble still stands, and one more millisecond
    // dismisses it.
    device_.AdvanceClock(4999);
    ASSERT_TRUE(platform::testing::RunUntilIdle());
    EXPECT_FALSE(platform::BubblePieces(kClass, kId).empty());
    device_.AdvanceClock(1);
    ASSERT_TRUE(platform::testing::RunUntilIdle());
    EXPECT_TRUE(platform::BubblePieces(kClass, kId).empty());
    EXPECT_EQ(g_heard.notices, (std::vector<std::pair<UINT, BOOL>>{{SHNN_SHOW, 0}, {SHNN_DISMISS, TRUE}}));
    EXPECT_EQ(platform::Notifications().size(), 1u);
}

TEST_F(NotificationTest, UpdateReplacesTheNamedFieldsAndRemoveEndsIt) {
    SHNOTIFICATIONDATA data = Record(u"<b>old</b>");
    data.rgskn[0] = SOFTKEYNOTIFY{u"Hide", {2, 0}};
    data.rgskn[1] = SOFTKEYNOTIFY{u" ", {5, NOTIF_SOFTKEY_FLAGS_DISABLED}};
    ASSERT_EQ(SHNotificationAdd(&data), S_OK);
    ASSERT_TRUE(platform::testing::RunUntilIdle());
    SHNOTIFICATIONDATA update = Record(u"new");
    update.pszTitle = u"not taken";
    // Only the fields named in the mask are taken, here the HTML; the title also set in the record
    // must be ignored.
    ASSERT_EQ(SHNotificationUpdate(SHNUM_HTML, &update), S_OK);
    ASSERT_TRUE(platform::testing::RunUntilIdle());
    std::vector<BubblePiece> pieces = platform::BubblePieces(kClass, kId);
    EXPECT_NE(Piece(pieces, BubblePiece::Text, u"new"), nullptr);
    EXPECT_EQ(Piece(pieces, BubblePiece::Text, u"old"), nullptr);
    EXPECT_EQ(platform::Notifications()[0].title, u"Pelicanterm/Mobile");
    // The soft keys: an enabled one sends its command; a blank one is not drawn.
    EXPECT_EQ(Piece(pieces, BubblePiece::SoftKey, u" "), nullptr);
    // The first soft key was given command 2, which arrives as a plain WM_COMMAND like that of a
    // page button.
    TapOn(*Piece(pieces, BubblePiece::SoftKey, u"Hide"));
    EXPECT_EQ(g_heard.commands, (std::vector<WPARAM>{2}));

    GUID other = kClass;
    // Flipping one bit gives a class that differs from kClass while the id stays the same.
    other.Data1 ^= 1;
    EXPECT_EQ(SHNotificationRemove(&other, kId), E_INVALIDARG);
    // The comma expression first raises the id, then passes the record, so this update has the
    // right class and an unknown id.
    EXPECT_EQ(SHNotificationUpdate(SHNUM_HTML, (update.dwID = kId + 1, &update)), E_INVALIDARG);
    ASSERT_EQ(SHNotificationRemove(&kClass, kId), S_OK);
    EXPECT_TRUE(platform::Notifications().empty());
    // A second removal of the same notification is an error, not a silent success.
    EXPECT_EQ(SHNotificationRemove(&kClass, kId), E_INVALIDARG);
    // An iconic notification is listed but shows no bubble.
    data.npPriority = SHNP_ICONIC;
    // Uses the first record again under the same key, which is free after the removal; TearDown
    // removes this one.
    ASSERT_EQ(SHNotificationAdd(&data), S_OK);
    EXPECT_TRUE(platform::BubblePieces(kClass, kId).empty());
}

}  // namespace
