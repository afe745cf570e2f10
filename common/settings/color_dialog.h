// IDvColorDialog: edits the red, green and blue components (0 to 255) of a colour with spin
// edits, each beside a swatch of its component, and shows the whole colour. Lives on the
// caller's stack for one run.
#pragma once

#include "common/settings/popup_dialog.h"
#include "common/settings/spin_edit.h"
#include "platform/user.h"

// The components' edit ids (their arrows take the next id).
constexpr int kColorRedId = 110;
constexpr int kColorGreenId = 120;
constexpr int kColorBlueId = 130;

struct IDvColorDialog : IDvPopupDialog {
    IDvSpinEdit components[3];  // red, green, blue
    RECT swatches[3]{};
    RECT preview{};
    COLORREF color = 0;  // the input and the result

    // IDOK (color holds the edited colour) or IDCANCEL.
    int Run(HWND parent);

    INT_PTR OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  private:
    void Open(HWND hwnd);
    void Place();
    void OnEditChange(int index);
    void Paint();
};
