/*
 * Checks how device paths, UTF-16 names with backslashes, land on a host folder that serves as the
 * device's root. The tests reach that folder from two sides: through host file operations on paths
 * built by the fixture's Host, and through Win32-style calls on device names. What one side makes,
 * the other looks up, so that name matching, links, limits, attributes and error codes can be
 * compared with the host's real state. GetLastError holds only the latest failure, so it is read
 * directly after the call it belongs to.
 */
#include <sys/stat.h>

#include <vector>

#include "platform/files.h"
#include "platform/files/host_name.h"
#include "platform/kernel.h"
#include "platform/registry.h"
#include "tests/platform/files_fixture.h"

namespace {

using DevicePathTest = DeviceRootTest;

// A failed conversion is recorded as a test failure but does not stop the caller, which goes on
// with whatever the result holds; the fatal ASSERT macros cannot be used in a function that
// returns a value.
std::u16string U16(const std::string& text) {
    std::u16string result;
    EXPECT_TRUE(platform::files::Utf8ToUtf16(text, &result));
    return result;
}

// Folds a failed open into the returned text, so a mismatch shows the error code beside the
// expected content: a missing file gives "<error 2>". One read of at most 256 bytes is made, so it
// suits only short test files.
std::string ReadAllFrom(const char16_t* name) {
    HANDLE file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<error " + std::to_string(GetLastError()) + ">";
    char buffer[256];
    DWORD got = 0;
    ReadFile(file, buffer, sizeof buffer, &got, nullptr);
    CloseHandle(file);
    return std::string(buffer, got);
}

TEST_F(DevicePathTest, StandardFoldersExistInANewRoot) {
    for (const char16_t* folder : {u"\\My Documents", u"\\Windows", u"\\Temp"}) {
        // The comparison is for equality, not for a bit: a read-only or hidden flag on a standard
        // folder would fail here.
        EXPECT_EQ(GetFileAttributesW(folder), FILE_ATTRIBUTE_DIRECTORY) << (const char*)folder;
    }
    EXPECT_EQ(GetFileAttributesW(u"\\"), FILE_ATTRIBUTE_DIRECTORY);
}

// What still looks into a removed root (a thread's end reading the registry, as the screen
// metrics do) finds nothing and makes nothing; naming the root again makes it on first use.
TEST_F(DevicePathTest, ARemovedRootIsNotMadeAgainByALaterLook) {
    // The folder goes away through the host, without any platform call being told of it.
    std::filesystem::remove_all(root_);
    HKEY key = nullptr;
    // Either outcome of the open is accepted; it is made for its side effects, which the check on
    // root_ below would reveal.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, u"System", 0, KEY_READ, &key) == ERROR_SUCCESS) RegCloseKey(key);
    EXPECT_EQ(GetFileAttributesW(u"\\Windows"), INVALID_FILE_ATTRIBUTES);
    EXPECT_FALSE(std::filesystem::exists(root_));
    // The path is the same as before, so it is the call itself that permits making the root again.
    // Finding \Windows afterwards shows that the standard folders return with it.
    platform::SetDeviceRoot(root_.c_str());
    EXPECT_EQ(GetFileAttributesW(u"\\Windows"), FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(DevicePathTest, ComponentsMatchWithoutCaseAndKeepTheirCase) {
    WriteHost(Host("My Documents/Pelicanterm/X.inx"), "settings");
    // The host name is UTF-8 with a capital U+00C4, while the lookup below uses the small U+00E4,
    // so matching has to fold case beyond ASCII.
    WriteHost(Host("Temp/\xC3\x84rger.txt"), "umlaut");               // Ärger.txt
    WriteHost(Host("Temp/\xD0\xA4\xD0\xB0\xD0\xB9\xD0\xBB"), "cyr");  // Файл
    EXPECT_EQ(ReadAllFrom(u"\\my documents\\PELICANTERM\\x.inx"), "settings");
    // Forward slashes separate like backslashes, and a doubled separator counts as one.
    EXPECT_EQ(ReadAllFrom(u"/MY DOCUMENTS/pelicanterm//X.INX"), "settings");
    EXPECT_EQ(ReadAllFrom(u"\\temp\\\u00E4RGER.TXT"), "umlaut");
    // Each of the four letters has the opposite case to the one on the host.
    EXPECT_EQ(ReadAllFrom(u"\\TEMP\\\u0444\u0410\u0419\u041B"), "cyr");

    // A new name keeps the spelling of the folders found and of the leaf as given.
    HANDLE file = CreateFileW(u"\\my documents\\pelicanterm\\New.TXT", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_TRUE(std::filesystem::exists(Host("My Documents/Pelicanterm/New.TXT")));
    // Opening it again under another case finds the same file rather than making a second.
    file = CreateFileW(u"\\My Documents\\Pelicanterm\\NEW.txt", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0,
                       nullptr);
    // OPEN_ALWAYS succeeds on an existing file and reports that through the last error, so this
    // must be read before CloseHandle.
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(file);
    // The two entries are X.inx and New.TXT; a third would mean that the other spelling had made
    // its own file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Host("My Documents/Pelicanterm")),
                            std::filesystem::directory_iterator()),
              2);
}

// Only a missing last name under an existing folder is "file not found". A gap earlier in the
// path, or a plain file used as a folder as in \Temp\file.txt\x, is "path not found".
TEST_F(DevicePathTest, MissingLeafAndMissingFolderGiveDifferentErrors) {
    WriteHost(Host("Temp/file.txt"), "x");
    struct Case {
        const char16_t* path;
        DWORD error;
    } cases[] = {
        {u"\\Temp\\nope.txt", ERROR_FILE_NOT_FOUND},
        {u"\\nofolder\\x.txt", ERROR_PATH_NOT_FOUND},
        {u"\\Temp\\file.txt\\x", ERROR_PATH_NOT_FOUND},
        {u"\\Temp\\missing\\deeper\\x", ERROR_PATH_NOT_FOUND},
    };
    // Querying and opening must agree on the code for the same path.
    for (const Case& c : cases) {
        EXPECT_EQ(GetFileAttributesW(c.path), INVALID_FILE_ATTRIBUTES);
        EXPECT_EQ(GetLastError(), c.error) << (const char*)c.path;
        EXPECT_EQ(CreateFileW(c.path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
                  INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error) << (const char*)c.path;
    }
}

TEST_F(DevicePathTest, EscapeAttemptsFailAndTouchNothingOutside) {
    std::string outside = base_ + "/outside";
    WriteHost(outside + "/secret.txt", "secret");
    std::filesystem::create_symlink(outside, Host("My Documents/out"));
    std::filesystem::create_symlink(outside + "/secret.txt", Host("My Documents/secret-link"));
    // Relative to Temp, the first ".." is the root and the second climbs above it, so the link
    // leaves the root without being absolute.
    std::filesystem::create_symlink("../../outside", Host("Temp/up"));
    // Absolute links are refused even when they point inside the root.
    std::filesystem::create_symlink(Host("Temp"), Host("My Documents/absolute"));

    // Source for the moves and copies below. It exists, so their failure comes from the
    // destination.
    WriteHost(Host("Windows/src.txt"), "source");
    std::u16string hostAbsolute = U16(outside + "/secret.txt");
    // 6 + 250 + 1 + 10 = 267 characters, more than MAX_PATH (260), while each single name stays
    // under the usual host limit of 255 bytes. It is the total length that is refused.
    std::u16string tooLong = u"\\Temp\\" + std::u16string(250, u'a') + u"\\" + std::u16string(10, u'b');
    struct Case {
        std::u16string path;
        DWORD error;
    } cases[] = {
        {u"\\..\\outside\\secret.txt", ERROR_INVALID_NAME},
        {u"\\My Documents\\..\\..\\outside\\secret.txt", ERROR_INVALID_NAME},
        {u"..\\outside\\new.txt", ERROR_INVALID_NAME},
        {u"\\.\\Temp\\x.txt", ERROR_INVALID_NAME},
        {hostAbsolute, ERROR_PATH_NOT_FOUND},  // a device path: "\tmp\..." does not exist in the root
        {u"\\My Documents\\out\\secret.txt", ERROR_ACCESS_DENIED},
        {u"\\My Documents\\out\\new.txt", ERROR_ACCESS_DENIED},
        {u"\\My Documents\\secret-link", ERROR_ACCESS_DENIED},
        {u"\\Temp\\up\\secret.txt", ERROR_ACCESS_DENIED},
        {u"\\My Documents\\absolute\\x.txt", ERROR_ACCESS_DENIED},
        {u"\\Temp\\a:b", ERROR_INVALID_NAME},
        {u"\\Temp\\a|b", ERROR_INVALID_NAME},
        {u"\\Temp\\a\"b", ERROR_INVALID_NAME},
        {u"\\Temp\\a<b", ERROR_INVALID_NAME},
        {u"\\Temp\\a>b", ERROR_INVALID_NAME},
        {u"\\Temp\\a*b", ERROR_INVALID_NAME},
        {u"\\Temp\\a?b", ERROR_INVALID_NAME},
        {u"\\Temp\\a\x01"
         u"b",
         ERROR_INVALID_NAME},
        {u"\\Temp\\\xD800x", ERROR_INVALID_NAME},  // unpaired surrogate
        {tooLong, ERROR_FILENAME_EXCED_RANGE},
    };
    for (const Case& c : cases) {
        const char16_t* path = c.path.c_str();
        // OPEN_ALWAYS with write access would create a missing file, so a path that got through
        // would leave a trace for the checks after the loop.
        HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
        EXPECT_EQ(file, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error) << (const char*)path;
        EXPECT_FALSE(DeleteFileW(path));
        EXPECT_FALSE(CreateDirectoryW(path, nullptr));
        EXPECT_FALSE(MoveFileW(u"\\Windows\\src.txt", path));
        EXPECT_FALSE(CopyFileW(u"\\Windows\\src.txt", path, FALSE));
        WIN32_FIND_DATAW data;
        // Uses the path as a folder to list, so that names outside cannot be enumerated either.
        std::u16string pattern = c.path + u"\\*";
        EXPECT_EQ(FindFirstFileW(pattern.c_str(), &data), INVALID_HANDLE_VALUE);
    }
    // Error returns alone do not prove that nothing happened: the outside file must keep its
    // content and stay the only entry, and the source must survive the refused moves.
    EXPECT_EQ(ReadHost(outside + "/secret.txt"), "secret");
    EXPECT_EQ(
        std::distance(std::filesystem::directory_iterator(outside), std::filesystem::directory_iterator()),
        1);
    EXPECT_EQ(ReadHost(Host("Windows/src.txt")), "source");
}

TEST_F(DevicePathTest, LinksThatStayInsideTheRootAreFollowed) {
    // The target is relative to My Documents, so it resolves to the root's own Temp. The link's
    // name is matched without case like any other.
    std::filesystem::create_symlink("../Temp", Host("My Documents/scratch"));
    HANDLE file =
        CreateFileW(u"\\My Documents\\SCRATCH\\in.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    EXPECT_TRUE(std::filesystem::exists(Host("Temp/in.txt")));
    // The attributes are those of the folder the link leads to.
    EXPECT_EQ(GetFileAttributesW(u"\\My Documents\\scratch"), FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(DevicePathTest, PathsAreBoundedByMaxPath) {
    std::u16string folder = u"\\Temp\\" + std::u16string(200, u'f');
    ASSERT_TRUE(CreateDirectoryW(folder.c_str(), nullptr));
    // The folder has 6 + 200 = 206 characters, so 259 - 206 - 1 = 52 are left for the name. The
    // full path is then 259 long, which with its terminator fills MAX_PATH exactly; one more
    // character is refused.
    std::u16string longest = folder + u"\\" + std::u16string(size_t(MAX_PATH - 1) - folder.size() - 1, u'x');
    ASSERT_EQ(longest.size(), size_t(MAX_PATH - 1));
    HANDLE file = CreateFileW(longest.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
    std::u16string over = longest + u"x";
    EXPECT_EQ(GetFileAttributesW(over.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_FILENAME_EXCED_RANGE);
}

TEST_F(DevicePathTest, ProgramFolderIsTheExecutablesFolderAndReadOnly) {
    WCHAR path[MAX_PATH];
    DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
    // The expected name comes from the running host executable, with ".exe" added, so the test
    // does not depend on what the test binary is called.
    std::u16string expected = u"\\Program Files\\Pelicanterm\\" +
                              U16(std::filesystem::read_symlink("/proc/self/exe").filename().string()) +
                              u".exe";
    ASSERT_EQ(std::u16string(path, length), expected);
    WCHAR shortBuffer[10];
    // A short buffer returns its own size, not the length needed, and holds nine characters plus a
    // terminator: "\Program " with its trailing space.
    EXPECT_EQ(GetModuleFileNameW(nullptr, shortBuffer, 10), 10u);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(std::u16string(shortBuffer), expected.substr(0, 9));

    EXPECT_EQ(GetFileAttributesW(path), FILE_ATTRIBUTE_READONLY);
    EXPECT_EQ(GetFileAttributesW(u"\\program files\\PELICANTERM"),
              FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY);
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    char magic[4] = {};
    DWORD got = 0;
    EXPECT_TRUE(ReadFile(file, magic, 4, &got, nullptr));
    // The device name opens the real host executable, hence the ELF signature. The literal is
    // split because "E" is a hex digit and would otherwise be read as part of the \x7F escape.
    EXPECT_EQ(std::string(magic, 4),
              "\x7F"
              "ELF");
    CloseHandle(file);

    EXPECT_EQ(CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(CreateFileW(u"\\Program Files\\Pelicanterm\\new.txt", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0,
                          nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteFileW(path));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // The refusal also covers the parent: Other would lie beside the program's folder, not in it.
    EXPECT_FALSE(CreateDirectoryW(u"\\Program Files\\Other", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Copying out of it is allowed.
    EXPECT_TRUE(CopyFileW(path, u"\\Temp\\copy.exe", TRUE));
}

TEST_F(DevicePathTest, AttributesFollowPermissionsAndNames) {
    WriteHost(Host("Temp/plain.txt"), "x");
    WriteHost(Host("Temp/.hidden"), "x");
    // NORMAL stands alone, when no other attribute applies; a leading dot in the host name gives
    // HIDDEN instead.
    EXPECT_EQ(GetFileAttributesW(u"\\Temp\\plain.txt"), FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(GetFileAttributesW(u"\\Temp\\.hidden"), FILE_ATTRIBUTE_HIDDEN);

    ASSERT_TRUE(SetFileAttributesW(u"\\Temp\\plain.txt", FILE_ATTRIBUTE_READONLY));
    EXPECT_EQ(GetFileAttributesW(u"\\Temp\\plain.txt"), FILE_ATTRIBUTE_READONLY);
    // Refused to every caller, also when the tests run as the host's superuser.
    EXPECT_EQ(CreateFileW(u"\\Temp\\plain.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(DeleteFileW(u"\\Temp\\plain.txt"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // Setting NORMAL clears the read-only state, which is what lets the same delete succeed now.
    ASSERT_TRUE(SetFileAttributesW(u"\\Temp\\plain.txt", FILE_ATTRIBUTE_NORMAL));
    EXPECT_TRUE(DeleteFileW(u"\\Temp\\plain.txt"));

    // Making a folder read-only is refused, unlike the plain file above.
    EXPECT_FALSE(SetFileAttributesW(u"\\Temp", FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(SetFileAttributesW(u"\\Temp\\none", FILE_ATTRIBUTE_NORMAL));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(DevicePathTest, SerialPortNamesLeaveTheFileSystem) {
    // COM1 is a host device, not a file of the device: here one that does not exist (whatever
    // serial ports this machine has).
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, platform::kDeviceConfigKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const std::u16string missing = u"/dev/pelican-no-such-tty";
    // The size is in bytes and includes the terminator: (24 + 1) * 2 = 50.
    RegSetValueExW(key, u"COM1", 0, REG_SZ, reinterpret_cast<const BYTE*>(missing.c_str()),
                   DWORD((missing.size() + 1) * sizeof(char16_t)));
    RegCloseKey(key);
    // The bare port name goes to the host device named in the registry, whose absence is reported
    // as a missing file.
    EXPECT_EQ(CreateFileW(u"COM1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // With a leading backslash the same text is an ordinary path, where the colon is an invalid
    // character, as in \Temp\a:b.
    EXPECT_EQ(GetFileAttributesW(u"\\COM1:"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

}  // namespace
