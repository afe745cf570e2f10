/*
 * Runs a modem session over TAPI, dialing a number or, when the dial string is empty, answering
 * incoming calls. Open starts a line thread that initializes TAPI, picks a device, places or
 * awaits the call and then acts on line messages until a handler returns End or the stop event is
 * set. Once a call connects, StartData takes the modem's port handle and starts a second thread
 * that feeds received bytes to the sink, while Send writes to the same port. dataLock_ guards the
 * shared handle data_, and FullClose undoes the whole setup, also between redials.
 */
#include "terminal/links/link_tapi.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "net/link_events.h"
#include "platform/codepage.h"
#include "platform/comm.h"
#include "platform/files.h"
#include "platform/kernel.h"
#include "terminal/links/link_status.h"
#include "terminal/links/serial_io.h"
#include "common/kit/wait_cursor.h"

namespace {

constexpr DWORD kDevCapsFirstSize = 548;
constexpr DWORD kDeviceIdFirstSize = 48;
constexpr DWORD kCallInfoSize = 1024;  // caller texts are cut short by the line layer
constexpr DWORD kGrowStep = 256;
constexpr int kGrowAttempts = 5;
constexpr DWORD kCallParamsSize = 180;
constexpr DWORD kCellularBearerBit = 0x80000;
constexpr DWORD kWatchedLineStates = LINEDEVSTATE_CONNECTED | LINEDEVSTATE_DISCONNECTED |
                                     LINEDEVSTATE_OUTOFSERVICE | LINEDEVSTATE_MAINTENANCE | LINEDEVSTATE_REINIT;

// Converts in two passes, measuring and then filling. The text need not be terminated; a failed
// conversion gives an empty string.
std::string Narrow(const WCHAR* text, size_t units) {
    std::string out;
    if (text == nullptr || units == 0) return out;
    int bytes = WideCharToMultiByte(CP_ACP, 0, text, int(units), nullptr, 0, nullptr, nullptr);
    if (bytes <= 0) return out;
    out.resize(size_t(bytes));
    WideCharToMultiByte(CP_ACP, 0, text, int(units), out.data(), bytes, nullptr, nullptr);
    return out;
}

std::string Hex(const char* format, DWORD value) {
    char text[64];
    std::snprintf(text, sizeof text, format, unsigned(value));
    return text;
}

std::string TimeStamp() {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char text[48];
    std::snprintf(text, sizeof text, "(%04d/%02d/%02d, %02d:%02d:%02d)", now.wYear, now.wMonth, now.wDay, now.wHour,
                  now.wMinute, now.wSecond);
    return text;
}

// A text of a variable-sized record, checked against the bytes the record holds.
std::u16string RecordText(const std::vector<DWORD>& record, DWORD offset, DWORD size) {
    const size_t bytes = record.size() * sizeof(DWORD);
    // Comparing size with the room left avoids adding offset and size, which could wrap. In a
    // record of 1024 bytes, offset 1000 leaves 24, so size 40 is refused and gives an empty text.
    if (size < sizeof(WCHAR) || offset > bytes || size > bytes - offset) return {};
    std::u16string text(size / sizeof(WCHAR), u'\0');
    std::memcpy(text.data(), reinterpret_cast<const BYTE*>(record.data()) + offset, text.size() * sizeof(WCHAR));
    while (!text.empty() && text.back() == u'\0') text.pop_back();
    return text;
}

bool EqualsIgnoringCase(const std::u16string& a, const std::u16string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = a[i] >= u'a' && a[i] <= u'z' ? char16_t(a[i] - 32) : a[i];
        char16_t y = b[i] >= u'a' && b[i] <= u'z' ? char16_t(b[i] - 32) : b[i];
        if (x != y) return false;
    }
    return true;
}

