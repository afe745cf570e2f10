/*
 * Drives a COM port through the Win32 comm calls while the test itself holds the far end of the
 * line, so that settings, data, waits, time-outs and errors are seen from both sides. For each
 * test the fixture starts a PtyPair, maps its near end to COM7: and then opens that port, in this
 * order because the open depends on the mapping. Tests that collect data with ReadPort call
 * UseImmediateReads first, since ReadPort needs reads that return at once and a mask that reports
 * received bytes. DeviceSettings looks at the terminal directly, as a check that does not rely on
 * what the port reports about itself.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/comm.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "tests/platform/comm_pty_pair.h"

namespace {

// Has to agree with the COM7: names written out in the tests; changing it alone would map one port
// and open another.
constexpr unsigned kPort = 7;

class SerialPortTest : public DeviceRootTest {
  protected:
    // A failed assertion leaves this method early, but TearDown still runs, so port_ starts out
    // invalid and is tested there before it is closed.
    void SetUp() override {
        DeviceRootTest::SetUp();
        line_ = std::make_unique<PtyPair>(base_);
        ASSERT_TRUE(line_->Ready()) << "socat could not make a pseudo-terminal pair";
        MapComPort(kPort, line_->ComPath());
        port_ = CreateFileW(u"COM7:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(port_, INVALID_HANDLE_VALUE) << GetLastError();
    }
    // Undoes SetUp backwards: the port is closed while its line still exists, and socat is gone
    // before the base fixture cleans up.
    void TearDown() override {
        if (port_ != INVALID_HANDLE_VALUE) CloseHandle(port_);
        line_.reset();
        DeviceRootTest::TearDown();
    }

    // Opens the device a second time beside the port. Terminal settings belong to the device and
    // not to a descriptor, so this sees what the port has set. O_NONBLOCK keeps the open from
    // waiting for a carrier.
    termios DeviceSettings() const {
        termios settings{};
        int fd = ::open(line_->ComPath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        ::tcgetattr(fd, &settings);
        ::close(fd);
        return settings;
    }

    // Reads until n bytes have come, waiting for each block with WaitCommEvent.
    std::string ReadPort(size_t n) {
        std::string bytes;
        while (bytes.size() < n) {
            DWORD events = 0;
            // A failed wait ends the loop with too few bytes, so the caller's comparison fails
            // instead of the test hanging.
            if (!WaitCommEvent(port_, &events, nullptr)) break;
            char buffer[2048];
            DWORD got = 0;
            // An event tells that bytes came, not how many, so the port is read until it is empty.
            // The result can therefore hold more than n bytes.
            while (ReadFile(port_, buffer, sizeof buffer, &got, nullptr) && got > 0)
                bytes.append(buffer, got);
        }
        return bytes;
    }

    // An interval of MAXDWORD with both read totals 0 makes ReadFile return at once with whatever
    // is there, even nothing. That is what ends the inner loop of ReadPort.
    void UseImmediateReads() {
        COMMTIMEOUTS timeouts{MAXDWORD, 0, 0, 0, 0};
        ASSERT_TRUE(SetCommTimeouts(port_, &timeouts));
        ASSERT_TRUE(SetCommMask(port_, EV_RXCHAR));
    }

    std::unique_ptr<PtyPair> line_;
    HANDLE port_ = INVALID_HANDLE_VALUE;
};

// Gives 8 * 256 = 2048 bytes. Zero, line ends and control characters are all among them, so a
// terminal that translated or swallowed any would be noticed. The counter is an int because a byte
// could never reach 256.
std::string EveryByteValue() {
    std::string bytes;
    for (int round = 0; round < 8; ++round)
        for (int b = 0; b < 256; ++b) bytes += char(b);
    return bytes;
}

// One row pairs the values put into the DCB with the termios control flags the host device should
// then show.
struct LineSetting {
    DWORD baud;
    BYTE byteSize;
    BYTE parity;
    BYTE stopBits;
    bool hardwareFlow;
    tcflag_t expectedFlags;
};

TEST_F(SerialPortTest, SettingsReachTheDeviceAndEveryByteCrossesBothWays) {
    const LineSetting settings[] = {
        {9600, 8, NOPARITY, ONESTOPBIT, false, CS8},
        {19200, 7, ODDPARITY, ONESTOPBIT, false, CS7 | PARENB | PARODD},
        {57600, 8, EVENPARITY, TWOSTOPBITS, true, CS8 | PARENB | CSTOPB | CRTSCTS},
        {115200, 8, MARKPARITY, ONESTOPBIT, true, CS8 | PARENB | PARODD | CMSPAR | CRTSCTS},
        {230400, 8, SPACEPARITY, ONESTOPBIT, false, CS8 | PARENB | CMSPAR},
    };
    // ReadPort below depends on these time-outs and this mask, and they stay in force while the
    // line settings change.
    UseImmediateReads();
    const std::string bytes = EveryByteValue();
    for (const LineSetting& s : settings) {
        SCOPED_TRACE(s.baud);
        DCB dcb;
        // Starting from the current state keeps valid values in the fields that the rows do not
        // set.
        ASSERT_TRUE(GetCommState(port_, &dcb));
        dcb.BaudRate = s.baud;
        dcb.ByteSize = s.byteSize;
        dcb.Parity = s.parity;
        dcb.StopBits = s.stopBits;
        dcb.fOutxCtsFlow = s.hardwareFlow;
        // The host has a single flag, CRTSCTS, for both directions, so CTS output flow and the RTS
        // handshake are switched together. Either one alone is refused, as a later test shows.
        dcb.fRtsControl = s.hardwareFlow ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
        ASSERT_TRUE(SetCommState(port_, &dcb)) << GetLastError();
        // A pseudo-terminal keeps 8 bits without parity checks whatever is set (it has no wire),
        // so the size and the parity switch are not compared.
        termios device = DeviceSettings();
        // For the mark parity row this leaves PARODD, CMSPAR and CRTSCTS to compare; space parity
        // differs from it by having CMSPAR without PARODD.
        const tcflag_t kChecked = PARODD | CMSPAR | CSTOPB | CRTSCTS;
        EXPECT_EQ(device.c_cflag & kChecked, s.expectedFlags & kChecked);
        // cfgetospeed returns a speed code, which need not equal the rate in numbers, so each rate
        // is turned into its constant first.
        EXPECT_EQ(DWORD(cfgetospeed(&device)), DWORD(s.baud == 9600     ? B9600
                                                     : s.baud == 19200  ? B19200
                                                     : s.baud == 57600  ? B57600
                                                     : s.baud == 115200 ? B115200
                                                                        : B230400));
        DCB back;
        ASSERT_TRUE(GetCommState(port_, &back));
        EXPECT_EQ(back.BaudRate, s.baud);
        EXPECT_EQ(back.Parity, s.parity);

        // A pseudo-terminal carries 8 bits whatever the byte size says.
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(port_, bytes.data(), DWORD(bytes.size()), &written, nullptr));
        EXPECT_EQ(written, bytes.size());
        EXPECT_EQ(line_->FarRead(bytes.size()), bytes);
        ASSERT_TRUE(line_->FarWrite(bytes));
        EXPECT_EQ(ReadPort(bytes.size()), bytes);
    }
}

// XON (0x11) and XOFF (0x13) are left out of the data because the terminal driver acts on them
// once flow control is on. The other 254 values must still arrive unchanged.
TEST_F(SerialPortTest, SoftwareFlowSetsTheHostFlagsAndPassesOtherBytes) {
    UseImmediateReads();
    DCB dcb;
    ASSERT_TRUE(GetCommState(port_, &dcb));
    dcb.fOutX = 1;
    dcb.fInX = 1;
    ASSERT_TRUE(SetCommState(port_, &dcb));
    termios device = DeviceSettings();
    EXPECT_EQ(device.c_iflag & (IXON | IXOFF), tcflag_t(IXON | IXOFF));
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        if (b != 0x11 && b != 0x13) bytes += char(b);
    ASSERT_TRUE(line_->FarWrite(bytes));
    EXPECT_EQ(ReadPort(bytes.size()), bytes);
}

// Each case spoils one field of a valid DCB. The call must fail as a whole: neither the reported
// state nor the device may take the new rate.
TEST_F(SerialPortTest, SettingsTheHostCannotExpressAreRefusedAndChangeNothing) {
    struct Case {
        const char* what;
        void (*change)(DCB*);
    };
    const Case cases[] = {
        {"1.5 stop bits", [](DCB* d) { d->StopBits = ONE5STOPBITS; }},
        {"DSR output flow", [](DCB* d) { d->fOutxDsrFlow = 1; }},
        {"DSR sensitivity", [](DCB* d) { d->fDsrSensitivity = 1; }},
        {"DTR handshake", [](DCB* d) { d->fDtrControl = DTR_CONTROL_HANDSHAKE; }},
        {"RTS toggle", [](DCB* d) { d->fRtsControl = RTS_CONTROL_TOGGLE; }},
        {"CTS flow alone", [](DCB* d) { d->fOutxCtsFlow = 1; }},
        {"RTS handshake alone", [](DCB* d) { d->fRtsControl = RTS_CONTROL_HANDSHAKE; }},
        {"rate 0", [](DCB* d) { d->BaudRate = 0; }},
        {"rate without a host speed", [](DCB* d) { d->BaudRate = 14400; }},
        {"9 data bits", [](DCB* d) { d->ByteSize = 9; }},
        {"unknown parity", [](DCB* d) { d->Parity = 5; }},
    };
    DCB before;
    ASSERT_TRUE(GetCommState(port_, &before));
    termios deviceBefore = DeviceSettings();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DCB dcb = before;
        dcb.BaudRate = 38400;  // would change the device if anything were applied
        // Runs after the rate is set to 38400, so the two cases about rates replace it with their
        // own.
        c.change(&dcb);
        // Clears the error left by the case before, which is the same code and would hide a call
        // that sets none.
        SetLastError(0);
        EXPECT_FALSE(SetCommState(port_, &dcb));
        EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
        DCB after;
        ASSERT_TRUE(GetCommState(port_, &after));
        EXPECT_EQ(after.BaudRate, before.BaudRate);
        termios deviceAfter = DeviceSettings();
        EXPECT_EQ(cfgetospeed(&deviceBefore), cfgetospeed(&deviceAfter));
    }
}

// The far end sends nothing here, so no received byte can end the waits, only the mask changes.
TEST_F(SerialPortTest, ChangingTheMaskFromAnotherThreadEndsAWait) {
    ASSERT_TRUE(SetCommMask(port_, EV_RXCHAR));
    // A new mask ends a pending wait with no event; a wait that starts later waits on.
    std::atomic<int> result{-1};
    // Starts non-zero, so the 0 expected later must have been written by the wait.
    DWORD events = EV_RXCHAR;
    std::thread waiter([&] { result = WaitCommEvent(port_, &events, nullptr); });
    // The test cannot tell when the waiter is really waiting, and a change made too early does not
    // end the wait. The mask is therefore changed again and again, with EV_CTS going on and off,
    // until the result is no longer -1.
    for (DWORD mask = EV_RXCHAR | EV_CTS; result == -1; mask ^= EV_CTS) {
        SetCommMask(port_, mask);
        std::this_thread::yield();
    }
    // events is a plain variable shared with the thread, so it is read only after the join.
    waiter.join();
    EXPECT_EQ(result, TRUE);
    EXPECT_EQ(events, 0u);

    // A mask of 0 fails the wait, whether it was pending or not yet begun.
    ASSERT_TRUE(SetCommMask(port_, EV_RXCHAR));
    // Must be reset before the thread starts; the old TRUE would end the loop below before any
    // mask of 0 was set.
    result = -1;
    std::thread ended([&] { result = WaitCommEvent(port_, &events, nullptr); });
    while (result == -1) {
        SetCommMask(port_, 0);
        std::this_thread::yield();
    }
    ended.join();
    EXPECT_EQ(result, FALSE);
}

TEST_F(SerialPortTest, ALineDroppedAtTheFarEndFailsTheWaitAndTheCalls) {
    UseImmediateReads();
    ASSERT_TRUE(line_->FarWrite("last"));
    EXPECT_EQ(ReadPort(4), "last");
    // Drop returns only after socat has exited, so the line is already gone when the wait begins.
    // The data was read before that, which leaves nothing to report except the error.
    line_->Drop();
    DWORD events = 0;
    SetLastError(0);
    EXPECT_FALSE(WaitCommEvent(port_, &events, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
    char buffer[16];
    DWORD got = 0;
    // The same immediate read succeeds with 0 bytes on a quiet line, so failure is what tells a
    // dropped line from an empty one.
    EXPECT_FALSE(ReadFile(port_, buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_BROKEN_PIPE);
}

TEST_F(SerialPortTest, ReadTimeoutsFollowThePlatformRules) {
    char buffer[64];
    // Starts at 1 so that the 0 checked after the first read must come from ReadFile.
    DWORD got = 1;
    COMMTIMEOUTS immediate{MAXDWORD, 0, 0, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(port_, &immediate));
    EXPECT_TRUE(ReadFile(port_, buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(got, 0u);

    // Waits for the first byte, then returns what has come without waiting for the rest.
    COMMTIMEOUTS firstByte{MAXDWORD, MAXDWORD, 60000, 0, 0};
    // The constant of 60000 milliseconds only bounds the wait for that first byte; the read may
    // return 1 byte although 64 were asked for.
    ASSERT_TRUE(SetCommTimeouts(port_, &firstByte));
    std::thread writer([&] { line_->FarWrite("x"); });
    EXPECT_TRUE(ReadFile(port_, buffer, sizeof buffer, &got, nullptr));
    writer.join();
    EXPECT_EQ(std::string(buffer, got), "x");

    // No time-outs: the read waits for all its bytes.
    COMMTIMEOUTS none{0, 0, 0, 0, 0};
    ASSERT_TRUE(SetCommTimeouts(port_, &none));
    std::thread slowWriter([&] {
        for (char c : std::string("abcdef")) line_->FarWrite(std::string(1, c));
    });
    // Asks for exactly 6 bytes, the number the writer sends one by one. With no time-outs a larger
    // request would never return.
    EXPECT_TRUE(ReadFile(port_, buffer, 6, &got, nullptr));
    slowWriter.join();
    EXPECT_EQ(std::string(buffer, got), "abcdef");
}

TEST_F(SerialPortTest, BreakAndModemLines) {
    EXPECT_TRUE(SetCommBreak(port_));
    EXPECT_TRUE(ClearCommBreak(port_));
    EXPECT_TRUE(EscapeCommFunction(port_, SETBREAK));
    EXPECT_TRUE(EscapeCommFunction(port_, CLRBREAK));
    // A pseudo-terminal has no modem lines to drive.
    EXPECT_FALSE(EscapeCommFunction(port_, SETDTR));
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    // An unknown function code is told apart from a known one that the device cannot carry out,
    // which gives ERROR_NOT_SUPPORTED.
    EXPECT_FALSE(EscapeCommFunction(port_, 77));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    UseImmediateReads();
    ASSERT_TRUE(line_->FarWrite("after"));
    EXPECT_EQ(ReadPort(5), "after");
    ASSERT_TRUE(line_->FarWrite("queued"));
    line_->FarWrite("");
    // Purging the input drops what was waiting.
    ASSERT_TRUE(SetCommMask(port_, EV_RXCHAR));
    DWORD events = 0;
    // Waits until input has reached the port, because a purge made before that would have nothing
    // to drop.
    ASSERT_TRUE(WaitCommEvent(port_, &events, nullptr));
    EXPECT_TRUE(PurgeComm(port_, PURGE_RXCLEAR | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_TXABORT));
    char buffer[16];
    DWORD got = 1;
    EXPECT_TRUE(ReadFile(port_, buffer, sizeof buffer, &got, nullptr));
    EXPECT_EQ(got, 0u);
}

TEST_F(SerialPortTest, OpeningPorts) {
    // The port is open once at a time.
    EXPECT_EQ(CreateFileW(u"COM7:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // The fixture's own handle still holds the port, so this is a sharing failure and not a
    // missing device.
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // A mapped device that is absent, and the default device of a port above the host's.
    MapComPort(8, base_ + "/no-such-device");
    EXPECT_EQ(CreateFileW(u"COM8:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(CreateFileW(u"COM200:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(CreateFileW(u"COM0:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // A regular file is no serial device.
    WriteHost(base_ + "/plain", "x");
    MapComPort(9, base_ + "/plain");
    EXPECT_EQ(CreateFileW(u"COM9:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr),
              INVALID_HANDLE_VALUE);
    // Closed, it opens again.
    ASSERT_TRUE(CloseHandle(port_));
    // The lower-case name must find the same port. The handle goes back into port_, so TearDown
    // closes the new one.
    port_ = CreateFileW(u"com7:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(port_, INVALID_HANDLE_VALUE);
}

}  // namespace
