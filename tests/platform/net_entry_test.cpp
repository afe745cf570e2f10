// The socket entry below platform/net.h: its host descriptor outlives a close while a call
// still holds the entry. (This file uses the host's headers, so it cannot include net.h.)
#include <fcntl.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/net/socket_entry.h"

namespace {

using platform::net::SocketEntry;

TEST(NetSocketEntry, TheDescriptorIsReleasedOnlyWhenTheLastUserLeaves) {
    std::shared_ptr<SocketEntry> closed = SocketEntry::CreateStream();
    ASSERT_NE(closed, nullptr);
    const int descriptor = closed->Descriptor();
    std::shared_ptr<SocketEntry> inCall = closed;  // a call still running on the socket
    closed->Close();
    closed.reset();
    EXPECT_TRUE(inCall->IsClosed());

    std::vector<std::shared_ptr<SocketEntry>> others;
    for (int i = 0; i < 16; ++i) {
        others.push_back(SocketEntry::CreateStream());
        ASSERT_NE(others.back(), nullptr);
        EXPECT_NE(others.back()->Descriptor(), descriptor);
        EXPECT_NE(others.back()->WakeDescriptor(), descriptor);
    }
    EXPECT_NE(fcntl(descriptor, F_GETFD), -1) << "still open under the call";
    others.clear();
    inCall.reset();
    EXPECT_EQ(fcntl(descriptor, F_GETFD), -1) << "closed once the call has left";
}

}  // namespace
