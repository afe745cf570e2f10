// Geometry of a window's standard scroll bars (scroll_bar.cpp), in window coordinates.
#pragma once

#include "platform/user/window_system.h"

namespace platform::user {

struct ScrollBarParts {
    bool present = false;
    RECT bar{};     // the whole bar
    RECT lineUp{};  // arrow at the top or left
    RECT lineDown{};
    RECT thumb{};
    int trackStart = 0;   // first pixel the thumb can take, along the bar
    int trackLength = 0;  // room the thumb moves in
};

// TreeLock held. `bar` is SB_HORZ or SB_VERT.
ScrollBarParts GetScrollBarParts(const Window* w, int bar);
// The position a thumb at `offset` pixels into the track stands for.
int ScrollPosForThumb(const Window* w, int bar, int offset);

}  // namespace platform::user
