// An SSH2 session to a real server with an SFTP client on it, for the SFTP tests.
#pragma once

#include <string>
#include <vector>

#include "tests/ssh_integration/ssh2_terminal_peer.h"
#include "transfer/sftp/sftp_client.h"

class SftpSessionTest : public terminal_peer::TerminalRunTest {
  protected:
    void TearDown() override {
        DropClient();
        terminal_peer::TerminalRunTest::TearDown();
    }
    // Logs in, and opens the client (null when the server refuses the subsystem).
    IDvSftpClient* Connect(int port, const std::string& user, const std::string& password) {
        Start(port, user, password);
        EXPECT_TRUE(WaitLoop());
        client_ = IDvSftpClient::Create(session_.get(), nullptr, 0);
        return client_;
    }
    void DropClient() {
        if (!client_) return;
        client_->CloseChannel();
        IDvSftpClient::Destroy(client_);
        client_ = nullptr;
    }
    static std::vector<std::u16string> Names(const std::vector<IDvSftpEntry>& entries) {
        std::vector<std::u16string> names;
        for (const IDvSftpEntry& entry : entries) names.push_back(entry.name);
        std::sort(names.begin(), names.end());
        return names;
    }
    static std::u16string Wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

    IDvSftpClient* client_ = nullptr;
};
