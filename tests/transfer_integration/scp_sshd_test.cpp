// SCP over a session with Debian's OpenSSH server (tests/peers/sshd.sh): files, an empty file
// and a folder tree both ways with their times kept; a remote folder name that a shell would
// expand; and remote copy programs played by small scripts: one that sends names leading out
// of the chosen folder, and ones that end early.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "tests/peers/peer.h"
#include "tests/transfer_integration/ssh_transfer_fixture.h"
#include "transfer/protocols/scp_download.h"
#include "transfer/protocols/scp_upload.h"

namespace {

namespace fs = std::filesystem;
using transfer_test::ReadFile;
using transfer_test::TestBytes;
using transfer_test::WriteFile;

int64_t ModifiedSeconds(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? int64_t(info.st_mtime) : -1;
}

void SetModified(const fs::path& path, time_t seconds) {
    struct utimbuf times {
        seconds, seconds
    };
    ::utime(path.c_str(), &times);
}

class ScpTest : public ssh_transfer::SshTransferTest {
  protected:
    std::unique_ptr<IDvFileTransfer_SCP_DN> Download(const std::vector<std::u16string>& paths,
                                                     uint8_t flags = TRANSFER_OVERWRITE) {
        IDvStringArray list;
        for (const std::u16string& p : paths) list.Add(p.c_str());
        return std::unique_ptr<IDvFileTransfer_SCP_DN>(
            IDvFileTransfer_SCP_DN::Create(&session_, u"\\My Documents\\in", flags, list));
    }
    // Runs a download of the paths from a remote copy program that sends the records.
    std::unique_ptr<IDvFileTransfer_SCP_DN> DownloadFromScript(const std::string& records,
                                                               const std::vector<std::u16string>& paths,
                                                               uint8_t flags = TRANSFER_OVERWRITE) {
        window_.finished = window_.failed = false;
        if (link_) {
            link_->Close(1);
            link_.reset();
        }
        Connect(Script("records" + std::to_string(scripts_++) + ".sh",
                       "head -c 1 >/dev/null\nprintf '" + records + "'\nhead -c 1 >/dev/null\n"));
        auto transfer = Download(paths, flags);
        EXPECT_NE(transfer, nullptr);
        if (transfer) {
            EXPECT_TRUE(Run(*transfer));
            window_.transfer = nullptr;
        }
        return transfer;
    }
    int scripts_ = 0;
    std::unique_ptr<IDvFileTransfer_SCP_UP> Upload(const std::u16string& remote,
                                                   const std::vector<std::u16string>& files) {
        IDvStringArray list;
        for (const std::u16string& f : files) list.Add(f.c_str());
        return std::unique_ptr<IDvFileTransfer_SCP_UP>(
            IDvFileTransfer_SCP_UP::Create(&session_, u"\\My Documents", remote.c_str(), list));
    }
    std::u16string RemoteText(const fs::path& path) const {
        const std::string s = path.string();
        return std::u16string(s.begin(), s.end());
    }
    // A remote copy program: the script's text, run by sh in place of scp (its arguments
    // are commented away).
    std::string Script(const std::string& name, const std::string& body) {
        const fs::path path = remote_ / name;
        WriteFile(path, body);
        return "sh " + path.string() + " #";
    }
};

TEST_F(ScpTest, DownloadFilesAnEmptyFileAndATreeWithTheirTimes) {
    const time_t stamp = 1500000000;
    WriteFile(remote_ / "a.bin", TestBytes(3 << 20, 1));
    WriteFile(remote_ / "empty", "");
    WriteFile(remote_ / "tree" / "x.txt", "x\n");
    WriteFile(remote_ / "tree" / "sub" / "y.bin", TestBytes(70000, 2));
    WriteFile(remote_ / "tree" / "sub" / "deeper" / "z", "");
    for (const char* name : {"a.bin", "empty", "tree/x.txt", "tree/sub/y.bin", "tree/sub/deeper/z"})
        SetModified(remote_ / name, stamp);
    Connect();
    auto transfer = Download(
        {RemoteText(remote_ / "a.bin"), RemoteText(remote_ / "empty"), RemoteText(remote_ / "tree")});
    ASSERT_NE(transfer, nullptr);
    ASSERT_TRUE(Run(*transfer));
    ExpectFinished();
    for (const char* name : {"a.bin", "empty", "tree/x.txt", "tree/sub/y.bin", "tree/sub/deeper/z"}) {
        SCOPED_TRACE(name);
        const fs::path local = Host("\\My Documents\\in") / name;
        ASSERT_TRUE(fs::exists(local));
        EXPECT_TRUE(ReadFile(local) == ReadFile(remote_ / name));
        EXPECT_EQ(ModifiedSeconds(local), int64_t(stamp));
    }
}

TEST_F(ScpTest, UploadFilesAnEmptyFileAndATreeWithTheirTimes) {
    const time_t stamp = 1400000000;
    const std::vector<std::string> names = {"a.bin", "empty", "tree\\x.txt", "tree\\sub\\y.bin",
                                            "tree\\sub\\deeper\\z"};
    WriteFile(Host("\\My Documents\\a.bin"), TestBytes(2 << 20, 3));
    WriteFile(Host("\\My Documents\\empty"), "");
    WriteFile(Host("\\My Documents\\tree\\x.txt"), "x\n");
    WriteFile(Host("\\My Documents\\tree\\sub\\y.bin"), TestBytes(50000, 4));
    WriteFile(Host("\\My Documents\\tree\\sub\\deeper\\z"), "");
    std::vector<std::u16string> list;
    for (const std::string& name : names) {
        SetModified(Host("\\My Documents\\" + name), stamp);
        list.emplace_back(name.begin(), name.end());
    }
    Connect();
    auto transfer = Upload(RemoteText(remote_), list);
    ASSERT_NE(transfer, nullptr);
    ASSERT_TRUE(Run(*transfer));
    ExpectFinished();
    for (std::string name : names) {
        const fs::path local = Host("\\My Documents\\" + name);
        for (char& c : name)
            if (c == '\\') c = '/';
        SCOPED_TRACE(name);
        ASSERT_TRUE(fs::exists(remote_ / name));
        EXPECT_TRUE(ReadFile(remote_ / name) == ReadFile(local));
        EXPECT_EQ(ModifiedSeconds(remote_ / name), int64_t(stamp));
    }
}

// The folder's name would run a command if the remote shell expanded it.
TEST_F(ScpTest, ARemoteFolderNameIsTakenLiterally) {
    const std::string odd = "a\"b$(touch x)'c";
    fs::create_directories(remote_ / odd);
    fs::permissions(remote_ / odd, fs::perms::all);
    WriteFile(Host("\\My Documents\\f.txt"), "literal\n");
    fs::remove(home_ / "x");
    Connect();
    auto up = Upload(RemoteText(remote_ / odd), {u"f.txt"});
    ASSERT_NE(up, nullptr);
    ASSERT_TRUE(Run(*up));
    ExpectFinished();
    EXPECT_EQ(ReadFile(remote_ / odd / "f.txt"), "literal\n");

    window_.finished = false;
    auto down = Download({RemoteText(remote_ / odd / "f.txt")});
    ASSERT_NE(down, nullptr);
    ASSERT_TRUE(Run(*down));
    ExpectFinished();
    EXPECT_EQ(ReadFile(Host("\\My Documents\\in\\f.txt")), "literal\n");
    EXPECT_FALSE(fs::exists(home_ / "x"));
    EXPECT_FALSE(fs::exists(remote_ / "x"));
}

// A remote copy program that names files and folders outside the chosen folder: the transfer
// fails and nothing is written outside it.
TEST_F(ScpTest, NamesLeadingOutOfTheFolderFail) {
    const std::string records[] = {
        "C0644 3 ../x\\n", "D0755 0 ..\\n",    "C0644 3 /tmp/pelican-scp-absolute\\n",
        "C0644 3 a/b\\n",  "D0755 0 ../up\\n", "D0755 0 in\\nC0644 3 ..\\n",
    };
    int index = 0;
    for (const std::string& record : records) {
        SCOPED_TRACE(record);
        window_.finished = window_.failed = false;
        Connect(Script("hostile" + std::to_string(index++) + ".sh",
                       "head -c 1 >/dev/null\nprintf '" + record + "abc\\0'\nhead -c 1 >/dev/null\n"));
        // Any top-level name is requested: what fails here is the way out of the folder.
        auto transfer = Download({u"*"});
        ASSERT_NE(transfer, nullptr);
        ASSERT_TRUE(Run(*transfer));
        ExpectFailed();
        EXPECT_EQ(transfer->result.load(), TRANSFER_INVALID_COMMAND);
        transfer.reset();
        window_.transfer = nullptr;
        link_->Close(1);
        link_.reset();
    }
    EXPECT_FALSE(fs::exists(Host("\\My Documents\\x")));
    EXPECT_FALSE(fs::exists(Host("\\My Documents\\up")));
    EXPECT_FALSE(fs::exists("/tmp/pelican-scp-absolute"));
    // Only what the last case's good folder record made is there.
    std::vector<std::string> made;
    for (const auto& entry : fs::recursive_directory_iterator(Host("\\My Documents")))
        made.push_back(entry.path().string());
    EXPECT_EQ(made.size(), 2u);  // in, in/in
}

// The server chooses the names it sends: at the top level only what was asked for is taken,
// by name or by the request's pattern, and a refused name writes nothing at all.
TEST_F(ScpTest, NamesThatWereNotRequestedFailAndWriteNothing) {
    const fs::path in = Host("\\My Documents\\in");
    WriteFile(in / "notes.txt", "mine\n");
    struct Case {
        const char* what;
        std::u16string request;
        std::string records;
    };
    const Case refused[] = {
        {"a dot file", u"/srv/a.txt", "C0644 3 .profile\\nabc\\0"},
        {"a folder where a file was asked for", u"a.txt",
         "D0755 0 .ssh\\nC0644 3 authorized_keys\\nabc\\0E\\n"},
        {"a file the folder holds", u"a.txt", "C0644 3 notes.txt\\nabc\\0"},
        {"the requested file, then another", u"a.txt", "C0644 3 a.txt\\nabc\\0C0644 3 b.txt\\nabc\\0"},
        {"outside the pattern", u"dir/*.txt", "C0644 3 a.log\\nabc\\0"},
        {"case differs", u"a.txt", "C0644 3 A.txt\\nabc\\0"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.what);
        auto transfer = DownloadFromScript(c.records, {c.request});
        ASSERT_NE(transfer, nullptr);
        ExpectFailed();
        EXPECT_EQ(transfer->result.load(), TRANSFER_INVALID_COMMAND);
        transfer.reset();
        std::vector<std::string> made;
        for (const auto& entry : fs::recursive_directory_iterator(in)) made.push_back(entry.path().filename());
        // The requested file of the fourth case came first and is the one written.
        std::vector<std::string> expected = {"notes.txt"};
        if (std::string(c.what).find("then another") != std::string::npos) expected.insert(expected.begin(), "a.txt");
        std::sort(made.begin(), made.end());
        EXPECT_EQ(made, expected);
        EXPECT_EQ(ReadFile(in / "notes.txt"), "mine\n");
        fs::remove(in / "a.txt");
    }
    const Case accepted[] = {
        {"a pattern", u"dir/[a-c]?.t*", "C0644 3 b1.txt\\nabc\\0"},
        {"what a requested folder holds", u"/srv/tree/", "D0755 0 tree\\nC0644 3 .profile\\nabc\\0E\\n"},
    };
    for (const Case& c : accepted) {
        SCOPED_TRACE(c.what);
        auto transfer = DownloadFromScript(c.records, {u"other", c.request});
        ASSERT_NE(transfer, nullptr);
        ExpectFinished();
    }
    EXPECT_EQ(ReadFile(in / "b1.txt"), "abc");
    EXPECT_EQ(ReadFile(in / "tree" / ".profile"), "abc");
}

// A file that is there already is replaced only with the overwrite option; without it the
// transfer reads past its data and goes on.
TEST_F(ScpTest, AnExistingFileIsReplacedOnlyWhenAskedTo) {
    const fs::path in = Host("\\My Documents\\in");
    WriteFile(in / "a.txt", "mine\n");
    const std::string records = "C0644 3 a.txt\\nabc\\0C0644 2 b.txt\\nxy\\0";
    auto keep = DownloadFromScript(records, {u"a.txt", u"b.txt"}, 0);
    ExpectFinished();
    EXPECT_EQ(ReadFile(in / "a.txt"), "mine\n");
    EXPECT_EQ(ReadFile(in / "b.txt"), "xy");
    keep.reset();
    auto replace = DownloadFromScript(records, {u"a.txt", u"b.txt"}, TRANSFER_OVERWRITE);
    ExpectFinished();
    EXPECT_EQ(ReadFile(in / "a.txt"), "abc");
}

// The transfer is deleted while the server streams a file into it, again and again: the data
// sink never reaches a transfer that is gone (run under the address and thread sanitizers).
TEST_F(ScpTest, TeardownDuringAStreamingDownloadIsSafe) {
    constexpr int kRounds = 25;
    // The server counts a round's session until its copy program has exited, which under load
    // can be several rounds later: with room for every round, no open is refused for that.
    std::string error;
    const peers::Peer* server =
        peers::Shared("sshd.sh", {"MaxSessions=" + std::to_string(kRounds + 1)}, &error);
    ASSERT_NE(server, nullptr) << error;
    ConnectTo(server->Port(), account_.user, account_.password,
              Script("stream.sh",
                     "head -c 1 >/dev/null\nprintf 'C0644 1000000000 big\\n'\n"
                     "head -c 1 >/dev/null\nexec cat /dev/zero\n"));
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        window_.finished = window_.failed = false;
        auto transfer = Download({u"big"});
        ASSERT_NE(transfer, nullptr);
        window_.transfer = transfer.get();
        ASSERT_TRUE(transfer->Start(window_.Window()));
        // Later rounds stop at different points of the stream.
        const int64_t enough = int64_t(round % 5) * 100000 + 1;
        ASSERT_TRUE(window_.RunUntil(
            [&] { return transfer->done.load() >= enough || transfer->failed.load() != 0; }, 30));
        ASSERT_EQ(transfer->failed.load(), 0) << "result " << int(transfer->result.load());
        window_.transfer = nullptr;
        transfer.reset();
    }
}

