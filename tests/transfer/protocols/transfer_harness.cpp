/*
 * Stands in for the two neighbours of a transfer: the window that it reports to and the link that
 * it sends through. The window records each report it handles, and its run loops dispatch messages
 * and call the transfer's timer on the test's thread. CaptureLink only stores what is sent, while
 * PtyLink runs a real program on a pseudo-terminal and feeds its output to the attached transfer
 * from a reader thread. A transfer must therefore be detached from a PtyLink before it is
 * destroyed, and the test must keep serving messages while a transfer runs.
 */
#include "tests/transfer/protocols/transfer_harness.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <random>

#include "platform/clock.h"
#include "platform/kernel.h"
#include "platform/user.h"
#include "terminal/screen/terminal_requests.h"

namespace transfer_test {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for a message at most the given time, then dispatches everything queued, so one call may
// handle many reports or none.
void ServeOnce(DWORD milliseconds) {
    if (platform::IsManualClock()) {
        // A wait with a time-out would last until the test moves the clock: nap on the host's.
        ::usleep(useconds_t(milliseconds) * 1000);
        // The nap has used up the time, so the wait below only polls.
        milliseconds = 0;
    }
    MsgWaitForMultipleObjects(0, nullptr, FALSE, milliseconds, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
}

}  // namespace

ProgressStandIn::ProgressStandIn() {
    // A window class can be registered only once under its name, so the static keeps the result
    // for all later instances.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = Proc;
        wc.lpszClassName = u"TransferProgressStandIn";
        return RegisterClassW(&wc) != 0;
    }();
    EXPECT_TRUE(registered);
    window_ = CreateWindowExW(0, u"TransferProgressStandIn", u"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              nullptr, nullptr);
    EXPECT_NE(window_, nullptr);
    // Messages sent during creation arrive before this pointer is set; Proc finds null and gives
    // them to the default handler.
    SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
}

ProgressStandIn::~ProgressStandIn() {
    // Cleared first, so that messages sent by DestroyWindow no longer reach this object.
    SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
    DestroyWindow(window_);
}

LRESULT ProgressStandIn::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<ProgressStandIn*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (self == nullptr) return DefWindowProcW(window, message, wParam, lParam);
    if (message == WM_TRANSFER_LINK_EVENT) {
        // Link events posted to the window reach the transfer here, on the thread that serves the
        // messages.
        if (self->transfer != nullptr) self->transfer->OnLinkEvent(int(wParam), lParam);
        return 0;
    }
    if (message != WM_TERMINAL_REQUEST) return DefWindowProcW(window, message, wParam, lParam);
    switch (wParam) {
        case TERMREQ_TRANSFER_PROGRESS: {
            auto* report = reinterpret_cast<IDvTransferReport*>(lParam);
            // A cookie is given only while the report has none, so later reports that carry one
            // keep it.
            if (report->cookie == 0) report->cookie = 7;
            if (report->newFile) self->newFiles.emplace_back(report->fileName);
            self->lastName = report->fileName;
            break;
        }
        case TERMREQ_TRANSFER_STATUS:
            self->statuses.emplace_back(reinterpret_cast<IDvTransferStatus*>(lParam)->statusText);
            break;
        case TERMREQ_TRANSFER_STARTED:
            ++self->started;
            break;
        case TERMREQ_TRANSFER_FINISHED:
            self->finished = true;
            break;
        case TERMREQ_TRANSFER_CANCELLED:
            ++self->cancelled;
            break;
        case TERMREQ_TRANSFER_FAILED:
            self->failed = true;
            break;
        default:
            break;
    }
    return 0;
}

bool ProgressStandIn::Run(int seconds) {
    return RunUntil([this] { return finished || failed; }, seconds);
}

// Calls the timer about every 1500 ms of real time, even under the manual clock. The condition is
// tested once more at the end, so success just at the deadline still counts.
bool ProgressStandIn::RunUntil(const std::function<bool()>& done, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    auto nextTimer = Clock::now() + std::chrono::milliseconds(1500);
    while (!done() && Clock::now() < deadline) {
        ServeOnce(20);
        if (Clock::now() >= nextTimer && transfer != nullptr) {
            transfer->OnTimer();
            nextTimer += std::chrono::milliseconds(1500);
        }
    }
    return done();
}

