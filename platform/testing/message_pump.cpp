/*
 * Pumps with a peek rather than a blocking get, so an empty queue ends the loop instead of
 * stalling the test.
 */
#include "platform/testing/message_pump.h"

#include "platform/user.h"

namespace platform::testing {

bool RunUntilIdle(size_t maxMessages) {
    for (size_t handled = 0; handled < maxMessages; ++handled) {
        MSG message;
        if (!PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) return true;
        if (message.message == WM_QUIT) {
            // The peek has already removed the message, so it is posted again with its exit code
            // for an outer loop to find.
            PostQuitMessage(int(message.wParam));
            return true;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return false;
}

}  // namespace platform::testing
