// The SFTP client against Debian's OpenSSH server with its sftp-server, logged in with the test
// account: the login folder, a folder of 5,000 entries, links to folders and files and
// dangling ones, paths written with a tilde, blanks and slashes, and attributes.
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "tests/peers/peer.h"
#include "tests/sftp_integration/sftp_session_fixture.h"

namespace {

namespace fs = std::filesystem;

// Checks the SFTP client's answers against a directory tree the test builds itself on the same
// machine, so the expected names, sizes and link targets are known exactly. One server and one
// account serve the whole suite, while every test gets its own temporary tree and a newly
// logged-in client. Tests write through the local file system and read back through the client, so
// files must be complete on disk before a listing starts.
class SshdSftpTest : public SftpSessionTest {
  protected:
    static void SetUpTestSuite() {
        std::string error;
        ASSERT_TRUE(peers::EnsureTestAccount(&account_, &error)) << error;
        server_ = peers::Shared("sshd.sh", {"Subsystem=sftp /usr/lib/openssh/sftp-server"}, &error);
        ASSERT_NE(server_, nullptr) << error;
        const passwd* entry = getpwnam(account_.user.c_str());
        ASSERT_NE(entry, nullptr);
        // Copied into a string because getpwnam returns storage that a later call may overwrite.
        home_ = entry->pw_dir;
    }
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(SftpSessionTest::SetUp());
        // A folder the account can read, outside its home.
        char pattern[] = "/tmp/sftp-test-XXXXXX";
        // mkdtemp writes the chosen name over the X's, so the pattern has to be a writable array,
        // and tree_ is taken from it only afterwards.
        ASSERT_NE(mkdtemp(pattern), nullptr);
        tree_ = pattern;
        // mkdtemp creates the folder with mode 0700; the account the server runs as needs read and
        // search permission to list it.
        chmod(tree_.c_str(), 0755);
        // Still null if the suite's set-up stopped early, and the next line dereferences it.
        ASSERT_NE(server_, nullptr);
        ASSERT_NE(Connect(server_->Port(), account_.user, account_.password), nullptr);
    }
    void TearDown() override {
        // The client and session end before the tree they may be reading is removed.
        SftpSessionTest::TearDown();
        std::error_code ignored;
        fs::remove_all(tree_, ignored);
    }
    void MakeFile(const std::string& path, size_t size) {
        // The unnamed stream is destroyed at the end of the statement, which flushes and closes
        // the file, so its full size is visible to the next listing.
        std::ofstream(tree_ + "/" + path) << std::string(size, 'x');
    }

    static inline peers::TestAccount account_;
    static inline const peers::Peer* server_ = nullptr;
    static inline std::string home_;
    std::string tree_;
};

TEST_F(SshdSftpTest, TheLoginFolderAndPathsWrittenLooselyOpenAsTheirCanonicalForm) {
    fs::create_directories(tree_ + "/sub");
    const struct {
        std::u16string given;
        std::u16string opened;
    } cases[] = {
        {u".", Wide(home_)},
        {u"", Wide(home_)},
        {u"~", Wide(home_)},
        {Wide(tree_ + "/sub/"), Wide(tree_ + "/sub")},
        {Wide(tree_ + "//sub///"), Wide(tree_ + "/sub")},
        {Wide(" " + tree_ + "/sub "), Wide(tree_ + "/sub")},
        {Wide(tree_ + "/sub/../sub"), Wide(tree_ + "/sub")},
    };
    for (const auto& c : cases) {
        IDvWideString path(c.given.c_str());
        ASSERT_TRUE(client_->OpenFolder(path)) << std::string(c.given.begin(), c.given.end());
        // OpenFolder rewrites its argument: a path given as "//sub///" under the tree comes back
        // ending in "/sub".
        EXPECT_EQ(std::u16string(path.Text()), c.opened);
    }
    IDvWideString missing(Wide(tree_ + "/none").c_str());
    EXPECT_FALSE(client_->OpenFolder(missing));
    // A missing folder fails only that request; the channel stays open.
    EXPECT_FALSE(client_->ChannelLost());
}