void ProgressStandIn::Serve(int milliseconds) {
    const auto end = Clock::now() + std::chrono::milliseconds(milliseconds);
    // The body runs before the time is checked, so Serve(0) still dispatches what is already
    // queued.
    do {
        ServeOnce(milliseconds > 0 ? 10 : 0);
    } while (Clock::now() < end);
}

CaptureLink::~CaptureLink() {
    // Lets a send that is still waiting in the hold loop go on.
    hold = false;
}

int CaptureLink::Send(const BYTE* data, int length) {
    // Counted on entry, so that a test sees a send that is being held.
    const int count = sends.fetch_add(1);
    while (hold.load()) ::usleep(1000);
    // The count is taken before this send is added: with failAfterSends at 1 the first send has
    // count 0 and passes, and the second fails. A negative value sets no limit.
    if (failAfterSends.load() >= 0 && count >= failAfterSends.load()) return -1;
    std::lock_guard guard(lock_);
    sent_.append(reinterpret_cast<const char*>(data), size_t(length));
    return length;
}

std::string CaptureLink::Take() {
    std::lock_guard guard(lock_);
    std::string all = std::move(sent_);
    // A moved-from string has no guaranteed content, so it is emptied explicitly.
    sent_.clear();
    return all;
}

std::string CaptureLink::Sent() {
    std::lock_guard guard(lock_);
    return sent_;
}

PtyLink::~PtyLink() {
    // The order matters: detaching stops deliveries to the transfer, cutting makes the reader
    // leave its loop, and the terminal is closed only after the reader has ended, because it still
    // polls that descriptor.
    Detach();
    Cut();
    if (child_ > 0) {
        ::kill(child_, SIGKILL);
        ::waitpid(child_, nullptr, 0);
    }
    if (reader_ != nullptr) {
        WaitForSingleObject(reader_, INFINITE);
        CloseHandle(reader_);
    }
    if (master_ >= 0) ::close(master_);
}