// The capabilities of a device, grown as the line layer asks; false when they cannot be read.
bool ReadDevCaps(HLINEAPP app, DWORD device, DWORD version, std::vector<DWORD>* record) {
    DWORD size = kDevCapsFirstSize;
    for (int attempt = 0; attempt < kGrowAttempts; ++attempt) {
        record->assign((size + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
        auto* caps = reinterpret_cast<LINEDEVCAPS*>(record->data());
        caps->dwTotalSize = size;
        LONG result = lineGetDevCaps(app, device, version, 0, caps);
        // A zero result alone is not enough: the call can succeed with only part of the data and
        // report the full need in dwNeededSize.
        if (result == 0 && caps->dwNeededSize <= caps->dwTotalSize) return true;
        if (result != 0 && result != LINEERR_STRUCTURETOOSMALL) return false;
        DWORD needed = result == 0 ? caps->dwNeededSize : 0;
        // Grow by at least 256 so that each retry makes progress. From 548, a need of 700 gives
        // 804 and a need of 1000 gives 1000. With no stated need the sizes run 548, 804, 1060,
        // 1316, 1572, and then the read gives up.
        size = needed > size + kGrowStep ? needed : size + kGrowStep;
    }
    return false;
}

struct UsableDevice {
    DWORD id;
    std::u16string name;
    DWORD bearerModes;
};

// Usable: can make calls, carries data-modem calls, and has the data or pass-through bearer.
std::vector<UsableDevice> UsableDevices(HLINEAPP app, DWORD count) {
    std::vector<UsableDevice> devices;
    for (DWORD id = 0; id < count; ++id) {
        DWORD version = 0;
        LINEEXTENSIONID extension{};
        if (lineNegotiateAPIVersion(app, id, TAPI_VERSION_2_0, TAPI_VERSION_3_0, &version, &extension) != 0)
            continue;
        std::vector<DWORD> record;
        if (!ReadDevCaps(app, id, version, &record)) continue;
        const auto* caps = reinterpret_cast<const LINEDEVCAPS*>(record.data());
        if (!(caps->dwLineFeatures & LINEFEATURE_MAKECALL) || !(caps->dwMediaModes & LINEMEDIAMODE_DATAMODEM) ||
            !(caps->dwBearerModes & (LINEBEARERMODE_DATA | LINEBEARERMODE_PASSTHROUGH)))
            continue;
        devices.push_back({id, RecordText(record, caps->dwLineNameOffset, caps->dwLineNameSize), caps->dwBearerModes});
    }
    return devices;
}

bool InitializeTapi(HLINEAPP* app, HANDLE* event, DWORD* count) {
    LINEINITIALIZEEXPARAMS params{};
    params.dwTotalSize = sizeof params;
    // With the event option, messages are announced by an event that TAPI owns and are fetched
    // with lineGetMessage, so no callback is passed. The event goes away with lineShutdown and
    // must not be closed by hand.
    params.dwOptions = LINEINITIALIZEEXOPTION_USEEVENT;
    DWORD version = TAPI_VERSION_3_0;
    if (lineInitializeEx(app, nullptr, nullptr, u"Pelicanterm", count, &version, &params) != 0) return false;
    *event = params.Handles.hEvent;
    return true;
}

// Matches one exact value: 32 gives "Line is busy", while an unlisted value or a combination of
// bits gives null, and the caller prints the number instead.
const char* DisconnectReason(DWORD mode) {
    switch (mode) {
        case 1: return "Disconnected by remote party";
        case 2: return "Unknown reason";
        case 4: return "Remote party rejected call";
        case 8: return "Local phone picked up";
        case 16: return "Call forwarded";
        case 32: return "Line is busy";
        case 64: return "No answer";
        case 128: return "Bad phone number";
        case 256: return "Unreachable";
        case 512: return "Congestion";
        case 1024: return "Incompatible mode";
        case 2048: return "Line unavailable";
        case 4096: return "No dial tone";
        default: return nullptr;
    }
}

}  // namespace

// Manual reset: once set, the stop event stays set, so later waits see it and Close can tell that
// a stop was already asked for.
IDvLink_TAPI::IDvLink_TAPI() : stopEvent_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}

IDvLink_TAPI::~IDvLink_TAPI() {
    // The flag comes first, so that Show stays silent while the line thread winds down. The
    // options are deleted only after that thread has ended, because it reads them while it runs.
    stopFlag = 1;
    if (stopEvent_ != nullptr) SetEvent(stopEvent_);
    if (lineThread_ != nullptr) {
        // The line-event thread ends at the stop event; it may be in a sent event meanwhile.
        WaitForLinkThread(lineThread_, INFINITE);
        CloseHandle(lineThread_);
    }
    FullClose();
    delete options_;
    if (stopEvent_ != nullptr) CloseHandle(stopEvent_);
}

