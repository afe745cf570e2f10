// Top-level windows of other processes on the same device root (remote_windows.cpp).
#pragma once

#include <string>
#include <vector>

#include "platform/types.h"

namespace platform::user {

struct RemoteWindowInfo {
    HWND handle;  // tagged with its process
    std::u16string className;
    std::u16string text;
    DWORD style;
    DWORD processId;
};

// The top-level windows of every other process, each process's in its z-order.
std::vector<RemoteWindowInfo> ListRemoteWindows();
bool DescribeRemoteWindow(HWND window, RemoteWindowInfo* info);
bool PostRemoteMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
bool ForegroundRemoteWindow(HWND window);

}  // namespace platform::user
