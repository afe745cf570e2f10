// IDvSpinEdit: a number-only edit with an "msctls_updown32" buddy at its right edge.
#pragma once

#include "common/kit/window.h"

struct IDvSpinEdit : IDvWindow {
    HWND upDown = nullptr;

    // A visible, bordered edit of the placement (its height from the font when below 1) with
    // arrows `arrowsWidth` wide taken from its right part, stepping `lower`..`upper` from
    // `value`. The arrows get id + 1. Nonzero on success.
    BOOL Create(HWND parent, IDvPlacement& placement, int id, int arrowsWidth, int lower, int upper,
                int value);
    // Forgets both windows and returns the edit.
    HWND Detach() override;
    // Destroys the up-down control, then the edit.
    ~IDvSpinEdit() override;
};
