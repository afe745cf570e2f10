// The sliding keybar: a strip as high as the menu bar, over it, holding the twelve keys of the
// current page in the menu-bar font. It is dragged sideways, swiped to change the page and
// pinned to stay open.
#pragma once

#include "platform/gdi.h"
#include "platform/user.h"

class IDvApplication;

struct IDvSlidingKeybar {
    IDvApplication* app = nullptr;
    HWND window = nullptr;
    HFONT font = nullptr;
    HBITMAP strip = nullptr;  // the page's twelve labels, pre-rendered
    int32_t stripPage = -1;   // the page offset the strip shows
    int cellWidth = 0;
    int scroll = 0;  // pixels of the strip scrolled out on the left
    // The pen: where it went down, the scroll then, and whether it moved enough to be a drag.
    POINT penStart{};
    int scrollStart = 0;
    DWORD penTime = 0;
    bool penDown = false;
    bool dragged = false;
    bool placing = false;  // its own move into place is no change of the window order

    IDvSlidingKeybar() = default;
    IDvSlidingKeybar(const IDvSlidingKeybar&) = delete;
    IDvSlidingKeybar& operator=(const IDvSlidingKeybar&) = delete;
    ~IDvSlidingKeybar();

    static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    void Place();
    void Paint(HDC dc);
    void RenderStrip();
    void OnPenUp(POINT point);
};

// Command 1214 with the sliding keybar: shows it (made the first time) or hides it; the main
// window then gets its focus back (command 1422).
void ToggleSlidingKeybar(IDvApplication& app);
void HideSlidingKeybar(IDvApplication& app);
bool IsSlidingKeybarVisible(const IDvApplication& app);
