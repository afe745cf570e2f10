// The macro runner: plays queued lines to the host one after the other, with pauses and with
// waits for texts from the host (#send, #sendwait, #wait, #waitfor; plain lines are sent with
// Enter). Auto-login and startup macros are queued on it too.
//
// Threads: lines are added and the thread started on the UI thread; the runner thread sends
// through the terminal window (sent requests, served by the UI thread) and posts
// TERMREQ_MACRO_FINISHED with its serial at its end; MatchReceivedText runs on the link's
// receive thread, inside the screen lock. One lock of the runner guards the armed pattern, the
// match position, the waiting flag and the current wait, which both the matcher and the runner
// thread touch. The pattern is the runner's own copy, so no line it was taken from is read
// once freed.
//
// Ending: RequestStop sets the stop flag, clears the waiting flag and sets the event; the
// thread then ends by itself. Whoever deletes the runner first takes it out of the screen's
// slot and waits for its thread (see the session's DeleteMacroRunner).
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/types.h"

enum MacroCommand : int {
    MACRO_TEXT = 0,
    MACRO_SEND = 1,
    MACRO_SENDWAIT = 2,
    MACRO_WAIT = 3,
    MACRO_WAITFOR = 4,
};

// The default wait after each line until #sendwait changes it: 300 ms of quiet.
constexpr int kMacroDefaultWait = -300;

class IDvMacroRunner {
  public:
    // `window` points at the session's terminal-window handle.
    explicit IDvMacroRunner(const HWND* window);
    // The thread must have ended (or never started).
    ~IDvMacroRunner();
    IDvMacroRunner(const IDvMacroRunner&) = delete;
    IDvMacroRunner& operator=(const IDvMacroRunner&) = delete;

    // Prepares and appends one macro line (length < 0: up to the NUL): leading and trailing
    // characters up to code 32 are trimmed, a line starting with "//" is dropped, a "//" later
    // cuts the line. A literal line (an auto-login response) is kept exactly as given and sent
    // as text with Enter. False when memory is short or the runner has started.
    bool AddLine(const WCHAR* text, int32_t length, bool literal = false);
    // The line callback for loading a macro file (UTF-8, or UTF-16 after its byte-order mark)
    // with LoadTextFile: adds each line to the runner given as the context.
    static int OnMacroFileLine(LPCWSTR line, int count, int lineEnded, void* runner);
    // Starts the runner thread once; false when it cannot be created.
    bool Start();
    void RequestStop();
    // Called with every block of decoded text the screen receives.
    void MatchReceivedText(const WCHAR* text, int32_t n);

    uint32_t Serial() const { return serial_; }
    HANDLE Thread() const { return thread_; }
    size_t LineCount() const { return lines_.size(); }

    // The kind of a line and its argument, unescaped in place (the argument then points into
    // `line`). Plain text and unknown commands are MACRO_TEXT.
    static MacroCommand ParseLine(std::u16string& line, const WCHAR** argument, int32_t* length);

  private:
    struct Line {
        std::u16string text;
        bool literal;
    };
    struct Parsed {
        MacroCommand kind = MACRO_TEXT;
        std::u16string argument;
        bool present = false;
    };

    static DWORD ThreadMain(LPVOID runner);
    void Run();
    Parsed Parse(size_t index) const;
    // Arms a #waitfor pattern (lower-cased) and sets the waiting flag with it, so that an answer
    // that comes before the runner waits is matched.
    void Arm(const std::u16string& pattern);
    void Disarm();
    void Send(const Parsed& line);
    // Sets the waiting flag and the line's wait before its text goes out, so that received text
    // that answers it while the send is on its way is seen by the matcher.
    void BeginWait(int wait, bool forPattern);
    void WaitAfterLine(int wait, bool forPattern);
    bool Stopped() const { return stop_.load(); }

    const HWND* window_;
    const uint32_t serial_;
    std::vector<Line> lines_;  // fixed once the thread runs
    HANDLE event_;
    HANDLE thread_ = nullptr;
    std::atomic<bool> stop_{false};
    int defaultWait_ = kMacroDefaultWait;  // runner thread only

    std::mutex lock_;
    std::u16string pattern_;   // lower-cased; empty when no #waitfor is armed
    std::vector<int> prefix_;  // the pattern's prefix function
    int matched_ = 0;          // characters of the pattern matched so far
    bool waiting_ = false;
    int currentWait_ = 0;
};
