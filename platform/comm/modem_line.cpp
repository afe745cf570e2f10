/*
 * Drives a modem on a serial port with AT commands and reports the progress of its call as
 * telephony messages. Callers check and change the call state under lock_, queue a request and
 * write to the wake_ event. One worker thread polls that event and the port, runs the requests in
 * order and passes the modem's lines to OnReply, which moves the state on. Open talks to the port
 * itself, so it must finish before Start launches the worker; Close stops and joins that worker
 * before it removes the call's handle.
 */
#include "platform/comm/modem_line.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/errors.h"
#include "platform/files.h"

namespace platform::comm {
namespace {

constexpr uint64_t kResetReplyMs = 2000;    // "ATE0V1" to "OK"
constexpr uint64_t kCallSetupMs = 60000;    // a dial or answer without CONNECT gives up
constexpr uint64_t kHangUpReplyMs = 2000;   // "ATH" to "OK"
constexpr uint64_t kDtrDropMs = 200;        // DTR held off long enough for the modem to see it
constexpr size_t kMaxCallerTextUnits = 64;  // caller-ID texts are cut here
constexpr size_t kMaxAddressLength = 128;   // dial strings longer than this are refused

uint64_t NowMs() {
    using namespace std::chrono;
    // The steady clock keeps deadlines right when the system time is changed.
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void SleepMs(uint64_t ms) {
    // The modem's guard times are real time, whatever clock the platform runs on.
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// Control characters are refused: a carriage return inside an address would end the dial command
// early and let the rest through as another command.
bool IsDialCharacter(char16_t c) {
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'D') || (c >= u'a' && c <= u'd') ||
           std::u16string_view(u"*#,;!@+WwPpTt ").find(c) != std::u16string_view::npos;
}

// A line shorter than the prefix compares unequal, so it needs no length check of its own.
bool StartsWith(const std::string& line, const char* prefix) {
    return line.compare(0, std::strlen(prefix), prefix) == 0;
}

std::u16string CallerText(const std::string& line, size_t from) {
    std::u16string text;
    for (size_t i = from; i < line.size() && text.size() < kMaxCallerTextUnits; ++i) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        // Skipped bytes do not count towards the length limit, which applies to the characters
        // kept.
        if (c >= 0x20 && c < 0x7F) text += char16_t(c);  // modems send ASCII
    }
    return text;
}

// Copies a text after the fixed part of a variable-sized record; false when it does not fit.
bool PlaceText(BYTE* record, DWORD total, DWORD* used, const std::u16string& text, DWORD* size, DWORD* offset) {
    // The terminator is counted, so "555" takes 4 units or 8 bytes.
    DWORD bytes = DWORD((text.size() + 1) * sizeof(char16_t));
    if (text.empty()) {
        *size = 0;
        *offset = 0;
        return true;
    }
    // The subtraction is unsigned, so the caller must make sure that used does not exceed total.
    if (bytes > total - *used) return false;
    std::memcpy(record + *used, text.c_str(), bytes);
    *size = bytes;
    *offset = *used;
    *used += bytes;
    return true;
}

}  // namespace

HandleMap<CallRef>& CallTable() {
    // The table is allocated once and not freed, so it stays usable while static objects are being
    // destroyed at exit.
    static auto* table = new HandleMap<CallRef>(0x30000);
    return *table;
}

LONG ModemLine::Open(std::shared_ptr<LineApp> app, DWORD deviceId, DWORD privileges, DWORD_PTR instance,
                     std::shared_ptr<ModemLine>* line) {
    // The device id indexes the list unchecked; the caller must pass one that is in range.
    const ModemDevice& device = app->Devices()[deviceId];
    DWORD error = ERROR_SUCCESS;
    std::shared_ptr<SerialPort> port = SerialPort::Open(device.port, GENERIC_READ | GENERIC_WRITE, &error);
    // Access denied means the port is already open in this process, which is reported as an
    // allocated line; other failures count as a missing resource.
    if (!port) return error == ERROR_ACCESS_DENIED ? LINEERR_ALLOCATED : LINEERR_RESOURCEUNAVAIL;
    files::UniqueFd wake(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC));
    if (!wake.Valid()) return LINEERR_RESOURCEUNAVAIL;
    std::shared_ptr<ModemLine> opened(
        new ModemLine(std::move(app), deviceId, privileges, instance, std::move(port), std::move(wake)));
    ::tcflush(opened->port_->HostFd(), TCIOFLUSH);
    // E0 turns the echo off, so commands do not come back as lines, and V1 selects answers in
    // words, which OnReply compares against.
    opened->SendCommand("ATE0V1");
    // The outcome is not looked at: a modem that stays silent delays the open by two seconds but
    // does not fail it.
    opened->AwaitReply("OK", kResetReplyMs);
    *line = std::move(opened);
    return 0;
}

