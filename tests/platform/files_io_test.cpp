/*
 * Device file calls are checked against the host's own view of the same files: tests prepare
 * content with host functions, act through handles, and read the result back from the host. Open()
 * supplies the common arguments, so that each case states just access, sharing and disposition.
 * Sharing rules are tried between handles of one process and, with forked children, between
 * processes. The remaining tests cover positions and sizes, and how moving, copying and deleting
 * treat open files, names differing in case, and folders.
 */
#include <signal.h>

#include <vector>

#include "platform/files.h"
#include "platform/kernel.h"
#include "tests/platform/files_fixture.h"

namespace {

using FileIoTest = DeviceRootTest;

constexpr const char16_t* kFile = u"\\Temp\\data.bin";

// Sharing has no default because the outcome of most tests here hangs on it.
HANDLE Open(DWORD access, DWORD share, DWORD creation = OPEN_EXISTING, const char16_t* name = kFile) {
    return CreateFileW(name, access, share, nullptr, creation, 0, nullptr);
}

TEST_F(FileIoTest, CreationDispositions) {
    // The last error matters on success too: CREATE_ALWAYS and OPEN_ALWAYS report
    // ERROR_ALREADY_EXISTS when they open a file that was there, and ERROR_SUCCESS when they make
    // one.
    struct Case {
        DWORD creation;
        bool existsBefore;
        bool opens;
        DWORD error;
        const char* contentAfter;  // null: no file
    } cases[] = {
        {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
        {CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {OPEN_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
        {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
    };
    for (const Case& c : cases) {
        // Each case starts from a known state; removing a file that isn't there is no error for
        // this call.
        std::filesystem::remove(Host("Temp/data.bin"));
        if (c.existsBefore) WriteHost(Host("Temp/data.bin"), "old");
        // A value no case expects shows that the open sets the last error itself, even to
        // ERROR_SUCCESS.
        SetLastError(12345);
        HANDLE file = Open(GENERIC_READ | GENERIC_WRITE, 0, c.creation);
        EXPECT_EQ(file != INVALID_HANDLE_VALUE, c.opens) << c.creation << " " << c.existsBefore;
        EXPECT_EQ(GetLastError(), c.error) << c.creation << " " << c.existsBefore;
        // The handle shares nothing, so left open it could make the next case fail.
        if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        bool exists = std::filesystem::exists(Host("Temp/data.bin"));
        EXPECT_EQ(exists, c.contentAfter != nullptr);
        if (exists && c.contentAfter) {
            EXPECT_EQ(ReadHost(Host("Temp/data.bin")), c.contentAfter);
        }
    }
    // Folders are not files.
    EXPECT_EQ(Open(GENERIC_READ, 0, OPEN_EXISTING, u"\\Temp"), INVALID_HANDLE_VALUE);
    // An existing folder gives access denied, not file not found.
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

TEST_F(FileIoTest, ReadWriteSeekAndSize) {
    HANDLE file = Open(GENERIC_READ | GENERIC_WRITE, 0, CREATE_NEW);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    ASSERT_TRUE(WriteFile(file, "hello world", 11, &done, nullptr));
    EXPECT_EQ(done, 11u);
    // Offset 6 is the "w" of "hello world", so the read returns the last five bytes although the
    // buffer holds sixteen.
    EXPECT_EQ(SetFilePointer(file, 6, nullptr, FILE_BEGIN), 6u);
    char buffer[16] = {};
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(std::string(buffer, done), "world");
    ASSERT_TRUE(ReadFile(file, buffer, sizeof buffer, &done, nullptr));  // end of file: success, nothing
    EXPECT_EQ(done, 0u);
    // The file has 11 bytes, so five back from the end is 6.
    EXPECT_EQ(SetFilePointer(file, -5, nullptr, FILE_END), 6u);
    // 6 - 7 would be -1, before the start of the file.
    EXPECT_EQ(SetFilePointer(file, -7, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    EXPECT_EQ(SetFilePointer(file, 0, nullptr, FILE_CURRENT), 6u);  // unchanged by the failed seek

    ASSERT_EQ(SetFilePointer(file, 5, nullptr, FILE_BEGIN), 5u);
    // The file is cut at the current position, 5, leaving "hello".
    ASSERT_TRUE(SetEndOfFile(file));
    // The 99 shows that the high half is really written, even when it is zero.
    DWORD high = 99;
    EXPECT_EQ(GetFileSize(file, &high), 5u);
    EXPECT_EQ(high, 0u);

    // Beyond 4 GiB through the high part (a sparse file).
    LONG distanceHigh = 1;
    // A high part of 1 and a low part of 16 make the position 4294967312, and the call hands the
    // new high part back through the same variable.
    EXPECT_EQ(SetFilePointer(file, 16, &distanceHigh, FILE_BEGIN), 16u);
    EXPECT_EQ(distanceHigh, 1);
    ASSERT_TRUE(SetEndOfFile(file));
    EXPECT_EQ(GetFileSize(file, &high), 16u);
    EXPECT_EQ(high, 1u);
    EXPECT_TRUE(FlushFileBuffers(file));

    // The low half comes first in a FILETIME, so 0x01D00000 is the high half.
    FILETIME written{0x12345670, 0x01D00000};
    ASSERT_TRUE(SetFileTime(file, nullptr, nullptr, &written));
    FILETIME lastWrite{};
    ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &lastWrite));
    EXPECT_EQ(lastWrite.dwHighDateTime, written.dwHighDateTime);
    EXPECT_EQ(lastWrite.dwLowDateTime, written.dwLowDateTime);
    CloseHandle(file);

    HANDLE reader = Open(GENERIC_READ, FILE_SHARE_READ);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // The handle was opened for reading only, so each call that would change the file must fail.
    EXPECT_FALSE(WriteFile(reader, "x", 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_FALSE(SetEndOfFile(reader));
    EXPECT_FALSE(SetFileTime(reader, nullptr, nullptr, &written));
    CloseHandle(reader);
    // The closed handle is used on purpose: it must be rejected as invalid.
    EXPECT_FALSE(ReadFile(reader, buffer, 1, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// One pair of opens on the same file, in order. The first must succeed; secondOpens tells whether
// the second may join it.
struct ShareCase {
    DWORD firstAccess, firstShare, secondAccess, secondShare;
    bool secondOpens;
};

constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE;
// The check runs both ways: the new open's access must be allowed by the first's sharing, and the
// first's access by the new one's. So a writer sharing reading admits a reader only if that reader
// shares writing.
constexpr ShareCase kShareCases[] = {
    {R, SR, R, SR, true},
    {R, SR, W, SR | SW, false},  // the first refuses writers
    {W, SR | SW, R, SR, false},  // the second would refuse the first's writing
    {W, SR, R, SR | SW, true},   // a reader next to a writer that shares reading
    {W, 0, R, SR | SW, false},
    {R, 0, R, SR | SW, false},  // the first refuses readers
    {R | W, SR | SW, R | W, SR | SW, true},
    {0, 0, R, SR | SW, false},  // sharing nothing refuses readers even without access of its own
    {R, SR | SW, 0, 0, false},  // but refusing everything conflicts with an open reader
};

TEST_F(FileIoTest, SharingModesBetweenHandles) {
    WriteHost(Host("Temp/data.bin"), "data");
    for (const ShareCase& c : kShareCases) {
        HANDLE first = Open(c.firstAccess, c.firstShare);
        ASSERT_NE(first, INVALID_HANDLE_VALUE);
        HANDLE second = Open(c.secondAccess, c.secondShare);
        EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.secondOpens)
            << c.firstAccess << "/" << c.firstShare << " then " << c.secondAccess << "/" << c.secondShare;
        if (second == INVALID_HANDLE_VALUE) {
            EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
        } else {
            CloseHandle(second);
        }
        CloseHandle(first);
        // Closing gives the file back.
        HANDLE again = Open(c.secondAccess, c.secondShare);
        // The same open works once the first handle is gone, which shows that any refusal came
        // from that handle alone.
        EXPECT_NE(again, INVALID_HANDLE_VALUE);
        CloseHandle(again);
    }
}

TEST_F(FileIoTest, TruncatingOpenIsRefusedBeforeItTruncates) {
    WriteHost(Host("Temp/data.bin"), "keep me");
    HANDLE reader = Open(R, SR);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    // CREATE_ALWAYS would empty the file, so the sharing check has to come before any truncation.
    EXPECT_EQ(Open(W, SR | SW, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(CopyFileW(u"\\Temp\\data.bin", kFile, FALSE));  // onto itself
    CloseHandle(reader);
    // The content is read from the host, so data lost by either refused call would show here.
    EXPECT_EQ(ReadHost(Host("Temp/data.bin")), "keep me");
}

TEST_F(FileIoTest, OpenFilesAreNotDeletedOrRenamedUnlessShared) {
    WriteHost(Host("Temp/data.bin"), "data");
    // Sharing reading and writing isn't enough: deleting and renaming need FILE_SHARE_DELETE.
    HANDLE file = Open(R, SR | SW);
    EXPECT_FALSE(DeleteFileW(kFile));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_FALSE(MoveFileW(kFile, u"\\Temp\\moved.bin"));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(file);

    file = Open(R, SR | SW | FILE_SHARE_DELETE);
    // The handle stays open while its file is moved and then deleted under the new name.
    EXPECT_TRUE(MoveFileW(kFile, u"\\Temp\\moved.bin"));
    EXPECT_TRUE(DeleteFileW(u"\\Temp\\moved.bin"));
    CloseHandle(file);
    // The old name went with the move, so the error is now a missing file and no longer a sharing
    // conflict.
    EXPECT_FALSE(DeleteFileW(kFile));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

TEST_F(FileIoTest, SharingModesBetweenProcesses) {
    WriteHost(Host("Temp/data.bin"), "data");
    // The pipe lets the child tell this process that its open is done.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t holder = StartChild([&] {
        HANDLE file = Open(W, SR);  // writes, lets others only read
        char result = file == INVALID_HANDLE_VALUE ? 'n' : 'y';
        // The byte is sent only after the open, so the checks can't run before the child holds the
        // file.
        if (::write(ready[1], &result, 1) != 1) return 1;
        ::pause();
        // Not reached in a normal run: the child sleeps in pause() until SIGKILL ends it.
        return 0;
    });
    char result = 0;
    // This blocks until the child has reported how its open went.
    ASSERT_EQ(::read(ready[0], &result, 1), 1);
    ASSERT_EQ(result, 'y');

    EXPECT_EQ(Open(W, SR | SW), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(Open(R, SR), INVALID_HANDLE_VALUE);  // would refuse the holder's writing
    // This reader accepts the holder's writing, and the holder shares reading, so both sides
    // agree.
    HANDLE reader = Open(R, SR | SW);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
    EXPECT_FALSE(DeleteFileW(kFile));
    EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);

    // The holder's locks end with it.
    ::kill(holder, SIGKILL);
    // kill() only sends the signal. Waiting for the child makes sure it has ended before the file
    // is opened again.
    WaitChild(holder);
    // Sharing nothing makes this open fail if any trace of the holder's access remained.
    HANDLE writer = Open(W, 0);
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);

    // And the other way round: this process holds, a child is refused.
    pid_t refused = StartChild([&] {
        HANDLE file = Open(R, SR | SW);
        // Assertions in a child wouldn't reach the parent's results, so the outcome travels as the
        // exit status, 0 for the expected refusal.
        return file == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION ? 0 : 1;
    });
    EXPECT_EQ(WaitChild(refused), 0);
    CloseHandle(writer);
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST_F(FileIoTest, MoveCopyAndFolders) {
    WriteHost(Host("Temp/a.txt"), "alpha");
    WriteHost(Host("Temp/b.txt"), "beta");
    // Names ignore case, so "B.TXT" is the existing "b.txt" and the move must not replace it.
    EXPECT_FALSE(MoveFileW(u"\\Temp\\a.txt", u"\\Temp\\B.TXT"));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // The target name matches the source itself, which must not count as an existing file.
    EXPECT_TRUE(MoveFileW(u"\\Temp\\a.txt", u"\\temp\\A.TXT"));  // a change of case only
    EXPECT_EQ(ReadHost(Host("Temp/A.TXT")), "alpha");
    EXPECT_FALSE(std::filesystem::exists(Host("Temp/a.txt")));
    EXPECT_TRUE(MoveFileW(u"\\Temp\\A.TXT", u"\\My Documents\\moved.txt"));
    EXPECT_EQ(ReadHost(Host("My Documents/moved.txt")), "alpha");
    EXPECT_FALSE(MoveFileW(u"\\Temp\\none", u"\\Temp\\x"));
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    // TRUE forbids overwriting; the same copy with FALSE succeeds further down.
    EXPECT_FALSE(CopyFileW(u"\\Temp\\b.txt", u"\\My Documents\\moved.txt", TRUE));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_EQ(ReadHost(Host("My Documents/moved.txt")), "alpha");
    // A time set by hand lets the comparison below tell a carried-over timestamp from one made by
    // the copy.
    std::filesystem::last_write_time(Host("Temp/b.txt"),
                                     std::filesystem::file_time_type(std::chrono::hours(400000)));
    EXPECT_TRUE(CopyFileW(u"\\Temp\\b.txt", u"\\My Documents\\moved.txt", FALSE));
    EXPECT_EQ(ReadHost(Host("My Documents/moved.txt")), "beta");
    EXPECT_EQ(std::filesystem::last_write_time(Host("My Documents/moved.txt")),
              std::filesystem::last_write_time(Host("Temp/b.txt")));

    EXPECT_TRUE(CreateDirectoryW(u"\\Temp\\Sub", nullptr));
    EXPECT_FALSE(CreateDirectoryW(u"\\temp\\sub", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    // Only the last folder of a path is created, so a missing parent is an error.
    EXPECT_FALSE(CreateDirectoryW(u"\\Temp\\none\\Sub", nullptr));
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    WriteHost(Host("Temp/Sub/f.txt"), "x");
    EXPECT_FALSE(RemoveDirectoryW(u"\\Temp\\Sub"));
    EXPECT_EQ(GetLastError(), ERROR_DIR_NOT_EMPTY);
    // Each call keeps to its own kind: removing a file as a folder fails, and so does deleting a
    // folder as a file, each with its own error.
    EXPECT_FALSE(RemoveDirectoryW(u"\\Temp\\Sub\\f.txt"));
    EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
    EXPECT_FALSE(DeleteFileW(u"\\Temp\\Sub"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // The folder must be emptied before it can be removed; both calls find their target in a
    // different case.
    EXPECT_TRUE(DeleteFileW(u"\\Temp\\sub\\F.TXT"));
    EXPECT_TRUE(RemoveDirectoryW(u"\\TEMP\\SUB"));
    EXPECT_FALSE(std::filesystem::exists(Host("Temp/Sub")));
    // The device root itself can't be removed.
    EXPECT_FALSE(RemoveDirectoryW(u"\\"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace
