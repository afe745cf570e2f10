// Registered window classes (window_class.cpp).
#pragma once

#include "platform/user/window_system.h"

namespace platform::user {

// By name (case-insensitive) or atom; null when not registered.
std::shared_ptr<WindowClass> FindClass(LPCWSTR name);

}  // namespace platform::user
