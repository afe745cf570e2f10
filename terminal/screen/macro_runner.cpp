/*
 * Plays a list of macro lines to a terminal window from a thread of its own, pausing after each
 * line for a time, for quiet or for a text from the host. Lines are added before Start; Run then
 * parses them one by one, sends through window messages and waits on event_. MatchReceivedText,
 * fed with the received text, sets that event, and so does RequestStop. The pattern and wait state
 * are shared under lock_. At the end the window is sent the runner's serial.
 */
#include "terminal/screen/macro_runner.h"

#include <new>

#include "common/file_utils.h"
#include "platform/kernel.h"
#include "platform/text.h"
#include "platform/user.h"
#include "terminal/screen/terminal_requests.h"

namespace {

std::atomic<uint32_t> nextSerial{1};

char16_t Lower(char16_t c) {
    if (c >= u'A' && c <= u'Z') return char16_t(c + 32);
    if (c < 0x80) return c;
    WCHAR text[2] = {c, 0};
    CharLowerW(text);
    return text[0];
}

// The leading decimal number of a text (an optional sign, then digits); 0 without digits.
int LeadingNumber(const std::u16string& text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    long long value = 0;
    // Digits are dropped once the value has nine significant ones, so the result fits an int:
    // 1234567890 gives 123456789.
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
        if (value < 100000000) value = value * 10 + (text[i] - u'0');
    return int(negative ? -value : value);
}

}  // namespace

// The event is manual-reset: once set it stays set until Run or the quiet-time loop resets it, so
// an answer that arrives before the wait begins still ends it.
IDvMacroRunner::IDvMacroRunner(const HWND* window)
    : window_(window), serial_(nextSerial++), event_(CreateEventW(nullptr, TRUE, TRUE, nullptr)) {}

IDvMacroRunner::~IDvMacroRunner() {
    // Closing the handle does not end the thread, which works on this object; a started runner
    // must have finished before it is destroyed.
    if (thread_ != nullptr) CloseHandle(thread_);
    if (event_ != nullptr) CloseHandle(event_);
}

