/*
 * Starts a probe program through ShellExecuteExW and compares what it reports with what was passed
 * in, then checks how host arguments turn back into a device command line. RunProbe makes the
 * round trip: it launches, waits, takes the argument count from the exit code and reads the
 * received line from a file in the test's device root. The failure test calls ShellExecuteExW
 * directly, since no process may come of it. ProgramCommandLine is tested without a process, on
 * argument arrays built in memory.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "platform/shell.h"
#include "tests/platform/files_fixture.h"

namespace {

constexpr const char16_t* kProbe = u"\\Program Files\\Pelicanterm\\shell_probe.exe";

// RunProbe uses ASSERT macros, which leave just the helper and not the calling test. After such a
// failure the caller goes on with the exit code and line it passed in.
class ShellProgramTest : public DeviceRootTest {
  protected:
    // Starts the probe with `parameters`, waits for it and gives its exit code and the command
    // line it wrote.
    void RunProbe(LPCWSTR file, LPCWSTR parameters, DWORD* exitCode, std::u16string* line) {
        // Output of an earlier run would satisfy the existence check below, so it goes first.
        // Removing a file that is not there is no error.
        std::filesystem::remove(Host("Temp/probe.txt"));
        SHELLEXECUTEINFO info{};
        info.cbSize = sizeof info;
        // Without this flag no process handle is handed back, and there would be nothing to wait
        // on. The handle is then the caller's to close.
        info.fMask = SEE_MASK_NOCLOSEPROCESS;
        info.lpVerb = u"open";
        info.lpFile = file;
        info.lpParameters = parameters;
        info.nShow = 1;
        ASSERT_TRUE(ShellExecuteExW(&info)) << GetLastError();
        // By the ShellExecute convention, values up to 32 are error codes and larger ones mean
        // success.
        EXPECT_GT(reinterpret_cast<uintptr_t>(info.hInstApp), 32u);
        ASSERT_NE(info.hProcess, nullptr);
        ASSERT_EQ(WaitForSingleObject(info.hProcess, INFINITE), WAIT_OBJECT_0);
        ASSERT_TRUE(GetExitCodeProcess(info.hProcess, exitCode));
        CloseHandle(info.hProcess);
        // The probe writes into the device root it was given, which must be this test's.
        ASSERT_TRUE(std::filesystem::exists(Host("Temp/probe.txt")));
        std::string bytes = ReadHost(Host("Temp/probe.txt"));
        // The file holds raw UTF-16 code units without a terminator, so half the byte count is the
        // length in characters.
        line->assign(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
    }
};

TEST_F(ShellProgramTest, StartsTheProgramWithItsCommandLineAndDeviceRoot) {
    // An open file of this process, which the program must not inherit.
    HANDLE held = CreateFileW(u"\\Temp\\held.txt", GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    // With an invalid handle there would be no open file to inherit, and the descriptor check
    // below would prove nothing.
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    struct Case {
        const char* name;
        LPCWSTR parameters;
        DWORD argc;  // the probe exits with its host argument count
    };
    // The program name counts as one argument and the whole parameter string as one more, whatever
    // blanks or quotes it holds: the third case has several words but still gives 2. Null and
    // empty parameters add no argument, so both give 1.
    for (Case c : {
             Case{"none", nullptr, 1},
             Case{"empty", u"", 1},
             Case{"quotes and spaces", u"  \"\\My Documents\\a b.pel\" -x \"\" end ", 2},
             Case{"non-ASCII", u"caf\u00e9 \u65e5\u672c ssh://u@h:22/", 2},
         }) {
        SCOPED_TRACE(c.name);
        DWORD code = 0;
        std::u16string line;
        RunProbe(kProbe, c.parameters, &code, &line);
        EXPECT_EQ(code, c.argc);
        // Null parameters reach the program as an empty line, the same as u"".
        EXPECT_EQ(line, c.parameters ? c.parameters : u"");
        EXPECT_EQ(ReadHost(Host("Temp/probe-fds.txt")), "0");
    }
    CloseHandle(held);
}

TEST_F(ShellProgramTest, TheProgramNameMatchesWithoutCaseAndWithoutTheSuffixOnTheHost) {
    DWORD code = 0;
    std::u16string line;
    // Path separators may be either slash, and letter case differs from kProbe in all three parts
    // of the path.
    RunProbe(u"/program files/PELICANTERM/Shell_Probe.EXE", u"x", &code, &line);
    EXPECT_EQ(code, 2u);
    EXPECT_EQ(line, u"x");
}

TEST_F(ShellProgramTest, FailuresReportTheirErrors) {
    WriteHost(Host("My Documents/notes.txt"), "text");
    // The script gets the execute bit, so its refusal below cannot be put down to a missing host
    // permission.
    WriteHost(Host("My Documents/tool.exe"), "#!/bin/sh\n");
    ::chmod(Host("My Documents/tool.exe").c_str(), 0755);
    struct Case {
        LPCWSTR verb;
        LPCWSTR file;
        DWORD error;
        uintptr_t result;
    };
    // A missing file and a missing folder are told apart. The last case names a program that does
    // exist, so the verb alone causes the failure.
    for (Case c : {
             Case{u"open", u"\\Program Files\\Pelicanterm\\missing.exe", ERROR_FILE_NOT_FOUND, SE_ERR_FNF},
             Case{u"open", u"\\No Folder\\x.exe", ERROR_PATH_NOT_FOUND, SE_ERR_PNF},
             Case{nullptr, u"\\My Documents\\notes.txt", ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC},
             Case{u"open", u"\\My Documents\\tool.exe", ERROR_ACCESS_DENIED, SE_ERR_ACCESSDENIED},
             Case{u"print", kProbe, ERROR_NO_ASSOCIATION, SE_ERR_NOASSOC},
         }) {
        SCOPED_TRACE(std::filesystem::path(std::u16string(c.file)).string());
        SHELLEXECUTEINFO info{};
        info.cbSize = sizeof info;
        info.fMask = SEE_MASK_NOCLOSEPROCESS;
        info.lpVerb = c.verb;
        info.lpFile = c.file;
        EXPECT_FALSE(ShellExecuteExW(&info));
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(info.hInstApp), c.result);
        EXPECT_EQ(info.hProcess, nullptr);
    }
    SHELLEXECUTEINFO info{};
    // One byte short of the structure, with a valid program, so the size is the sole reason to
    // refuse.
    info.cbSize = sizeof info - 1;
    info.lpFile = kProbe;
    EXPECT_FALSE(ShellExecuteExW(&info));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // Neither the "print" case nor the wrong size may have started the probe, which would have
    // left this file.
    EXPECT_FALSE(std::filesystem::exists(Host("Temp/probe.txt")));
}

TEST(ShellCommandLine, OneArgumentComesBackExactlyAndSeveralAreJoined) {
    struct Case {
        std::vector<std::string> arguments;  // after the program name
        std::u16string line;
    };
    // A single argument is returned without quoting, even with blanks and quotes in it. Among
    // several, those that are empty or contain a blank are quoted, then joined by single spaces. A
    // byte that is not valid UTF-8 becomes U+FFFD.
    for (const Case& c : {
             Case{{}, u""},
             Case{{" a  \"b\" "}, u" a  \"b\" "},
             Case{{"caf\xc3\xa9"}, u"caf\u00e9"},
             Case{{"bad\xff"}, u"bad\ufffd"},
             Case{{"-h", "host name", "", "x"}, u"-h \"host name\" \"\" x"},
         }) {
        // All strings are stored before pointers to them are taken, because a growing vector would
        // move them and leave argv dangling.
        std::vector<std::string> storage{"program"};
        storage.insert(storage.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        for (std::string& text : storage) argv.push_back(text.data());
        argv.push_back(nullptr);
        EXPECT_EQ(platform::ProgramCommandLine(int(storage.size()), argv.data()), c.line);
    }
}

// A host path to a file of the device root is the device's path of it; what lies outside the
// root (also through "..") and what is no absolute path stay as typed.
TEST_F(ShellProgramTest, HostPathsInsideTheDeviceRootBecomeDevicePaths) {
    // The cases append names straight to this root, so it has to end in a slash.
    const std::string root = Host("");
    const struct {
        std::string argument;
        std::u16string line;
    } cases[] = {
        {root + "My Documents/lab.pel", u"\\My Documents\\lab.pel"},
        {root + "My Documents/./Pelicanterm/../lab.pel", u"\\My Documents\\lab.pel"},
        {root + "../outside.pel", u""},
        {"/etc/hosts", u"/etc/hosts"},
        {"My Documents/lab.pel", u"My Documents/lab.pel"},
        {"ssh://host", u"ssh://host"},
    };
    for (const auto& c : cases) {
        std::string argument = c.argument;
        char* argv[] = {const_cast<char*>("program"), argument.data(), nullptr};
        // An empty line in the table means the argument stays as typed. It is widened byte by
        // byte, which is right for ASCII paths.
        const std::u16string expected =
            c.line.empty() ? std::u16string(c.argument.begin(), c.argument.end()) : c.line;
        EXPECT_EQ(platform::ProgramCommandLine(2, argv), expected) << c.argument;
    }
}

}  // namespace
