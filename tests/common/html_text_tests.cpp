// Text escaped for notification HTML.
#include <gtest/gtest.h>

#include <string>

#include "common/html_text.h"

namespace {

// Runs a table of texts through AppendHtmlEscaped and compares the full output; a length of -1
// takes the whole text, while 3 stops "a&b<c" before its bracket.
TEST(HtmlText, EveryMarkupCharacterBecomesAnEntity) {
    const struct {
        const char16_t* text;
        int32_t n;
        const char16_t* html;
    } cases[] = {
        {u"plain", -1, u"plain"},
        {u"<a href='cmd:520'>x</a>", -1, u"&lt;a href=&#39;cmd:520&#39;&gt;x&lt;/a&gt;"},
        {u"\"&amp;\"", -1, u"&quot;&amp;amp;&quot;"},
        {u"a&b<c", 3, u"a&amp;b"},
        {u"", -1, u""},
    };
    for (const auto& c : cases) {
        // The bracket already in the string shows that escaped text is appended.
        IDvWideString out(u"[");
        AppendHtmlEscaped(out, c.text, c.n);
        EXPECT_EQ(std::u16string(out.Text()), u"[" + std::u16string(c.html));
    }
}

}  // namespace
