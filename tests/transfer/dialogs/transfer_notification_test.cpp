// The completion notice of a transfer: its bubble, with a link description that holds markup
// shown as it stands, and its removal.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/testing/device.h"
#include "platform/testing/message_pump.h"
#include "terminal/links/link.h"
#include "tests/platform/font_test_support.h"
#include "transfer/dialogs/transfer_notification.h"

namespace {

// Posts the completion notice for a session and reads it back from the platform in three forms:
// the notification's state, the pieces its bubble is laid out in, and the raw HTML. The fixture
// fixes the time zone before the notice is made and takes the notice and the link away afterwards.
// DescribedLink supplies the description and keeps only the pointer it is given, so the text must
// outlive it, as the literal used here does.
class DescribedLink : public IDvLink {
  public:
    explicit DescribedLink(const char16_t* text) : text_(text) {}
    void GetDescription(IDvWideString* text) override { text->Assign(text_, -1); }

  private:
    const char16_t* text_;
};

class TransferNotificationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The device clock's local time is the same wherever the test runs.
        setenv("TZ", "UTC0", 1);
        // The C library takes up the changed TZ for certain only after tzset.
        tzset();
    }
    void TearDown() override {
        // Needed even though a test may remove the notice itself, since a failed ASSERT leaves the
        // test before that point.
        RemoveTransferNotification();
        // The test allocates the link, so it is freed here and the pointer cleared before session_
        // is destroyed. Without a link the delete does nothing.
        delete session_.link;
        session_.link = nullptr;
    }
    platform::testing::TestDevice device_{[](const std::string& failure) { ADD_FAILURE() << failure; }};
    IDvTerminalSession session_;
};

// Matches the whole text of a piece, not a part of it. The result points into the caller's vector
// and is valid only as long as that is.
const platform::BubblePiece* FindText(const std::vector<platform::BubblePiece>& pieces,
                                      const std::u16string& text) {
    for (const platform::BubblePiece& piece : pieces)
        if (piece.kind == platform::BubblePiece::Text && piece.text == text) return &piece;
    return nullptr;
}

TEST_F(TransferNotificationTest, TheLinkDescriptionShowsLiterallyAboveTheNotice) {
    // Holds a tag, an entity and quotes. Read as markup, the tag would vanish and the entity would
    // shrink to a bare ampersand, and FindText would find no match.
    session_.link = new DescribedLink(u"ssh <b>&amp; \"u\"@host");
    ShowTransferNotification(nullptr, &session_);
    ASSERT_TRUE(platform::testing::RunUntilIdle());
    const std::vector<platform::NotificationState> shown = platform::Notifications();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].id, kTransferNotificationId);
    EXPECT_EQ(shown[0].title, u"Pelicanterm/Mobile");
    EXPECT_EQ(shown[0].flags, SHNF_FORCEMESSAGE | SHNF_DISPLAYON);
    const std::vector<platform::BubblePiece> pieces =
        platform::BubblePieces(kTransferNotificationClass, kTransferNotificationId);
    const platform::BubblePiece* description = FindText(pieces, u"ssh <b>&amp; \"u\"@host");
    ASSERT_NE(description, nullptr);
    EXPECT_TRUE(description->bold);
    EXPECT_NE(FindText(pieces, u"File transfer completed."), nullptr);
    font_test::ExpectMatchesPicture(
        font_test::ScreenPicture(),
        std::string(PELICAN_SOURCE_DIR) + "/tests/fixtures/pictures/transfer/completion_notice.png",
        "PELICAN_WRITE_TRANSFER_PICTURES", "completion_notice");
    RemoveTransferNotification();
    EXPECT_TRUE(platform::Notifications().empty());
}

TEST_F(TransferNotificationTest, WithoutALinkOnlyTheNoticeAndTheTimeShow) {
    ShowTransferNotification(nullptr, &session_);
    ASSERT_TRUE(platform::testing::RunUntilIdle());
    const std::u16string html = platform::Notifications().at(0).html;
    // A search from the back limited to position 0 can match only at the start, so this is a
    // prefix test. The bold element is empty because there is no description.
    EXPECT_EQ(
        html.rfind(
            u"<div style=\"padding-left:0.4em;padding-right:0.4em;\"><b></b><br>File transfer completed."
            u"<br><br><div align=\"right\">(",
            0),
        0u);
    // 13 is the length of the expected ending: one bracket and two closing tags of six characters.
    // The time between the brackets is not compared.
    EXPECT_EQ(html.substr(html.size() - 13), u")</div></div>");
}

}  // namespace