bool IDvMacroRunner::AddLine(const WCHAR* text, int32_t length, bool literal) {
    // The thread reads lines_ without a lock, so the list is fixed once it has started.
    if (thread_ != nullptr) return false;
    if (text == nullptr) length = 0;
    // A negative length means that the text is NUL-terminated.
    if (length < 0) length = int32_t(std::char_traits<char16_t>::length(text));
    std::u16string line(text == nullptr ? u"" : text, size_t(length));
    if (!literal) {
        size_t start = 0;
        while (start < line.size() && line[start] <= 32) ++start;
        line.erase(0, start);
        if (line.compare(0, 2, u"//") == 0) return true;  // a comment line
        // "//" cuts the line wherever it stands, even inside quotes. A line that is empty after
        // trimming is still stored and sends just Enter, unlike a comment line.
        size_t comment = line.find(u"//");
        if (comment != std::u16string::npos) line.erase(comment);
        while (!line.empty() && line.back() <= 32) line.pop_back();
    }
    try {
        lines_.push_back({std::move(line), literal});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

int IDvMacroRunner::OnMacroFileLine(LPCWSTR line, int count, int, void* runner) {
    // The line reader keeps a UTF-8 file's byte-order mark; it is no text to send.
    if (line != nullptr && count > 0 && line[0] == u'\uFEFF') {
        ++line;
        --count;
    }
    return static_cast<IDvMacroRunner*>(runner)->AddLine(line, count) ? 1 : 0;
}

bool IDvMacroRunner::Start() {
    // thread_ is not cleared when the thread ends, so a runner plays its macro once.
    if (thread_ != nullptr || event_ == nullptr) return false;
    thread_ = CreateThread(nullptr, 0, ThreadMain, this, 0, nullptr);
    return thread_ != nullptr;
}

void IDvMacroRunner::RequestStop() {
    // The flag must be set before the event, or the woken thread could find no stop and wait
    // again. This call does not wait for the thread to end.
    stop_ = true;
    {
        std::lock_guard guard(lock_);
        waiting_ = false;
    }
    if (event_ != nullptr) SetEvent(event_);
}

// Replaces the line by its argument and returns the command. `#SendWait "500"` gives
// MACRO_SENDWAIT and 500, "##x" gives the text "#x", "#foo bar" the text "foo bar". `argument`
// points into `line` and is valid only while that is unchanged.
MacroCommand IDvMacroRunner::ParseLine(std::u16string& line, const WCHAR** argument, int32_t* length) {
    MacroCommand kind = MACRO_TEXT;
    size_t from = 0;
    size_t to = line.size();
    if (!line.empty() && line[0] == u'#') {
        from = 1;  // "##..." and unknown commands are text without their first '#'
        if (line.size() < 2 || line[1] != u'#') {
            size_t end = 1;
            while (end < line.size() && line[end] > 32) ++end;
            std::u16string word;
            for (size_t i = 1; i < end; ++i) word += Lower(line[i]);
            static const std::pair<const char16_t*, MacroCommand> kCommands[] = {
                {u"send", MACRO_SEND}, {u"sendwait", MACRO_SENDWAIT}, {u"wait", MACRO_WAIT}, {u"waitfor", MACRO_WAITFOR}};
            for (const auto& [name, command] : kCommands) {
                if (word != name) continue;
                kind = command;
                from = end;
                while (from < to && line[from] <= 32) ++from;
                if (from < to && line[from] == u'"') ++from;
                if (to > from && line[to - 1] == u'"') --to;
            }
        }
    }
    std::u16string rest = line.substr(from, to - from);
    // Escapes are resolved last, so that a '#' or quote they produce is not taken for syntax.
    int n = UnescapeBackslashes(rest.data(), int(rest.size()));
    rest.resize(size_t(n));
    line = std::move(rest);
    *argument = line.c_str();
    *length = int32_t(line.size());
    return kind;
}

IDvMacroRunner::Parsed IDvMacroRunner::Parse(size_t index) const {
    Parsed parsed;
    if (index >= lines_.size()) return parsed;
    parsed.present = true;
    // Works on a copy: a line may be parsed twice, as the next line and then as the current one,
    // and must not have its escapes resolved twice.
    parsed.argument = lines_[index].text;
    if (lines_[index].literal) return parsed;
    const WCHAR* argument = nullptr;
    int32_t length = 0;
    parsed.kind = ParseLine(parsed.argument, &argument, &length);
    return parsed;
}

void IDvMacroRunner::Arm(const std::u16string& pattern) {
    std::lock_guard guard(lock_);
    pattern_.clear();
    for (char16_t c : pattern) pattern_ += Lower(c);
    // The standard prefix function: on a mismatch the match falls back to the longest prefix
    // of the pattern that still ends here, so the pattern is found wherever blocks split it.
    prefix_.assign(pattern_.size(), 0);
    // prefix_[i] is the length of the longest proper prefix that also ends at i: "abab" gives 0,
    // 0, 1, 2.
    for (size_t i = 1, k = 0; i < pattern_.size(); ++i) {
        while (k > 0 && pattern_[i] != pattern_[k]) k = size_t(prefix_[k - 1]);
        if (pattern_[i] == pattern_[k]) ++k;
        prefix_[i] = int(k);
    }
    matched_ = 0;
    currentWait_ = 0;
    waiting_ = true;
}

void IDvMacroRunner::Disarm() {
    std::lock_guard guard(lock_);
    pattern_.clear();
    prefix_.clear();
    matched_ = 0;
    waiting_ = false;
}

void IDvMacroRunner::MatchReceivedText(const WCHAR* text, int32_t n) {
    if (text == nullptr || n < 1) return;
    std::lock_guard guard(lock_);
    if (!waiting_ || Stopped()) return;
    if (pattern_.empty()) {
        // Without a pattern, text ends a wait of 0 and restarts a negative one (quiet time), but
        // must not shorten a positive one.
        if (currentWait_ <= 0) SetEvent(event_);
        return;
    }
    const size_t m = pattern_.size();
    // Continues where the last block stopped. With pattern "aab" and text "aaab", the third 'a'
    // falls back from 2 to 1, matches again to 2, and 'b' completes it.
    size_t k = size_t(matched_);
    for (int32_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        const char16_t lower = Lower(c);
        while (k > 0 && c != pattern_[k] && lower != pattern_[k]) k = size_t(prefix_[k - 1]);
        if (c == pattern_[k] || lower == pattern_[k]) ++k;
        if (k == m) {
            SetEvent(event_);
            k = 0;
            break;
        }
    }
    matched_ = int(k);
}

void IDvMacroRunner::Send(const Parsed& line) {
    HWND window = window_ != nullptr ? *window_ : nullptr;
    if (window == nullptr) return;
    if (!line.argument.empty()) {
        IDvSendTextRecord record{line.argument.c_str(), int32_t(line.argument.size())};
        // SendMessageW returns after the window has handled the message, so the record and its
        // text may live on this stack. A window thread that blocks until the runner ends would
        // deadlock here.
        SendMessageW(window, WM_TERMINAL_REQUEST, TERMREQ_SEND_TEXT, reinterpret_cast<LPARAM>(&record));
    }
    if (line.kind == MACRO_TEXT) SendMessageW(window, WM_TERMINAL_REQUEST, TERMREQ_SEND_ENTER, 0);
}

void IDvMacroRunner::BeginWait(int wait, bool forPattern) {
    std::lock_guard guard(lock_);
    // Tested under the lock that RequestStop also takes, so a stop is not undone by a wait that
    // begins at the same moment.
    waiting_ = !Stopped();
    currentWait_ = forPattern ? 0 : wait;
}

// Three kinds of wait: 0 or a pattern waits without limit for the event, 500 pauses for 500 ms
// unless stopped, and -500 lasts until 500 ms pass without received text.
void IDvMacroRunner::WaitAfterLine(int wait, bool forPattern) {
    // A stop sets its flag before the event: one that came before this line reset the event
    // is seen here, any later one sets the event again.
    if (Stopped()) return;
    if (forPattern || wait == 0) {
        // Set by the match, or (no pattern) by any received text, or by a stop.
        WaitForSingleObject(event_, INFINITE);
    } else if (wait > 0) {
        WaitForSingleObject(event_, DWORD(wait));
    } else {
        // Quiet time: over once the host has been silent for that long.
        while (!Stopped() && WaitForSingleObject(event_, DWORD(-wait)) == WAIT_OBJECT_0) ResetEvent(event_);
    }
}

DWORD IDvMacroRunner::ThreadMain(LPVOID runner) {
    static_cast<IDvMacroRunner*>(runner)->Run();
    return 0;
}

void IDvMacroRunner::Run() {
    size_t index = 0;
    while (!Stopped() && index < lines_.size()) {
        Parsed line = Parse(index);
        Parsed next = Parse(index + 1);
        // Disarmed before the event is reset, so that late text for the previous line cannot set
        // it again.
        Disarm();
        int wait = defaultWait_;
        ResetEvent(event_);
        bool pattern = false;  // this line waits for an armed pattern
        bool armedNext = false;
        switch (line.kind) {
            case MACRO_SENDWAIT:
                // Sets the pause for this line and for the text and #send lines after it, except
                // those followed by a #waitfor.
                defaultWait_ = wait = LeadingNumber(line.argument);
                break;
            case MACRO_WAIT:
                wait = LeadingNumber(line.argument);
                break;
            // Reached when no text or #send line stands directly before it; otherwise that line
            // has already done this wait. An empty argument waits for any text.
            case MACRO_WAITFOR:
                Arm(line.argument);
                pattern = !line.argument.empty();
                wait = 0;
                break;
            case MACRO_TEXT:
            case MACRO_SEND:
                // The answer to this line is what the next #waitfor waits for: armed before the
                // line is sent, so that it cannot be missed.
                if (next.present && next.kind == MACRO_WAITFOR) {
                    Arm(next.argument);
                    pattern = !next.argument.empty();
                    armedNext = true;
                    wait = 0;
                }
                break;
        }
        // Begun before sending, since the answer may arrive while Send is still running.
        BeginWait(wait, pattern);
        if (line.kind == MACRO_TEXT || line.kind == MACRO_SEND) Send(line);
        WaitAfterLine(wait, pattern);
        Disarm();
        if (Stopped()) break;
        // Skips the #waitfor whose wait was done with this line.
        index += armedNext ? 2 : 1;
    }
    HWND window = window_ != nullptr ? *window_ : nullptr;
    // Posted after a stop as well, and as the last step: the runner's members are not used after
    // it.
    if (window != nullptr) PostMessageW(window, WM_TERMINAL_REQUEST, TERMREQ_MACRO_FINISHED, LPARAM(serial_));
}
