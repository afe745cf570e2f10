// A device for window-system tests: its own device root, a manual clock, the default screen,
// and a window class that records the messages it gets.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/files.h"
#include "platform/kernel/wait.h"
#include "platform/testing/message_pump.h"
#include "platform/user.h"

struct Received {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Received&) const = default;
};

// Messages of the recording class go to the log when their number is in the watched list.
// `handler`, when set, answers first (returns true when it handled the message).
struct MessageLog {
    std::mutex lock;
    std::vector<UINT> watched;
    std::vector<Received> entries;
    std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)> handler;

    void Watch(std::vector<UINT> messages) {
        std::lock_guard guard(lock);
        watched = std::move(messages);
        entries.clear();
    }
    std::vector<Received> Take() {
        std::lock_guard guard(lock);
        return std::exchange(entries, {});
    }
    std::vector<UINT> TakeMessages() {
        std::vector<UINT> messages;
        for (const Received& r : Take()) messages.push_back(r.message);
        return messages;
    }
};

inline MessageLog& Log() {
    static MessageLog log;
    return log;
}

inline LRESULT RecordingProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MessageLog& log = Log();
    {
        std::lock_guard guard(log.lock);
        if (std::find(log.watched.begin(), log.watched.end(), message) != log.watched.end()) {
            log.entries.push_back(Received{window, message, wParam, lParam});
        }
    }
    LRESULT result = 0;
    if (log.handler && log.handler(window, message, wParam, lParam, &result)) return result;
    return DefWindowProcW(window, message, wParam, lParam);
}

constexpr const char16_t* kRecordingClass = u"UserTestWindow";
constexpr const char16_t* kDoubleTapClass = u"UserTestDoubleTap";

class UserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/pelican-user-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        base_ = pattern;
        root_ = base_ + "/device";
        platform::SetDeviceRoot(root_.c_str());
        platform::UseManualClock(1000000, 133000000000000000ULL);
        platform::SetScreen(240, 320, 96);
        Log().Watch({});
        Log().handler = nullptr;
        RegisterOnce();
    }

    void TearDown() override {
        // Every window this thread made goes, so that the next test starts empty.
        std::vector<HWND> mine;
        EnumWindows(
            [](HWND w, LPARAM list) {
                if (!platform::IsRemoteWindow(w) &&
                    GetWindowThreadProcessId(w, nullptr) == GetCurrentThreadId()) {
                    reinterpret_cast<std::vector<HWND>*>(list)->push_back(w);
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&mine));
        Log().handler = nullptr;
        for (HWND w : mine) DestroyWindow(w);
        platform::testing::RunUntilIdle();
        MSG drop;
        while (PeekMessageW(&drop, nullptr, 0, 0, PM_REMOVE)) {
        }
        platform::StopWindowService();
        platform::UseRealClock();
        std::filesystem::remove_all(base_);
    }

    static void RegisterOnce() {
        static bool registered = [] {
            WNDCLASSW wc{};
            wc.lpfnWndProc = RecordingProc;
            wc.lpszClassName = kRecordingClass;
            wc.cbWndExtra = DLGWINDOWEXTRA;
            wc.hbrBackground = reinterpret_cast<HBRUSH>(uintptr_t(COLOR_WINDOW + 1));
            EXPECT_NE(RegisterClassW(&wc), 0);
            wc.lpszClassName = kDoubleTapClass;
            wc.style = CS_DBLCLKS;
            EXPECT_NE(RegisterClassW(&wc), 0);
            return true;
        }();
        (void)registered;
    }

    static HWND TopLevel(int x, int y, int width, int height, DWORD style = WS_POPUP | WS_VISIBLE,
                         const char16_t* title = u"top") {
        return CreateWindowExW(0, kRecordingClass, title, style, x, y, width, height, nullptr, nullptr,
                               nullptr, nullptr);
    }
    static HWND Child(HWND parent, int id, int x, int y, int width, int height,
                      DWORD style = WS_CHILD | WS_VISIBLE) {
        return CreateWindowExW(0, kRecordingClass, u"", style, x, y, width, height, parent,
                               reinterpret_cast<HMENU>(uintptr_t(id)), nullptr, nullptr);
    }

    // Blocks until `threads` threads are blocked in the layer's waits with nothing left to
    // re-test: then nothing more happens until the test acts.
    static void WaitUntilSettled(size_t threads) {
        while (platform::SettledWaiterCount() < threads) std::this_thread::yield();
    }

    std::string base_;
    std::string root_;
};
