// Which top-level names an SCP download takes: the last component of each request, matched as
// the remote shell would match it.
#include <gtest/gtest.h>

#include <string>

#include "transfer/protocols/scp_requested_names.h"

namespace {

TEST(ScpRequestedNamesTest, ShellPatternsMatchAsTheRemoteShellWould) {
    struct Case {
        const char16_t* pattern;
        const char16_t* name;
        bool matches;
    };
    // Matching is case-sensitive and covers the whole name. A star also takes names with a leading
    // dot, a "]" placed first in a set is a member, a "[" without an end stands for itself, and a
    // backslash makes the next character literal, even in a set: "[a\]]x" takes "]x".
    const Case cases[] = {
        {u"a.txt", u"a.txt", true},     {u"a.txt", u"A.txt", false},   {u"a.txt", u"a.txt2", false},
        {u"*.txt", u".profile", false}, {u"*.txt", u"b.txt", true},    {u"*", u".ssh", true},
        {u"a?c", u"abc", true},         {u"a?c", u"ac", false},        {u"[a-c]x", u"bx", true},
        {u"[a-c]x", u"dx", false},      {u"[!a-c]x", u"dx", true},     {u"[^a]x", u"ax", false},
        {u"[]]x", u"]x", true},         {u"[a", u"[a", true},          {u"\\*", u"*", true},
        {u"\\*", u"a", false},          {u"a*b*c", u"aXbYbZc", true},  {u"a*b*c", u"aXbYbZ", false},
        {u"", u"a", false},             {u"[a\\]]x", u"]x", true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatchesShellPattern(c.pattern, c.name), c.matches)
            << std::string(c.pattern, c.pattern + std::char_traits<char16_t>::length(c.pattern));
    }
}

TEST(ScpRequestedNamesTest, TheLastComponentOfEachRequestIsItsPattern) {
    // Allows accepts a name that fits at least one of the added requests.
    IDvScpRequestedNames requested;
    requested.Add(u"/srv/data/report.txt");
    // A trailing slash does not leave an empty last component: the pattern is "logs".
    requested.Add(u"logs/");
    requested.Add(u"dir/*.c");
    for (const char16_t* name : {u"report.txt", u"logs", u"main.c"}) EXPECT_TRUE(requested.Allows(name));
    // Leading folders of a request are not names it allows, and "report.txt.bak" shows that a mere
    // prefix is not enough.
    for (const char16_t* name : {u"data", u"srv", u"dir", u".profile", u"report.txt.bak"})
        EXPECT_FALSE(requested.Allows(name));
}

}  // namespace
