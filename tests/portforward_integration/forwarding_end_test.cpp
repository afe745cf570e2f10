// Deleting a forwarding connection while its thread is busy: inside an event the owner is
// handling, and connected to a server that never answers. Nothing is freed under the thread
// (the sanitizer runs see to that) and the end comes in bounded time.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/portforward_integration/forwarding_peer.h"

namespace {

using namespace forwarding_peer;
using Clock = std::chrono::steady_clock;

// A listening socket that accepts and never says a word.
class SilentServer {
  public:
    SilentServer() {
        listener_ = BindLoopback(&port_);
        ws::listen(listener_, 4);
    }
    ~SilentServer() { ws::closesocket(listener_); }
    int Port() const { return port_; }

  private:
    ws::SOCKET listener_;
    int port_ = 0;
};

std::atomic<bool> g_insideEvent = false;

int32_t SlowOwner(int32_t code, intptr_t, intptr_t) {
    if (code == LINKEVT_CONNECT) {
        g_insideEvent.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    return 0;
}

std::unique_ptr<IDvForwardConnection> ConnectionTo(int port, IDvSshOwnerCallback callback) {
    auto connection = std::make_unique<IDvForwardConnection>(nullptr);
    connection->Options().host.Assign("127.0.0.1", -1);
    connection->Options().port = port;
    connection->Options().callback = callback;
    connection->LocalList().Add(nullptr, 0, nullptr, 0);
    return connection;
}

TEST(ForwardingEndTest, DeletedWhileItsThreadIsInsideAnEvent) {
    SilentServer server;
    auto connection = ConnectionTo(server.Port(), SlowOwner);
    g_insideEvent.store(false);
    ASSERT_TRUE(connection->StartThread());
    while (!g_insideEvent.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    connection.reset();
}

TEST(ForwardingEndTest, DeletedWhileTheServerIsSilentEndsInAboutTwoWaits) {
    SilentServer server;
    auto connection = ConnectionTo(server.Port(), nullptr);
    ASSERT_TRUE(connection->StartThread());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto start = Clock::now();
    connection.reset();
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(3800 + 500));
}

}  // namespace
