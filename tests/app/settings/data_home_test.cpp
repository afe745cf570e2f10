/*
 * Follows the data home from its registry value to the folders on the device. The first two tests
 * store values, good and odd, and read them back; the first also validates the folder, which is
 * where an unusable path is replaced by the default. The third sets the home directly in the
 * options and builds the folders below it. The last checks the error box for a folder that cannot
 * be read.
 */
#include "app/settings/data_home.h"

#include <string>

#include "tests/app/settings/settings_fixture.h"

namespace {

using DataHomeTest = SettingsTest;

std::u16string Text(const IDvWideString& s) {
    return std::u16string(s.Text(), size_t(s.length));
}

// Loads the stored path, then validates it. The default can come from either step: loading gives
// it for a missing value, validation for a path that is no usable folder.
std::u16string Home() {
    IDvWideString stored, home;
    LoadHomeFolderPath(stored);
    ValidateHomeFolder(home, stored.Text());
    return Text(home);
}

// The steps build on each other: "\Data" is made once and stays, while each step overwrites the
// registry value.
TEST_F(DataHomeTest, StoredHomeFolderWithItsFallbacks) {
    EXPECT_EQ(Home(), u"\\My Documents");  // unset

    CreateDirectoryW(u"\\Data", nullptr);
    SetRegistryText(kHomeFolderPathValue, u"\\Data");
    EXPECT_EQ(Home(), u"\\Data");

    // The product folder is recognised although its letter case differs from "Pelicanterm".
    CreateDirectoryW(u"\\Data\\PELICANTERM", nullptr);
    SetRegistryText(kHomeFolderPathValue, u"\\Data\\PELICANTERM");  // the product folder itself: its parent
    EXPECT_EQ(Home(), u"\\Data");

    SetRegistryText(kHomeFolderPathValue, u"\\Missing\\Folder");
    EXPECT_EQ(Home(), u"\\My Documents");
    WriteDeviceFile(u"\\Data\\afile", "x");
    SetRegistryText(kHomeFolderPathValue, u"\\Data\\afile");  // a file is no home
    EXPECT_EQ(Home(), u"\\My Documents");
    // A '|' is not allowed in a Windows file name.
    SetRegistryText(kHomeFolderPathValue, u"\\Data\\bad|name");
    EXPECT_EQ(Home(), u"\\My Documents");
}

TEST_F(DataHomeTest, OddRegistryValuesReadAsTheirTextOrAsMissing) {
    CreateDirectoryW(u"\\Data", nullptr);
    IDvWideString stored;
    SetRegistryValue(kHomeFolderPathValue, REG_SZ, u"", 0);  // no bytes at all
    LoadHomeFolderPath(stored);
    EXPECT_EQ(Text(stored), u"\\My Documents");
    // Five characters, 10 bytes, with no terminator: the reader has to end the text itself.
    SetRegistryValue(kHomeFolderPathValue, REG_SZ, u"\\Data", 5 * sizeof(WCHAR));  // without its NUL
    LoadHomeFolderPath(stored);
    EXPECT_EQ(Text(stored), u"\\Data");
    // The same text complete with its NUL, so only the value's type makes it count as missing.
    SetRegistryValue(kHomeFolderPathValue, REG_BINARY, u"\\Data", 6 * sizeof(WCHAR));
    LoadHomeFolderPath(stored);
    EXPECT_EQ(Text(stored), u"\\My Documents");
    // With the backslash this makes 401 characters, well beyond MAX_PATH.
    const std::u16string longPath(400, u'a');
    SetRegistryText(kHomeFolderPathValue, u"\\" + longPath);
    LoadHomeFolderPath(stored);  // longer than any path: not read
    EXPECT_EQ(Text(stored), u"\\My Documents");

    SaveHomeFolderPath(u"\\Data");
    LoadHomeFolderPath(stored);
    EXPECT_EQ(Text(stored), u"\\Data");
    // Saving an empty path removes the value, so the next load finds it unset and takes the
    // default.
    SaveHomeFolderPath(u"");
    EXPECT_FALSE(RegistryHas(kHomeFolderPathValue));
}

TEST_F(DataHomeTest, DataFoldersAreBuiltAndMade) {
    IDvOptions options;
    options.homePath.Assign(u"\\Home", -1);
    struct Case {
        int type;
        const char16_t* path;
    };
    const Case cases[] = {
        {DATA_HOME, u"\\Home"},
        {DATA_PRODUCT, u"\\Home\\Pelicanterm"},
        {DATA_OPTIONS, u"\\Home\\Pelicanterm\\options"},
        {DATA_ADDRESS_BOOK, u"\\Home\\Pelicanterm\\address.book"},
        {DATA_SOUND_TOO, u"\\Home\\Pelicanterm\\sound"},
        {DATA_SSH_KEYS, u"\\Home\\Pelicanterm\\ssh\\keys"},
        {DATA_SSH_PF, u"\\Home\\Pelicanterm\\ssh\\pf"},
        {DATA_SSH_PF + 1, u"\\Home\\Pelicanterm\\"},  // beyond the table: the product folder
    };
    for (const Case& c : cases) {
        // Building a path also makes its folders: "\Home" did not exist before the first case.
        IDvWideString path;
        EXPECT_NE(BuildDataPath(options, c.type, path), 0u) << c.type;
        EXPECT_EQ(Text(path), c.path) << c.type;
        EXPECT_TRUE(IsFolder(c.path)) << c.type;
    }
    WCHAR buffer[MAX_PATH];
    GetSshFolderPath(options, buffer, MAX_PATH);
    EXPECT_EQ(std::u16string(buffer), u"\\Home\\Pelicanterm\\ssh\\");
    // Room for 6 characters holds five and the NUL, so the path is cut to "\Home" and still
    // terminated.
    GetSshFolderPath(options, buffer, 6);
    EXPECT_EQ(std::u16string(buffer), u"\\Home");
}

TEST_F(DataHomeTest, FolderAccessErrorNamesThePath) {
    device_.Script().AnswerMessageBox(IDOK);
    device_.Script().AnswerMessageBox(IDOK);
    ShowFolderAccessError(nullptr, u"\\x");
    // Without a path the box shows a different text.
    ShowFolderAccessError(nullptr, nullptr);
    const auto asked = device_.Script().Asked();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_NE(asked[0].find(u"Invalid folder path or insufficient access rights.\n(\\x)"),
              std::u16string::npos);
    EXPECT_NE(asked[1].find(u"Retrieving file list failed."), std::u16string::npos);
}

}  // namespace
