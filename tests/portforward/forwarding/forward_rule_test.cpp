// Forward texts as tokens hold them, and the forward lists.
#include <gtest/gtest.h>

#include <string>

#include "portforward/forwarding/forward_rule.h"

namespace {

// The two split functions turn a forward's text into bind host, ports and target, reporting bad
// text by returning false, and the list keeps such forwards as linked entries. Add puts each new
// entry at the front, so a list filled in reading order needs one Reverse at the end to regain
// that order.
struct SplitCase {
    const char* text;
    bool ok;
    const char* bind;
    int32_t first;
    const char* host;
    int32_t second;
};

TEST(ForwardSpecTest, SplitsFromTheRightSoThatTheBindHostMayHoldColons) {
    // "::1:8080:localhost:80" gives up 80, localhost and 8080 from the right, and what is left,
    // "::1", is the bind host. A first port of "x" or "0" is accepted as 0, while -1 and anything
    // above 65535 are refused.
    const SplitCase cases[] = {
        {"8080:localhost:80", true, "", 8080, "localhost", 80},
        {"::1:8080:localhost:80", true, "::1", 8080, "localhost", 80},
        {"10.0.0.1:2222:db:5432", true, "10.0.0.1", 2222, "db", 5432},
        {"x:host:80", true, "", 0, "host", 80},
        {"0:h:22", true, "", 0, "h", 22},
        {"80:host", false, "", 0, "", 0},
        {"8080", false, "", 0, "", 0},
        {"70000:h:80", false, "", 0, "", 0},
        {"80:h:65536", false, "", 0, "", 0},
        {"-1:h:80", false, "", 0, "", 0},
    };
    for (const SplitCase& c : cases) {
        // The old values prove that success overwrites outputs that end up empty or 0.
        std::string bind = "old", host;
        int32_t first = -1, second = -1;
        ASSERT_EQ(SplitForwardSpec(c.text, &bind, &first, &host, &second), c.ok) << c.text;
        // Outputs are unspecified after a failure; the zeros in those rows are fillers.
        if (!c.ok) continue;
        EXPECT_EQ(bind, c.bind) << c.text;
        EXPECT_EQ(first, c.first) << c.text;
        EXPECT_EQ(host, c.host) << c.text;
        EXPECT_EQ(second, c.second) << c.text;
    }
}

TEST(ForwardSpecTest, DynamicTextsSplitAtTheFirstColon) {
    std::string bind;
    int32_t port = -1;
    ASSERT_TRUE(SplitDynamicSpec("1080", &bind, &port));
    EXPECT_EQ(bind, "");
    EXPECT_EQ(port, 1080);
    ASSERT_TRUE(SplitDynamicSpec("0.0.0.0:1080", &bind, &port));
    EXPECT_EQ(bind, "0.0.0.0");
    EXPECT_EQ(port, 1080);
    EXPECT_FALSE(SplitDynamicSpec("99999", &bind, &port));
}

TEST(ForwardSpecTest, ListsKeepTheOrderOfTheirEntriesOnceReversed) {
    IDvForwardSpecList list;
    list.flags = IDvForwardSpecList::kGatewayMode;
    ASSERT_NE(list.Add(nullptr, 1, "a", 10), nullptr);
    // A null target host is what makes an entry dynamic.
    ASSERT_NE(list.Add("127.0.0.1", 2, nullptr, 0), nullptr);
    ASSERT_NE(list.Add(nullptr, 3, "c", 30), nullptr);
    list.Reverse();
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list.first->port.load(), 1);
    EXPECT_FALSE(list.first->IsDynamic());
    EXPECT_TRUE(list.first->next->IsDynamic());
    EXPECT_EQ(list.first->next->bindHost, "127.0.0.1");
    EXPECT_EQ(list.first->next->next->targetHost, "c");
    list.Clear();
    EXPECT_EQ(list.first, nullptr);
    // Clear drops the entries but leaves the flags.
    EXPECT_TRUE(list.GatewayMode());
}

}  // namespace