// Takes ownership of options in every outcome: kept when the type fits, deleted on refusal. A
// failure after the cast keeps them too, so a later Open on the same link is refused.
bool IDvLink_TAPI::Open(IDvLinkOptions* options) {
    if (options_ != nullptr || lineThread_ != nullptr) {
        delete options;  // a second Open: the link keeps its first options and session
        return false;
    }
    options_ = dynamic_cast<IDvLinkOptions_TAPI*>(options);
    if (options_ == nullptr) {
        delete options;
        return false;
    }
    if (stopEvent_ == nullptr) return false;
    lineThread_ = CreateThread(nullptr, 0, LineThreadMain, this, CREATE_SUSPENDED, nullptr);
    if (lineThread_ == nullptr) return false;
    ResumeThread(lineThread_);
    return true;
}

// Asks for the stop without waiting for it; the line thread does the teardown. With no TAPI
// session open, just the reason is stored. The message appears from the second request on, as the
// event is then already set.
void IDvLink_TAPI::Close(int reason) {
    stopFlag = reason;
    if (app_.load() == nullptr || stopEvent_ == nullptr) return;
    if (WaitForSingleObject(stopEvent_, 0) == WAIT_OBJECT_0) Show("Closing modem line in progress, please wait...");
    SetEvent(stopEvent_);
}

int IDvLink_TAPI::Send(const BYTE* data, int length) {
    // The lock is held over the write, so FullClose cannot close the handle in the middle of it.
    // The result is the number of bytes the port took, which may be less than length, or -1.
    std::lock_guard guard(dataLock_);
    if (data_ == INVALID_HANDLE_VALUE || length < 0) return -1;
    DWORD written = 0;
    if (!WriteFile(data_, data, DWORD(length), &written, nullptr)) return -1;
    return int(written);
}

bool IDvLink_TAPI::SendBreak() {
    std::lock_guard guard(dataLock_);
    if (options_ == nullptr || data_ == INVALID_HANDLE_VALUE) return false;
    IDvWaitCursor cursor;
    SendSerialBreak(data_, options_->breakLength);
    return true;
}

bool IDvLink_TAPI::IsConnected() {
    std::lock_guard guard(dataLock_);
    return data_ != INVALID_HANDLE_VALUE && dataThread_.load() != nullptr;
}

bool IDvLink_TAPI::IsOpen() {
    return lineThread_ != nullptr;
}

IDvLinkOptions* IDvLink_TAPI::GetOptions() {
    return options_;
}

void IDvLink_TAPI::GetDescription(IDvWideString* text) {
    if (text == nullptr) return;
    if (options_ == nullptr) {
        text->Assign(nullptr, 0);
        return;
    }
    if (Answering())
        text->Assign(u"Modem Answering Mode", -1);
    else
        text->Assign(options_->dialString.Text(), options_->dialString.length);
}

bool IDvLink_TAPI::Answering() const {
    return options_->dialString.length == 0;
}

void IDvLink_TAPI::Show(const std::string& text) {
    // Stop flag 1: the link is being deleted and says nothing more.
    if (sink != nullptr && stopFlag.load() != 1) sink->ShowLocalText(text.c_str(), int(text.size()), 3);
}

int IDvLink_TAPI::EnumerateModemDevices(ModemDeviceCallback callback, void* user) {
    IDvWaitCursor cursor;
    HLINEAPP app = nullptr;
    HANDLE event = nullptr;
    DWORD count = 0;
    if (!InitializeTapi(&app, &event, &count)) return -1;
    int reported = 0;
    for (const UsableDevice& device : UsableDevices(app, count)) {
        // Counted before the callback, so the device at which the callback stops the listing by
        // returning 0 is included.
        ++reported;
        if (callback(device.name.c_str(), device.id, user) == 0) break;
    }
    lineShutdown(app);
    return reported;
}

DWORD IDvLink_TAPI::LineThreadMain(LPVOID link) {
    static_cast<IDvLink_TAPI*>(link)->RunLine();
    return 0;
}

DWORD IDvLink_TAPI::DataThreadMain(LPVOID link) {
    static_cast<IDvLink_TAPI*>(link)->RunData();
    return 0;
}

bool IDvLink_TAPI::Initialize() {
    HLINEAPP app = nullptr;
    if (!InitializeTapi(&app, &tapiEvent_, &deviceCount_)) return false;
    app_ = app;
    return true;
}

