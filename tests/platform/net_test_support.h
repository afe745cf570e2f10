// Loopback helpers for the socket tests: every socket is on 127.0.0.1 with a port the system
// chose.
#pragma once

#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "platform/net.h"

namespace net_test {

// Starts the socket layer for one test and cleans it up afterwards.
class SocketTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ws::WSADATA data;
        ASSERT_EQ(ws::WSAStartup(MAKEWORD(2, 0), &data), 0);
    }
    void TearDown() override { ws::WSACleanup(); }
};

inline ws::sockaddr_in Loopback(ws::u_short port) {
    ws::sockaddr_in address{};
    address.sin_family = ws::AF_INET;
    address.sin_port = ws::htons(port);
    address.sin_addr.s_addr = ws::htonl(ws::INADDR_LOOPBACK);
    return address;
}

inline const ws::sockaddr* AsAddress(const ws::sockaddr_in& address) {
    return reinterpret_cast<const ws::sockaddr*>(&address);
}

inline ws::u_short PortOf(ws::SOCKET s) {
    ws::sockaddr_in address{};
    int length = sizeof address;
    EXPECT_EQ(ws::getsockname(s, reinterpret_cast<ws::sockaddr*>(&address), &length), 0);
    return ws::ntohs(address.sin_port);
}

// A listening socket on 127.0.0.1 and a free port.
inline ws::SOCKET Listener(int backlog = ws::SOMAXCONN) {
    ws::SOCKET s = ws::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
    EXPECT_NE(s, ws::INVALID_SOCKET);
    ws::sockaddr_in address = Loopback(0);
    EXPECT_EQ(ws::bind(s, AsAddress(address), sizeof address), 0);
    EXPECT_EQ(ws::listen(s, backlog), 0);
    return s;
}

// A loopback port that was free a moment ago: nothing listens there.
inline ws::u_short ClosedPort() {
    const ws::SOCKET s = Listener();
    const ws::u_short port = PortOf(s);
    ws::closesocket(s);
    return port;
}

struct Pair {
    ws::SOCKET client = ws::INVALID_SOCKET;
    ws::SOCKET server = ws::INVALID_SOCKET;
};

// A connected client and server socket.
inline Pair ConnectedPair() {
    ws::SOCKET listener = Listener();
    Pair pair;
    pair.client = ws::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
    ws::sockaddr_in address = Loopback(PortOf(listener));
    EXPECT_EQ(ws::connect(pair.client, AsAddress(address), sizeof address), 0);
    pair.server = ws::accept(listener, nullptr, nullptr);
    EXPECT_NE(pair.server, ws::INVALID_SOCKET);
    ws::closesocket(listener);
    return pair;
}

inline pid_t ThreadId() {
    return pid_t(syscall(SYS_gettid));
}

// Waits until the thread `tid` sleeps in the kernel (the blocking call it was about to make).
inline bool WaitUntilSleeping(pid_t tid) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < until) {
        std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
        std::string text;
        std::getline(stat, text);  // a thread that has ended fails the read: no stream exception
        size_t close = text.rfind(')');
        if (close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'S') return true;
        std::this_thread::yield();
    }
    return false;
}

// A loopback listener that never accepts, with its queue filled: Linux drops the handshakes of
// a listener whose accept queue is full, so a connect to it waits until something ends it.
struct UnansweredListener {
    static constexpr int kFillers = 4;  // more than a queue of one holds

    UnansweredListener() {
        const ws::sockaddr_in address = Loopback(port);
        for (int i = 0; i < kFillers; ++i) {
            ws::SOCKET filler = ws::socket(ws::AF_INET, ws::SOCK_STREAM, ws::IPPROTO_TCP);
            ws::u_long on = 1;
            ws::ioctlsocket(filler, ws::FIONBIO, &on);
            ws::connect(filler, AsAddress(address), sizeof address);
            fillers[i] = filler;
        }
    }
    ~UnansweredListener() {
        for (ws::SOCKET s : fillers) ws::closesocket(s);
        ws::closesocket(listener);
    }
    UnansweredListener(const UnansweredListener&) = delete;
    UnansweredListener& operator=(const UnansweredListener&) = delete;

    const ws::SOCKET listener = Listener(1);
    const ws::u_short port = PortOf(listener);
    ws::SOCKET fillers[kFillers] = {};
};

}  // namespace net_test
