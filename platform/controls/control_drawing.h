// The flat drawing of the handheld's controls: frames, the check box and the radio button.
#pragma once

#include "platform/gdi.h"
#include "platform/user.h"

namespace platform::controls {

// A frame `width` pixels wide inside `rect`, in the system colour `colorIndex`.
void FrameBox(HDC dc, const RECT& rect, int colorIndex, int width);
// A square box with a frame; `state` BST_CHECKED draws the check mark, BST_INDETERMINATE a
// grey inner square.
void DrawCheckBox(HDC dc, const RECT& box, UINT state, bool enabled);
// A round box; checked draws the dot.
void DrawRadioBox(HDC dc, const RECT& box, bool checked, bool enabled);

}  // namespace platform::controls