bool IDvLink_TAPI::FindDevice() {
    std::vector<UsableDevice> devices = UsableDevices(app_.load(), deviceCount_);
    if (devices.empty()) return false;
    const UsableDevice* chosen = &devices.front();
    std::u16string wanted(options_->deviceName.Text(), size_t(options_->deviceName.length));
    // The search runs to the end, so of several devices with the wanted name the last is taken.
    for (const UsableDevice& device : devices)
        if (!wanted.empty() && EqualsIgnoringCase(device.name, wanted)) chosen = &device;
    // A configured name that is not found takes the first usable device, as no name does.
    if (wanted.empty() || !EqualsIgnoringCase(chosen->name, wanted))
        options_->deviceName.Assign(chosen->name.c_str(), int32_t(chosen->name.size()));
    if (chosen->name.empty()) return false;
    device_ = chosen->id;
    Show(Narrow(chosen->name.c_str(), chosen->name.size()) + " initialized.");
    return true;
}

void IDvLink_TAPI::RunLine() {
    dialAttempts_ = 0;
    bool running = false;
    if (!Initialize()) {
        Show("Initializing TAPI service failed! Please try again later.");
    } else if (!FindDevice()) {
        Show("Cannot detect any usable modem or TAPI device.");
        FullClose();
    } else {
        running = StartCall();
    }
    while (running) {
        // Read anew on each pass, because a redial replaces tapiEvent_. The stop event comes first
        // since the lowest signaled index is the one reported, so a stop goes ahead of waiting
        // line messages.
        HANDLE waits[2] = {stopEvent_, tapiEvent_};
        DWORD result = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (result != WAIT_OBJECT_0 + 1) break;
        LINEMESSAGE message{};
        // Timeout 0 keeps the thread from blocking here, where it would not notice the stop event.
        if (lineGetMessage(app_.load(), &message, 0) != 0) continue;
        if (Handle(message) == Next::End) break;
    }
    FullClose();
    // Closed is reported on each way out, failed starts included, and only after the handles are
    // released.
    ReportEvent(LINK_TAPI, LINKEVT_STATE, LINKSTATE_CLOSED, nullptr, nullptr, 0);
}

// Opens the chosen device and then either waits for calls or dials. It also runs after FullClose
// and Initialize for a redial or the next incoming call, so it negotiates the version again for
// the new TAPI session. On false, the teardown is done and the cause has been passed to Show.
bool IDvLink_TAPI::StartCall() {
    const bool answering = Answering();
    DWORD version = 0;
    LINEEXTENSIONID extension{};
    LONG result = lineNegotiateAPIVersion(app_.load(), device_, TAPI_VERSION_2_0, TAPI_VERSION_3_0, &version, &extension);
    if (result == 0) {
        apiVersion_ = version;
        // Owner privilege is needed to be offered incoming calls; a call the program places itself
        // needs none.
        result = lineOpen(app_.load(), device_, &line_, version, 0, DWORD_PTR(this),
                          answering ? LINECALLPRIVILEGE_OWNER : LINECALLPRIVILEGE_NONE, LINEMEDIAMODE_DATAMODEM,
                          nullptr);
    }
    if (result == 0) lineSetStatusMessages(line_, kWatchedLineStates, 0);
    if (result == 0 && answering) {
        Show("Waiting for incoming call...");
        return true;
    }
    if (result == 0) return Dial() == Next::Continue;
    FullClose();
    if (result == LINEERR_ALLOCATED)
        Show("Phone line is already in use...");
    else
        Show(Hex(answering ? "Starting modem answering mode failed (0x%08x)." : "Dialing failed (0x%08x).",
                 DWORD(result)));
    return false;
}