ModemLine::ModemLine(std::shared_ptr<LineApp> app, DWORD deviceId, DWORD privileges, DWORD_PTR instance,
                     std::shared_ptr<SerialPort> port, files::UniqueFd wake)
    : app_(std::move(app)),
      deviceId_(deviceId),
      privileges_(privileges),
      instance_(instance),
      port_(std::move(port)),
      wake_(std::move(wake)) {}

ModemLine::~ModemLine() {
    Close();
}

void ModemLine::Start(uintptr_t handle) {
    // Set before the thread exists, because the worker reads the handle without taking the lock.
    handle_ = handle;
    worker_ = std::thread([this] { Run(); });
}

void ModemLine::Close() {
    // Makes a second Close, such as the one from the destructor, do nothing, and covers a line
    // that was never started.
    if (!worker_.joinable()) return;
    // Requests queued earlier still run before the stop, so the join can take as long as their
    // hang-ups and replies.
    Queue({Command::Stop, 0, {}});
    worker_.join();
    std::lock_guard guard(lock_);
    if (callHandle_ != 0) CallTable().Remove(callHandle_, [](const CallRef&) { return true; });
    callHandle_ = 0;
    serial_ = 0;
    state_ = CallState::None;
}

void ModemLine::SetStatusMessages(DWORD lineStates) {
    std::lock_guard guard(lock_);
    statusMessages_ = lineStates;
}

// Must be called without lock_ held, since the mutex is not recursive.
void ModemLine::Queue(Request request) {
    {
        std::lock_guard guard(lock_);
        requests_.push_back(std::move(request));
    }
    uint64_t one = 1;
    // The result can be ignored: a write of 1 is refused only when the counter is full, and then
    // the event is readable anyway and wakes the worker.
    [[maybe_unused]] ssize_t n = ::write(wake_.Get(), &one, sizeof one);
}

// The caller must hold lock_. Details of the previous call are wiped here, so they stay readable
// until the next call begins.
void ModemLine::NewCall(CallState state) {
    ++serial_;
    // Serial 0 stands for no call, so the counter skips it when it wraps.
    if (serial_ == 0) serial_ = 1;
    state_ = state;
    rate_ = 0;
    callerNumber_.clear();
    callerName_.clear();
    // The table entry holds only a weak reference and does not keep the line alive.
    auto ref = std::make_shared<CallRef>(CallRef{weak_from_this(), serial_});
    callHandle_ = CallTable().Insert(std::move(ref));
}

// Returns a positive request number once the dial is queued, or an error code. Spaces are dropped,
// so "555 12" is sent as "ATD55512", but they do count towards the length limit.
LONG ModemLine::MakeCall(const std::u16string& address, HCALL* call) {
    if (address.empty() || address.size() > kMaxAddressLength) return LINEERR_INVALADDRESS;
    std::string dial;
    for (char16_t c : address) {
        if (!IsDialCharacter(c)) return LINEERR_INVALADDRESS;
        if (c != u' ') dial += char(c);
    }
    LONG request = app_->NextRequest();
    {
        std::lock_guard guard(lock_);
        // Checking and claiming the state under one lock lets only one call start; from then on a
        // RING is ignored as well.
        if (state_ != CallState::None) return LINEERR_INVALCALLSTATE;
        NewCall(CallState::Dialing);
        *call = reinterpret_cast<HCALL>(callHandle_);
    }
    Queue({Command::Dial, request, "ATD" + dial});
    return request;
}

