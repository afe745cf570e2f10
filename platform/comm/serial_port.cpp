/*
 * Drives one serial device through a non-blocking descriptor and keeps a DCB view of its settings.
 * Opening claims the path in a process-wide set, switches the device to raw mode and builds the
 * first DCB from what it holds; the destructor gives the path back. Reads, writes and event waits
 * copy their limits and a change counter under the port's lock, wait in a shared poll helper
 * without that lock, then compare the counter to learn whether a purge or a new mask ended the
 * wait. A wake descriptor gets them out of the poll early.
 */
#include "platform/comm/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <set>

#include "platform/errors.h"
#include "platform/files.h"
#include "platform/files/host_error.h"
#include "platform/files/host_name.h"
#include "platform/kernel.h"
#include "platform/registry.h"

namespace platform::comm {
namespace {

constexpr size_t kMaxDevicePathUnits = 1024;  // a registry value longer than this is ignored

// Devices open in this process: a second open of one is refused, as the device's driver does.
struct OpenDevices {
    // Guards paths, and is held for the whole of an open, so that two opens of one path cannot
    // both find it free.
    std::mutex lock;
    std::set<std::string> paths;
};

OpenDevices& Devices() {
    // Never destroyed, so a port that ends while the process exits still finds the lock and the
    // set.
    static auto* devices = new OpenDevices;
    return *devices;
}

struct Speed {
    DWORD rate;
    speed_t code;
};

// Searched both ways: by rate when a DCB is applied, by code when the device's settings are read.
constexpr Speed kSpeeds[] = {
    {50, B50},           {75, B75},           {110, B110},         {134, B134},         {150, B150},
    {200, B200},         {300, B300},         {600, B600},         {1200, B1200},       {1800, B1800},
    {2400, B2400},       {4800, B4800},       {9600, B9600},       {19200, B19200},     {38400, B38400},
    {57600, B57600},     {115200, B115200},   {230400, B230400},   {460800, B460800},   {500000, B500000},
    {576000, B576000},   {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
    {2000000, B2000000}, {2500000, B2500000}, {3000000, B3000000}, {3500000, B3500000}, {4000000, B4000000},
};

// Only exact rates match: 9600 gives B9600, while 14400 is not in the table and makes SetState
// refuse the DCB.
bool SpeedCode(DWORD rate, speed_t* code) {
    for (const Speed& speed : kSpeeds) {
        if (speed.rate == rate) {
            *code = speed.code;
            return true;
        }
    }
    return false;
}

// The line settings the device holds, as a DCB: a port keeps its speed, format and flow
// control from one open to the next, as a serial driver does. Parity and size the device
// cannot hold (a pseudo-terminal has always 8 bits without parity) read as it reports them.
DCB DcbFromTermios(const termios& settings) {
    DCB dcb{};
    dcb.DCBlength = sizeof(DCB);
    // Stands when the device's speed code is not in the table.
    dcb.BaudRate = 9600;
    const speed_t code = ::cfgetospeed(&settings);
    for (const Speed& speed : kSpeeds)
        if (speed.code == code) dcb.BaudRate = speed.rate;
    dcb.fBinary = 1;
    switch (settings.c_cflag & CSIZE) {
        case CS5:
            dcb.ByteSize = 5;
            break;
        case CS6:
            dcb.ByteSize = 6;
            break;
        case CS7:
            dcb.ByteSize = 7;
            break;
        default:
            dcb.ByteSize = 8;
            break;
    }
    dcb.Parity = NOPARITY;
    // CMSPAR turns odd and even into mark and space, so PARENB with CMSPAR and PARODD reads as
    // MARKPARITY. SetState writes the same combinations; keep the two in step.
    if (settings.c_cflag & PARENB) {
        const bool odd = (settings.c_cflag & PARODD) != 0;
        if (settings.c_cflag & CMSPAR)
            dcb.Parity = odd ? MARKPARITY : SPACEPARITY;
        else
            dcb.Parity = odd ? ODDPARITY : EVENPARITY;
    }
    dcb.fParity = dcb.Parity != NOPARITY;
    dcb.StopBits = (settings.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
    // The host has one switch for RTS handshaking and CTS output flow.
    const bool rtsCts = (settings.c_cflag & CRTSCTS) != 0;
    dcb.fOutxCtsFlow = rtsCts;
    dcb.fRtsControl = rtsCts ? RTS_CONTROL_HANDSHAKE : RTS_CONTROL_ENABLE;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;  // the open raises DTR
    dcb.fOutX = (settings.c_iflag & IXON) != 0;
    dcb.fInX = (settings.c_iflag & IXOFF) != 0;
    dcb.fTXContinueOnXoff = 1;
    dcb.XonChar = char(settings.c_cc[VSTART]);
    dcb.XoffChar = char(settings.c_cc[VSTOP]);
    return dcb;
}

uint64_t NowMs() {
    using namespace std::chrono;
    // The steady clock does not jump when the system time is set, so a deadline keeps its length.
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// A deadline `ms` from now; 0 means none. Device waits follow the host's clock: the bytes of a
// real device arrive in real time.
uint64_t DeadlineAfter(uint64_t ms) {
    return NowMs() + (ms == 0 ? 1 : ms);
}

// A terminal that has hung up fails its calls with these; callers see them as ERROR_BROKEN_PIPE
// rather than as a general I/O error.
bool IsHangUp(int error) {
    return error == EIO || error == ENXIO;
}

DWORD ErrorOf(int error) {
    return IsHangUp(error) ? ERROR_BROKEN_PIPE : files::ErrorFromErrno(error);
}

// DTR or RTS on or off; a device without modem lines has nothing to drive.
DWORD SetModemLine(int fd, int line, bool on, bool refuseWithoutLines) {
    // TIOCMBIS and TIOCMBIC change only the bits given in `line`, so DTR can be switched without
    // disturbing RTS.
    if (::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line) == 0) return ERROR_SUCCESS;
    if (errno == ENOTTY || errno == EINVAL) return refuseWithoutLines ? ERROR_NOT_SUPPORTED : ERROR_SUCCESS;
    return ErrorOf(errno);
}

}  // namespace

std::string HostDeviceOfPort(unsigned number) {
    // Ports count from 1 and host devices from 0: COM1 falls back to /dev/ttyS0. The fallback also
    // serves a value that is absent, empty, too long, not a REG_SZ or not convertible to UTF-8.
    std::string fallback = "/dev/ttyS" + std::to_string(number - 1);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDeviceConfigKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return fallback;
    std::u16string name = u"COM";
    for (char c : std::to_string(number)) name += char16_t(c);
    std::u16string value(kMaxDevicePathUnits, u'\0');
    DWORD type = 0;
    DWORD size = DWORD(value.size() * sizeof(char16_t));
    LONG status =
        RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || type != REG_SZ) return fallback;
    // The size comes back in bytes: "/dev/ttyS4" stored with its terminator is 22 bytes, so 11
    // units, and the loop below strips the zero at the end.
    value.resize(size / sizeof(char16_t));
    while (!value.empty() && value.back() == u'\0') value.pop_back();
    std::string path;
    if (value.empty() || !files::Utf16ToUtf8(value, &path)) return fallback;
    return path;
}

std::shared_ptr<SerialPort> SerialPort::Open(const std::string& hostPath, DWORD access, DWORD* error) {
    OpenDevices& devices = Devices();
    std::lock_guard guard(devices.lock);
    if (devices.paths.count(hostPath)) {
        *error = ERROR_ACCESS_DENIED;
        return nullptr;
    }
    // O_NONBLOCK keeps the open from waiting for a carrier and makes later reads and writes return
    // at once, so that waiting happens in PollDevice, where a wake can end it. O_NOCTTY keeps the
    // device from becoming the process's controlling terminal.
    files::UniqueFd fd(::open(hostPath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) {
        *error = files::ErrorFromErrno(errno);
        return nullptr;
    }
    termios settings;
    if (::tcgetattr(fd.Get(), &settings) != 0) {
        *error = ERROR_INVALID_HANDLE;  // not a terminal device
        return nullptr;
    }
    // Raw bytes both ways; the speed, format and flow control stay as the device holds them.
    settings.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXANY);
    settings.c_oflag &= ~OPOST;
    settings.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // CLOCAL makes the driver ignore the carrier signal, so the port works before a modem has a
    // connection; without CREAD nothing would be received.
    settings.c_cflag |= CLOCAL | CREAD;
    settings.c_cc[VMIN] = 0;
    settings.c_cc[VTIME] = 0;
    if (::tcsetattr(fd.Get(), TCSANOW, &settings) != 0) {
        *error = files::ErrorFromErrno(errno);
        return nullptr;
    }
    files::UniqueFd wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wake.Valid()) {
        *error = files::ErrorFromErrno(errno);
        return nullptr;
    }
    // The result is ignored, so a failure to raise the lines does not fail the open.
    SetModemLine(fd.Get(), TIOCM_DTR | TIOCM_RTS, true, false);
    // Claimed only after the steps that can return an error, so none of those returns has to give
    // the path back.
    devices.paths.insert(hostPath);
    return std::shared_ptr<SerialPort>(
        new SerialPort(std::move(fd), std::move(wake), hostPath, access, DcbFromTermios(settings)));
}

SerialPort::SerialPort(files::UniqueFd fd, files::UniqueFd wake, std::string path, DWORD access, const DCB& dcb)
    : fd_(std::move(fd)), wake_(std::move(wake)), path_(std::move(path)), access_(access), dcb_(dcb) {}

// Runs when the last shared owner lets go; until then another open of the path gets
// ERROR_ACCESS_DENIED.
SerialPort::~SerialPort() {
    OpenDevices& devices = Devices();
    std::lock_guard guard(devices.lock);
    devices.paths.erase(path_);
}

void SerialPort::Wake() {
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_.Get(), &one, sizeof one);
}

