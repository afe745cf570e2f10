/*
 * Provides what the protocol classes share: access to the local file, speed measurement, the gate
 * for receive calls and the reports to the progress window. A subclass opens a file, moves bytes
 * and advances done, and ReportProgress turns the counts into texts. OnTimer measures silence from
 * the newest speed sample and drives time-outs and delayed failure reports. The result has to be
 * stored before the file is closed or an error is reported, since both read it.
 */
#include "transfer/protocols/file_transfer.h"

#include <cstdio>
#include <string>

#include "common/file_utils.h"
#include "platform/codepage.h"
#include "platform/files.h"
#include "platform/shell.h"
#include "platform/user.h"
#include "terminal/screen/terminal_requests.h"
#include "terminal/session/terminal_session.h"
#include "transfer/protocols/transfer_limits.h"
#include "transfer/protocols/transfer_limits.h"

namespace {

struct ResultText {
    int result;
    const WCHAR* text;
};

constexpr ResultText kResultTexts[] = {
    {TRANSFER_TOO_MANY_TIMEOUTS, u"Too many timeouts."},
    {TRANSFER_CRC_FAILED, u"CRC check failed."},
    {TRANSFER_WRITE_FAILED, u"File write failed."},
    {TRANSFER_READ_FAILED, u"File read failed."},
    {TRANSFER_FILE_NOT_FOUND, u"File not found."},
    {TRANSFER_SEEK_FAILED, u"Adjusting file access position failed."},
    {TRANSFER_UNEXPECTED_RESPONSE, u"Unexpected response from remote."},
    {TRANSFER_INVALID_COMMAND, u"Invalid file transfer command received."},
    {TRANSFER_BAD_COMMAND_FORMAT, u"Bad file transfer command format."},
    {TRANSFER_CHANNEL_CLOSED, u"File transfer channel closed by peer."},
    {TRANSFER_ABORTED, u"File transfer aborted."},
};

// Ordered by mode number less one: mode 4 reads index 3, "XModem-1K". The upload dialog also
// stores these texts in its settings, so they are more than labels.
constexpr const WCHAR* kModeNames[] = {u"SSH2 Remote Copy", u"ZModem", u"XModem", u"XModem-1K", u"Raw Data"};

// Seconds between 1601-01-01 and 1970-01-01.
constexpr uint64_t kUnixEpochSeconds = 11644473600ULL;
// A FILETIME counts units of 100 nanoseconds.
constexpr uint64_t kFileTimeUnitsPerSecond = 10000000ULL;

// Widens byte by byte; the cast through uint8_t keeps a char above 0x7F from being sign-extended.
void AppendAscii(IDvWideString& out, const char* text) {
    for (; *text != 0; ++text) {
        WCHAR unit = WCHAR(uint8_t(*text));
        out.Append(&unit, 1);
    }
}

void AppendByteSize(IDvWideString& out, uint64_t size) {
    WCHAR text[kByteSizeTextLength];
    FormatByteSize(text, size, FALSE);
    out.Append(text, int32_t(std::char_traits<char16_t>::length(text)));
}

// Unix time 0 becomes 116444736000000000 units, which are then split into the two 32-bit halves.
FILETIME ToFileTime(uint32_t unixSeconds) {
    uint64_t units = (uint64_t(unixSeconds) + kUnixEpochSeconds) * kFileTimeUnitsPerSecond;
    return FILETIME{DWORD(units), DWORD(units >> 32)};
}

// The result wraps at 32 bits: one second before 1970 comes out as 0xFFFFFFFF.
uint32_t ToUnixSeconds(const FILETIME& time) {
    uint64_t units = (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    return uint32_t(units / kFileTimeUnitsPerSecond - kUnixEpochSeconds);
}

}  // namespace

LPCWSTR GetTransferModeName(int mode) {
    if (mode < TRANSFER_MODE_SCP || mode > TRANSFER_MODE_RAW) return u"";
    return kModeNames[mode - 1];
}

LPCWSTR GetTransferResultText(int result) {
    for (const ResultText& entry : kResultTexts) {
        if (entry.result == result) return entry.text;
    }
    return nullptr;
}

IDvFileTransfer::IDvFileTransfer() {
    InitializeCriticalSection(&fileLock_);
    InitializeCriticalSection(&sampleLock_);
    InitializeCriticalSection(&protocolLock_);
    // idle_ is a manual-reset event, which DetachReceiver resets itself; unlocked_ resets when a
    // waiter takes it.
    idle_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    unlocked_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
}

// Receive calls must be out before the file goes, and CloseFile still takes the file and sample
// locks, so those are deleted last. A subclass has to detach in its own destructor, as its
// OnReceive no longer exists when this one runs.
IDvFileTransfer::~IDvFileTransfer() {
    DetachReceiver();
    CloseFile();
    if (idle_ != nullptr) CloseHandle(idle_);
    if (unlocked_ != nullptr) CloseHandle(unlocked_);
    DeleteCriticalSection(&protocolLock_);
    DeleteCriticalSection(&sampleLock_);
    DeleteCriticalSection(&fileLock_);
}

bool IDvFileTransfer::Start(HWND progressWindow) {
    window = progressWindow;
    timeouts = 0;
    failed = 0;
    return true;
}

// Prepares the object for a session. A null or empty folder means the user's documents folder, and
// a null owner leaves no link and the ANSI code page.
void IDvFileTransfer::Init(IDvTerminalSession* owner, LPCWSTR folder, uint8_t flags) {
    if (folder != nullptr && folder[0] != 0) {
        localFolder.Assign(folder, -1);
    } else {
        WCHAR documents[MAX_PATH] = {};
        SHGetSpecialFolderPath(nullptr, documents, CSIDL_PERSONAL, FALSE);
        localFolder.Assign(documents, -1);
    }
    remotePath.Assign(nullptr, 0);
    // Comes before the window is cleared, so that a file still open gets its final report.
    CloseFile();
    options = flags;
    session = owner;
    // Keeps the address of the session's slot, not the link in it, so SendToLink looks up the
    // current link on each call.
    linkSlot = owner != nullptr ? owner->linkSlot : nullptr;
    codePage = owner != nullptr ? owner->codePage : int32_t(CP_ACP);
    window = nullptr;
    failed = 0;
}

bool IDvFileTransfer::EnterReceive() {
    // The count must rise before the flag is read. The other way round, DetachReceiver could see 0
    // between the two steps and let the owner delete the object under this call.
    busy_.fetch_add(1);
    return !detached_.load();
}

void IDvFileTransfer::LeaveReceive() {
    // The wake-up comes before the count goes down: once it is 0 the transfer may be freed,
    // so nothing of it is touched after that.
    if (detached_.load()) SetEvent(idle_);
    busy_.fetch_sub(1);
}

int IDvFileTransfer::Receive(const BYTE* data, int length) {
    const int taken = EnterReceive() ? OnReceive(data, length) : 0;
    LeaveReceive();
    return taken;
}

void IDvFileTransfer::DetachReceiver() {
    detached_ = true;
    // A receive call that began before the flag was set sees it on its way out and signals
    // just before its count goes; the short wait looks again for that last step.
    while (busy_.load() > 0) {
        MsgWaitForMultipleObjects(1, &idle_, FALSE, kDetachPollMilliseconds, QS_SENDMESSAGE);
        ResetEvent(idle_);
    }
}

void IDvFileTransfer::LockProtocolServingMessages() {
    while (!TryEnterCriticalSection(&protocolLock_)) {
        // An unlock that falls between the failed try and this wait is not lost, because the event
        // stays set until a waiter takes it. A leftover signal merely costs one more turn of the
        // loop.
        MsgWaitForMultipleObjects(1, &unlocked_, FALSE, INFINITE, QS_SENDMESSAGE);
    }
}

void IDvFileTransfer::UnlockProtocol() {
    LeaveCriticalSection(&protocolLock_);
    // Signalled after the lock is released. If it came first, the waiter could wake, fail its try
    // and go back to an endless wait.
    SetEvent(unlocked_);
}

int IDvFileTransfer::SendToLink(const void* data, int length) {
    IDvLink* link = linkSlot != nullptr ? *linkSlot : nullptr;
    if (link == nullptr) return -1;
    return link->Send(static_cast<const BYTE*>(data), length);
}

bool IDvFileTransfer::HasOpenFile() {
    EnterCriticalSection(&fileLock_);
    bool open = file_ != INVALID_HANDLE_VALUE;
    LeaveCriticalSection(&fileLock_);
    return open;
}

namespace {

// Adds a backslash only where the folder lacks one: both "C:\Temp" and "C:\" join correctly with
// "a.txt".
void JoinPath(IDvWideString& path, const IDvWideString& folder, const IDvWideString& name) {
    path.Assign(folder.Text(), folder.length);
    if (path.length == 0 || path.Text()[path.length - 1] != u'\\') path.Append(u"\\", 1);
    path.Append(name.Text(), name.length);
}

}  // namespace

bool IDvFileTransfer::TargetFileExists() {
    IDvWideString path;
    JoinPath(path, localFolder, fileName);
    return GetFileAttributesW(path.Text()) != INVALID_FILE_ATTRIBUTES;
}

// The new handle is opened outside the lock, which is held only for the swap. On failure a file
// opened earlier stays in place.
bool IDvFileTransfer::OpenSourceFile() {
    IDvWideString path;
    JoinPath(path, localFolder, fileName);
    // Others may read the file meanwhile but not open it for writing.
    HANDLE file = CreateFileW(path.Text(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    DWORD low = GetFileSize(file, &high);
    // 0xFFFFFFFF is an error mark but also a valid low half, as for a file of 4294967295 bytes, so
    // the last error decides. A size that can't be read counts as 0.
    int64_t size = low == 0xFFFFFFFF && GetLastError() != 0 ? 0 : int64_t((uint64_t(high) << 32) | low);
    EnterCriticalSection(&fileLock_);
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = file;
    LeaveCriticalSection(&fileLock_);
    total = size;
    done = 0;
    return true;
}

// Tries the name as given and, only if that fails, once more with its last component cleaned.
// fileName then takes the cleaned form, so later reports show the name on disk. total is left
// alone here.
bool IDvFileTransfer::OpenTargetFile() {
    const bool replace = (options & TRANSFER_OVERWRITE) != 0;
    IDvWideString path;
    JoinPath(path, localFolder, fileName);
    // OPEN_ALWAYS keeps the contents of an existing file, which resuming needs; CREATE_ALWAYS
    // empties it.
    DWORD creation = replace ? CREATE_ALWAYS : OPEN_ALWAYS;
    HANDLE file = CreateFileW(path.Text(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, creation, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        // Only the last component is cleaned; the folders are the user's or were checked.
        int32_t slash = fileName.length;
        while (slash > 0 && fileName.Text()[slash - 1] != u'\\') --slash;
        IDvWideString leaf;
        leaf.Assign(fileName.Text() + slash, fileName.length - slash);
        if (leaf.length == 0 || !SanitizeFileName(leaf.data)) return false;
        IDvWideString cleaned;
        cleaned.Assign(fileName.Text(), slash);
        cleaned.Append(leaf.Text(), leaf.length);
        fileName.Assign(cleaned.Text(), cleaned.length);
        JoinPath(path, localFolder, fileName);
        file = CreateFileW(path.Text(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, creation, 0, nullptr);
        if (file == INVALID_HANDLE_VALUE) return false;
    }
    int64_t existing = 0;
    // Resuming puts the file pointer at the end and starts done at the size already there. If the
    // size or the seek fails, done starts at 0.
    if (!replace) {
        DWORD high = 0;
        DWORD low = GetFileSize(file, &high);
        LONG moveHigh = 0;
        if (!(low == 0xFFFFFFFF && GetLastError() != 0) &&
            !(SetFilePointer(file, 0, &moveHigh, FILE_END) == 0xFFFFFFFF && GetLastError() != 0)) {
            existing = int64_t((uint64_t(high) << 32) | low);
        }
    }
    EnterCriticalSection(&fileLock_);
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = file;
    LeaveCriticalSection(&fileLock_);
    done = existing;
    return true;
}

void IDvFileTransfer::CloseFile() {
    // A failure must therefore be in result before this call, or the final report says the file
    // went well.
    CloseFileAs(result.load() == 0);
}

void IDvFileTransfer::CloseFileAs(bool ok) {
    // Makes a second close do nothing and send no second report.
    if (!HasOpenFile()) return;
    // Sent before anything is cleared, as the report uses the name, counts and cookie, and sent
    // without the file lock.
    ReportProgress(false, true, ok);
    EnterCriticalSection(&fileLock_);
    HANDLE file = file_;
    file_ = INVALID_HANDLE_VALUE;
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
    LeaveCriticalSection(&fileLock_);
    done = 0;
    total = -1;
    // With 0 here, the first report of the next file takes a new cookie from the window.
    cookie = 0;
    fileName.Assign(nullptr, 0);
    ResetSpeedSamples();
}

// A short read still returns true, so callers must look at *read; true with 0 bytes is the end of
// the file.
bool IDvFileTransfer::ReadFromFile(void* buffer, DWORD size, DWORD* read) {
    EnterCriticalSection(&fileLock_);
    bool ok = file_ != INVALID_HANDLE_VALUE && ReadFile(file_, buffer, size, read, nullptr);
    LeaveCriticalSection(&fileLock_);
    return ok;
}

bool IDvFileTransfer::WriteToFile(const void* data, DWORD size) {
    EnterCriticalSection(&fileLock_);
    DWORD written = 0;
    // A partial write, as on a full disk, counts as failure.
    bool ok =
        file_ != INVALID_HANDLE_VALUE && WriteFile(file_, data, size, &written, nullptr) && written == size;
    LeaveCriticalSection(&fileLock_);
    return ok;
}

bool IDvFileTransfer::SeekFile(int64_t position) {
    EnterCriticalSection(&fileLock_);
    // The position travels in two halves: 0x100000005 gives high 1 and low 5. done is not changed,
    // so the caller has to adjust it.
    LONG high = LONG(position >> 32);
    bool ok =
        file_ != INVALID_HANDLE_VALUE &&
        !(SetFilePointer(file_, LONG(position), &high, FILE_BEGIN) == 0xFFFFFFFF && GetLastError() != 0);
    LeaveCriticalSection(&fileLock_);
    return ok;
}

bool IDvFileTransfer::SetFileTimes(uint32_t modified, uint32_t accessed) {
    FILETIME lastWrite = ToFileTime(modified);
    FILETIME lastAccess = ToFileTime(accessed);
    EnterCriticalSection(&fileLock_);
    // The null pointer leaves the creation time as it is.
    bool ok = file_ != INVALID_HANDLE_VALUE && SetFileTime(file_, nullptr, &lastAccess, &lastWrite);
    LeaveCriticalSection(&fileLock_);
    return ok;
}

// On failure both times are set to 0.
bool IDvFileTransfer::GetFileTimes(uint32_t* modified, uint32_t* accessed) {
    FILETIME lastWrite{}, lastAccess{};
    EnterCriticalSection(&fileLock_);
    bool ok = file_ != INVALID_HANDLE_VALUE && GetFileTime(file_, nullptr, &lastAccess, &lastWrite);
    LeaveCriticalSection(&fileLock_);
    *modified = ok ? ToUnixSeconds(lastWrite) : 0;
    *accessed = ok ? ToUnixSeconds(lastAccess) : 0;
    return ok;
}

// Makes all samples equal, so Speed gives 0 until new ones come. Starting from done keeps the
// bytes of a resumed file out of the speed. HasOpenFile takes the file lock inside the sample
// lock, so code holding the file lock must not ask for the sample lock.
void IDvFileTransfer::ResetSpeedSamples() {
    EnterCriticalSection(&sampleLock_);
    current_ = Sample{GetTickCount(), HasOpenFile() ? done.load() : 0};
    for (Sample& sample : samples_) sample = current_;
    LeaveCriticalSection(&sampleLock_);
}

// Restarts the silence that OnTimer measures, without changing the byte count or the number of
// time-outs.
void IDvFileTransfer::TouchSpeedSample() {
    EnterCriticalSection(&sampleLock_);
    current_.tick = GetTickCount();
    LeaveCriticalSection(&sampleLock_);
}

void IDvFileTransfer::TakeSpeedSample() {
    EnterCriticalSection(&sampleLock_);
    uint32_t now = GetTickCount();
    int64_t bytes = done.load();
    // While bytes move, samples are kept a minimum time apart. If done still equals the oldest
    // sample, a new one is taken however soon the call comes.
    if (bytes != samples_[4].bytes && now - current_.tick < kSpeedSampleMilliseconds) {
        LeaveCriticalSection(&sampleLock_);
        return;
    }
    for (int i = 4; i > 0; --i) samples_[i] = samples_[i - 1];
    samples_[0] = current_;
    // Without an open file the last count is carried on, so the speed sinks to 0 instead of
    // turning negative.
    current_ = Sample{now, HasOpenFile() ? bytes : samples_[0].bytes};
    LeaveCriticalSection(&sampleLock_);
}

// Averages from the oldest sample to the current one: 500000 bytes in 2500 ms give 200000 bytes a
// second. Unsigned subtraction survives a wrap of the tick count. The caller holds the sample
// lock, as nothing is locked here.
int64_t IDvFileTransfer::Speed() const {
    uint32_t elapsed = current_.tick - samples_[4].tick;
    if (elapsed == 0) return 0;
    return (current_.bytes - samples_[4].bytes) * 1000 / int64_t(elapsed);
}

LRESULT IDvFileTransfer::SendRequest(WPARAM code, LPARAM record) {
    HWND target = window.load();
    if (target == nullptr) return 0;
    // Returns only when the window has handled the request, so records may live on the caller's
    // stack.
    return SendMessageW(target, WM_TERMINAL_REQUEST, code, record);
}

void IDvFileTransfer::PostFinished() {
    HWND target = window.load();
    // Posted, so the calling thread can end without waiting for the window.
    if (target != nullptr) PostMessageW(target, WM_TERMINAL_REQUEST, TERMREQ_TRANSFER_FINISHED, 0);
}

void IDvFileTransfer::ReportProgress(bool newFile, bool fileFinished, bool ok) {
    TakeSpeedSample();
    // Any report counts as progress and starts the time-out count afresh.
    timeouts = 0;
    IDvWideString sizeText, timeText;
    const int64_t whole = total.load();
    const int64_t now = done.load();
    // A negative total means the size is unknown, and both texts stay empty.
    if (whole >= 0) {
        EnterCriticalSection(&sampleLock_);
        const int64_t speed = Speed();
        LeaveCriticalSection(&sampleLock_);
        AppendByteSize(sizeText, uint64_t(now));
        if (whole != 0) {
            char percent[32];
            std::snprintf(percent, sizeof percent, " (%d%%)", int(now * 100 / whole));
            AppendAscii(sizeText, " / ");
            AppendByteSize(sizeText, uint64_t(whole));
            AppendAscii(sizeText, percent);
            if (speed > 0 && now < whole) {
                // With 6000000 bytes left at 100000 a second this is 60, shown as "00:01:00 ("
                // followed by the speed and a closing bracket. Under one second only the speed is
                // shown.
                int64_t seconds = (whole - now) / speed;
                if (seconds != 0) {
                    char clock[48];
                    std::snprintf(clock, sizeof clock, "%02d:%02d:%02d (", int(seconds / 3600),
                                  int(seconds / 60 % 60), int(seconds % 60));
                    AppendAscii(timeText, clock);
                    AppendByteSize(timeText, uint64_t(speed));
                    AppendAscii(timeText, "/Sec.)");
                } else {
                    AppendByteSize(timeText, uint64_t(speed));
                    AppendAscii(timeText, "/Sec.");
                }
            }
        } else if (speed > 0 && !fileFinished) {
            AppendByteSize(timeText, uint64_t(speed));
            AppendAscii(timeText, "/Sec.");
        }
        if (timeText.length == 0) AppendAscii(timeText, "--:--:--");
    }
    // The record points into the local strings, which works because the request is finished before
    // they go.
    IDvTransferReport report{
        {upload, uint8_t(newFile), uint8_t(fileFinished), uint8_t(ok), fileName.Text(), sizeText.Text(),
         timeText.Text(), u"", whole > 0 ? int32_t(now * 100 / whole) : 0, cookie},
        int32_t(whole)};
    SendRequest(TERMREQ_TRANSFER_PROGRESS, reinterpret_cast<LPARAM>(&report));
    // The window's cookie is kept from the first report on, so later reports and statuses carry
    // the same one.
    if (cookie == 0) cookie = report.cookie;
}

void IDvFileTransfer::ReportStatus(LPCWSTR text) {
    IDvTransferStatus status{};
    status.statusText = text != nullptr ? text : u"";
    status.cookie = cookie;
    SendRequest(TERMREQ_TRANSFER_STATUS, reinterpret_cast<LPARAM>(&status));
}

void IDvFileTransfer::FinishWithError(LPCWSTR text) {
    IDvWideString message;
    // TRANSFER_ABORTED gets no text of its own, as the fixed ending below already says it.
    if (text == nullptr && result.load() != TRANSFER_ABORTED) text = GetTransferResultText(result.load());
    if (text != nullptr) message.Assign(text, -1);
    // CloseFile clears the name, so the message itself stands in for it. For result 1226 the name
    // becomes "File transfer channel closed by peer." and the status just "File transfer
    // aborted."; with a name present, the status joins both with " - ".
    if (fileName.length == 0) {
        fileName.Assign(message.length > 0 ? message.Text() : u"Error!", -1);
        total = -1;
        ReportProgress(false, false, false);
        message.Assign(nullptr, 0);
    }
    if (message.length > 0) message.Append(u" - ", 3);
    AppendAscii(message, "File transfer aborted.");
    ReportStatus(message.Text());
    // Keeps OnTimer from reporting the same failure again.
    failureReported_ = true;
    SendRequest(TERMREQ_TRANSFER_FAILED, LPARAM(cookie));
}

void IDvFileTransfer::OnTimer() {
    EnterCriticalSection(&sampleLock_);
    const uint32_t silent = GetTickCount() - current_.tick;
    LeaveCriticalSection(&sampleLock_);
    if (failed.load() != 0) {
        // The exchange lets just one caller through to report a failure that another thread has
        // flagged.
        if (silent >= kFailureReportDelayMilliseconds && !failureReported_.exchange(true))
            FinishWithError(nullptr);
        return;
    }
    if (silent < kSilentPeriodMilliseconds) return;
    if (timeouts.load() == 0) {
        if (fileName.length > 0) ReportProgress(false, false, true);
        // Set after ReportProgress, which puts the count back to 0.
        timeouts = 1;
        OnTimeout();
        return;
    }
    // The first silent period left the count at 1, so the second shows "Timeout #1" and raises it
    // to 2. Once the count reaches kMaxSilentPeriods, the transfer is cancelled.
    const int before = timeouts.fetch_add(1);
    if (before + 1 < kMaxSilentPeriods) {
        char text[32];
        std::snprintf(text, sizeof text, "Timeout #%d", before);
        IDvWideString status;
        AppendAscii(status, text);
        ReportStatus(status.Text());
        TakeSpeedSample();
        OnTimeout();
        return;
    }
    uint8_t ignored = 0;
    Cancel(&ignored);
    // Stored after Cancel, which may set a result of its own, as the raw upload does; the time-out
    // text would be lost otherwise.
    result = TRANSFER_TOO_MANY_TIMEOUTS;
    FinishWithError(nullptr);
}
