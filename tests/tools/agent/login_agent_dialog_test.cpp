// The Login Agent dialog on the test device: its rows and header (compared with a reference
// picture), keys added from the key folder through the file browser and taken back by Cancel,
// removals applied only on OK (also for an entry the engine forgot meanwhile), Remove All, and
// a key file without its public file.
#include <openssl/evp.h>

#include <cstdlib>
#include <string>

#include "net/link_events.h"
#include "platform/clock.h"
#include "platform/list_view.h"
#include "ssh/keys/known_hosts.h"
#include "ssh/options/ssh_options.h"
#include "tests/common/file_views/file_views_test_support.h"
#include "tools/agent/login_agent_dialog.h"

namespace {

using platform::testing::PressKey;
using platform::testing::RunUntilIdle;

constexpr UINT kKeysFolderNote = 0;

class LoginAgentDialogTest : public FileViewsTest {
  protected:
    IDvAgentEntry* Hold(const char* kind, const std::string& key, const char16_t* label) {
        if (!agent_) agent_ = std::make_unique<IDvAgentList>();
        keys_.push_back(key);
        IDvSshAgentRecord record;
        record.kind = kind;
        record.key = reinterpret_cast<const uint8_t*>(keys_.back().data());
        record.keyLength = int32_t(keys_.back().size());
        static uint8_t secret[] = {1, 2, 3};
        record.value = secret;
        record.valueLength = 3;
        record.label = label;
        return agent_->Add(record);
    }
    static HWND List(HWND dialog) { return GetDlgItem(dialog, 100); }
    static std::u16string Cell(HWND list, int row, int column) {
        char16_t text[260] = {};
        LVITEMW item{};
        item.iSubItem = column;
        item.pszText = text;
        item.cchTextMax = 260;
        SendMessageW(list, LVM_GETITEMTEXTW, WPARAM(row), reinterpret_cast<LPARAM>(&item));
        return text;
    }
    static int Rows(HWND dialog) { return int(SendMessageW(List(dialog), LVM_GETITEMCOUNT, 0, 0)); }
    static void Command(HWND dialog, WORD command) {
        PostMessageW(dialog, WM_COMMAND, command, 0);
        RunUntilIdle();
    }
    static void Key(int key) {
        PressKey(key);
        RunUntilIdle();
    }
    // The next file browser checks its first row and presses OK.
    void PickFirstFile() {
        device_.Script().AnswerDialog(IDCANCEL, [](HWND) {
            RunUntilIdle();
            Key(VK_SPACE);
            platform::PressSoftKey(0);
            RunUntilIdle();
        });
    }
    bool Asked(const std::u16string& piece) {
        for (const std::u16string& asked : device_.Script().Asked())
            if (asked.find(piece) != std::u16string::npos) return true;
        return false;
    }
    void MakeKeyPair(const std::string& name) {
        const std::string path = Host("\\ssh\\keys\\" + name).string();
        std::filesystem::create_directories(Host("\\ssh\\keys"));
        ASSERT_EQ(
            std::system(("ssh-keygen -q -t rsa -b 1024 -m PEM -N '' -f '" + path + "' >/dev/null").c_str()),
            0);
    }