LONG ModemLine::Answer(uint32_t serial) {
    std::lock_guard guard(lock_);
    if (serial != serial_) return LINEERR_INVALCALLHANDLE;
    if (state_ != CallState::Offering) return LINEERR_INVALCALLSTATE;
    state_ = CallState::Answering;
    LONG request = app_->NextRequest();
    // Pushed directly because Queue would lock the mutex a second time. Staying under the lock
    // keeps the state change and its request together.
    requests_.push_back({Command::Answer, request, "ATA"});
    uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_.Get(), &one, sizeof one);
    return request;
}

LONG ModemLine::Drop(uint32_t serial) {
    {
        std::lock_guard guard(lock_);
        if (serial != serial_) return LINEERR_INVALCALLHANDLE;
    }
    LONG request = app_->NextRequest();
    // The serial travels with the request and is compared again by the worker, as the call may be
    // gone by the time its turn comes.
    Queue({Command::Drop, request, {}, serial});
    return request;
}

void ModemLine::Deallocate(uint32_t serial) {
    bool idle;
    {
        std::lock_guard guard(lock_);
        if (serial != serial_) return;
        if (callHandle_ != 0) CallTable().Remove(callHandle_, [](const CallRef&) { return true; });
        callHandle_ = 0;
        idle = state_ == CallState::None;
        // For a call that is not idle the serial is kept, so that the drop queued below still
        // matches; Execute clears it after hanging up.
        if (idle) serial_ = 0;
    }
    // A call given up before it went idle is hung up all the same (unless a new call has
    // been placed by the time the worker gets to it).
    if (!idle) Queue({Command::Drop, 0, {}, serial});
}

// Succeeds even when the caller texts do not fit; a needed size above the used size tells the
// caller to retry with a larger record. A number of 7 digits and a name of 3 letters add 16 and 8
// bytes. With room for only 16 extra bytes, the number is placed and the name left out.
LONG ModemLine::GetCallInfo(uint32_t serial, LINECALLINFO* info) {
    if (info->dwTotalSize < sizeof(LINECALLINFO)) return LINEERR_STRUCTURETOOSMALL;
    std::lock_guard guard(lock_);
    if (serial != serial_) return LINEERR_INVALCALLHANDLE;
    DWORD total = info->dwTotalSize;
    // Clears everything but the leading total size, which belongs to the caller.
    std::memset(reinterpret_cast<BYTE*>(info) + sizeof(DWORD), 0, sizeof(LINECALLINFO) - sizeof(DWORD));
    info->hLine = reinterpret_cast<HLINE>(handle_);
    info->dwLineDeviceID = deviceId_;
    info->dwBearerMode = LINEBEARERMODE_DATA;
    info->dwMediaMode = LINEMEDIAMODE_DATAMODEM;
    info->dwRate = rate_;
    info->dwNeededSize = DWORD(sizeof(LINECALLINFO));
    for (const std::u16string* text : {&callerNumber_, &callerName_})
        if (!text->empty()) info->dwNeededSize += DWORD((text->size() + 1) * sizeof(char16_t));
    info->dwUsedSize = sizeof(LINECALLINFO);
    auto* record = reinterpret_cast<BYTE*>(info);
    bool number = PlaceText(record, total, &info->dwUsedSize, callerNumber_, &info->dwCallerIDSize,
                            &info->dwCallerIDOffset);
    bool name = PlaceText(record, total, &info->dwUsedSize, callerName_, &info->dwCallerIDNameSize,
                          &info->dwCallerIDNameOffset);
    if (number && !callerNumber_.empty()) info->dwCallerIDFlags |= LINECALLPARTYID_ADDRESS;
    if (name && !callerName_.empty()) info->dwCallerIDFlags |= LINECALLPARTYID_NAME;
    if (info->dwCallerIDFlags == 0) info->dwCallerIDFlags = LINECALLPARTYID_UNAVAIL;
    return 0;
}

