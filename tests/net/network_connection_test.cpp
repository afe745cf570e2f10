// Bringing a data connection up through the connection manager before a socket connects,
// cancelling that from another thread, and freeing the record exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "net/network_connection.h"
#include "platform/connmgr.h"
#include "platform/net/connmgr_script.h"
#include "tests/platform/net_test_support.h"

namespace script = platform::connmgr_script;

namespace {

// Drives a connection record through a scripted connection manager that hands out queued results
// and logs each request, so the tests can check both the outcome and what was asked for. The
// fixture owns a slot: a test enables a record in it, calls Establish on the record, and cancels
// or frees through the slot, which lets two threads share it. The script's state is global, so the
// fixture resets it before and after each test.
constexpr DWORD kProxyFlags = CONNMGR_FLAG_PROXY_HTTP | CONNMGR_FLAG_PROXY_SOCKS4 | CONNMGR_FLAG_PROXY_SOCKS5;
constexpr GUID kOffice = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};

class NetworkConnectionTest : public ::testing::Test {
  protected:
    void SetUp() override { script::Reset(); }
    // The free comes first because a live record may still hold its connection, which the count
    // would otherwise report. Tests that have already emptied the slot can still end here, since
    // freeing an empty slot does nothing.
    void TearDown() override {
        FreeNetworkConnection(slot);
        EXPECT_EQ(script::LiveConnections(), 0u);
        script::Reset();
    }

    // Enabling keeps a record that is already there, so repeated calls give the same one. The
    // reference dangles once the slot is freed or disabled.
    IDvNetworkConnection& Record() {
        EnableNetworkConnection(slot, true);
        return *slot.load();
    }

    IDvNetworkConnectionSlot slot{nullptr};
};

TEST_F(NetworkConnectionTest, ConnectsThroughTheMappedDestinationAndReleasesWithTheCache) {
    script::SetMapUrlResult(S_OK, kOffice);
    ASSERT_TRUE(Record().Establish("gw.example", kNetworkSchemeTelnet));
    EXPECT_NE(slot.load()->Connection(), nullptr);
    // The scheme and host are joined into a URL and widened to UTF-16 before the manager is asked
    // to map it.
    ASSERT_EQ(script::MappedUrls(), std::vector<std::u16string>{u"telnet://gw.example"});
    const auto calls = script::EstablishCalls();
    ASSERT_EQ(calls.size(), 1u);
    // The destination GUID is the one optional field marked as valid, and flags of 0 mean a direct
    // attempt without proxies.
    EXPECT_EQ(calls[0].params, CONNMGR_PARAM_GUIDDESTNET);
    EXPECT_EQ(calls[0].flags, 0u);
    EXPECT_EQ(calls[0].priority, CONNMGR_PRIORITY_USERINTERACTIVE);
    EXPECT_TRUE(calls[0].destination == kOffice);

    FreeNetworkConnection(slot);
    EXPECT_EQ(slot.load(), nullptr);
    EXPECT_EQ(script::ReleaseCaches(), std::vector<LONG>{kNetworkConnectionCacheSeconds});
    FreeNetworkConnection(slot);  // a second free finds nothing
    EXPECT_EQ(script::ReleaseCaches().size(), 1u);
}

TEST_F(NetworkConnectionTest, DestinationFallsBackToTheInternet) {
    IDvNetworkConnection& record = Record();
    // Without a scheme or a host there is no URL to map, so the manager is not asked and the log
    // stays empty.
    EXPECT_TRUE(record.GetDestination("gw", kNetworkSchemeNone) == IID_DestNetInternet);
    EXPECT_TRUE(record.GetDestination(nullptr, kNetworkSchemeSsh) == IID_DestNetInternet);
    EXPECT_TRUE(script::MappedUrls().empty());
    // The failing result still carries kOffice, so getting the Internet back shows that the result
    // code decides and not the GUID.
    script::SetMapUrlResult(E_FAIL, kOffice);
    EXPECT_TRUE(record.GetDestination("gw", kNetworkSchemeSsh) == IID_DestNetInternet);
    script::SetMapUrlResult(S_OK, kOffice);
    EXPECT_TRUE(record.GetDestination("proxy", kNetworkSchemeHttp) == kOffice);
    EXPECT_EQ(script::MappedUrls(), (std::vector<std::u16string>{u"ssh://gw", u"http://proxy"}));

    ASSERT_TRUE(record.Establish("gw", kNetworkSchemeNone));
    EXPECT_TRUE(script::EstablishCalls().at(0).destination == IID_DestNetInternet);
}

TEST_F(NetworkConnectionTest, WaitsWhileWaitingForTheConnection) {
    // Two waiting statuses in a row make Establish go back to waiting after the first one. Waiting
    // is not a failure, so there is still a single request.
    script::QueueStatuses(
        {CONNMGR_STATUS_WAITINGCONNECTION, CONNMGR_STATUS_WAITINGCONNECTION, CONNMGR_STATUS_CONNECTED});
    EXPECT_TRUE(Record().Establish("gw", kNetworkSchemeSsh));
    EXPECT_EQ(script::EstablishCalls().size(), 1u);
}