TEST_F(SshdSftpTest, AFolderOfFiveThousandEntriesIsListedWhole) {
    std::vector<std::u16string> expected;
    for (int i = 0; i < 5000; ++i) {
        // Names and sizes both follow from i: 14 gives "file-14 with blanks" with 1 byte, 15 gives
        // "file-15" with 2.
        const std::string name = "file-" + std::to_string(i) + (i % 7 == 0 ? " with blanks" : "");
        MakeFile(name, size_t(i % 13));
        expected.push_back(Wide(name));
    }
    fs::create_directories(tree_ + "/folder");
    expected.push_back(u"folder");
    // Names() returns sorted names, so the expected list needs the same order to compare equal.
    std::sort(expected.begin(), expected.end());
    std::vector<IDvSftpEntry> entries;
    ASSERT_TRUE(client_->ListFolder(Wide(tree_).c_str(), entries));
    EXPECT_EQ(Names(entries), expected);
    for (const IDvSftpEntry& entry : entries) {
        if (entry.name == u"folder") {
            EXPECT_TRUE(entry.IsFolder());
        } else {
            EXPECT_EQ(entry.kind, kSftpEntryFile);
            // Skips the five characters of "file-"; stoul stops at the first blank, so "file-14
            // with blanks" yields 14, and 14 % 13 is the 1 byte written.
            EXPECT_EQ(entry.size, std::stoul(std::string(entry.name.begin() + 5, entry.name.end())) % 13);
        }
    }
    // The handle was closed: the same listing again, and back up to the parent.
    entries.clear();
    ASSERT_TRUE(client_->ListFolder(Wide(tree_).c_str(), entries));
    EXPECT_EQ(entries.size(), expected.size());
    entries.clear();
    ASSERT_TRUE(client_->ListFolder(u"/tmp", entries));
    const std::u16string leaf = Wide(fs::path(tree_).filename().string());
    // Other programs may keep entries in /tmp, so only this tree's own name is counted, and it
    // must appear exactly once.
    EXPECT_EQ(
        std::count_if(entries.begin(), entries.end(), [&](const IDvSftpEntry& e) { return e.name == leaf; }),
        1);
}

TEST_F(SshdSftpTest, LinksShowTheirTargetsAndOpenAsWhatTheyPointTo) {
    fs::create_directories(tree_ + "/real");
    MakeFile("plain", 3);
    fs::create_directory_symlink(tree_ + "/real", tree_ + "/to-folder");
    // A relative target, unlike the other two links, to show that the display text keeps the
    // target as stored instead of resolving it.
    fs::create_symlink("plain", tree_ + "/to-file");
    fs::create_symlink(tree_ + "/gone", tree_ + "/dangling");
    std::vector<IDvSftpEntry> entries;
    ASSERT_TRUE(client_->ListFolder(Wide(tree_).c_str(), entries));
    // The kind combines bits: a link also carries the folder or file bit of its target, and a
    // dangling one counts as a file. Entries that are not links have an empty display text.
    const struct {
        std::u16string name;
        uint8_t kind;
        std::u16string shown;
    } cases[] = {
        {u"to-folder", kSftpEntryLink | kSftpEntryFolder, u"to-folder -> " + Wide(tree_ + "/real")},
        {u"to-file", kSftpEntryLink | kSftpEntryFile, u"to-file -> plain"},
        {u"dangling", kSftpEntryLink | kSftpEntryFile, u"dangling -> " + Wide(tree_ + "/gone")},
        {u"real", kSftpEntryFolder, u""},
        {u"plain", kSftpEntryFile, u""},
    };
    // An exact count also rules out extra entries such as "." and "..".
    ASSERT_EQ(entries.size(), std::size(cases));
    for (const auto& c : cases) {
        auto found = std::find_if(entries.begin(), entries.end(),
                                  [&](const IDvSftpEntry& e) { return e.name == c.name; });
        ASSERT_NE(found, entries.end());
        EXPECT_EQ(found->kind, c.kind) << std::string(c.name.begin(), c.name.end());
        EXPECT_EQ(found->displayText, c.shown);
    }
    IDvWideString link(Wide(tree_ + "/to-folder").c_str());
    ASSERT_TRUE(client_->OpenFolder(link));
    // Opening a link yields the path of the folder it points to, not the link's own.
    EXPECT_EQ(std::u16string(link.Text()), Wide(tree_ + "/real"));
    IDvSftpAttributes attributes;
    ASSERT_TRUE(client_->Stat(Wide(tree_ + "/plain").c_str(), &attributes));
    // The permissions field holds the file type beside the access bits, so the mask isolates the
    // type.
    EXPECT_EQ(attributes.permissions & kSftpTypeMask, kSftpTypeFile);
    EXPECT_FALSE(client_->Stat(Wide(tree_ + "/gone").c_str(), &attributes));
}

}  // namespace