IDvLink_TAPI::Next IDvLink_TAPI::Dial() {
    Show("Dialing " + Narrow(options_->dialString.Text(), size_t(options_->dialString.length)) + "...");
    // Voice is the default, also when the capabilities cannot be read. Data is used when it is the
    // only one of the two on offer, or when both are and the device is named "Cellular Line" or
    // has kCellularBearerBit set.
    DWORD bearer = LINEBEARERMODE_VOICE;
    std::vector<DWORD> record;
    if (ReadDevCaps(app_.load(), device_, apiVersion_, &record)) {
        const auto* caps = reinterpret_cast<const LINEDEVCAPS*>(record.data());
        const DWORD modes = caps->dwBearerModes;
        const bool voice = modes & LINEBEARERMODE_VOICE;
        const bool data = modes & LINEBEARERMODE_DATA;
        if (voice && data)
            bearer = EqualsIgnoringCase(RecordText(record, caps->dwLineNameOffset, caps->dwLineNameSize),
                                        u"Cellular Line") ||
                             (modes & kCellularBearerBit)
                         ? LINEBEARERMODE_DATA
                         : LINEBEARERMODE_VOICE;
        else if (data)
            bearer = LINEBEARERMODE_DATA;
    }
    alignas(DWORD) BYTE buffer[kCallParamsSize] = {};
    auto* params = reinterpret_cast<LINECALLPARAMS*>(buffer);
    params->dwTotalSize = kCallParamsSize;
    params->dwBearerMode = bearer;
    params->dwMediaMode = LINEMEDIAMODE_DATAMODEM;
    params->dwAddressMode = LINEADDRESSMODE_ADDRESSID;
    params->dwAddressID = 0;
    std::u16string number(options_->dialString.Text(), size_t(options_->dialString.length));
    LONG result = lineMakeCall(line_, &call_, number.c_str(), 0, params);
    // A positive result is a request id: the call is only under way, and later LINE_REPLY and
    // LINE_CALLSTATE messages bring the outcome. Only such accepted requests count as attempts.
    if (result > 0) {
        ++dialAttempts_;
        return Next::Continue;
    }
    FullClose();
    Show(result == LINEERR_ALLOCATED ? std::string("Phone line is already in use...")
                                     : Hex("Dialing failed (0x%08x).", DWORD(result)));
    return Next::End;
}

IDvLink_TAPI::Next IDvLink_TAPI::Handle(const LINEMESSAGE& message) {
    switch (message.dwMessageID) {
        case LINE_CALLINFO:
            if ((message.dwParam1 & LINECALLINFOSTATE_CALLERID) && Answering()) ShowCallerInfo(false);
            return Next::Continue;
        case LINE_CALLSTATE:
            return OnCallState(DWORD(message.dwParam1), DWORD(message.dwParam2),
                               reinterpret_cast<HCALL>(uintptr_t(message.hDevice)));
        case LINE_CLOSE:
            // The line has already been closed by TAPI, so the handles are forgotten here;
            // otherwise FullClose would drop and close them again.
            call_ = nullptr;
            line_ = nullptr;
            return Next::End;
        case LINE_LINEDEVSTATE:
            if (message.dwParam1 & (LINEDEVSTATE_DISCONNECTED | LINEDEVSTATE_OUTOFSERVICE | LINEDEVSTATE_MAINTENANCE |
                                    LINEDEVSTATE_REINIT)) {
                Show("Modem reset detected! Disconnecting...");
                return Next::End;
            }
            return Next::Continue;
        case LINE_REPLY:
            // The late outcome of an asynchronous request such as lineMakeCall or lineAnswer; zero
            // means it succeeded.
            if (message.dwParam2 != 0) Show(Hex("Connection failed. (0x%08x).", DWORD(message.dwParam2)));
            return Next::Continue;
        default:
            return Next::Continue;
    }
}

IDvLink_TAPI::Next IDvLink_TAPI::OnCallState(DWORD state, DWORD detail, HCALL call) {
    switch (state) {
        case LINECALLSTATE_IDLE:
            // Idle ends a dialed session. An answering one rebuilds its TAPI session to wait for
            // the next call. FullClose comes first because Initialize would overwrite the live
            // handles, and it also resets callerShown_ for the new caller.
            if (!Answering()) return Next::End;
            FullClose();
            if (!Initialize()) return Next::End;
            return StartCall() ? Next::Continue : Next::End;
        case LINECALLSTATE_OFFERING:
            // One call at a time: while one is held, another offer is left unanswered.
            if (call_ != nullptr) return Next::Continue;
            return Answer(call);
        case LINECALLSTATE_BUSY:
            // The count goes up with each accepted dial and must outlive the teardown, hence
            // FullClose(true); if it were cleared, a busy line would be redialed without end. With
            // a limit of 3, the third busy signal would end the session.
            if (dialAttempts_ >= kTapiMaxDialAttempts) return Next::End;
            FullClose(true);
            if (!Initialize()) return Next::End;
            Show("Line is busy! Redialing...");
            return StartCall() ? Next::Continue : Next::End;
        case LINECALLSTATE_SPECIALINFO:
            return Next::End;
        case LINECALLSTATE_CONNECTED:
            return StartData();
        case LINECALLSTATE_DISCONNECTED:
            ShowDisconnect(detail);
            return Next::End;
        default:
            return Next::Continue;
    }
}

