// Mirrors the device clipboard's text with the desktop's (SDL thread only).
#pragma once

#include <cstdint>
#include <string>

#include "platform/types.h"

namespace platform::display {

// Desktop text beyond this many bytes is not taken onto the device.
constexpr size_t kMaxMirroredClipboardBytes = 4 * 1024 * 1024;

class SdlClipboardMirror {
  public:
    SdlClipboardMirror();
    // The desktop's clipboard changed (SDL_CLIPBOARDUPDATE): its text goes to the device.
    void DesktopChanged();
    // Carries a change of the device's text to the desktop, and retries a desktop text the
    // device clipboard was too busy (opened by a program) to take.
    void Update();

  private:
    bool PutOnDevice(const std::string& utf8);

    DWORD deviceSequence_ = 0;  // the device clipboard's state last mirrored
    std::string desktopText_;   // the text both sides hold, as far as the mirror knows
    bool pendingForDevice_ = false;
};

}  // namespace platform::display
