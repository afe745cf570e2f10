/*
 * Drives the ConnMgr calls against a scripted network that decides their results and records what
 * they were asked. A test queues failures or status sequences first, then establishes a
 * connection, waits on its handle and reads its status when signalled. WaitConnected plays the
 * part of a real caller in that loop. The script's state is shared by the whole process, so the
 * fixture resets it around each test. Each connection a test opens is released, and the live count
 * is checked at the end.
 */
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "platform/connmgr.h"
#include "platform/kernel.h"
#include "platform/net/connmgr_script.h"

namespace {

namespace script = platform::connmgr_script;

class NetConnMgr : public ::testing::Test {
  protected:
    // Resetting before as well as after keeps queued results and recorded calls from leaking
    // between this fixture and other tests in the process.
    void SetUp() override { script::Reset(); }
    void TearDown() override { script::Reset(); }

    // Builds a request that is accepted as it stands, so a test can spoil one field.
    // CONNMGR_PARAM_GUIDDESTNET says that guidDestNet is filled in, and the other fields start as
    // zero.
    static CONNMGR_CONNECTIONINFO Request(DWORD flags) {
        CONNMGR_CONNECTIONINFO info{};
        info.cbSize = kConnMgrConnectionInfoDeviceSize;
        info.dwParams = CONNMGR_PARAM_GUIDDESTNET;
        info.dwFlags = flags;
        info.dwPriority = CONNMGR_PRIORITY_USERINTERACTIVE;
        info.guidDestNet = IID_DestNetInternet;
        return info;
    }
};

// The wait of a caller that brings the network up: the connection's status on every signal
// until it is connected, or false when the status is final or `cancel` is set.
bool WaitConnected(HANDLE connection, HANDLE cancel) {
    // The lowest signalled index wins, so with cancel first a cancellation beats a status change
    // that arrives at the same time.
    HANDLE handles[2] = {cancel, connection};
    for (;;) {
        // Anything but the connection's own index ends the loop, including WAIT_FAILED, so an
        // invalid handle cannot make it spin.
        if (WaitForMultipleObjects(2, handles, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return false;
        DWORD status = 0;
        if (FAILED(ConnMgrConnectionStatus(connection, &status))) return false;
        if (status == CONNMGR_STATUS_CONNECTED) return true;
        if (status != CONNMGR_STATUS_WAITINGCONNECTION) return false;
    }
}

TEST_F(NetConnMgr, TheNetworkIsUpAtOnceByDefault) {
    GUID destination{};
    EXPECT_EQ(ConnMgrMapURL(u"telnet://host.example", &destination, nullptr), S_OK);
    EXPECT_TRUE(destination == IID_DestNetInternet);
    EXPECT_EQ(script::MappedUrls(), std::vector<std::u16string>{u"telnet://host.example"});

    CONNMGR_CONNECTIONINFO info = Request(0);
    HANDLE connection = nullptr;
    ASSERT_EQ(ConnMgrEstablishConnection(&info, &connection), S_OK);
    ASSERT_NE(connection, nullptr);
    // With nothing queued, a new handle is signalled at once and its first status is connected.
    EXPECT_EQ(WaitForSingleObject(connection, 0), WAIT_OBJECT_0);
    DWORD status = 0;
    EXPECT_EQ(ConnMgrConnectionStatus(connection, &status), S_OK);
    EXPECT_EQ(status, CONNMGR_STATUS_CONNECTED);
    EXPECT_EQ(WaitForSingleObject(connection, 0), WAIT_TIMEOUT) << "nothing changed since";
    EXPECT_EQ(script::LiveConnections(), 1u);

    EXPECT_EQ(ConnMgrReleaseConnection(connection, 10), S_OK);
    EXPECT_EQ(script::LiveConnections(), 0u);
    // The second argument of the release is recorded, so a test can see how long the caller asked
    // to keep the connection cached.
    EXPECT_EQ(script::ReleaseCaches(), std::vector<LONG>{10});
    // After the release the handle is refused both for a status and for a second release.
    EXPECT_EQ(ConnMgrConnectionStatus(connection, &status), E_HANDLE);
    EXPECT_EQ(ConnMgrReleaseConnection(connection, 10), E_HANDLE);

    ASSERT_EQ(script::EstablishCalls().size(), 1u);
    const script::EstablishRecord record = script::EstablishCalls()[0];
    EXPECT_EQ(record.params, CONNMGR_PARAM_GUIDDESTNET);
    EXPECT_EQ(record.priority, CONNMGR_PRIORITY_USERINTERACTIVE);
    EXPECT_TRUE(record.destination == IID_DestNetInternet);
}

TEST_F(NetConnMgr, BadArgumentsAreRefused) {
    CONNMGR_CONNECTIONINFO info = Request(0);
    // Only the size differs from a request that other tests see accepted, so the size must be what
    // is refused.
    info.cbSize = 40;
    HANDLE connection = nullptr;
    EXPECT_EQ(ConnMgrEstablishConnection(&info, &connection), E_INVALIDARG);
    EXPECT_EQ(ConnMgrEstablishConnection(nullptr, &connection), E_INVALIDARG);
    GUID destination;
    EXPECT_EQ(ConnMgrMapURL(nullptr, &destination, nullptr), E_INVALIDARG);
    DWORD status;
    EXPECT_EQ(ConnMgrConnectionStatus(nullptr, &status), E_HANDLE);
}

TEST_F(NetConnMgr, ScriptedFailuresAndStatusSequencesReachTheCaller) {
    const GUID work = {0x11111111, 0x2222, 0x3333, {1, 2, 3, 4, 5, 6, 7, 8}};
    script::SetMapUrlResult(S_OK, work);
    GUID destination{};
    EXPECT_EQ(ConnMgrMapURL(u"ssh://intranet", &destination, nullptr), S_OK);
    EXPECT_TRUE(destination == work);
    script::SetMapUrlResult(E_FAIL, work);
    EXPECT_EQ(ConnMgrMapURL(u"ssh://intranet", &destination, nullptr), E_FAIL);

    // Each establish call takes the next queued result. The first takes the failure and uses up no
    // status sequence, so the second connects after two waiting statuses and the third finds no
    // path.
    script::QueueEstablishFailure(E_FAIL);
    script::QueueStatuses(
        {CONNMGR_STATUS_WAITINGCONNECTION, CONNMGR_STATUS_WAITINGCONNECTION, CONNMGR_STATUS_CONNECTED});
    script::QueueStatuses({CONNMGR_STATUS_WAITINGCONNECTION, CONNMGR_STATUS_NOPATHTODESTINATION});

    // Never set in this test, so a false from WaitConnected comes from the connection and not from
    // a cancellation.
    HANDLE cancel = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    CONNMGR_CONNECTIONINFO first = Request(0);
    HANDLE connection = nullptr;
    EXPECT_EQ(ConnMgrEstablishConnection(&first, &connection), E_FAIL);
    // A failed call leaves the caller's handle null.
    EXPECT_EQ(connection, nullptr);

    CONNMGR_CONNECTIONINFO second =
        Request(CONNMGR_FLAG_PROXY_HTTP | CONNMGR_FLAG_PROXY_SOCKS4 | CONNMGR_FLAG_PROXY_SOCKS5);
    ASSERT_EQ(ConnMgrEstablishConnection(&second, &connection), S_OK);
    EXPECT_TRUE(WaitConnected(connection, cancel));
    ConnMgrReleaseConnection(connection, 0);

    ASSERT_EQ(ConnMgrEstablishConnection(&second, &connection), S_OK);
    EXPECT_FALSE(WaitConnected(connection, cancel)) << "no path is final";
    DWORD status = 0;
    // The last status of a sequence stays in force, so reading it again gives the same answer.
    ConnMgrConnectionStatus(connection, &status);
    EXPECT_EQ(status, CONNMGR_STATUS_NOPATHTODESTINATION);
    ConnMgrReleaseConnection(connection, 0);

    std::vector<script::EstablishRecord> calls = script::EstablishCalls();
    // The failed call is recorded too, with its result.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].result, E_FAIL);
    // The three proxy flags joined: 1 + 4 + 8.
    EXPECT_EQ(calls[1].flags, 13u);
    EXPECT_EQ(script::LiveConnections(), 0u);
    CloseHandle(cancel);
}

TEST_F(NetConnMgr, APendingConnectionWaitsUntilCancelledReleasedOrMoved) {
    HANDLE cancel = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    // The flag is both the result expected from WaitConnected and the cue to move the status to
    // connected.
    struct Case {
        const char* name;
        bool connects;
    } cases[] = {{"cancel", false}, {"release", false}, {"moved to connected", true}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The event is manual-reset and shared by the cases. Left set by the cancel case, it would
        // end the later waits at once.
        ResetEvent(cancel);
        script::QueueStatuses({CONNMGR_STATUS_WAITINGCONNECTION});
        CONNMGR_CONNECTIONINFO info = Request(0);
        HANDLE connection = nullptr;
        ASSERT_EQ(ConnMgrEstablishConnection(&info, &connection), S_OK);
        // The first status read happens here, so the waiter below starts with nothing new.
        DWORD status = 0;
        // Polling here uses up the first signal. Otherwise the waiter would get it, and the check
        // that it stays blocked would say less.
        ASSERT_EQ(WaitForSingleObject(connection, 0), WAIT_OBJECT_0);
        ConnMgrConnectionStatus(connection, &status);
        ASSERT_EQ(status, CONNMGR_STATUS_WAITINGCONNECTION);
        // Forces a real thread. A deferred task would not start until asked for its result, and
        // wait_for would report deferred instead of timeout.
        auto waiter = std::async(std::launch::async, [&] { return WaitConnected(connection, cancel); });
        // Still blocked after 50 ms, so what ends the wait is the step taken below.
        EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
        if (std::string(test.name) == "cancel") SetEvent(cancel);
        if (std::string(test.name) == "release") ConnMgrReleaseConnection(connection, 0);
        if (test.connects) {
            EXPECT_TRUE(script::SetStatus(connection, CONNMGR_STATUS_CONNECTED));
        }
        ASSERT_EQ(waiter.wait_for(std::chrono::seconds(10)), std::future_status::ready);
        EXPECT_EQ(waiter.get(), test.connects);
        // In the release case the handle is already gone and this call is refused, which is why
        // its result is not checked. The count must be zero either way.
        ConnMgrReleaseConnection(connection, 0);
        EXPECT_EQ(script::LiveConnections(), 0u);
    }
    CloseHandle(cancel);
}

}  // namespace
