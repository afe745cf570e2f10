// Serves the test thread's messages, as the program's loop would, until a condition holds.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "platform/testing/message_pump.h"

// False when the patience ended first.
inline bool ServeUntil(const std::function<bool()>& done, std::chrono::steady_clock::duration patience) {
    const auto end = std::chrono::steady_clock::now() + patience;
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        platform::testing::RunUntilIdle();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
