// The device screen: size, dots per inch and the work area.
#pragma once

#include "platform/types.h"

namespace platform::user {

struct ScreenInfo {
    int width;
    int height;
    int dpi;
    RECT workArea;
};

ScreenInfo Screen();
int ScreenDpi();
// A length given for 96 dots per inch, at the screen's resolution.
int ScaleForDpi(int length);

}  // namespace platform::user
