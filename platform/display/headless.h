// The headless display: nothing is shown; the composed framebuffer can be written as PNG.
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace platform::display {

// The screen as composed now, as 8-bit RGB rows top-down (width * 3 bytes each).
std::vector<BYTE> ScreenRgb(int* width, int* height);
// Writes the composed screen to a PNG file at a host path; false (with the reason on stderr
// left to the caller) when the file cannot be written.
bool WriteScreenPng(const std::string& path);

}  // namespace platform::display