// The server refuses the session of the copy program: the transfer fails at once, without
// waiting out the time allowed for the server's answer.
TEST_F(ScpTest, ARefusedSessionFailsAtOnce) {
    // The terminal's own session takes the only one the server allows.
    std::string error;
    const peers::Peer* server = peers::Shared("sshd.sh", {"MaxSessions=1"}, &error);
    ASSERT_NE(server, nullptr) << error;
    ConnectTo(server->Port(), account_.user, account_.password);
    auto transfer = Download({RemoteText(remote_ / "a.bin")});
    ASSERT_NE(transfer, nullptr);
    window_.transfer = transfer.get();
    ASSERT_TRUE(transfer->Start(window_.Window()));
    ASSERT_TRUE(window_.Run(10));
    ExpectFailed();
    EXPECT_EQ(transfer->result.load(), TRANSFER_ABORTED);
    window_.transfer = nullptr;
}

// The remote side goes away halfway through a file: failed, never finished.
TEST_F(ScpTest, AChannelEndingMidFileFails) {
    WriteFile(Host("\\My Documents\\big.bin"), TestBytes(8 << 20, 5));
    struct Case {
        const char* what;
        std::string script;
        bool upload;
        std::u16string status = u"";  // the last status shown, when it is certain
    };
    const Case cases[] = {
        {"upload, warning for the time record",
         "printf '\\0'\nhead -c 1 >/dev/null\nprintf '\\001no times here\\n'\nsleep 2\n", true,
         u"no times here - File transfer aborted."},
        {"download",
         "head -c 1 >/dev/null\nprintf 'C0644 1000000 big\\n'\nhead -c 1 >/dev/null\nhead -c 5000 "
         "/dev/zero\n",
         false},
        {"upload",
         "printf '\\0'\nhead -c 1 >/dev/null\nprintf '\\0'\nhead -c 1 >/dev/null\nprintf '\\0'\n"
         "head -c 300000 >/dev/null\n",
         true},
        {"upload, error line",
         "printf '\\0'\nhead -c 1 >/dev/null\nprintf '\\0'\nhead -c 1 >/dev/null\nprintf '\\0'\n"
         "head -c 300000 >/dev/null\nprintf '\\002disk full\\n'\nsleep 2\n",
         true},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        window_.finished = window_.failed = false;
        window_.statuses.clear();
        Connect(Script("early" + std::to_string(index++) + ".sh", c.script));
        std::unique_ptr<IDvFileTransfer> transfer;
        if (c.upload) {
            transfer = Upload(u".", {u"big.bin"});
        } else {
            transfer = Download({u"big"});
        }
        ASSERT_NE(transfer, nullptr);
        ASSERT_TRUE(Run(*transfer));
        ExpectFailed();
        if (!c.status.empty()) {
            ASSERT_FALSE(window_.statuses.empty());
            EXPECT_TRUE(window_.statuses.back() == c.status);
        }
        transfer.reset();
        window_.transfer = nullptr;
        link_->Close(1);
        link_.reset();
    }
}

}  // namespace
