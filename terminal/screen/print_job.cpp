#include "terminal/screen/print_job.h"

#include <new>

#include "platform/user.h"
#include "terminal/screen/screen_data_textterm.h"
#include "terminal/screen/terminal_requests.h"

namespace {

constexpr WCHAR kNotSupported[] = u"Local printing is not supported.";
constexpr WCHAR kCaption[] = u"Local Print";
constexpr WCHAR kCaptionSeparator[] = u" | ";

}  // namespace

IDvPrintJob::IDvPrintJob(HWND window, int32_t codePage) : window(window), codePage(codePage) {
    waitEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

IDvPrintJob::~IDvPrintJob() {
    if (waitEvent != nullptr) CloseHandle(waitEvent);
    if (thread != nullptr) CloseHandle(thread);
}

DWORD IDvPrintJob::PrintThread(LPVOID parameter) {
    auto* job = static_cast<IDvPrintJob*>(parameter);
    HANDLE started = job->startEvent_;
    if (job->window != nullptr) {
        SendMessageW(job->window, WM_TERMINAL_REQUEST, TERMREQ_PRINT_RUN, reinterpret_cast<LPARAM>(job));
    }
    SetEvent(started);
    return 0;
}

bool IDvPrintJob::Run() {
    if (window != nullptr) {
        SendMessageW(window, WM_TERMINAL_REQUEST, TERMREQ_PRINT_START, reinterpret_cast<LPARAM>(&name));
    }
    thread = CreateThread(nullptr, 0, &IDvPrintJob::PrintThread, this, CREATE_SUSPENDED, nullptr);
    if (thread == nullptr) return target != nullptr;
    startEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (startEvent_ == nullptr) {
        // Without the event the thread cannot report back; it must not run on a freed job.
        CloseHandle(thread);
        thread = nullptr;
        return target != nullptr;
    }
    ResumeThread(thread);
    if (window != nullptr && GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId()) {
        // On the window's own thread (local echo), the thread's request to this window is
        // served while waiting; a plain wait would never end.
        DWORD result;
        do {
            result = MsgWaitForMultipleObjects(1, &startEvent_, FALSE, INFINITE, QS_SENDMESSAGE);
        } while (result == WAIT_OBJECT_0 + 1);
    } else {
        // The UI thread serves the thread's request even while it waits for the screen lock.
        WaitForSingleObject(startEvent_, INFINITE);
    }
    CloseHandle(startEvent_);
    startEvent_ = nullptr;
    return target != nullptr;
}

int32_t IDvPrintJob::Consume(const char* bytes, int32_t n) {
    if (ended != 0) return 0;
    int32_t taken = 0;
    while (taken < n && ended == 0) {
        char b = bytes[taken++];
        if (b == PRINT_END_SEQUENCE[matched]) {
            if (++matched == PRINT_END_SEQUENCE_LENGTH) ended = 1;
        } else {
            // A byte that breaks the match may itself start the sequence (ESC ESC [ 4 i).
            matched = b == PRINT_END_SEQUENCE[0] ? 1 : 0;
        }
    }
    // No target takes print data in this program: the bytes are dropped.
    if (ended != 0) ReportNotSupported();
    return taken;
}

void IDvPrintJob::ReportNotSupported() {
    IDvWideString caption;
    if (name.length > 0) {
        caption.Append(name.Text(), name.length);
        caption.Append(kCaptionSeparator, int32_t(sizeof(kCaptionSeparator) / sizeof(WCHAR)) - 1);
    }
    caption.Append(kCaption, int32_t(sizeof(kCaption) / sizeof(WCHAR)) - 1);
    MessageBoxW(window, kNotSupported, caption.Text(), MB_OK | MB_ICONINFORMATION);
}

void StartPrintJob(IDvScreenData_TextTerm* screen) {
    if (screen->printJob != nullptr) return;
    auto* job = new (std::nothrow) IDvPrintJob(screen->window, screen->decoder.codePage);
    if (job == nullptr) return;
    screen->printJob = job;
    job->Run();
}

int32_t ConsumePrintData(IDvScreenData_TextTerm* screen, const char* bytes, int32_t n) {
    IDvPrintJob* job = screen->printJob;
    if (job == nullptr || n <= 0) return 0;
    int32_t taken = job->Consume(bytes, n);
    if (job->ended != 0) EndPrintJob(screen);
    return taken;
}

void EndPrintJob(IDvScreenData_TextTerm* screen) {
    IDvPrintJob* job = screen->printJob;
    if (job == nullptr) return;
    screen->printJob = nullptr;
    delete job;
}
