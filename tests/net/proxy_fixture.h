// A proxy server written for the tests, on 127.0.0.1 and a port the system chose. It accepts one
// connection and plays a script: for each exchange it reads the client's request (a known number
// of bytes, or up to a blank line), then sends its reply, whole or one byte at a time. After the
// script it closes its sending side (a proxy that ends early), or holds the connection open, and
// reads until the client closes.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net.h"
#include "tests/platform/net_test_support.h"

namespace proxy_test {

struct Exchange {
    size_t requestSize;  // 0: up to and including "\r\n\r\n"
    std::string reply;
};

enum class Pace { Whole, ByteByByte };
enum class Ending { Close, Hold };

class ScriptedProxy {
  public:
    // clientThread is the thread that talks to the proxy: a reply sent one byte at a time waits
    // after each byte until that thread sleeps again, so every byte reaches it in a read of its
    // own.
    ScriptedProxy(std::vector<Exchange> script, Pace pace, Ending ending, pid_t clientThread)
        : script_(std::move(script)), pace_(pace), ending_(ending), client_(clientThread) {
        listener_ = net_test::Listener(1);
        port_ = net_test::PortOf(listener_);
        thread_ = std::thread([this] { Run(); });
    }
    ~ScriptedProxy() { Finish(); }

    // Waits until the proxy has read everything the client sent before it closed its socket
    // (the client must have closed it). Closing the listener first ends a wait for a client
    // that never came. Returns every byte received.
    std::string Finish() {
        ws::closesocket(listener_);
        if (thread_.joinable()) thread_.join();
        return Received();
    }

    ws::u_short Port() const { return port_; }
    // The number of replies sent in full so far.
    size_t RepliesSent() const { return repliesSent_; }
    // Every byte the client sent so far.
    std::string Received() {
        std::lock_guard guard(lock_);
        return received_;
    }

  private:
    void Run() {
        ws::SOCKET s = ws::accept(listener_, nullptr, nullptr);
        if (s == ws::INVALID_SOCKET) return;
        for (const Exchange& exchange : script_) {
            if (!ReadRequest(s, exchange.requestSize)) break;
            SendReply(s, exchange.reply);
            ++repliesSent_;
        }
        if (ending_ == Ending::Close) ws::shutdown(s, ws::SD_SEND);
        char c;
        while (ws::recv(s, &c, 1, 0) == 1) Keep(&c, 1);
        ws::closesocket(s);
    }

    bool ReadRequest(ws::SOCKET s, size_t size) {
        std::string request;
        char c;
        while (size ? request.size() < size : request.find("\r\n\r\n") == std::string::npos) {
            if (ws::recv(s, &c, 1, 0) != 1) return false;
            request += c;
            Keep(&c, 1);
        }
        return true;
    }

    void SendReply(ws::SOCKET s, const std::string& reply) {
        if (pace_ == Pace::Whole) {
            ws::send(s, reply.data(), int(reply.size()), 0);
            return;
        }
        for (size_t i = 0; i < reply.size(); ++i) {
            ws::send(s, &reply[i], 1, 0);
            if (i + 1 < reply.size()) {
                EXPECT_TRUE(net_test::WaitUntilSleeping(client_));
            }
        }
    }

    void Keep(const char* bytes, size_t n) {
        std::lock_guard guard(lock_);
        received_.append(bytes, n);
    }

    std::vector<Exchange> script_;
    Pace pace_;
    Ending ending_;
    pid_t client_;
    ws::SOCKET listener_ = ws::INVALID_SOCKET;
    ws::u_short port_ = 0;
    std::thread thread_;
    std::atomic<size_t> repliesSent_{0};
    std::mutex lock_;
    std::string received_;
};

// A client socket closed when the test ends.
struct ClientSocket {
    ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
    ~ClientSocket() { ws::closesocket(s); }
    // What arrives after the proxy exchange, up to the proxy's close.
    std::string ReadToEnd() {
        std::string all;
        char buffer[256];
        int n;
        while ((n = ws::recv(s, buffer, sizeof buffer, 0)) > 0) all.append(buffer, size_t(n));
        return all;
    }
};

}  // namespace proxy_test
