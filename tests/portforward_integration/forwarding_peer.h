// What the forwarding tests against Debian's sshd share: a forwarding connection logged in as
// the test account, its events, plain client sockets, the descriptors of the process, and the
// commands (curl, socat) run as SOCKS clients.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "net/link_events.h"
#include "portforward/forwarding/forward_connection.h"
#include "tests/peers/peer.h"
#include "tests/ssh_integration/loopback_socket.h"
#include "tests/ssh_integration/transport_peer.h"

namespace forwarding_peer {

// The connection's events: started, closed and the open bridges.
struct Events {
    std::mutex lock;
    std::condition_variable changed;
    bool started = false;
    bool closed = false;
    std::atomic<int> localBridges = 0;
    std::atomic<int> remoteBridges = 0;

    bool Wait(bool Events::*flag) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(transport_peer::kWaitSeconds), [&] {
            return this->*flag || closed;
        }) && this->*flag;
    }
    static int32_t OnEvent(int32_t code, intptr_t argument, intptr_t userData) {
        auto* events = reinterpret_cast<Events*>(userData);
        if (code == LINKEVT_MESSAGE_BOX) reinterpret_cast<IDvSshConfirmPrompt*>(argument)->result = 6;
        if (code == LINKEVT_BRIDGE) {
            if (argument == BRIDGE_LOCAL_OPENED) ++events->localBridges;
            if (argument == BRIDGE_LOCAL_CLOSED) --events->localBridges;
            if (argument == BRIDGE_REMOTE_OPENED) ++events->remoteBridges;
            if (argument == BRIDGE_REMOTE_CLOSED) --events->remoteBridges;
        }
        bool Events::*flag = nullptr;
        if (code == LINKEVT_SSH_STARTED) flag = &Events::started;
        if (code == LINKEVT_STATE && argument == LINKSTATE_CLOSED) flag = &Events::closed;
        if (flag) {
            std::lock_guard guard(events->lock);
            events->*flag = true;
            events->changed.notify_all();
        }
        return 0;
    }
};

// A connection to the server as the account, not started.
inline std::unique_ptr<IDvForwardConnection> MakeConnection(const peers::Peer& sshd,
                                                            const peers::TestAccount& account,
                                                            Events& events) {
    auto connection = std::make_unique<IDvForwardConnection>(nullptr);
    IDvSSH::OPT_LINK& options = connection->Options();
    options.host.Assign("127.0.0.1", -1);
    options.port = sshd.Port();
    options.userName.Assign(account.user.c_str(), -1);
    options.password.Assign(account.password.c_str(), -1);
    options.callback = Events::OnEvent;
    options.userData = intptr_t(&events);
    connection->SetDataFolder(u"\\ssh");
    return connection;
}

// The test account, the server with no options of the test's own, and the web server holding
// one page with the given name and text.
inline void StartSshdAndWeb(peers::TestAccount* account, const peers::Peer** sshd, const peers::Peer** http,
                            const std::string& page, const std::string& text) {
    std::string error;
    ASSERT_TRUE(peers::EnsureTestAccount(account, &error)) << error;
    *sshd = peers::Shared("sshd.sh", {}, &error);
    ASSERT_NE(*sshd, nullptr) << error;
    *http = peers::Shared("http_server.sh", {}, &error);
    ASSERT_NE(*http, nullptr) << error;
    std::ofstream(std::filesystem::path((*http)->Value("dir")) / page) << text;
}

// A connected client socket to 127.0.0.1:port, or INVALID_SOCKET.
inline ws::SOCKET ConnectLocal(int port) {
    const ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
    ws::sockaddr_in address{};
    address.sin_family = ws::AF_INET;
    address.sin_port = ws::htons(ws::u_short(port));
    address.sin_addr.s_addr = ws::htonl(ws::INADDR_LOOPBACK);
    if (ws::connect(s, reinterpret_cast<ws::sockaddr*>(&address), int(sizeof address)) != 0) {
        ws::closesocket(s);
        return ws::INVALID_SOCKET;
    }
    return s;
}

// Reads exactly n bytes; fewer when the connection ends first.
inline std::string ReadAll(ws::SOCKET s, size_t n) {
    std::string out;
    char buffer[16384];
    while (out.size() < n) {
        const int got = ws::recv(s, buffer, int(std::min(sizeof buffer, n - out.size())), 0);
        if (got <= 0) break;
        out.append(buffer, size_t(got));
    }
    return out;
}

// Whether the peer ends the connection (recv gives 0 or an error) before anything arrives.
inline bool SeesEnd(ws::SOCKET s) {
    char c;
    return ws::recv(s, &c, 1, 0) <= 0;
}

inline int CountDescriptors() {
    int n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// The command's exit status and what it printed on standard output.
inline int RunCommand(const std::string& command, std::string* output) {
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        if (output) output->append(buffer, n);
    return pclose(pipe);
}

// Polls the condition for up to `limit` (ten seconds unless said).
template <typename Condition>
inline bool Eventually(Condition condition, std::chrono::seconds limit = std::chrono::seconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

// A target that writes to its one client for as long as the client is there.
class FloodTarget {
  public:
    FloodTarget() {
        // Its own use of the sockets, which outlives the connection's.
        ws::WSADATA data;
        ws::WSAStartup(MAKEWORD(2, 0), &data);
        listener_ = BindLoopback(&port_);
        ws::listen(listener_, 1);
        thread_ = std::thread([this] {
            client_ = ws::accept(listener_, nullptr, nullptr);
            if (client_ == ws::INVALID_SOCKET) return;
            const std::string chunk(65536, 'f');
            while (ws::send(client_, chunk.data(), int(chunk.size()), 0) > 0) sent_ += chunk.size();
        });
    }
    ~FloodTarget() {
        // Wakes the accept or the send, whichever the thread is in.
        ws::shutdown(listener_, ws::SD_BOTH);
        const ws::SOCKET client = client_.load();
        if (client != ws::INVALID_SOCKET) ws::shutdown(client, ws::SD_BOTH);
        thread_.join();
        if (client_.load() != ws::INVALID_SOCKET) ws::closesocket(client_.load());
        ws::closesocket(listener_);
        ws::WSACleanup();
    }
    int Port() const { return port_; }
    size_t Sent() const { return sent_.load(); }

  private:
    int port_ = 0;
    ws::SOCKET listener_ = ws::INVALID_SOCKET;
    std::atomic<ws::SOCKET> client_ = ws::INVALID_SOCKET;
    std::atomic<size_t> sent_ = 0;
    std::thread thread_;
};

}  // namespace forwarding_peer