IDvLink_TAPI::Next IDvLink_TAPI::Answer(HCALL call) {
    call_ = call;
    Show(TimeStamp() + " Answering incoming call...");
    LONG result = lineAnswer(call, nullptr, 0);
    if (result >= 0) return Next::Continue;
    FullClose();
    Show(Hex("Connection failed. (0x%08x).", DWORD(result)));
    return Next::End;
}

void IDvLink_TAPI::ShowCallerInfo(bool force) {
    if (callerShown_ || call_ == nullptr) return;
    std::vector<DWORD> record(kCallInfoSize / sizeof(DWORD), 0);
    auto* info = reinterpret_cast<LINECALLINFO*>(record.data());
    info->dwTotalSize = kCallInfoSize;
    if (lineGetCallInfo(call_, info) != 0) return;
    std::u16string name = RecordText(record, info->dwCallerIDNameOffset, info->dwCallerIDNameSize);
    std::u16string number = RecordText(record, info->dwCallerIDOffset, info->dwCallerIDSize);
    // Caller-ID messages come one text at a time: wait for both, unless the call has connected.
    if (!force && (name.empty() || number.empty())) return;
    if (name.empty() && number.empty()) return;
    // A name "Office" with number 555 reads "Caller Info: Office (555)"; the number alone reads
    // "Caller Info: 555".
    std::string line = "Caller Info: ";
    if (!name.empty()) line += Narrow(name.c_str(), name.size());
    if (!number.empty())
        line += name.empty() ? Narrow(number.c_str(), number.size()) : " (" + Narrow(number.c_str(), number.size()) + ")";
    Show(line);
    callerShown_ = true;
}

void IDvLink_TAPI::ShowDisconnect(DWORD mode) {
    std::string line;
    if (Answering()) line = TimeStamp() + " ";
    const char* reason = DisconnectReason(mode);
    line += "Disconnected: ";
    line += reason != nullptr ? std::string(reason) : Hex("Reason Code 0x%08x", mode);
    line += ".";
    Show(line);
}

// Gets the port handle of the connected call from TAPI, announces the connection and starts the
// reading thread. A repeated connected message finds data_ set and changes nothing. On End, a
// handle already stored in data_ is left for the FullClose in RunLine.
IDvLink_TAPI::Next IDvLink_TAPI::StartData() {
    {
        std::lock_guard guard(dataLock_);
        if (data_ != INVALID_HANDLE_VALUE) return Next::Continue;
    }
    HANDLE handle = INVALID_HANDLE_VALUE;
    DWORD size = kDeviceIdFirstSize;
    for (int attempt = 0; attempt < kGrowAttempts; ++attempt) {
        std::vector<DWORD> record((size + sizeof(DWORD) - 1) / sizeof(DWORD), 0);
        auto* id = reinterpret_cast<VARSTRING*>(record.data());
        id->dwTotalSize = size;
        LONG result = lineGetID(line_, 0, call_, LINECALLSELECT_CALL, id, u"comm/datamodem");
        if (result == LINEERR_STRUCTURETOOSMALL) {
            size += kGrowStep;
            continue;
        }
        const size_t bytes = record.size() * sizeof(DWORD);
        // The string part begins with the port handle. It is accepted only if four bytes fit at
        // its offset within the record. They are copied with memcpy, which needs no alignment, and
        // then widened to pointer size.
        if (result == 0 && id->dwStringSize >= sizeof(DWORD) && id->dwStringOffset <= bytes - sizeof(DWORD)) {
            DWORD value = 0;
            std::memcpy(&value, reinterpret_cast<const BYTE*>(record.data()) + id->dwStringOffset, sizeof value);
            handle = reinterpret_cast<HANDLE>(uintptr_t(value));
        }
        break;
    }
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr) {
        Show("Acquiring COM port handle failed...");
        return Next::End;
    }

    std::vector<DWORD> record(kCallInfoSize / sizeof(DWORD), 0);
    auto* info = reinterpret_cast<LINECALLINFO*>(record.data());
    info->dwTotalSize = kCallInfoSize;
    DWORD rate = lineGetCallInfo(call_, info) == 0 ? info->dwRate : 0;
    if (Answering()) {
        ShowCallerInfo(true);
        Show("Connection established.");
    } else {
        Show("Connected to " + Narrow(options_->dialString.Text(), size_t(options_->dialString.length)) + ".");
    }
    if (rate != 0) Show(Hex("Connection speed is %ubps...", rate));

    // With these read values a read returns at once with the bytes at hand, or waits up to 300 ms
    // for the first one.
    COMMTIMEOUTS timeouts{MAXDWORD, MAXDWORD, 300, MAXDWORD, 100};
    SetCommTimeouts(handle, &timeouts);
    PurgeComm(handle, PURGE_TXCLEAR);
    // The reader gets a handle of its own, so FullClose can close data_ while the data thread
    // still uses the port. That thread closes the duplicate when it ends.
    if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &dataReader_, 0, FALSE,
                         DUPLICATE_SAME_ACCESS)) {
        CloseHandle(handle);
        Show("Acquiring COM port handle failed...");
        return Next::End;
    }
    {
        std::lock_guard guard(dataLock_);
        data_ = handle;
    }
    // Known as the data thread before it reports the connection.
    HANDLE thread = CreateThread(nullptr, 0, DataThreadMain, this, CREATE_SUSPENDED, nullptr);
    // data_ already holds the first handle and FullClose closes it; the duplicate has no other
    // owner, so it is closed here.
    if (thread == nullptr) {
        CloseHandle(dataReader_);
        dataReader_ = INVALID_HANDLE_VALUE;
        return Next::End;
    }
    dataThread_ = thread;
    ResumeThread(thread);
    return Next::Continue;
}

