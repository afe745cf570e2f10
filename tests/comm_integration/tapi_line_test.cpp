// The telephony line calls over the scripted Hayes modem: dialling, the modem's failure answers,
// an answered incoming call, the data handle of a connected call and both ends hanging up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/comm.h"
#include "platform/kernel.h"
#include "platform/tapi.h"
#include "tests/comm_integration/modem_peer.h"

namespace {

// Drives the telephony functions directly. A test opens the line, dials or waits for a ring,
// follows the call through messages, then takes the call's data handle for bytes. The handles are
// kept as members so that TearDown can release whatever a test that stopped early had acquired.
class TapiLineTest : public ModemPeerTest {
  protected:
    void SetUp() override {
        ModemPeerTest::SetUp();
        // A failed assertion in the base SetUp returns from that method alone, so without this
        // check the code would go on with no modem.
        if (HasFatalFailure()) return;
        LINEINITIALIZEEXPARAMS params{};
        params.dwTotalSize = sizeof params;
        // Messages are queued and signalled through an event, which is why no callback is passed
        // and Await has to fetch them.
        params.dwOptions = LINEINITIALIZEEXOPTION_USEEVENT;
        DWORD devices = 0;
        DWORD version = TAPI_VERSION_3_0;
        ASSERT_EQ(lineInitializeEx(&app_, nullptr, nullptr, u"test", &devices, &version, &params), 0);
        ASSERT_EQ(devices, 1u);
        // The event belongs to the telephony session, so TearDown does not close it.
        event_ = params.Handles.hEvent;
    }
    void TearDown() override {
        // Released from the inside out: data handle, call, line, session.
        if (data_ != INVALID_HANDLE_VALUE) CloseHandle(data_);
        if (call_) lineDeallocateCall(call_);
        if (line_) lineClose(line_);
        if (app_) lineShutdown(app_);
        ModemPeerTest::TearDown();
    }

    void OpenLine(DWORD privilege) {
        ASSERT_EQ(lineOpen(app_, 0, &line_, TAPI_VERSION_3_0, 0, 0, privilege, LINEMEDIAMODE_DATAMODEM, nullptr), 0);
        // Opening the line sends the setup command, which turns echo off and asks for worded
        // results. Reading it here means the next "cmd" a test reads is its own.
        EXPECT_EQ(ReportedStarting("cmd"), "cmd ATE0V1");
    }

    // Messages up to the first of this kind (and call state, when given); false after 10 s.
    bool Await(DWORD id, LINEMESSAGE* message, DWORD state = 0) {
        // Messages that do not match are dropped, so callers must await them in the order they
        // arrive. The 10 s limit applies to each wait, and a state of 0 accepts any.
        for (;;) {
            if (WaitForSingleObject(event_, 10000) != WAIT_OBJECT_0) return false;
            // The timeout of 0 makes this return at once. If the queue turns out empty, the loop
            // waits for the event again.
            if (lineGetMessage(app_, message, 0) != 0) continue;
            if (message->dwMessageID == id && (state == 0 || message->dwParam1 == state)) return true;
        }
    }

    void Dial(const char16_t* number) {
        LONG request = lineMakeCall(line_, &call_, number, 0, nullptr);
        // A positive result is a request number, and the outcome follows in a LINE_REPLY that
        // carries the same number and 0 for success. Call states queued before that reply are lost
        // to the test.
        ASSERT_GT(request, 0);
        LINEMESSAGE reply{};
        ASSERT_TRUE(Await(LINE_REPLY, &reply));
        EXPECT_EQ(LONG(reply.dwParam1), request);
        EXPECT_EQ(reply.dwParam2, 0u);
    }

    void TakeDataHandle() {
        // The structure is followed by its variable part in the same buffer, so the buffer needs
        // room for both and the alignment of a DWORD.
        alignas(DWORD) BYTE buffer[256] = {};
        auto* id = reinterpret_cast<VARSTRING*>(buffer);
        id->dwTotalSize = sizeof buffer;
        ASSERT_EQ(lineGetID(line_, 0, call_, LINECALLSELECT_CALL, id, u"comm/datamodem"), 0);
        DWORD value = 0;
        // The handle lies at an offset from the start of the buffer. Copying its bytes avoids
        // relying on the alignment there.
        std::memcpy(&value, buffer + id->dwStringOffset, sizeof value);
        data_ = reinterpret_cast<HANDLE>(uintptr_t(value));
        // MAXDWORD with zero totals makes a read return at once with whatever has arrived, which
        // the inner loop of ReadData needs in order to stop.
        COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 0};
        ASSERT_TRUE(SetCommTimeouts(data_, &timeouts));
        // Without this mask WaitCommEvent would not report received bytes.
        ASSERT_TRUE(SetCommMask(data_, EV_RXCHAR));
    }

