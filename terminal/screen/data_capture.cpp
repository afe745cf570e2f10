/*
 * Records session data in a file in one of two modes. Raw bytes are written as they arrive, while
 * text collects in memory until Flush writes it in one go. One lock guards the file, mode, path
 * and buffered text. A failed or short write ends the capture, and the error is shown only after
 * the lock is released.
 */
#include "terminal/screen/data_capture.h"

#include "platform/files.h"
#include "platform/user.h"
#include "terminal/screen/terminal_requests.h"

IDvDataCapture::~IDvDataCapture() {
    std::lock_guard guard(lock_);
    CloseFile();
}

// The caller holds the lock. Repeated calls do no harm, and the path is kept because Abort still
// returns it.
void IDvDataCapture::CloseFile() {
    if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
    file_ = INVALID_HANDLE_VALUE;
    mode_ = 0;
}

bool IDvDataCapture::Open(LPCWSTR path, bool raw, bool append) {
    {
        std::lock_guard guard(lock_);
        CloseFile();
        text_.clear();
        // OPEN_ALWAYS keeps the contents of an existing file, so the next step either moves to its
        // end or cuts it to zero length at the start position.
        file_ = CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file_ != INVALID_HANDLE_VALUE) {
            bool placed = append ? SetFilePointer(file_, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER
                                 : SetEndOfFile(file_) != FALSE;
            if (placed) {
                path_ = path;
                mode_ = raw ? CAPTURE_MODE_RAW : CAPTURE_MODE_TEXT;
                return true;
            }
            CloseFile();
        }
    }
    // Outside the locked block, since the message box waits for the user and would otherwise hold
    // up every other capture call.
    ReportError(1, path);
    return false;
}

// Text not yet flushed is dropped, not written.
void IDvDataCapture::Stop() {
    std::lock_guard guard(lock_);
    CloseFile();
    text_.clear();
}

void IDvDataCapture::DiscardText() {
    std::lock_guard guard(lock_);
    text_.clear();
}

bool IDvDataCapture::HasFile() {
    std::lock_guard guard(lock_);
    return file_ != INVALID_HANDLE_VALUE;
}

// The caller holds the lock. The path is returned as a copy, so the report can use it after
// unlocking even if another Open changes the member.
std::u16string IDvDataCapture::Abort() {
    CloseFile();
    text_.clear();
    return path_;
}

void IDvDataCapture::WriteRaw(const char* bytes, int length) {
    if (length <= 0) return;
    std::u16string failed;
    {
        std::lock_guard guard(lock_);
        if (!(mode_ & CAPTURE_MODE_RAW) || file_ == INVALID_HANDLE_VALUE) return;
        DWORD written = 0;
        if (WriteFile(file_, bytes, DWORD(length), &written, nullptr) && written == DWORD(length)) return;
        failed = Abort();
    }
    ReportError(2, failed);
}

void IDvDataCapture::AppendText(const char* bytes, int length) {
    if (length <= 0) return;
    std::lock_guard guard(lock_);
    if ((mode_ & CAPTURE_MODE_TEXT) && file_ != INVALID_HANDLE_VALUE) text_.append(bytes, size_t(length));
}

void IDvDataCapture::Flush() {
    std::u16string failed;
    {
        std::lock_guard guard(lock_);
        if (!(mode_ & CAPTURE_MODE_TEXT) || file_ == INVALID_HANDLE_VALUE || text_.empty()) {
            text_.clear();
            return;
        }
        DWORD written = 0;
        bool done = WriteFile(file_, text_.data(), DWORD(text_.size()), &written, nullptr) && written == text_.size();
        // Cleared whether or not the write succeeded, so the same text is never written twice.
        text_.clear();
        if (done) return;
        failed = Abort();
    }
    ReportError(2, failed);
}

void IDvDataCapture::ReportError(int kind, const std::u16string& path) {
    HWND window = window_ != nullptr ? *window_ : nullptr;
    std::u16string text;
    if (kind == 1) {
        text = u"File open failed!";
    } else {
        // SendMessageW returns only after the window has handled the request, so that happens
        // before the box appears.
        if (window != nullptr) SendMessageW(window, WM_TERMINAL_REQUEST, TERMREQ_CAPTURE_FAILED, 0);
        text = u"File write failed!\nSession data capture aborted.\n";
    }
    text += u"\nPlease check available storage space  \nand disk access permissions.";
    if (!path.empty()) text += u"\n(" + path + u") ";
    MessageBoxW(window, text.c_str(), u"Session Data Capture", MB_OK | MB_ICONSTOP);
}