// One read resets the eventfd's count to zero however many wakes have added up, and returns at
// once when there are none.
void SerialPort::DrainWake() {
    uint64_t count;
    [[maybe_unused]] ssize_t n = ::read(wake_.Get(), &count, sizeof count);
}

short SerialPort::PollDevice(short events, uint64_t deadlineMs) {
    for (;;) {
        int timeout = -1;
        if (deadlineMs != 0) {
            uint64_t now = NowMs();
            if (now >= deadlineMs) return 0;
            // The cap keeps the wait within poll's int range. It is about 12 days, so a longer
            // deadline can give 0 early; callers therefore compare the clock themselves before
            // they call it a time-out.
            timeout = int(std::min<uint64_t>(deadlineMs - now, 1u << 30));
        }
        pollfd fds[2] = {{fd_.Get(), events, 0}, {wake_.Get(), POLLIN, 0}};
        int n = ::poll(fds, 2, timeout);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return 0;
        // A wake wins over a ready device. Nothing is lost, since the bytes stay in the device
        // until the caller has checked its counter and tries again.
        if (fds[1].revents) return 0;
        return fds[0].revents;
    }
}

bool SerialPort::HungUp() {
    // No events are asked for because poll reports POLLHUP and POLLERR regardless; the zero
    // time-out makes this a plain test.
    pollfd fd = {fd_.Get(), 0, 0};
    return ::poll(&fd, 1, 0) == 1 && (fd.revents & (POLLHUP | POLLERR));
}

