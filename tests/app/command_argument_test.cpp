// The argument of a command line, with and without completing it to an existing file.
#include "app/command_argument.h"
#include "tests/app/app_fixture.h"

namespace {

using CommandArgumentTest = AppTest;

// Runs ParseCommandArgument over tables of command lines, first with a null extension, then with
// u".pel". A quoted argument ends at its closing quote and the rest is dropped; an unquoted one
// loses its leading blanks but keeps its trailing ones. A null or empty line gives false, while a
// line of blanks gives true with an empty argument.
TEST_F(CommandArgumentTest, TakesTheQuotedOrTheWholeRest) {
    const struct {
        LPCWSTR line;
        bool result;
        std::u16string argument;
    } cases[] = {
        {nullptr, false, u""},
        {u"", false, u""},
        {u"  \"\\My Documents\\a b.pel\" -x", true, u"\\My Documents\\a b.pel"},
        {u"\"unterminated path", true, u"unterminated path"},
        {u"\t ab://Work/server:ssh  ", true, u"ab://Work/server:ssh  "},
        {u"   ", true, u""},
    };
    for (const auto& c : cases) {
        // Starting from "old" shows that the text is replaced even when the result is false: the
        // null and the empty line must leave "".
        IDvWideString argument(u"old");
        EXPECT_EQ(ParseCommandArgument(&argument, c.line, nullptr), c.result);
        EXPECT_EQ(std::u16string(argument.Text()), c.argument);
    }
}

TEST_F(CommandArgumentTest, CompletesTheExtensionOfAnExistingFile) {
    MakeFile(u"\\My Documents\\office.pel");
    MakeFile(u"\\My Documents\\plain");
    CreateDirectoryW(u"\\My Documents\\folder.pel", nullptr);
    const struct {
        LPCWSTR line;
        bool result;
        std::u16string argument;
    } cases[] = {
        {u"\"\\My Documents\\office.pel\"", true, u"\\My Documents\\office.pel"},
        {u"\"\\My Documents\\office\"", true, u"\\My Documents\\office.pel"},
        {u"\\My Documents\\plain", true, u"\\My Documents\\plain"},
        {u"\\My Documents\\folder", false, u"\\My Documents\\folder"},  // a folder is no file
        {u"\\My Documents\\missing", false, u"\\My Documents\\missing"},
    };
    for (const auto& c : cases) {
        // When nothing matches, the result is false but the argument still holds the path as
        // typed, without ".pel".
        IDvWideString argument;
        EXPECT_EQ(ParseCommandArgument(&argument, c.line, u".pel"), c.result);
        EXPECT_EQ(std::u16string(argument.Text()), c.argument);
    }
}

}  // namespace
