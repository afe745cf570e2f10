// What the terminal-session tests against real servers share: the driver's part of a
// connection (the socket and the identification lines), the session's run on a thread of its
// own, and the output of its channels.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "net/link_events.h"
#include "platform/files.h"
#include "platform/net.h"
#include "ssh/options/method_names.h"
#include "ssh/ssh2/ssh2_terminal_session.h"
#include "ssh/ssh_client.h"
#include "tests/ssh_integration/transport_peer.h"

namespace terminal_peer {

constexpr auto kWait = std::chrono::seconds(60);

// What a channel's sink received, with a wait for a piece of text.
struct Output {
    std::mutex lock;
    std::condition_variable grown;
    std::string text;

    static void Sink(const uint8_t* bytes, int32_t length, void* context) {
        auto* output = static_cast<Output*>(context);
        std::lock_guard guard(output->lock);
        output->text.append(reinterpret_cast<const char*>(bytes), size_t(length));
        output->grown.notify_all();
    }
    // True once the text holds the piece after the previous piece found. Each byte is looked
    // at about once however the text grows.
    bool WaitFor(const std::string& piece) {
        std::unique_lock guard(lock);
        size_t at = std::string::npos;
        const bool found = grown.wait_for(guard, kWait, [&] {
            at = text.find(piece, from_);
            if (at == std::string::npos && text.size() >= piece.size())
                from_ = std::max(from_, text.size() - piece.size() + 1);
            return at != std::string::npos;
        });
        if (found) from_ = at + piece.size();
        return found;
    }

  private:
    size_t from_ = 0;
};

inline int32_t OnEvent(int32_t code, intptr_t argument, intptr_t /*userData*/) {
    if (code == LINKEVT_MESSAGE_BOX) reinterpret_cast<IDvSshConfirmPrompt*>(argument)->result = 6;
    if (code == LINKEVT_GET_TERMINAL_SIZE) {
        auto* size = reinterpret_cast<IDvSshTerminalSize*>(argument);
        size->columns = 80;
        size->rows = 24;
    }
    return 0;
}

class TerminalRunTest : public transport_peer::DataFolderTest {
  protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(DataFolderTest::SetUp());
        ws::WSADATA data;
        ASSERT_EQ(ws::WSAStartup(MAKEWORD(2, 0), &data), 0);
    }
    void TearDown() override {
        if (socket_ != ws::INVALID_SOCKET) ws::shutdown(socket_, ws::SD_BOTH);
        if (run_.joinable()) run_.join();
        session_.reset();
        if (socket_ != ws::INVALID_SOCKET) ws::closesocket(socket_);
        ws::WSACleanup();
        DataFolderTest::TearDown();
    }

    // Connects, exchanges the identification lines (the driver's part) and runs the session on
    // a thread of its own, logging in with the password.
    void Start(int port, const std::string& user, const std::string& password) {
        socket_ = ws::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
        ws::sockaddr_in address{};
        address.sin_family = ws::AF_INET;
        address.sin_port = ws::htons(ws::u_short(port));
        address.sin_addr.s_addr = ws::htonl(ws::INADDR_LOOPBACK);
        ASSERT_EQ(ws::connect(socket_, reinterpret_cast<const ws::sockaddr*>(&address), sizeof address), 0);
        const std::string mine = std::string(kSsh2ClientVersion) + "\r\n";
        ASSERT_EQ(ws::send(socket_, mine.data(), int(mine.size()), 0), int(mine.size()));
        std::string line;
        char c = 0;
        while (ws::recv(socket_, &c, 1, 0) == 1 && c != '\n') line += c;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        ASSERT_EQ(line.rfind("SSH-2.0-", 0), 0u) << line;

        options_.host.Assign("127.0.0.1", -1);
        options_.port = port;
        options_.userName.Assign(user.c_str(), -1);
        options_.password.Assign(password.c_str(), -1);
        options_.clientVersion.Assign(kSsh2ClientVersion, -1);
        options_.serverVersion.Assign(line.c_str(), -1);
        options_.SetString(kSshKeyTerminalType, "vt100");
        options_.callback = callback_;
        options_.userData = userData_;
        uint8_t* slots = options_.ssh2Methods + kSsh2UserAuthOffset;
        std::memset(slots, kNoMethod, kSsh2UserAuthSlots);
        for (uint8_t i = 0; kSsh2UserAuthNames[i]; ++i)
            if (std::strcmp(kSsh2UserAuthNames[i], "password") == 0) slots[0] = i;

        session_ = std::make_unique<IDvSsh2TerminalSession>();
        session_->SetDataFolder(u"\\ssh");
        if (beforeRun_) beforeRun_();
        run_ = std::thread([this] {
            ran_ = session_->Run(socket_, options_.ssh2Methods, &options_, Output::Sink, &terminal_);
        });
    }
    // Waits until the packet loop runs (channels and requests from this thread need it) or the
    // session has ended; true for the loop.
    bool WaitLoop() {
        const auto until = std::chrono::steady_clock::now() + kWait;
        while (!(session_->Flags() & kSsh2LoopRunning) && !session_->IsClosed() &&
               std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return (session_->Flags() & kSsh2LoopRunning) != 0;
    }
    bool Type(const std::string& text) {
        return session_->Send(reinterpret_cast<const uint8_t*>(text.data()), int32_t(text.size())) ==
               int32_t(text.size());
    }
    // The run's end (it ends by itself or after something the test did), and its result.
    bool WaitRun() {
        run_.join();
        return ran_;
    }

    // The owner of the session's events, and what a test sets on the session before it runs.
    IDvSshOwnerCallback callback_ = OnEvent;
    intptr_t userData_ = 0;
    std::function<void()> beforeRun_;

    ws::SOCKET socket_ = ws::INVALID_SOCKET;
    IDvSSH::OPT_LINK options_;
    std::unique_ptr<IDvSsh2TerminalSession> session_;
    std::thread run_;
    bool ran_ = false;
    Output terminal_;
};

}  // namespace terminal_peer