    // Reads n bytes from the data handle; fewer when the line fails first.
    std::string ReadData(size_t n) {
        std::string bytes;
        // Waits for a receive event, then empties the input before checking the count. The result
        // can be longer than n, because a drain takes whatever is there.
        while (bytes.size() < n) {
            DWORD events = 0;
            if (!WaitCommEvent(data_, &events, nullptr)) break;
            char buffer[2048];
            DWORD got = 0;
            while (ReadFile(data_, buffer, sizeof buffer, &got, nullptr) && got > 0) bytes.append(buffer, got);
        }
        return bytes;
    }

    void ExpectEchoOfEveryByte() {
        std::string bytes;
        for (int b = 0; b < 256; ++b) bytes += char(b);
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(data_, bytes.data(), DWORD(bytes.size()), &written, nullptr));
        EXPECT_EQ(written, bytes.size());
        EXPECT_EQ(ReadData(bytes.size()), bytes);
    }

    HLINEAPP app_ = nullptr;
    HANDLE event_ = nullptr;
    HLINE line_ = nullptr;
    HCALL call_ = nullptr;
    HANDLE data_ = INVALID_HANDLE_VALUE;
};

TEST_F(TapiLineTest, DialledCallConnectsCarriesEveryByteAndHangsUp) {
    OpenLine(LINECALLPRIVILEGE_NONE);
    // The space must not reach the modem: "555 0001" is dialled as ATD5550001.
    Dial(u"555 0001");
    EXPECT_EQ(ReportedStarting("cmd"), "cmd ATD5550001");
    LINEMESSAGE state{};
    ASSERT_TRUE(Await(LINE_CALLSTATE, &state, LINECALLSTATE_CONNECTED));
    // Call messages carry the call handle as a DWORD, so the pointer-sized handle is narrowed the
    // same way for the comparison.
    EXPECT_EQ(state.hDevice, DWORD(reinterpret_cast<uintptr_t>(call_)));
    LINECALLINFO info{};
    info.dwTotalSize = sizeof info;
    ASSERT_EQ(lineGetCallInfo(call_, &info), 0);
    EXPECT_EQ(info.dwRate, 9600u);

    TakeDataHandle();
    EXPECT_EQ(ReadData(9), "WELCOME\r\n");
    ExpectEchoOfEveryByte();

    // No DTR line on a pseudo-terminal: the hang-up is the guarded escape, then ATH.
    ASSERT_GT(lineDrop(call_, nullptr, 0), 0);
    // The modem reports leaving data mode before it sees the hang-up command, and the two reads
    // keep that order.
    EXPECT_EQ(ReportedStarting("offline"), "offline");
    EXPECT_EQ(ReportedStarting("cmd"), "cmd ATH");
    ASSERT_TRUE(Await(LINE_CALLSTATE, &state, LINECALLSTATE_IDLE));
}

TEST_F(TapiLineTest, FailureAnswersBecomeCallStatesAndDisconnectModes) {
    struct Case {
        const char16_t* number;
        DWORD state;
        DWORD detail;
    };
    const Case cases[] = {
        {u"5550002", LINECALLSTATE_BUSY, LINEBUSYMODE_STATION},
        {u"5550003", LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_UNAVAIL},
        {u"5550004", LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NODIALTONE},
        {u"5550005", LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NOANSWER},
    };
    OpenLine(LINECALLPRIVILEGE_NONE);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.number, c.number + 7));
        Dial(c.number);
        LINEMESSAGE state{};
        // No state is named here, so the first call state after the reply must already be the
        // failure.
        ASSERT_TRUE(Await(LINE_CALLSTATE, &state));
        EXPECT_EQ(state.dwParam1, c.state);
        EXPECT_EQ(state.dwParam2, c.detail);
        LONG drop = lineDrop(call_, nullptr, 0);
        ASSERT_GT(drop, 0);
        // Idle is awaited before the reply to the drop. The other way round, Await would discard
        // the idle message while looking for the reply.
        ASSERT_TRUE(Await(LINE_CALLSTATE, &state, LINECALLSTATE_IDLE));
        ASSERT_TRUE(Await(LINE_REPLY, &state));
        EXPECT_EQ(LONG(state.dwParam1), drop);
        ASSERT_EQ(lineDeallocateCall(call_), 0);
        // Cleared so that TearDown does not release the call a second time. The line stays open
        // for the next number.
        call_ = nullptr;
    }
}

