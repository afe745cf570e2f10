// The transfer dialogs' texts: the remote file list as one quoted line, and the SSH2-only
// warning.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/device.h"
#include "transfer/dialogs/transfer_dialog_texts.h"

namespace {

// Checks the three text helpers directly, with no dialog open. The two list helpers run over
// tables of input and expected output, both with empty names among their input. The warning needs
// a TestDevice, which answers the message box and keeps the text it showed.
TEST(JoinQuotedFileListTest, QuotesEachNonEmptyEntryAndEscapesItsQuotes) {
    struct Case {
        std::vector<const char16_t*> entries;
        std::u16string joined;
    };
    // Commas stand only between entries that are kept: an empty first entry followed by a"b gives
    // one quoted item with no leading comma.
    const Case cases[] = {
        {{}, u""},
        {{u"a"}, u"\"a\""},
        {{u"a", u"", u"b c"}, u"\"a\",\"b c\""},
        {{u"", u"a\"b"}, u"\"a\\\"b\""},
        {{u"\"", u"x\"\"y\""}, u"\"\\\"\",\"x\\\"\\\"y\\\"\""},
    };
    for (const Case& c : cases) {
        IDvStringArray list;
        for (const char16_t* entry : c.entries) list.Add(entry);
        IDvWideString text;
        // Starts from leftover text, so that a join which appended, or returned early on the empty
        // list, would fail.
        text.Assign(u"old", 3);
        JoinQuotedFileList(list, &text);
        EXPECT_EQ(std::u16string(text.length > 0 ? text.Text() : u""), c.joined) << c.entries.size();
    }
}

TEST(PrefixRemoteFilesTest, PutsEachNameAfterTheFolderWithTheFoldersSeparator) {
    struct Case {
        const char16_t* folder;
        std::vector<std::u16string> requests;
    };
    // The last separator in the folder decides: C:\data gets a backslash, mixed\dir/x a slash. A
    // folder that already ends in one gets no second, and an empty folder adds nothing.
    const Case cases[] = {
        {u"home/user", {u"home/user/a", u"home/user/b"}},
        {u"/srv/", {u"/srv/a", u"/srv/b"}},
        {u"C:\\data", {u"C:\\data\\a", u"C:\\data\\b"}},
        {u"mixed\\dir/x", {u"mixed\\dir/x/a", u"mixed\\dir/x/b"}},
        {u"", {u"a", u"b"}},
    };
    IDvStringArray names;
    for (const char16_t* name : {u"a", u"", u"b"}) names.Add(name);
    for (const Case& c : cases) {
        IDvStringArray out;
        PrefixRemoteFiles(c.folder, names, out);
        std::vector<std::u16string> requests(out.items, out.items + out.count);
        EXPECT_EQ(requests, c.requests)
            << std::string(c.folder, c.folder + std::char_traits<char16_t>::length(c.folder));
    }
}

TEST(Ssh2OnlyModeMessageTest, NamesTheModeUnderTheProgramCaption) {
    platform::testing::TestDevice device{[](const std::string& failure) { ADD_FAILURE() << failure; }};
    // Scripted before the call, because the box is answered while the call is still running.
    device.Script().AnswerMessageBox(IDOK);
    ShowSsh2OnlyModeMessage(nullptr, u"SSH2 Remote Copy");
    const std::vector<std::u16string> asked = device.Script().Asked();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_NE(asked[0].find(u"[ SSH2 Remote Copy ] can only be used in SSH2 sessions. Please select a "
                            u"different file transfer mode."),
              std::u16string::npos)
        << std::string(asked[0].begin(), asked[0].end());
}

}  // namespace
