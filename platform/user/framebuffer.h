// The device framebuffer: the screen as the display backends present it (framebuffer.cpp).
#pragma once

#include <memory>

#include "platform/gdi/surface.h"

namespace platform::user {

// Composes the screen now: the desktop, then every visible top-level window from the bottom of
// the z-order up, each from its backing surface. The surface is the screen's size, 32-bit.
std::shared_ptr<gdi::Surface> ComposeFramebuffer();

}  // namespace platform::user