// Fills the record with the port handle as a DWORD, followed by the device name with its
// terminator. For the name "Modem" the data part is 4 + 12 = 16 bytes. If only the handle fits,
// the call still succeeds, with a string size of 4.
LONG ModemLine::GetDataHandle(uint32_t serial, VARSTRING* id) {
    if (id->dwTotalSize < sizeof(VARSTRING)) return LINEERR_STRUCTURETOOSMALL;
    std::u16string name = app_->Devices()[deviceId_].name;
    DWORD needed = DWORD(sizeof(VARSTRING) + sizeof(DWORD) + (name.size() + 1) * sizeof(char16_t));
    {
        std::lock_guard guard(lock_);
        if (serial != serial_) return LINEERR_INVALCALLHANDLE;
        if (state_ != CallState::Connected) return LINEERR_INVALCALLSTATE;
    }
    id->dwNeededSize = needed;
    id->dwStringFormat = STRINGFORMAT_BINARY;
    // Without room for the handle nothing is made: a handle nobody receives would keep the
    // device open.
    if (id->dwTotalSize - sizeof(VARSTRING) < sizeof(DWORD)) {
        id->dwUsedSize = sizeof(VARSTRING);
        id->dwStringSize = 0;
        id->dwStringOffset = 0;
        return LINEERR_STRUCTURETOOSMALL;
    }
    // The handle shares the line's own port object, so the application reads and writes the same
    // open device that the worker sends its commands to.
    HANDLE handle = InsertHandle(port_);
    auto value = DWORD(reinterpret_cast<uintptr_t>(handle));  // handles are small numbers
    auto* record = reinterpret_cast<BYTE*>(id);
    std::memcpy(record + sizeof(VARSTRING), &value, sizeof value);
    id->dwStringOffset = sizeof(VARSTRING);
    id->dwStringSize = sizeof(DWORD);
    if (id->dwTotalSize >= needed) {
        std::memcpy(record + sizeof(VARSTRING) + sizeof(DWORD), name.c_str(), (name.size() + 1) * sizeof(char16_t));
        id->dwStringSize = needed - DWORD(sizeof(VARSTRING));
    }
    id->dwUsedSize = id->dwStringOffset + id->dwStringSize;
    return 0;
}

void ModemLine::SendCommand(const std::string& command) {
    // A carriage return ends a command, so an empty command sends just that one character. Write
    // errors are not reported; they show up as a missing answer.
    std::string line = command + "\r";
    DWORD written = 0;
    port_->Write(line.data(), DWORD(line.size()), &written);
}

// Reads the port directly, so it belongs to the worker, or to Open before the worker exists. The
// caller cannot tell the expected answer from ERROR, a time-out or a hang-up. Other lines that
// come first are discarded.
void ModemLine::AwaitReply(const char* end, uint64_t milliseconds) {
    uint64_t deadline = NowMs() + milliseconds;
    for (;;) {
        uint64_t now = NowMs();
        if (now >= deadline) return;
        pollfd fd = {port_->HostFd(), POLLIN, 0};
        // A time-out or an interrupted poll goes back to the deadline check, which decides whether
        // to go on.
        if (::poll(&fd, 1, int(deadline - now)) <= 0) continue;
        if (fd.revents & (POLLHUP | POLLERR)) return;
        char buffer[256];
        ssize_t n = ::read(port_->HostFd(), buffer, sizeof buffer);
        if (n <= 0) continue;
        std::string line;
        for (size_t pos = 0, used = 0; pos < size_t(n); pos += used) {
            if (reader_.Next(buffer + pos, size_t(n) - pos, &used, &line) && (line == end || line == "ERROR")) {
                // What came after the answer (a RING, say) is the worker's to handle.
                leftover_.assign(buffer + pos + used, size_t(n) - pos - used);
                return;
            }
        }
    }
}

void ModemLine::SetCarrierWatch(bool on) {
    // With CLOCAL off the host hangs the device up when the modem drops its carrier detect line.
    termios settings;
    if (::tcgetattr(port_->HostFd(), &settings) != 0) return;
    if (on)
        settings.c_cflag &= ~tcflag_t(CLOCAL);
    else
        settings.c_cflag |= CLOCAL;
    ::tcsetattr(port_->HostFd(), TCSANOW, &settings);
}

