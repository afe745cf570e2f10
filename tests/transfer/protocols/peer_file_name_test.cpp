/*
 * Runs a table of names through IsSafePeerFileName, which must accept a name only when it is one
 * plain path component, so that no accepted name can select another folder or drive.
 */
#include "transfer/protocols/peer_file_name.h"

#include <gtest/gtest.h>

#include <string>

TEST(PeerFileName, OnlySinglePlainComponentsPass) {
    struct Case {
        // Owns its length, so the embedded zero case reaches the check as three characters instead
        // of ending at "a".
        std::u16string name;
        bool safe;
    };
    const Case cases[] = {
        {u"a.txt", true},
        {u"..a", true},
        {u"a..", true},
        {u".profile", true},
        {u"name with blanks", true},
        {u"ab:c", true},  // a colon past the first letter is cleaned later
        {u"", false},
        {u".", false},
        {u"..", false},
        {u"../x", false},
        {u"a/b", false},
        {u"a\\b", false},
        {u"/etc", false},
        {u"\\Windows", false},
        {u"C:", false},
        {u"c:x", false},
        {u"x:y", false},
        {u"x/", false},
        {std::u16string(u"a\0b", 3), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsSafePeerFileName(c.name.data(), int32_t(c.name.size())), c.safe)
            << std::string(c.name.begin(), c.name.end());
    }
}
