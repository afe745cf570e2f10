// HTTP CONNECT. The answer is read one byte at a time so that nothing after the blank line that
// ends its head (the destination's first bytes) is taken from the socket.
#include <string>

#include "net/proxy_protocols.h"
#include "net/proxy_socket_io.h"

namespace {

// Follows the status line as it arrives, keeping nothing but the state: it must begin with
// "HTTP/", have a blank after that, and the first non-blank character after the blank is the
// status class. Characters below 32 are dropped before they reach it.
class StatusLineScanner {
  public:
    void Add(char c) {
        switch (state_) {
            case State::Prefix:
                if (c != kPrefix[matched_]) {
                    state_ = State::Invalid;
                } else if (++matched_ == kPrefixLength) {
                    state_ = State::SeekBlank;
                }
                break;
            case State::SeekBlank:
                if (c == ' ') state_ = State::SeekClass;
                break;
            case State::SeekClass:
                if (c != ' ') {
                    statusClass_ = c;
                    state_ = State::Done;
                }
                break;
            case State::Done:
            case State::Invalid:
                break;
        }
    }
    // The status class, or 0 when the line is not a status line.
    char StatusClass() const { return state_ == State::Done ? statusClass_ : 0; }

  private:
    static constexpr char kPrefix[] = "HTTP/";
    static constexpr size_t kPrefixLength = sizeof kPrefix - 1;
    enum class State { Prefix, SeekBlank, SeekClass, Done, Invalid };
    State state_ = State::Prefix;
    size_t matched_ = 0;
    char statusClass_ = 0;
};

}  // namespace

ProxyOutcome ConnectThroughHttp(ws::SOCKET s, const char* destination, int port) {
    const std::string authority = std::string(destination) + ":" + std::to_string(unsigned(port));
    const std::string request = "CONNECT " + authority + " HTTP/1.1\r\nHost: " + authority + "\r\n\r\n";
    if (request.size() > size_t(INT32_MAX) || !ProxySend(s, request.data(), int32_t(request.size())))
        return ProxyOutcome::Unrecognizable;
    if (!ProxyWaitForAnswer(s)) return ProxyOutcome::Unrecognizable;

    StatusLineScanner status;
    char c = 0;
    int32_t headBytes = 0;
    const auto next = [&] { return headBytes++ < kMaxHttpReplyHeadBytes && ProxyReceiveByte(s, &c); };
    for (;;) {
        if (!next()) return ProxyOutcome::Unrecognizable;
        if (c == '\n') break;
        if (static_cast<unsigned char>(c) >= 32) status.Add(c);
    }
    const char statusClass = status.StatusClass();
    if (!statusClass) return ProxyOutcome::Unrecognizable;

    // Header lines are dropped; the head ends at a line without a character of 32 or above.
    bool lineHasText = true;
    while (lineHasText) {
        lineHasText = false;
        for (;;) {
            if (!next()) return ProxyOutcome::Unrecognizable;
            if (c == '\n') break;
            if (static_cast<unsigned char>(c) >= 32) lineHasText = true;
        }
    }
    return statusClass == '2' ? ProxyOutcome::Connected : ProxyOutcome::Rejected;
}