// Takes lock_ itself, so callers must have released it.
void ModemLine::PostCallState(DWORD state, DWORD detail, DWORD privilege) {
    uintptr_t call;
    {
        std::lock_guard guard(lock_);
        call = callHandle_;
    }
    app_->Post({DWORD(call), LINE_CALLSTATE, instance_, state, detail, privilege});
}

void ModemLine::PostLine(DWORD message, DWORD param1) {
    app_->Post({DWORD(handle_), message, instance_, param1, 0, 0});
}

void ModemLine::Run() {
    for (;;) {
        // AwaitReply may have read past its answer. Those bytes are no longer in the device, so
        // poll would not report them; they are handled before the worker sleeps.
        if (!leftover_.empty()) {
            std::string bytes;
            bytes.swap(leftover_);
            OnModemBytes(bytes.data(), bytes.size());
        }
        std::deque<Request> requests;
        CallState state;
        uint64_t deadline;
        {
            std::lock_guard guard(lock_);
            // Takes the whole queue at once, so that the requests run without the lock and callers
            // can go on queuing.
            requests.swap(requests_);
            state = state_;
            deadline = deadlineMs_;
        }
        for (const Request& request : requests) {
            if (request.command == Command::Stop) {
                HangUp();
                SetCarrierWatch(false);
                return;
            }
            Execute(request);
        }
        // The requests may have changed the state and the deadline, so the copies taken above are
        // stale and the loop starts over before it polls.
        if (!requests.empty()) continue;

        // Connected, the device is the caller's to read: only its hang-up is watched.
        short events = (state == CallState::Connected || dead_) ? 0 : POLLIN;
        // A descriptor of -1 is ignored by poll. A dead port left in the set would report its
        // hang-up each time and keep the loop spinning.
        pollfd fds[2] = {{dead_ ? -1 : port_->HostFd(), events, 0}, {wake_.Get(), POLLIN, 0}};
        int timeout = -1;
        // A deadline already past gives 0, so poll returns at once; without a deadline the wait
        // has no limit.
        if (deadline != 0) timeout = int(deadline > NowMs() ? deadline - NowMs() : 0);
        int n = ::poll(fds, 2, timeout);
        if (n < 0 && errno == EINTR) continue;
        if (fds[1].revents) {
            uint64_t count;
            // Reading resets the counter, so several wake-ups merge into one. None is lost,
            // because the next round takes every queued request.
            [[maybe_unused]] ssize_t got = ::read(wake_.Get(), &count, sizeof count);
        }
        // Input is handled before a hang-up reported by the same poll, so the modem's last words
        // still count.
        if (fds[0].revents & POLLIN) {
            char buffer[256];
            ssize_t got = ::read(port_->HostFd(), buffer, sizeof buffer);
            if (got > 0) {
                OnModemBytes(buffer, size_t(got));
                continue;
            }
        }
        if (fds[0].revents & (POLLHUP | POLLERR)) {
            OnHangUp();
            continue;
        }
        if (deadline != 0 && NowMs() >= deadline) {
            {
                std::lock_guard guard(lock_);
                // The state is checked again under the lock, because the copy was taken before the
                // wait.
                if (state_ != CallState::Dialing && state_ != CallState::Answering) continue;
                state_ = CallState::Ended;
                deadlineMs_ = 0;
            }
            SendCommand("");  // any character ends a dial in progress
            PostCallState(LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NOANSWER);
        }
    }
}

