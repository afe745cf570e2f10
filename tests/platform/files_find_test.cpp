/*
 * Files and folders are created directly on the host, then looked up through the device's search
 * calls, so the tests compare what the host holds with what a program sees. Find() runs one search
 * from start to close and turns the outcome into a list of names, or a single error entry, which
 * lets whole searches be compared as tables. Other tests call the search functions themselves to
 * look at entry data, handle lifetime and storage card detection, which also depends on a registry
 * value.
 */
#include <algorithm>
#include <vector>

#include "platform/files.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "tests/platform/files_fixture.h"

namespace {

using FileFindTest = DeviceRootTest;

// Each unit is cut to one char, which is right only for ASCII names.
std::string Narrow(const WCHAR* text) {
    std::string out;
    for (; *text; ++text) out += char(*text);
    return out;
}

// Names found for a pattern, in the order found; "error N" when the search fails.
std::vector<std::string> Find(const std::u16string& pattern,
                              FINDEX_SEARCH_OPS search = FindExSearchNameMatch) {
    WIN32_FIND_DATAW data;
    HANDLE handle = FindFirstFileExW(pattern.c_str(), FindExInfoStandard, &data, search, nullptr, 0);
    if (handle == INVALID_HANDLE_VALUE) return {"error " + std::to_string(GetLastError())};
    std::vector<std::string> names;
    // The first call has already filled data, so the entry is stored before the next one is asked
    // for.
    do {
        names.push_back(Narrow(data.cFileName));
    } while (FindNextFileW(handle, &data));
    // The reason for stopping is checked before FindClose, which could change the last error.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(handle));
    return names;
}

TEST_F(FileFindTest, WildcardRules) {
    for (const char* name : {"a.txt", "B.TXT", "readme", "notes.tar.gz", "ab.txt"})
        WriteHost(Host("Temp/") + name, "x");
    std::filesystem::create_directory(Host("Temp/Sub"));
    using Names = std::vector<std::string>;
    // The expected order ignores case, so "ab.txt" comes before "B.TXT". "*.*" also matches names
    // without a dot, while "*." matches only those. Error 2 means nothing matched in an existing
    // folder, 3 that the folder is missing, and 123 that the name has a forbidden character.
    struct Case {
        const char16_t* pattern;
        Names names;
    } cases[] = {
        {u"\\Temp\\*.*", {"a.txt", "ab.txt", "B.TXT", "notes.tar.gz", "readme", "Sub"}},
        {u"\\Temp\\*", {"a.txt", "ab.txt", "B.TXT", "notes.tar.gz", "readme", "Sub"}},
        {u"/temp/*.TXT", {"a.txt", "ab.txt", "B.TXT"}},
        {u"\\Temp\\?.txt", {"a.txt", "B.TXT"}},
        {u"\\Temp\\*.", {"readme", "Sub"}},
        {u"\\Temp\\README.*", {"readme"}},
        {u"\\Temp\\*.gz", {"notes.tar.gz"}},
        {u"\\Temp\\n*s.*.?z", {"notes.tar.gz"}},
        {u"\\Temp\\b.txt", {"B.TXT"}},
        {u"\\Temp\\x*", {"error 2"}},
        {u"\\Nowhere\\*", {"error 3"}},
        {u"\\Temp\\a<*", {"error 123"}},
    };
    for (const Case& c : cases) EXPECT_EQ(Find(c.pattern), c.names) << Narrow(c.pattern);
    // With the directory limit, the same pattern that found six entries above leaves only the
    // folder.
    EXPECT_EQ(Find(u"\\Temp\\*.*", FindExSearchLimitToDirectories), Names{"Sub"});
}

TEST_F(FileFindTest, EntriesCarrySizeAttributesAndTimes) {
    WriteHost(Host("Temp/five.txt"), "12345");
    std::filesystem::last_write_time(Host("Temp/five.txt"),
                                     std::filesystem::file_time_type(std::chrono::hours(400000)));
    HANDLE file =
        CreateFileW(u"\\Temp\\five.txt", GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    FILETIME lastWrite;
    // The time read through a handle is the reference; the search must report the same one, down
    // to the low half.
    ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &lastWrite));
    CloseHandle(file);

    WIN32_FIND_DATAW data;
    // A pattern without wildcards finds the single file in any case, and the entry carries the
    // name as stored.
    HANDLE search = FindFirstFileW(u"\\Temp\\FIVE.TXT", &data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Narrow(data.cFileName), "five.txt");
    EXPECT_EQ(data.nFileSizeLow, 5u);
    EXPECT_EQ(data.nFileSizeHigh, 0u);
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(data.ftLastWriteTime.dwHighDateTime, lastWrite.dwHighDateTime);
    EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, lastWrite.dwLowDateTime);
    EXPECT_FALSE(FindNextFileW(search, &data));
    EXPECT_TRUE(FindClose(search));
    // The handle ended with the first close, so a second close must fail rather than succeed
    // silently.
    EXPECT_FALSE(FindClose(search));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(FileFindTest, RootListsTheStandardFoldersAndTheProgramFiles) {
    std::vector<std::string> names = Find(u"\\*.*");
    // Only presence is checked, so further entries in the root do no harm.
    for (const char* expected : {"My Documents", "Program Files", "Temp", "Windows"}) {
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    }
    EXPECT_EQ(Find(u"\\Program Files\\*"), std::vector<std::string>{"Pelicanterm"});
    // The expected program name is that of the running test binary with ".exe" added, since the
    // binary's name isn't fixed here.
    std::string exe = std::filesystem::read_symlink("/proc/self/exe").filename().string() + ".exe";
    std::vector<std::string> program = Find(u"\\Program Files\\Pelicanterm\\*.exe");
    EXPECT_NE(std::find(program.begin(), program.end(), exe), program.end());
}

TEST_F(FileFindTest, StorageCardsAreTheMarkedTopLevelFolders) {
    WIN32_FIND_DATAW data;
    EXPECT_EQ(FindFirstFlashCard(&data), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);

    std::filesystem::create_directory(Host("Storage Card"));
    HANDLE search = FindFirstFlashCard(&data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Narrow(data.cFileName), "Storage Card");
    // The temporary attribute next to the directory one is what marks a folder as a card.
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY);
    EXPECT_FALSE(FindNextFlashCard(search, &data));
    FindClose(search);
    EXPECT_EQ(GetFileAttributesW(u"\\storage card"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_TEMPORARY);

    // The device's configuration names other cards; only those present are found.
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, platform::kDeviceConfigKey, 0, nullptr, 0, 0, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // The literal's own terminator supplies the second null that ends a REG_MULTI_SZ list, and
    // sizeof counts it in the bytes written.
    const char16_t cards[] = u"SD Card\0CF Card\0";
    ASSERT_EQ(RegSetValueExW(key, u"StorageCards", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(cards),
                             sizeof cards),
              ERROR_SUCCESS);
    RegCloseKey(key);
    std::filesystem::create_directory(Host("CF Card"));
    // "SD Card" is configured but has no folder, so neither this search nor the card search
    // returns it.
    EXPECT_EQ(Find(u"\\*card"), (std::vector<std::string>{"CF Card", "Storage Card"}));
    search = FindFirstFlashCard(&data);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(Narrow(data.cFileName), "CF Card");
    EXPECT_FALSE(FindNextFlashCard(search, &data));
    FindClose(search);
    // The configured list replaces the default name, so this folder is still there but no longer
    // marked as a card.
    EXPECT_EQ(GetFileAttributesW(u"\\Storage Card"), FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace
