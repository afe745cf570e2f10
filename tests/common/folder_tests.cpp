/*
 * Checks the folder and file helpers against real files under a temporary device root. Each test
 * lays out files on the host, calls a helper with device paths, then compares its result with the
 * host or with a known list. The listing tests reuse one array to show that each call replaces the
 * earlier content.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "common/file_utils.h"
#include "platform/files.h"
#include "platform/text.h"
#include "tests/common/temp_device_root.h"

namespace {

using Folders = TempDeviceRoot;

// Directory order is not fixed, so names are sorted before they are compared.
std::vector<std::u16string> Sorted(const IDvStringArray& a) {
    std::vector<std::u16string> out;
    for (int32_t i = 0; i < a.count; ++i) out.emplace_back(a.items[i]);
    std::sort(out.begin(), out.end());
    return out;
}

TEST_F(Folders, CreateFolderPathMakesEveryLevel) {
    // A writable buffer, since the function works in the caller's path.
    WCHAR path[MAX_PATH];
    lstrcpyW(path, u"\\My Documents\\a\\\\b\\c\\");
    EXPECT_NE(CreateFolderPath(path), 0u);
    EXPECT_EQ(std::u16string(path), u"\\My Documents\\a\\\\b\\c\\");  // the buffer is restored
    EXPECT_TRUE(std::filesystem::is_directory(Host("\\My Documents\\a\\b\\c")));

    lstrcpyW(path, u"\\My Documents\\a");
    EXPECT_EQ(CreateFolderPath(path), DWORD(FILE_ATTRIBUTE_DIRECTORY));  // existing: its attributes

    WriteHostFile("\\My Documents\\file", "x");
    lstrcpyW(path, u"\\My Documents\\file");
    EXPECT_NE(CreateFolderPath(path), 0u);  // a file too: its attributes
    lstrcpyW(path, u"\\My Documents\\file\\sub");
    EXPECT_EQ(CreateFolderPath(path), 0u);  // cannot be made below a file
}

TEST_F(Folders, ListFiles) {
    for (const char* name : {"a.pub", "a", "b.pub", ".pub", "c.txt", "d.PUB.pub", "d.PUB"}) {
        WriteHostFile(std::string("\\Keys\\") + name, "k");
    }
    std::filesystem::create_directories(Host("\\Keys\\folder.pub"));
    IDvStringArray list;
    // Gives a, b, d.PUB (from d.PUB.pub) and d (from d.PUB). The bare ".pub" and the directory
    // folder.pub do not count.
    EXPECT_EQ(ListFiles(list, u"\\Keys", u".pub", FALSE), 4);
    EXPECT_EQ(Sorted(list), (std::vector<std::u16string>{u"a", u"b", u"d", u"d.PUB"}));

    // b is dropped because no file "b" exists, and d because there is no "d".
    EXPECT_EQ(ListFiles(list, u"\\Keys\\", u".pub", TRUE), 2);  // key files beside their .pub
    EXPECT_EQ(Sorted(list), (std::vector<std::u16string>{u"a", u"d.PUB"}));

    // Without an extension all seven files count under their full names; the directory still does
    // not.
    EXPECT_EQ(ListFiles(list, u"\\Keys", nullptr, FALSE), 7);
    EXPECT_EQ(ListFiles(list, u"\\Keys", nullptr, TRUE), 2);
    EXPECT_EQ(Sorted(list), (std::vector<std::u16string>{u"a.pub", u"d.PUB.pub"}));

    EXPECT_EQ(ListFiles(list, u"\\Missing", nullptr, FALSE), 0);
    EXPECT_EQ(list.count, 0);
}

TEST_F(Folders, QueryFileSize) {
    WriteHostFile("\\My Documents\\five", "12345");
    EXPECT_EQ(QueryFileSize(u"\\My Documents\\five", INVALID_HANDLE_VALUE), 5u);
    EXPECT_EQ(QueryFileSize(u"\\My Documents\\none", INVALID_HANDLE_VALUE), 0u);
    HANDLE file = CreateFileW(u"\\My Documents\\five", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // An open handle is enough; the path may then be null.
    EXPECT_EQ(QueryFileSize(nullptr, file), 5u);
    CloseHandle(file);
}

}  // namespace