// Tries the device first and waits only when it is empty. A time-out or an abort is a success with
// fewer bytes than asked, perhaps none. With all time-outs zero it waits until toRead bytes have
// come, the line hangs up or a purge aborts it.
BOOL SerialPort::Read(void* buffer, DWORD toRead, DWORD* read) {
    *read = 0;
    if (!(access_ & GENERIC_READ)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    COMMTIMEOUTS timeouts;
    uint64_t aborts;
    {
        std::lock_guard guard(lock_);
        timeouts = timeouts_;
        // Only a purge after this copy aborts the read; earlier ones are already in the count.
        aborts = readAborts_;
    }
    auto* out = static_cast<char*>(buffer);
    {
        std::lock_guard guard(lock_);
        // Put-back bytes are older than anything in the device, so they go first. They are
        // returned alone without waiting for more: with 3 put back, a read of 10 returns 3.
        if (!putBack_.empty()) {
            size_t n = std::min<size_t>(toRead, putBack_.size());
            std::memcpy(out, putBack_.data(), n);
            putBack_.erase(0, n);
            *read = DWORD(n);
            return TRUE;
        }
    }
    bool immediate = timeouts.ReadIntervalTimeout == MAXDWORD && timeouts.ReadTotalTimeoutConstant == 0;
    // Widened to 64 bits so that the product cannot overflow. A multiplier of 10 and a constant of
    // 100 give a read of 50 bytes 600 ms in all.
    uint64_t total =
        uint64_t(timeouts.ReadTotalTimeoutMultiplier) * toRead + timeouts.ReadTotalTimeoutConstant;
    // MAXDWORD, MAXDWORD, constant: return as soon as anything has come.
    bool firstByteEnds =
        timeouts.ReadIntervalTimeout == MAXDWORD && timeouts.ReadTotalTimeoutMultiplier == MAXDWORD;
    if (firstByteEnds) total = timeouts.ReadTotalTimeoutConstant;
    // A zero total means no limit, which PollDevice also expects as deadline 0.
    uint64_t deadline = total == 0 ? 0 : DeadlineAfter(total);
    while (*read < toRead) {
        ssize_t n = ::read(fd_.Get(), out + *read, toRead - *read);
        if (n > 0) {
            *read += DWORD(n);
            if (firstByteEnds) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            if (IsHangUp(errno) && *read > 0) break;  // the bytes that came first are returned
            SetLastError(ErrorOf(errno));
            return FALSE;
        }
        // In raw mode with no minimum count an empty device reads as 0 bytes, like EAGAIN.
        if (n == 0 && HungUp()) {
            if (*read > 0) break;
            SetLastError(ERROR_BROKEN_PIPE);
            return FALSE;
        }
        if (immediate) break;
        uint64_t until = deadline;
        // The gap limit starts only after the first byte and is set anew for each wait. The
        // earlier limit wins: with 500 ms left in total and an interval of 20 ms, the read ends
        // after 20 ms of silence.
        if (*read > 0 && timeouts.ReadIntervalTimeout != 0 && timeouts.ReadIntervalTimeout != MAXDWORD) {
            uint64_t interval = DeadlineAfter(timeouts.ReadIntervalTimeout);
            if (until == 0 || interval < until) until = interval;
        }
        short revents = PollDevice(POLLIN, until);
        {
            std::lock_guard guard(lock_);
            // Checked before revents, because a wake and a time-out both show as 0 there.
            if (readAborts_ != aborts) break;
        }
        if (revents == 0 && until != 0 && NowMs() >= until) break;
        if (revents & (POLLHUP | POLLERR) && !(revents & POLLIN)) {
            if (*read > 0) break;
            SetLastError(ERROR_BROKEN_PIPE);
            return FALSE;
        }
    }
    return TRUE;
}

// Repeats partial writes until everything is taken by the driver. A time-out or an abort returns
// TRUE with a short count, so callers must look at *written; a hang-up returns FALSE, with
// *written still holding what went out before it.
BOOL SerialPort::Write(const void* buffer, DWORD toWrite, DWORD* written) {
    *written = 0;
    if (!(access_ & GENERIC_WRITE)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    COMMTIMEOUTS timeouts;
    uint64_t aborts;
    {
        std::lock_guard guard(lock_);
        timeouts = timeouts_;
        aborts = writeAborts_;
    }
    uint64_t total =
        uint64_t(timeouts.WriteTotalTimeoutMultiplier) * toWrite + timeouts.WriteTotalTimeoutConstant;
    // As in Read, a zero total waits without limit, for example while flow control holds the
    // output.
    uint64_t deadline = total == 0 ? 0 : DeadlineAfter(total);
    const auto* in = static_cast<const char*>(buffer);
    while (*written < toWrite) {
        ssize_t n = ::write(fd_.Get(), in + *written, toWrite - *written);
        if (n > 0) {
            *written += DWORD(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN) {
            SetLastError(ErrorOf(errno));
            return FALSE;
        }
        short revents = PollDevice(POLLOUT, deadline);
        {
            std::lock_guard guard(lock_);
            if (writeAborts_ != aborts) break;
        }
        if (revents & (POLLHUP | POLLERR)) {
            SetLastError(ERROR_BROKEN_PIPE);
            return FALSE;
        }
        if (revents == 0 && deadline != 0 && NowMs() >= deadline) break;
    }
    return TRUE;
}

DWORD SerialPort::GetState(DCB* dcb) {
    std::lock_guard guard(lock_);
    *dcb = dcb_;
    return ERROR_SUCCESS;
}

// Checks the whole DCB before it touches the device, so a refused one changes nothing. What the
// host cannot express is refused rather than approximated: 1.5 stop bits, DSR flow control, DTR
// handshaking and RTS toggling.
DWORD SerialPort::SetState(const DCB& dcb) {
    speed_t speed;
    if (!SpeedCode(dcb.BaudRate, &speed)) return ERROR_INVALID_PARAMETER;
    if (dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY) return ERROR_INVALID_PARAMETER;
    if (dcb.StopBits != ONESTOPBIT && dcb.StopBits != TWOSTOPBITS) return ERROR_INVALID_PARAMETER;
    if (dcb.fOutxDsrFlow || dcb.fDsrSensitivity || dcb.fDtrControl == DTR_CONTROL_HANDSHAKE ||
        dcb.fRtsControl == RTS_CONTROL_TOGGLE)
        return ERROR_INVALID_PARAMETER;
    bool rtsHandshake = dcb.fRtsControl == RTS_CONTROL_HANDSHAKE;
    // CRTSCTS switches both directions together, so a DCB that wants only one of them cannot be
    // honoured.
    if (rtsHandshake != bool(dcb.fOutxCtsFlow)) return ERROR_INVALID_PARAMETER;

    std::lock_guard guard(lock_);
    termios settings;
    // Starts from the current settings, so the raw mode set by Open survives.
    if (::tcgetattr(fd_.Get(), &settings) != 0) return ErrorOf(errno);
    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    // The range check above keeps the index within 0 to 3: 7 data bits pick entry 2, CS7.
    settings.c_cflag |= kSizes[dcb.ByteSize - 5];
    switch (dcb.Parity) {
        case ODDPARITY:
            settings.c_cflag |= PARENB | PARODD;
            break;
        case EVENPARITY:
            settings.c_cflag |= PARENB;
            break;
        case MARKPARITY:
            settings.c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        case SPACEPARITY:
            settings.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            break;
    }
    if (dcb.StopBits == TWOSTOPBITS) settings.c_cflag |= CSTOPB;
    if (rtsHandshake) settings.c_cflag |= CRTSCTS;
    settings.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (dcb.fOutX) settings.c_iflag |= IXON;
    if (dcb.fInX) settings.c_iflag |= IXOFF;
    // A zero character stands for the usual XON and XOFF codes, while the stored DCB keeps the
    // zero the caller gave.
    settings.c_cc[VSTART] = cc_t(dcb.XonChar ? dcb.XonChar : 0x11);
    settings.c_cc[VSTOP] = cc_t(dcb.XoffChar ? dcb.XoffChar : 0x13);
    ::cfsetspeed(&settings, speed);
    if (::tcsetattr(fd_.Get(), TCSANOW, &settings) != 0) return ErrorOf(errno);
    if (DWORD error = SetModemLine(fd_.Get(), TIOCM_DTR, dcb.fDtrControl == DTR_CONTROL_ENABLE, false))
        return error;
    // Under handshaking the driver moves RTS itself, so it is not set by hand.
    if (!rtsHandshake) {
        if (DWORD error = SetModemLine(fd_.Get(), TIOCM_RTS, dcb.fRtsControl == RTS_CONTROL_ENABLE, false))
            return error;
    }
    // Stored only once the device has taken the settings, so GetState does not report a DCB that
    // failed.
    dcb_ = dcb;
    dcb_.DCBlength = sizeof(DCB);
    return ERROR_SUCCESS;
}

DWORD SerialPort::GetTimeouts(COMMTIMEOUTS* timeouts) {
    std::lock_guard guard(lock_);
    *timeouts = timeouts_;
    return ERROR_SUCCESS;
}

DWORD SerialPort::SetTimeouts(const COMMTIMEOUTS& timeouts) {
    std::lock_guard guard(lock_);
    timeouts_ = timeouts;
    return ERROR_SUCCESS;
}

DWORD SerialPort::SetMask(DWORD mask) {
    {
        std::lock_guard guard(lock_);
        mask_ = mask;
        // Counts even when the mask is the same, so that setting it ends a wait in progress.
        ++maskChanges_;
    }
    Wake();
    return ERROR_SUCCESS;
}

DWORD SerialPort::GetMask(DWORD* mask) {
    std::lock_guard guard(lock_);
    *mask = mask_;
    return ERROR_SUCCESS;
}

// Waits without a time limit for received bytes, a mask change or a hang-up. A new nonzero mask
// ends it with success and *events 0, a zero mask with ERROR_OPERATION_ABORTED.
DWORD SerialPort::WaitEvent(DWORD* events) {
    *events = 0;
    DWORD mask;
    uint64_t changes;
    {
        std::lock_guard guard(lock_);
        mask = mask_;
        // Copied together with the mask, so a change made between here and the poll still shows as
        // a different count.
        changes = maskChanges_;
        if ((mask & EV_RXCHAR) && !putBack_.empty()) {
            *events = EV_RXCHAR;
            return ERROR_SUCCESS;
        }
    }
    if (mask == 0) return ERROR_INVALID_PARAMETER;
    for (;;) {
        // With no events to ask for, the poll still ends on a hang-up or a wake.
        short revents = PollDevice((mask & EV_RXCHAR) ? POLLIN : 0, 0);
        {
            std::lock_guard guard(lock_);
            if (maskChanges_ != changes) {
                DrainWake();
                return mask_ == 0 ? ERROR_OPERATION_ABORTED : ERROR_SUCCESS;
            }
        }
        // A hung-up line polls readable too; only bytes still buffered make that an event.
        int buffered = 0;
        bool hungUp = revents & (POLLHUP | POLLERR | POLLNVAL);
        if (hungUp && (::ioctl(fd_.Get(), FIONREAD, &buffered) != 0 || buffered <= 0))
            return ERROR_BROKEN_PIPE;
        if (revents & POLLIN) {
            *events = EV_RXCHAR;
            return ERROR_SUCCESS;
        }
        if (revents == 0) DrainWake();  // a purge's wake: nothing for this wait
    }
}

// Aborting ends calls in progress through the counters and a wake; clearing discards data, both
// the put-back bytes and the driver's queues. Unknown flags are refused before anything is done.
DWORD SerialPort::Purge(DWORD flags) {
    if (flags & ~(PURGE_TXABORT | PURGE_RXABORT | PURGE_TXCLEAR | PURGE_RXCLEAR))
        return ERROR_INVALID_PARAMETER;
    {
        std::lock_guard guard(lock_);
        if (flags & PURGE_RXABORT) ++readAborts_;
        if (flags & PURGE_TXABORT) ++writeAborts_;
        if (flags & PURGE_RXCLEAR) putBack_.clear();
    }
    if (flags & (PURGE_RXABORT | PURGE_TXABORT)) Wake();
    // Bit 1 is input and bit 2 output: PURGE_TXCLEAR alone gives 2, so TCOFLUSH, and both together
    // give 3, so TCIOFLUSH.
    int queues = ((flags & PURGE_RXCLEAR) ? 1 : 0) | ((flags & PURGE_TXCLEAR) ? 2 : 0);
    if (queues != 0) {
        int which = queues == 3 ? TCIOFLUSH : queues == 1 ? TCIFLUSH : TCOFLUSH;
        if (::tcflush(fd_.Get(), which) != 0) return ErrorOf(errno);
    }
    return ERROR_SUCCESS;
}

void SerialPort::PutBack(const char* bytes, size_t n) {
    std::lock_guard guard(lock_);
    // Goes in front of what is already there: "ab" put back onto "cd" reads as "abcd".
    putBack_.insert(0, bytes, n);
}

DWORD SerialPort::Escape(DWORD function) {
    switch (function) {
        case SETDTR:
        case CLRDTR:
            // Unlike Open and SetState, an explicit request fails with ERROR_NOT_SUPPORTED on a
            // device without modem lines.
            return SetModemLine(fd_.Get(), TIOCM_DTR, function == SETDTR, true);
        case SETRTS:
        case CLRRTS:
            return SetModemLine(fd_.Get(), TIOCM_RTS, function == SETRTS, true);
        case SETBREAK:
        case CLRBREAK:
            if (::ioctl(fd_.Get(), function == SETBREAK ? TIOCSBRK : TIOCCBRK) != 0) return ErrorOf(errno);
            return ERROR_SUCCESS;
        case SETXOFF:
        case SETXON:
            if (::tcflow(fd_.Get(), function == SETXOFF ? TCOOFF : TCOON) != 0) return ErrorOf(errno);
            return ERROR_SUCCESS;
        default:
            return ERROR_INVALID_PARAMETER;
    }
}

}  // namespace platform::comm
