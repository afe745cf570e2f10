// Splitting session addresses into scheme, user, password, host, port and path.
#include <gtest/gtest.h>

#include <string>

#include "net/url.h"

namespace {

// Runs each row of a table through a new IDvUrl and compares the six parts, then parses several
// texts with one object to see that nothing stays behind. A part that the text lacks is expected
// as an empty string.
struct UrlCase {
    const char16_t* text;
    const char16_t* scheme;
    const char16_t* user;
    const char16_t* password;
    const char16_t* host;
    const char16_t* port;
    const char16_t* path;
};

// Slashes and blanks in front of the host or the path are skipped, and colons left at the end of
// the host go too: "host::" is cut at the last ':' into "host:" and an empty port, and the host is
// "host". A '\\' starts the path only where there is no '/', so "a\\b/c" keeps "a\\b" as its host.
const UrlCase kCases[] = {
    {u"ssh://ann:pw@gw.example:2222/home/ann", u"ssh", u"ann", u"pw", u"gw.example", u"2222", u"home/ann"},
    {u"myhost:23", u"", u"", u"", u"myhost", u"23", u""},
    {u"myhost", u"", u"", u"", u"myhost", u"", u""},
    {u"host::", u"", u"", u"", u"host", u"", u""},
    {u"ssh:///host", u"ssh", u"", u"", u"host", u"", u""},
    {u"ssh:// \t\\/host", u"ssh", u"", u"", u"host", u"", u""},
    // A password without a user name is dropped.
    {u"telnet://:secret@host", u"telnet", u"", u"", u"host", u"", u""},
    {u"telnet://ann@host", u"telnet", u"ann", u"", u"host", u"", u""},
    {u"ssh://ann:p:w@host", u"ssh", u"ann", u"p:w", u"host", u"", u""},
    // A password may hold '@': the last one ends the user part.
    {u"ssh://ann:p@ss@host:22", u"ssh", u"ann", u"p@ss", u"host", u"22", u""},
    {u"ann@corp@host", u"", u"ann@corp", u"", u"host", u"", u""},
    // The '@' is found before the path is cut off.
    {u"host/dir@other", u"", u"host/dir", u"", u"other", u"", u""},
    {u"ann@ //host:22", u"", u"ann", u"", u"host", u"22", u""},
    {u"  host  :  23  ", u"", u"", u"", u"host", u"23", u""},
    // The port is what follows the last ':'.
    {u"h:1:2", u"", u"", u"", u"h:1", u"2", u""},
    {u"::1", u"", u"", u"", u"", u"1", u""},
    {u"host\\share\\x", u"", u"", u"", u"host", u"", u"share\\x"},
    {u"host:22//\\ path", u"", u"", u"", u"host", u"22", u"path"},
    {u"a\\b/c", u"", u"", u"", u"a\\b", u"", u"c"},
    {u"x://", u"x", u"", u"", u"", u"", u""},
    {u"", u"", u"", u"", u"", u"", u""},
};

// A u16string is compared by content, where two plain pointers would be compared by address.
std::u16string Of(const IDvWideString& s) {
    return s.Text();
}

TEST(UrlParse, SplitsEveryCaseOfTheTable) {
    for (const UrlCase& c : kCases) {
        IDvUrl url;
        url.Parse(c.text);
        // Narrowing unit by unit keeps the text readable because the rows are plain ASCII.
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        EXPECT_EQ(Of(url.scheme), c.scheme);
        EXPECT_EQ(Of(url.user), c.user);
        EXPECT_EQ(Of(url.password), c.password);
        EXPECT_EQ(Of(url.host), c.host);
        EXPECT_EQ(Of(url.port), c.port);
        EXPECT_EQ(Of(url.path), c.path);
    }
}

TEST(UrlParse, ParsingAgainReplacesEveryPart) {
    IDvUrl url;
    url.Parse(u"ssh://ann:pw@gw:22/p");
    // This text has only a host, so a part left from the first parse shows in one of the other
    // five.
    url.Parse(u"other");
    EXPECT_EQ(Of(url.host), u"other");
    for (const IDvWideString* part : {&url.scheme, &url.user, &url.password, &url.port, &url.path})
        EXPECT_EQ(Of(*part), u"");
    // Null text counts as empty: it clears the host set just before.
    url.Parse(nullptr);
    EXPECT_EQ(Of(url.host), u"");
}

}  // namespace