TEST_F(NetworkConnectionTest, FailedDirectAttemptIsFollowedByOneThroughTheNetworksProxies) {
    // Both statuses belong to the first attempt. The second finds the queue empty, which the
    // script treats as connected.
    script::QueueStatuses({CONNMGR_STATUS_WAITINGCONNECTION, CONNMGR_STATUS_CONNECTIONFAILED});
    EXPECT_TRUE(Record().Establish("gw", kNetworkSchemeSsh));
    auto calls = script::EstablishCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].flags, 0u);
    EXPECT_EQ(calls[1].flags, kProxyFlags);
    EXPECT_EQ(script::LiveConnections(), 1u);  // the failed attempt was given back

    // A refused request counts as a failed attempt too; with both failing nothing is held.
    script::Reset();
    // The first attempt uses up this refusal and the second gets the status queued below, so both
    // fail.
    script::QueueEstablishFailure(E_FAIL);
    script::QueueStatuses({CONNMGR_STATUS_NOPATHTODESTINATION});
    EXPECT_FALSE(slot.load()->Establish("gw", kNetworkSchemeSsh));
    EXPECT_EQ(script::EstablishCalls().size(), 2u);
    EXPECT_EQ(script::LiveConnections(), 0u);
    // The record is the one that connected above, so its earlier connection must not linger after
    // this failure.
    EXPECT_EQ(slot.load()->Connection(), nullptr);
}

TEST_F(NetworkConnectionTest, CancelEndsAPendingEstablishAndEveryLaterOne) {
    // Nothing follows this status, so only the cancel can end the wait.
    script::QueueStatuses({CONNMGR_STATUS_WAITINGCONNECTION});
    IDvNetworkConnection& record = Record();
    std::atomic<pid_t> tid{0};
    // -1 means that Establish has not returned yet, as its own results become 0 or 1.
    std::atomic<int> result{-1};
    std::thread connect([&] {
        tid = net_test::ThreadId();
        result = record.Establish("gw", kNetworkSchemeTelnet);
    });
    while (script::EstablishCalls().empty() || !tid) std::this_thread::yield();
    // Seeing the thread asleep after its request was logged puts the cancel inside the wait, not
    // ahead of it.
    ASSERT_TRUE(net_test::WaitUntilSleeping(tid));
    EXPECT_EQ(result, -1);
    CancelNetworkConnection(slot);
    connect.join();
    EXPECT_EQ(result, 0);
    EXPECT_EQ(slot.load(), &record);  // cancelling frees nothing

    // A second Establish keeps the first cancel: it fails at once without asking again.
    EXPECT_FALSE(record.Establish("gw", kNetworkSchemeTelnet));
    EXPECT_EQ(script::EstablishCalls().size(), 1u);
}

TEST_F(NetworkConnectionTest, CancelBeforeEstablishIsKept) {
    CancelNetworkConnection(slot);  // an empty slot: nothing happens
    IDvNetworkConnection& record = Record();
    CancelNetworkConnection(slot);
    EXPECT_FALSE(record.Establish("gw", kNetworkSchemeSsh));
    EXPECT_TRUE(script::EstablishCalls().empty());
}

// The connect thread frees the record when it is done while the owner's thread cancels and then
// frees in its destructor: exactly one of them frees it, and the cancel never reaches freed
// memory (the sanitizer builds check that).
TEST_F(NetworkConnectionTest, ConnectThreadAndOwnerFreeTheRecordOnce) {
    constexpr int kRounds = 200;
    for (int round = 0; round < kRounds; ++round) {
        script::QueueStatuses({CONNMGR_STATUS_WAITINGCONNECTION});
        EnableNetworkConnection(slot, true);
        // The pointer is taken before the thread starts, because the slot may be emptied as soon
        // as the cancel wakes Establish.
        IDvNetworkConnection* record = slot.load();
        std::thread connect([&] {
            record->Establish("gw", kNetworkSchemeTelnet);
            FreeNetworkConnection(slot);
        });
        CancelNetworkConnection(slot);
        connect.join();
        // The join comes after the thread's own free, so this one must find the slot empty.
        FreeNetworkConnection(slot);
        EXPECT_EQ(slot.load(), nullptr);
    }
    EXPECT_EQ(script::LiveConnections(), 0u);
}

TEST_F(NetworkConnectionTest, EnableKeepsAnExistingRecordAndDisableFreesIt) {
    EnableNetworkConnection(slot, true);
    IDvNetworkConnection* first = slot.load();
    ASSERT_NE(first, nullptr);
    // An equal pointer shows that enabling twice does not replace the record.
    EnableNetworkConnection(slot, true);
    EXPECT_EQ(slot.load(), first);
    ASSERT_TRUE(first->Establish("gw", kNetworkSchemeSsh));
    // Disabling gives the connection back with the same cache time as an explicit free.
    EnableNetworkConnection(slot, false);
    EXPECT_EQ(slot.load(), nullptr);
    EXPECT_EQ(script::ReleaseCaches(), std::vector<LONG>{kNetworkConnectionCacheSeconds});
}

// Case is ignored but the whole text must match, so a trailing dot or space, a shortened name and
// another 127.x address all count as remote.
TEST(NetworkConnectionLocalHost, OnlyTheTwoLoopbackNames) {
    for (const char* host : {"localhost", "LocalHost", "LOCALHOST", "127.0.0.1"})
        EXPECT_TRUE(IsLocalHost(host)) << host;
    for (const char* host : {"localhost.", "127.0.0.2", "localhos", "", "127.0.0.1 "})
        EXPECT_FALSE(IsLocalHost(host)) << host;
    EXPECT_FALSE(IsLocalHost(nullptr));
}

}  // namespace