bool PtyLink::Spawn(const std::vector<std::string>& argv, const std::string& folder, bool raw) {
    struct termios mode {};
    cfmakeraw(&mode);
    if (!raw) {
        // A terminal as a login shell has it, without echo so that the screen holds only
        // what the programs print.
        mode.c_iflag = ICRNL | IXON;
        mode.c_oflag = OPOST | ONLCR;
        mode.c_lflag = ISIG | ICANON;
        mode.c_cflag = CS8 | CREAD;
        mode.c_cc[VINTR] = 3;
        mode.c_cc[VEOF] = 4;
        mode.c_cc[VMIN] = 1;
    }
    // The child gets the terminal as its standard input, output and error, with the mode already
    // set before the program starts.
    const pid_t pid = ::forkpty(&master_, nullptr, &mode, nullptr);
    if (pid < 0) return false;
    if (pid == 0) {
        // The child leaves through _exit, so it does not run the test process's exit handlers. The
        // parent does not learn of this or of a failed exec here: Spawn still returns true, and
        // only the exit status tells.
        if (::chdir(folder.c_str()) != 0) ::_exit(126);
        ::setenv("PS1", "", 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    child_ = pid;
    // Reads and writes wait in poll, so that they notice a cut link (the far side's programs
    // may keep the terminal open after the program that was killed).
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    reader_ = CreateThread(nullptr, 0, ReaderMain, this, 0, nullptr);
    return reader_ != nullptr;
}

DWORD PtyLink::ReaderMain(LPVOID self) {
    static_cast<PtyLink*>(self)->Read();
    return 0;
}

void PtyLink::Read() {
    char buffer[16384];
    while (!cut_.load()) {
        if (!WaitReady(POLLIN)) continue;
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n < 0 && errno == EAGAIN) continue;
        // Reading the master side fails once no process holds the other side open, which ends the
        // thread without a cut.
        if (n <= 0 || cut_.load()) break;
        int taken = 0;
        // Raised before the pointer is loaded. Detach clears the pointer first and then waits for
        // zero, so the reader either finds null or is waited for.
        inTransfer_.fetch_add(1);
        if (IDvFileTransfer* transfer = transfer_.load()) {
            taken = transfer->Receive(reinterpret_cast<const BYTE*>(buffer), int(n));
        }
        inTransfer_.fetch_sub(1);
        // What the transfer leaves, or everything when none is attached, goes to the screen text.
        if (taken < n) {
            std::lock_guard guard(lock_);
            screen_.append(buffer + taken, size_t(n - taken));
        }
    }
}

// False means a time-out as well as a cut, so callers check cut_ themselves. The 50 ms bound how
// long a cut goes unnoticed.
bool PtyLink::WaitReady(short events) {
    pollfd entry{master_, events, 0};
    return ::poll(&entry, 1, 50) > 0 && !cut_.load();
}

int PtyLink::Send(const BYTE* data, int length) {
    if (cut_.load() || master_ < 0) return -1;
    int written = 0;
    while (written < length) {
        int piece = length - written;
        // A limit of 100 with 150 bytes to send lets 100 out and then returns -1; the limit counts
        // across calls. A negative value sets none.
        const long left = failAfter.load();
        if (left == 0) return -1;
        if (left > 0 && piece > left) piece = int(left);
        const ssize_t n = ::write(master_, data + written, size_t(piece));
        if (n < 0 && errno == EAGAIN) {
            // A cut link fails a send that waits for room, as a closed socket would.
            if (!WaitReady(POLLOUT) && cut_.load()) return -1;
            continue;
        }
        if (n <= 0) return -1;
        if (left > 0) failAfter -= n;
        written += int(n);
        sent_ += size_t(n);
    }
    return length;
}

void PtyLink::Detach() {
    IDvFileTransfer* transfer = transfer_.exchange(nullptr);
    // Messages are served while waiting, because a Receive still running on the reader thread may
    // itself be waiting for this thread's window to answer.
    if (transfer != nullptr) transfer->DetachReceiver();
    while (inTransfer_.load() > 0) ServeOnce(1);
}

bool PtyLink::WaitForText(const std::string& text, int seconds) {
    const auto deadline = Clock::now() + std::chrono::seconds(seconds);
    while (Clock::now() < deadline) {
        // The whole text collected so far is searched, so a match from before the call counts too.
        if (Screen().find(text) != std::string::npos) return true;
        ServeOnce(10);
    }
    return false;
}

std::string PtyLink::Screen() {
    std::lock_guard guard(lock_);
    return screen_;
}

void PtyLink::Cut() {
    // Only the first call acts; the flag is set before the kill, so the reader and a blocked send
    // see it within one poll.
    if (cut_.exchange(true)) return;
    // The reader wakes from its read once the other side is gone.
    if (child_ > 0) ::kill(child_, SIGKILL);
}

// The same size and seed always give the same bytes. The first 256 are every byte value once, then
// come 23 control bytes, so the seed matters only for sizes above 279.
std::string TestBytes(size_t size, unsigned seed) {
    std::string bytes;
    bytes.reserve(size);
    for (int i = 0; i < 256 && bytes.size() < size; ++i) bytes.push_back(char(i));
    const char controls[] = {0x18, 0x18, 0x18, 0x18, 0x18, 0x18, '*',        '*',
                             0x18, 'B',  0x11, 0x13, 0x0D, 0x0A, char(0x8D), char(0x91),
                             0x10, 0x01, 0x02, 0x04, 0x06, 0x15, 0x1A};
    for (char c : controls) {
        if (bytes.size() < size) bytes.push_back(c);
    }
    std::mt19937 random(seed);
    while (bytes.size() < size) bytes.push_back(char(random() & 0xFF));
    return bytes;
}

}  // namespace transfer_test