void ModemLine::Execute(const Request& request) {
    switch (request.command) {
        case Command::Dial:
        case Command::Answer:
            // The reply says that the command is under way, not that the call is connected; that
            // follows as a call state. Request number 0 means nobody is waiting for a reply.
            if (request.request > 0) app_->Post({DWORD(handle_), LINE_REPLY, instance_, DWORD(request.request), 0, 0});
            {
                std::lock_guard guard(lock_);
                // The setup time starts when the worker sends the command, not when the caller
                // asked for it.
                deadlineMs_ = NowMs() + kCallSetupMs;
            }
            // Drops a half-received line so that it cannot be joined to the modem's answer.
            reader_.Clear();
            SendCommand(request.argument);
            break;
        case Command::Drop: {
            bool current;
            {
                std::lock_guard guard(lock_);
                current = request.serial == serial_;
            }
            // The request is answered even though its call is gone, so the application does not
            // wait for it in vain.
            if (!current) {
                if (request.request > 0)
                    app_->Post({DWORD(handle_), LINE_REPLY, instance_, DWORD(request.request), 0, 0});
                break;
            }
            // Runs without the lock: hanging up can take seconds, and HangUp locks for itself.
            HangUp();
            bool idle;
            {
                std::lock_guard guard(lock_);
                // True when there was still a call state to leave. A second drop of the same call
                // finds None and gets its reply but no second idle message.
                idle = state_ != CallState::None;
                state_ = CallState::None;
                deadlineMs_ = 0;
            }
            if (idle) PostCallState(LINECALLSTATE_IDLE, 0);
            {
                std::lock_guard guard(lock_);
                // While the application still holds the call handle the serial stays, so
                // GetCallInfo keeps working on the idle call.
                if (callHandle_ == 0) serial_ = 0;  // deallocated: the call is gone
            }
            if (request.request > 0) app_->Post({DWORD(handle_), LINE_REPLY, instance_, DWORD(request.request), 0, 0});
            break;
        }
        case Command::Stop:
            break;
    }
}

void ModemLine::OnModemBytes(const char* bytes, size_t n) {
    std::string line;
    for (size_t pos = 0, used = 0; pos < n; pos += used) {
        // An unfinished line stays in the reader until later bytes complete it.
        if (!reader_.Next(bytes + pos, n - pos, &used, &line)) return;
        if (OnReply(line)) {
            // Put back before the state is posted: a reader that starts on the news must find
            // these bytes (its wait does not see them arrive later).
            if (pos + used < n) port_->PutBack(bytes + pos + used, n - pos - used);
            reader_.Clear();
            PostCallState(LINECALLSTATE_CONNECTED, 0);
            return;
        }
    }
}

// Returns true only for CONNECT, after which the remaining bytes are call data rather than modem
// text. The lock is released before each message is posted, because PostCallState takes it again.
bool ModemLine::OnReply(const std::string& line) {
    std::unique_lock guard(lock_);
    CallState state = state_;
    if (line == "RING") {
        // Further rings of an offered call land here and make no second call. A line opened
        // without owner privilege ignores rings altogether.
        if (state != CallState::None || !(privileges_ & LINECALLPRIVILEGE_OWNER)) return false;
        NewCall(CallState::Offering);
        guard.unlock();
        PostCallState(LINECALLSTATE_OFFERING, 0, LINECALLPRIVILEGE_OWNER);
        return false;
    }
    // Both prefixes are 7 characters long, so the text starts at index 7, and the second letter
    // tells NMBR from NAME.
    if (StartsWith(line, "NMBR = ") || StartsWith(line, "NAME = ")) {
        // Caller identification may still come once answering has begun.
        if (state != CallState::Offering && state != CallState::Answering) return false;
        (line[1] == 'M' ? callerNumber_ : callerName_) = CallerText(line, 7);
        uintptr_t call = callHandle_;
        guard.unlock();
        app_->Post({DWORD(call), LINE_CALLINFO, instance_, LINECALLINFOSTATE_CALLERID, 0, 0});
        return false;
    }
    if (state != CallState::Dialing && state != CallState::Answering) return false;
    if (StartsWith(line, "CONNECT")) {
        DWORD rate = 0;
        // In "CONNECT 9600" the digits start at index 8 and give 9600; a bare "CONNECT" leaves 0.
        // Digits stop being added once the rate reaches 100000000, so it stays below 1000000000
        // and cannot overflow.
        for (size_t i = 8; i < line.size() && line[7] == ' ' && line[i] >= '0' && line[i] <= '9'; ++i)
            rate = rate < 100000000 ? rate * 10 + DWORD(line[i] - '0') : rate;
        rate_ = rate;
        state_ = CallState::Connected;
        deadlineMs_ = 0;
        guard.unlock();
        // Switched on only after CONNECT: a modem still dialing may have no carrier, and the host
        // would take that for a hang-up.
        SetCarrierWatch(true);
        return true;  // OnModemBytes posts the state once the call's first data are in place
    }
    struct Failure {
        const char* answer;
        DWORD callState;
        DWORD detail;
    };
    static constexpr Failure kFailures[] = {
        {"BUSY", LINECALLSTATE_BUSY, LINEBUSYMODE_STATION},
        {"NO CARRIER", LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_UNAVAIL},
        {"NO DIALTONE", LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NODIALTONE},
        {"NO DIAL TONE", LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NODIALTONE},
        {"NO ANSWER", LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NOANSWER},
        {"ERROR", LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_BADADDRESS},
    };
    for (const Failure& failure : kFailures) {
        // The whole line must match. Other text is ignored, and the call goes on until a known
        // answer or its deadline.
        if (line != failure.answer) continue;
        // Ended is not None: the call must be dropped or deallocated before the line can dial or
        // take a ring again.
        state_ = CallState::Ended;
        deadlineMs_ = 0;
        guard.unlock();
        PostCallState(failure.callState, failure.detail);
        return false;
    }
    return false;
}