    std::unique_ptr<IDvAgentList> agent_;
    std::vector<std::string> keys_;
};

// An SSH1 identity: 16 modulus bits, e = 65537, n = 0xC35F.
const std::string kSsh1Identity("\0\0\0\x10\0\x11\x01\x00\x01\0\x10\xC3\x5F", 13);

TEST_F(LoginAgentDialogTest, RowsShowTypeFingerprintAndLabel) {
    Hold("ssh-password", std::string(16, 'p'), nullptr);
    Hold("ssh-rsa1", kSsh1Identity, u"old identity");
    Hold("ssh-dss", std::string("\0\0\0\x07ssh-dss-fixed-dsa-blob", 26), u"id_dsa");
    Hold("ssh-rsa", std::string("\0\0\0\x07ssh-rsa-fixed-rsa-blob", 26), u"id_rsa");
    IDvLoginAgentDialog dialog(agent_, true, false, u"\\ssh\\keys");
    WhenShown([&](HWND window) {
        HWND list = List(window);
        ASSERT_EQ(Rows(window), 4);
        // Newest first; the fingerprint is MD5 over the stored key (modulus then exponent for SSH1).
        EXPECT_EQ(Cell(list, 0, 0), u"ssh-rsa");
        EXPECT_EQ(Cell(list, 0, 2), u"id_rsa");
        uint8_t digest[16];
        EVP_Digest(keys_[3].data(), keys_[3].size(), digest, nullptr, EVP_md5(), nullptr);
        char expected[kFingerprintTextBytes];
        FormatFingerprint(expected, digest);
        EXPECT_EQ(Cell(list, 0, 1), std::u16string(expected, expected + 47));
        const uint8_t ssh1[] = {0xC3, 0x5F, 0x01, 0x00, 0x01};
        EVP_Digest(ssh1, sizeof ssh1, digest, nullptr, EVP_md5(), nullptr);
        FormatFingerprint(expected, digest);
        EXPECT_EQ(Cell(list, 2, 0), u"ssh-rsa1");
        EXPECT_EQ(Cell(list, 2, 1), std::u16string(expected, expected + 47));
        EXPECT_EQ(Cell(list, 3, 0), u"ssh-password");
        EXPECT_EQ(Cell(list, 3, 2), u"");
        ExpectScreenMatches("login_agent", "agent");
        // The switch shows in the header at once.
        Command(window, IDM_AGENT_TOGGLE);
        ExpectScreenMatches("login_agent_disabled", "agent");
    });
    EXPECT_FALSE(dialog.Run(owner_));
    EXPECT_FALSE(dialog.enabled);
    // Cancel kept every entry.
    int entries = 0;
    for (const IDvAgentEntry* e = agent_->Head(); e; e = e->next) ++entries;
    EXPECT_EQ(entries, 4);
}

TEST_F(LoginAgentDialogTest, CancelTakesBackAddedKeysAndRemovesNothing) {
    ASSERT_NO_FATAL_FAILURE(MakeKeyPair("id"));
    IDvAgentEntry* held = Hold("ssh-password", std::string(16, 'p'), nullptr);
    const uint32_t heldSerial = held->serial;
    IDvLoginAgentDialog dialog(agent_, true, false, u"\\ssh\\keys");
    WhenShown([&](HWND window) {
        PickFirstFile();
        Command(window, IDM_AGENT_ADD_KEYS);
        ASSERT_EQ(Rows(window), 2);
        EXPECT_EQ(Cell(List(window), 1, 0), u"ssh-rsa");
        EXPECT_EQ(Cell(List(window), 1, 2), u"id");
        // The same key again adds nothing and says nothing.
        PickFirstFile();
        Command(window, IDM_AGENT_ADD_KEYS);
        EXPECT_EQ(Rows(window), 2);
        // The first row (the password) is selected: removed from the view only.
        device_.Script().AnswerDialog(IDYES);
        Command(window, IDM_AGENT_REMOVE_SELECTED);
        EXPECT_EQ(Rows(window), 1);
        EXPECT_TRUE(agent_->FindSerial(heldSerial));
    });
    EXPECT_FALSE(dialog.Run(owner_));
    ASSERT_TRUE(agent_);
    EXPECT_EQ(agent_->Head(), agent_->FindSerial(heldSerial));
    EXPECT_EQ(agent_->Head()->next, nullptr);
}

TEST_F(LoginAgentDialogTest, OkAppliesRemovalsSkippingEntriesForgottenMeanwhile) {
    Hold("ssh-password", std::string(16, 'a'), nullptr);
    IDvAgentEntry* second = Hold("ssh-password", std::string(16, 'b'), nullptr);
    IDvLoginAgentDialog dialog(agent_, true, false, u"\\ssh\\keys");
    WhenShown([&](HWND window) {
        device_.Script().AnswerDialog(IDYES);
        Command(window, IDM_AGENT_REMOVE_SELECTED);  // the newest: `second`
        // A session's FORGET for that entry arrives while the dialog runs.
        agent_->Remove(second);
        ASSERT_EQ(Rows(window), 1);
        Command(window, IDOK);
    });
    EXPECT_TRUE(dialog.Run(owner_));
    ASSERT_TRUE(agent_);
    EXPECT_EQ(agent_->Head()->key[0], 'a');

    IDvLoginAgentDialog again(agent_, true, true, u"\\ssh\\keys");
    WhenShown([&](HWND window) {
        device_.Script().AnswerDialog(IDYES);
        Command(window, IDM_AGENT_REMOVE_ALL);
        EXPECT_EQ(Rows(window), 0);
        Command(window, IDM_AGENT_FORWARDING);
        Command(window, IDOK);
    });
    EXPECT_TRUE(again.Run(owner_));
    // Empty, the application holds no list.
    EXPECT_EQ(agent_, nullptr);
    EXPECT_FALSE(again.forwarding);
}

TEST_F(LoginAgentDialogTest, HoldingTheStylusOnARowOffersToRemoveThatRow) {
    Hold("ssh-password", std::string(16, 'a'), nullptr);
    Hold("ssh-password", std::string(16, 'b'), nullptr);
    IDvLoginAgentDialog dialog(agent_, true, false, u"\\ssh\\keys");
    WhenShown([&](HWND window) {
        HWND list = List(window);
        RECT label{LVIR_LABEL, 0, 0, 0};
        ASSERT_TRUE(SendMessageW(list, LVM_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&label)));
        POINT at{(label.left + label.right) / 2, (label.top + label.bottom) / 2};
        ClientToScreen(list, &at);
        device_.Script().AnswerPopupMenu(IDM_AGENT_REMOVE_SELECTED);
        device_.Script().AnswerDialog(IDYES);
        platform::testing::PenDown(at.x, at.y);
        platform::AdvanceManualClock(platform::kTapAndHoldMs);
        RunUntilIdle();
        platform::testing::PenUp(at.x, at.y);
        RunUntilIdle();
        ASSERT_EQ(Rows(window), 1);
        Command(window, IDOK);
    });
    EXPECT_TRUE(dialog.Run(owner_));
    ASSERT_TRUE(agent_);
    EXPECT_EQ(agent_->Head()->key[0], 'b');
    EXPECT_EQ(agent_->Head()->next, nullptr);
}

TEST_F(LoginAgentDialogTest, AKeyFileWithoutItsPublicFileIsRefused) {
    Write("\\ssh\\keys\\lonely", "-----BEGIN RSA PRIVATE KEY-----\n");
    IDvLoginAgentDialog dialog(agent_, true, false, u"\\ssh\\keys");
    WhenShown([&](HWND window) {
        PickFirstFile();
        device_.Script().AnswerMessageBox(IDOK);
        Command(window, IDM_AGENT_ADD_KEYS);
        EXPECT_EQ(Rows(window), 0);
    });
    EXPECT_FALSE(dialog.Run(owner_));
    EXPECT_TRUE(Asked(u"Paired public key file not found."));
    EXPECT_TRUE(Asked(u"\\ssh\\keys\\lonely.pub"));
    EXPECT_EQ(agent_, nullptr);
}

}  // namespace
