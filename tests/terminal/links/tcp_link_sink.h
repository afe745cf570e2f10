// A link sink for the socket-link tests: records received bytes, status lines, mode switches
// and events from the link's thread, and lets the test wait for them.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "net/link_events.h"
#include "platform/user.h"
#include "terminal/screen/screen_processor.h"

namespace link_test {

// A guard against a test that would hang: every wait in these tests normally ends at once.
constexpr auto kWaitLimit = std::chrono::seconds(20);

class RecordingSink : public IDvScreenProcessor {
  public:
    void OnReceive(const char* bytes, int length) override {
        std::lock_guard guard(lock_);
        received_.append(bytes, size_t(length));
        changed_.notify_all();
    }
    void ShowLocalText(const char* text, int length, unsigned) override {
        std::lock_guard guard(lock_);
        lines_.emplace_back(text == nullptr ? "" : std::string(text, size_t(length)));
    }
    void SetModeBits(unsigned mask, bool on) override {
        std::lock_guard guard(lock_);
        modes_.push_back((on ? "+" : "-") + std::to_string(mask));
    }
    int OnLinkEvent(int code, LPARAM detail, bool post) override {
        {
            std::lock_guard guard(lock_);
            // A text line is recorded by its text, not by the address it is passed at.
            const std::string what = code == LINKEVT_TEXT && detail ? reinterpret_cast<const char*>(detail)
                                                                    : std::to_string(detail);
            events_.push_back(std::to_string(code) + "/" + what + (post ? "p" : ""));
            changed_.notify_all();
        }
        // Sent events go to the window like the terminal window's, and block until it has
        // handled them.
        if (window != nullptr && !post) return int(SendMessageW(window, WM_LINK_EVENT, WPARAM(code), detail));
        return 0;
    }

    // True once the predicate holds. It is checked under the sink's lock whenever something
    // arrives, so it reads the members directly (not through the locking getters).
    bool WaitUntil(const std::function<bool()>& done) {
        std::unique_lock guard(lock_);
        return changed_.wait_for(guard, kWaitLimit, done);
    }
    bool WaitForEvent(const std::string& event) { return !WaitForFirstOf({event}).empty(); }
    // The first of the events to have arrived; empty when none came.
    std::string WaitForFirstOf(const std::vector<std::string>& wanted) {
        std::string found;
        WaitUntil([&] {
            for (const std::string& e : events_)
                for (const std::string& w : wanted)
                    if (e == w) found = w;
            return !found.empty();
        });
        return found;
    }
    bool WaitForReceived(size_t size) {
        return WaitUntil([&] { return received_.size() >= size; });
    }
    bool WaitForText(const std::string& text) {
        return WaitUntil([&] { return received_.find(text) != std::string::npos; });
    }

    std::vector<std::string> Events() {
        std::lock_guard guard(lock_);
        return events_;
    }
    std::vector<std::string> Lines() {
        std::lock_guard guard(lock_);
        return lines_;
    }
    std::vector<std::string> Modes() {
        std::lock_guard guard(lock_);
        return modes_;
    }
    std::string Received() {
        std::lock_guard guard(lock_);
        return received_;
    }

    HWND window = nullptr;  // when set, sent events are sent to it

  private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::string received_;
    std::vector<std::string> lines_;
    std::vector<std::string> modes_;
    std::vector<std::string> events_;
};

}  // namespace link_test