void ModemLine::OnHangUp() {
    CallState state;
    DWORD watched;
    {
        std::lock_guard guard(lock_);
        // The old state is kept because it decides below which message is sent.
        state = state_;
        watched = statusMessages_;
        if (state == CallState::Connected || state == CallState::Dialing || state == CallState::Answering)
            state_ = CallState::Ended;
        deadlineMs_ = 0;
    }
    dead_ = true;  // a hung-up device stays so until it is opened again
    if (state == CallState::Connected || state == CallState::Dialing || state == CallState::Answering) {
        PostCallState(LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL);
    } else if (watched & LINEDEVSTATE_OUTOFSERVICE) {
        // Without a call in progress, the application gets the out-of-service notice if it asked
        // for it, and otherwise a closed line.
        PostLine(LINE_LINEDEVSTATE, LINEDEVSTATE_OUTOFSERVICE);
    } else {
        PostLine(LINE_CLOSE, 0);
    }
}

void ModemLine::HangUp() {
    CallState state;
    {
        std::lock_guard guard(lock_);
        state = state_;
    }
    // A dead device cannot answer, so waiting for its replies would only cost time.
    if (dead_) return;
    if (state == CallState::Dialing || state == CallState::Answering) {
        // The lone carriage return breaks off the dial or answer in progress, so that the modem
        // listens to the ATH after it.
        SendCommand("");
        SendCommand("ATH");
        AwaitReply("OK", kHangUpReplyMs);
        return;
    }
    if (state != CallState::Connected) return;
    // Must come before DTR drops: the modem then lets its carrier go, and with the watch still on
    // the host would hang up the device for good.
    SetCarrierWatch(false);
    // Fails on a port without modem lines, such as a pseudo-terminal, and the escape sequence
    // below takes over.
    if (port_->Escape(CLRDTR) == ERROR_SUCCESS) {
        SleepMs(kDtrDropMs);
        port_->Escape(SETDTR);
        return;
    }
    // No DTR line: the escape sequence, framed by guard times, brings the modem back to
    // command mode.
    DWORD guardTime = app_->Devices()[deviceId_].guardTimeMs;
    // Silence on both sides sets the escape apart from call data. With the default guard time of
    // 1000 ms, this path takes 2 seconds plus up to 2 for each of the two replies, and the worker
    // runs no other request meanwhile.
    SleepMs(guardTime);
    DWORD written = 0;
    // Written directly, since SendCommand would add a carriage return that is not part of the
    // escape.
    port_->Write("+++", 3, &written);
    SleepMs(guardTime);
    reader_.Clear();
    AwaitReply("OK", kHangUpReplyMs);
    SendCommand("ATH");
    AwaitReply("OK", kHangUpReplyMs);
}

}  // namespace platform::comm
