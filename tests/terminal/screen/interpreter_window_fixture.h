// A terminal window stand-in for interpreter tests: a window of a recording class on the test
// thread, in a device of its own, that keeps every request and link event it is sent.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "net/link_events.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "platform/user.h"
#include "terminal/screen/terminal_requests.h"
#include "tests/terminal/screen/interpreter_fixture.h"

// Owns copies of what lParam points at, because the sender's data need not outlive the
// SendMessageW call.
struct TerminalRequest {
    WPARAM code;
    std::string bytes;     // TERMREQ_SEND_BYTES
    std::u16string text;   // titles; the folder of transfer requests
    std::u16string file;   // the text of transfer requests
    bool hasText = false;  // lParam (or the record's text) was not null
};

// One log for the whole process, so it outlives each test's window and SetUp has to empty it. The
// window procedure appends under the lock, and the readers below return copies, so a caller keeps
// no reference into the vectors.
struct RequestLog {
    std::mutex lock;
    std::vector<TerminalRequest> requests;
    std::vector<std::pair<WPARAM, LPARAM>> linkEvents;
    // Returned for each WM_LINK_EVENT. Clear() leaves it as it is, so a test that changes it must
    // set it back to 0.
    LRESULT linkEventAnswer = 0;

    static RequestLog& Get() {
        static RequestLog log;
        return log;
    }
    // Joins the bytes in order of arrival and drops the boundaries: answers "ab" and "c" give
    // "abc".
    std::string Answers() {
        std::lock_guard guard(lock);
        std::string all;
        for (const TerminalRequest& r : requests) {
            if (r.code == TERMREQ_SEND_BYTES) all += r.bytes;
        }
        return all;
    }
    std::vector<WPARAM> Codes() {
        std::lock_guard guard(lock);
        std::vector<WPARAM> codes;
        for (const TerminalRequest& r : requests) codes.push_back(r.code);
        return codes;
    }
    void Clear() {
        std::lock_guard guard(lock);
        requests.clear();
        linkEvents.clear();
    }
};

inline LRESULT TerminalStandInProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    RequestLog& log = RequestLog::Get();
    if (message == WM_LINK_EVENT) {
        std::lock_guard guard(log.lock);
        log.linkEvents.emplace_back(wParam, lParam);
        return log.linkEventAnswer;
    }
    if (message != WM_TERMINAL_REQUEST) return DefWindowProcW(window, message, wParam, lParam);
    // A code with no branch below, such as TERMREQ_PRINT_START, is logged with its code alone.
    TerminalRequest r{wParam, {}, {}, {}, false};
    if (wParam == TERMREQ_SEND_BYTES) {
        auto* record = reinterpret_cast<const IDvSendBytesRecord*>(lParam);
        // The length decides, so zero bytes inside the data are kept. It must not be negative:
        // size_t would turn it into a huge count.
        r.bytes.assign(record->data, size_t(record->length));
    } else if (wParam == TERMREQ_SET_TITLE || wParam == TERMREQ_SET_ICON_NAME) {
        // Tells a null title from an empty one; text is empty for both.
        r.hasText = lParam != 0;
        if (lParam != 0) r.text = reinterpret_cast<const char16_t*>(lParam);
    } else if (wParam == TERMREQ_UPLOAD_REQUEST || wParam == TERMREQ_DOWNLOAD_REQUEST) {
        auto* record = reinterpret_cast<const IDvTransferRequestRecord*>(lParam);
        r.text = record->folder;
        r.hasText = record->text != nullptr;
        if (record->text != nullptr) r.file = record->text;
    }
    std::lock_guard guard(log.lock);
    log.requests.push_back(std::move(r));
    return 0;
}

class TerminalWindowFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        // A writable array, because mkdtemp replaces the X's in place.
        char pattern[] = "/tmp/pelican-terminal-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base_ = pattern;
        platform::SetDeviceRoot((base_ + "/device").c_str());
        platform::UseManualClock(1000000, 133000000000000000ULL);
        // Runs once per process: registering the same class name again for the next test would
        // fail.
        static bool registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = TerminalStandInProc;
            wc.lpszClassName = u"TerminalStandIn";
            return RegisterClassW(&wc) != 0;
        }();
        ASSERT_TRUE(registered);
        window = CreateWindowExW(0, u"TerminalStandIn", u"", WS_POPUP, 0, 0, 240, 320, nullptr, nullptr,
                                 nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        RequestLog::Get().Clear();
    }

    // The window goes first. What is still queued on this thread is then removed without being
    // dispatched, so that no posted message reaches the next test.
    void TearDown() override {
        DestroyWindow(window);
        MSG drop;
        while (PeekMessageW(&drop, nullptr, 0, 0, PM_REMOVE)) {
        }
        platform::StopWindowService();
        platform::UseRealClock();
        std::filesystem::remove_all(base_);
    }

    HWND window = nullptr;

  private:
    std::string base_;
};
