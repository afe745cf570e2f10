// Helpers for kernel tests: where other threads stand, the manual clock, the time zone.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "platform/clock.h"
#include "platform/kernel/wait.h"

namespace kernel_test {

// A limit that only turns a hang into a failure; no result depends on it.
constexpr std::chrono::seconds kHangLimit{30};

inline ::testing::AssertionResult Eventually(const std::function<bool()>& condition) {
    auto limit = std::chrono::steady_clock::now() + kHangLimit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > limit)
            return ::testing::AssertionFailure() << "never happened";
        std::this_thread::yield();
    }
    return ::testing::AssertionSuccess();
}

// True once exactly `count` threads are blocked in the layer's waits and have re-tested
// their conditions since the last change: nothing further happens until the next one.
inline ::testing::AssertionResult SettlesAt(size_t count) {
    auto limit = std::chrono::steady_clock::now() + kHangLimit;
    size_t settled;
    while ((settled = platform::SettledWaiterCount()) != count) {
        if (std::chrono::steady_clock::now() > limit) {
            return ::testing::AssertionFailure() << settled << " settled waiters, expected " << count;
        }
        std::this_thread::yield();
    }
    return ::testing::AssertionSuccess();
}

// A manual clock for the test's duration.
class ManualClockTest : public ::testing::Test {
  protected:
    static constexpr uint64_t kStartTick = 1000;
    static constexpr uint64_t kStartTime = 134170743670080000ULL;  // 2026-03-04 05:06:07.008 UTC
    void SetUp() override { platform::UseManualClock(kStartTick, kStartTime); }
    void TearDown() override { platform::UseRealClock(); }
};

// Sets the host time zone, as a POSIX TZ rule, for the scope, so that no host setting matters.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone) {
        if (const char* old = getenv("TZ")) saved_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ScopedTimeZone() {
        if (saved_) {
            setenv("TZ", saved_->c_str(), 1);
        } else {
            unsetenv("TZ");
        }
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  private:
    std::optional<std::string> saved_;
};

}  // namespace kernel_test