void IDvLink_TAPI::RunData() {
    const HANDLE port = dataReader_;
    ReportEvent(LINK_TAPI, LINKEVT_CONNECT, LINKCONNECT_CONNECTED, nullptr, nullptr, 0);
    ReportEvent(LINK_TAPI, LINKEVT_STATE, LINKSTATE_CONNECTED, nullptr, nullptr, 0);
    // The full close clears the mask through the link's handle: the wait then fails.
    bool armed;
    {
        // Armed only while the link still holds its handle: a full close cannot be undone.
        std::lock_guard guard(dataLock_);
        armed = data_ != INVALID_HANDLE_VALUE && SetCommMask(port, EV_RXCHAR);
    }
    while (armed) {
        DWORD events = 0;
        if (!WaitCommEvent(port, &events, nullptr)) break;
        // Clearing the mask can end a pending wait with no event set; the next wait, on an empty
        // mask, then fails and ends the loop.
        if (!(events & EV_RXCHAR)) continue;
        ReadSerialBlocks(port, sink);
    }
    CloseHandle(port);
}

void IDvLink_TAPI::FullClose(bool keepAttempts) {
    // A nested or parallel call returns at once, without waiting for the one in progress. Nesting
    // is possible because the thread wait below handles sent messages.
    if (closing_.exchange(true)) return;
    {
        IDvWaitCursor cursor;
        HANDLE data;
        {
            std::lock_guard guard(dataLock_);
            // Taking the handle and clearing the mask under one lock pairs with the arming in
            // RunData: either the reader arms first and is woken here, or it finds data_ invalid
            // and does not arm.
            data = data_;
            data_ = INVALID_HANDLE_VALUE;
            if (data != INVALID_HANDLE_VALUE) SetCommMask(data, 0);
        }
        if (data != INVALID_HANDLE_VALUE) CloseHandle(data);
        if (HANDLE thread = dataThread_.exchange(nullptr)) {
            // The lock is released before this wait, since the data thread takes it before arming
            // and could otherwise not finish.
            WaitForLinkThread(thread, INFINITE);
            CloseHandle(thread);
        }
        // From the inside out: the call before its line, and the line before the TAPI session that
        // holds both.
        if (call_ != nullptr) {
            lineDrop(call_, nullptr, 0);
            lineDeallocateCall(call_);
            call_ = nullptr;
        }
        if (line_ != nullptr) {
            lineClose(line_);
            line_ = nullptr;
        }
        if (HLINEAPP app = app_.exchange(nullptr)) lineShutdown(app);
        tapiEvent_ = nullptr;
        if (!keepAttempts) dialAttempts_ = 0;
        callerShown_ = false;
    }
    closing_ = false;
}
