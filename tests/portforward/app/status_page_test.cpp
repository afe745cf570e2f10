// The status bubble's page: its state line and counters, the buttons each state offers, and
// texts from tokens, folders and hosts shown as text.
#include <gtest/gtest.h>

#include <string>

#include "portforward/app/forwarder_app.h"

namespace {

// Each test sets fields of the global g_forwarder by hand, calls BuildStatusPage and searches the
// resulting HTML for exact fragments. Page() copies the buffer up to its length field, so it has
// to be called again after each rebuild to see the new text. Since g_forwarder outlives a test,
// the fixture puts the connection, the state and both texts back afterwards.
std::string Page() {
    return std::string(g_forwarder.page.Text(), g_forwarder.page.Text() + g_forwarder.page.length);
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

class StatusPageTest : public ::testing::Test {
  protected:
    // Runs after a failed assertion too. The four counters keep their values, so a test that
    // checks them sets them first.
    void TearDown() override {
        g_forwarder.connection.reset();
        g_forwarder.state = kForwarderIdle;
        g_forwarder.tokenName.Assign(nullptr, 0);
        g_forwarder.dataHome.Assign(nullptr, 0);
    }
};

TEST_F(StatusPageTest, IdleOffersConnectOnlyWithATokenAndEscapesTheTexts) {
    g_forwarder.tokenName.Assign(u"lab & <test>", -1);
    g_forwarder.dataHome.Assign(u"\\My \"Docs\"", -1);
    BuildStatusPage(true);
    std::string page = Page();
    EXPECT_NE(page.find("<b>Not Connected</b></td>"), std::string::npos) << page;
    EXPECT_NE(page.find("lab &amp; &lt;test&gt;<br><font size=\"-1\">\\My &quot;Docs&quot;</font>"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find("<input type=button name='cmd:500' value='Connect'>&nbsp;<input type=button name='cmd:2' "
                        "value='Hide'>&nbsp;<input type=button name='cmd:520' value='Exit'></p></form></body></html>"),
              std::string::npos)
        << page;
    EXPECT_EQ(page.find("cmd:510"), std::string::npos);

    // Without a token name the rebuilt page drops Connect but keeps Hide.
    g_forwarder.tokenName.Assign(nullptr, 0);
    BuildStatusPage(true);
    page = Page();
    EXPECT_NE(page.find("(not set)"), std::string::npos);
    EXPECT_EQ(page.find("cmd:500"), std::string::npos);
    EXPECT_NE(page.find("cmd:2"), std::string::npos);
}

TEST_F(StatusPageTest, ForwardingShowsTheCountersAndAHostWithMarkupAsText) {
    g_forwarder.connection = std::make_unique<IDvForwardConnection>(nullptr);
    // The host imitates a button's own attribute, quotes included.
    g_forwarder.connection->Options().host.Assign("<a href='cmd:520'>x</a>", -1);
    g_forwarder.connection->Options().port = 2222;
    g_forwarder.state = kForwarderForwarding;
    // Four different values, so a swapped pair shows: forwards up come first, bridges in the
    // brackets.
    g_forwarder.localForwardsUp = 1;
    g_forwarder.localBridges = 2;
    g_forwarder.remoteForwardsUp = 3;
    g_forwarder.remoteBridges = 0;
    g_forwarder.tokenName.Assign(u"lab", -1);
    BuildStatusPage(true);
    const std::string page = Page();
    EXPECT_NE(page.find("<b>Connected</b>"), std::string::npos) << page;
    EXPECT_NE(page.find("1(2) Local / 3(0) Remote<br><font size=\"-1\">&lt;a href=&#39;cmd:520&#39;&gt;x&lt;/a&gt;:2222"),
              std::string::npos)
        << page;
    // An unescaped host would make this two; its quotes become &#39; and no longer match.
    EXPECT_EQ(Count(page, "='cmd:520'"), 1u);  // the Exit button alone: the host's is text
    EXPECT_NE(page.find("name='cmd:510' value='Disconnect'"), std::string::npos);
    EXPECT_EQ(page.find("cmd:500"), std::string::npos);

    g_forwarder.state = kForwarderDisconnecting;
    // In this state the page shows the connecting text and offers no button at all.
    BuildStatusPage(false);
    EXPECT_NE(Page().find("<b>Connecting...</b>"), std::string::npos);
    EXPECT_EQ(Page().find("<input"), std::string::npos);
}

}  // namespace