TEST_F(TapiLineTest, RefusesAddressesWithOtherThanDialCharacters) {
    OpenLine(LINECALLPRIVILEGE_NONE);
    // A carriage return ends a modem command, so the text after it would be a command of its own.
    // The refusal comes as the direct result, with no request number and no reply message.
    EXPECT_EQ(lineMakeCall(line_, &call_, u"555\r\nATH", 0, nullptr), LINEERR_INVALADDRESS);
    EXPECT_EQ(lineMakeCall(line_, &call_, u"", 0, nullptr), LINEERR_INVALADDRESS);
}

TEST_F(TapiLineTest, IncomingCallIsOfferedWithCallerIdAndAnswered) {
    // Incoming calls are offered to an application that opened the line as owner.
    OpenLine(LINECALLPRIVILEGE_OWNER);
    Control("ring 5551234 Alice Example");
    LINEMESSAGE message{};
    ASSERT_TRUE(Await(LINE_CALLSTATE, &message, LINECALLSTATE_OFFERING));
    EXPECT_EQ(message.dwParam3, LINECALLPRIVILEGE_OWNER);
    // Nothing was dialled, so the call handle comes from the message. Storing it lets TearDown
    // release it.
    call_ = reinterpret_cast<HCALL>(uintptr_t(message.hDevice));
    ASSERT_TRUE(Await(LINE_CALLINFO, &message));
    // Two information messages are awaited before the query, which reads both the caller's number
    // and name.
    ASSERT_TRUE(Await(LINE_CALLINFO, &message));

    alignas(DWORD) BYTE buffer[512] = {};
    auto* info = reinterpret_cast<LINECALLINFO*>(buffer);
    info->dwTotalSize = sizeof buffer;
    ASSERT_EQ(lineGetCallInfo(call_, info), 0);
    // Both strings lie behind the structure at offsets from its start and are read up to their
    // terminating null.
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer + info->dwCallerIDOffset)), u"5551234");
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(buffer + info->dwCallerIDNameOffset)),
              u"Alice Example");

    ASSERT_GT(lineAnswer(call_, nullptr, 0), 0);
    EXPECT_EQ(ReportedStarting("cmd"), "cmd ATA");
    ASSERT_TRUE(Await(LINE_CALLSTATE, &message, LINECALLSTATE_CONNECTED));
    TakeDataHandle();
    EXPECT_EQ(ReadData(9), "WELCOME\r\n");
    ExpectEchoOfEveryByte();
}

TEST_F(TapiLineTest, FarEndHangingUpDisconnectsTheCall) {
    OpenLine(LINECALLPRIVILEGE_NONE);
    Dial(u"5550001");
    LINEMESSAGE state{};
    ASSERT_TRUE(Await(LINE_CALLSTATE, &state, LINECALLSTATE_CONNECTED));
    TakeDataHandle();
    EXPECT_EQ(ReadData(9), "WELCOME\r\n");
    Control("hangup");
    ASSERT_TRUE(Await(LINE_CALLSTATE, &state, LINECALLSTATE_DISCONNECTED));
    EXPECT_EQ(state.dwParam2, LINEDISCONNECTMODE_NORMAL);
    DWORD events = 0;
    // Once the call is disconnected the wait fails instead of blocking, which is also how ReadData
    // notices a lost line.
    EXPECT_FALSE(WaitCommEvent(data_, &events, nullptr));
}

TEST_F(TapiLineTest, ModemInUseIsRefused) {
    OpenLine(LINECALLPRIVILEGE_NONE);
    HLINE second = nullptr;
    // The first line still holds the modem, so even the same application is refused. The second
    // handle needs no clean-up.
    EXPECT_EQ(lineOpen(app_, 0, &second, TAPI_VERSION_3_0, 0, 0, LINECALLPRIVILEGE_NONE, LINEMEDIAMODE_DATAMODEM,
                       nullptr),
              LINEERR_ALLOCATED);
}

}  // namespace
