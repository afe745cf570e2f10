// Painting: invalid regions and paint messages, clipping of window DCs, scrolling, the composed
// screen, memory DCs and bitmaps, and painting from a thread that does not own the window.
#include "tests/platform/user_test_fixture.h"

#include <array>

#include "platform/gdi.h"
#include "platform/testing/screen_capture.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kGreen = RGB(0, 255, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);

void Fill(HDC dc, const RECT& r, COLORREF color) {
    HBRUSH brush = CreateSolidBrush(color);
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// Windows paint themselves in the colour kept in their user data.
void PaintWithUserColour() {
    Log().handler = [](HWND window, UINT message, WPARAM, LPARAM, LRESULT* result) {
        if (message != WM_PAINT) return false;
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT client;
        GetClientRect(window, &client);
        Fill(dc, client, COLORREF(GetWindowLongPtrW(window, GWL_USERDATA)));
        EndPaint(window, &paint);
        *result = 0;
        return true;
    };
}

TEST_F(UserTest, ChildrenAreClippedFromAParentWithClipChildren) {
    PaintWithUserColour();
    HWND parent = TopLevel(0, 0, 100, 100, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
    SetWindowLongPtrW(parent, GWL_USERDATA, kRed);
    HWND child = Child(parent, 1, 10, 10, 20, 20);
    SetWindowLongPtrW(child, GWL_USERDATA, kGreen);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(platform::testing::ScreenPixel(5, 5), kRed);
    EXPECT_EQ(platform::testing::ScreenPixel(15, 15), kGreen);
    EXPECT_EQ(platform::testing::ScreenPixel(29, 29), kGreen);
    EXPECT_EQ(platform::testing::ScreenPixel(30, 30), kRed);
    // The parent's own DC cannot reach the child's pixels.
    HDC dc = GetDC(parent);
    Fill(dc, RECT{0, 0, 100, 100}, kBlue);
    ReleaseDC(parent, dc);
    EXPECT_EQ(platform::testing::ScreenPixel(15, 15), kGreen);
    EXPECT_EQ(platform::testing::ScreenPixel(50, 50), kBlue);

    // A bordered child shows its frame in the frame colour around its client area.
    HWND framed = Child(parent, 2, 50, 10, 20, 20, WS_CHILD | WS_VISIBLE | WS_BORDER);
    SetWindowLongPtrW(framed, GWL_USERDATA, kGreen);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(platform::testing::ScreenPixel(50, 10), GetSysColor(COLOR_WINDOWFRAME));
    EXPECT_EQ(platform::testing::ScreenPixel(69, 29), GetSysColor(COLOR_WINDOWFRAME));
    EXPECT_EQ(platform::testing::ScreenPixel(51, 11), kGreen);
    DestroyWindow(framed);
    EXPECT_EQ(GetUpdateRect(parent, nullptr, FALSE), TRUE);  // the uncovered part paints again
    platform::testing::RunUntilIdle();
    EXPECT_EQ(platform::testing::ScreenPixel(50, 10), kRed);
    EXPECT_EQ(platform::testing::ScreenPixel(50, 50), kBlue);  // outside it nothing painted

    // Without the style, the parent paints over its child, and the child then paints again.
    SetWindowLongPtrW(parent, GWL_STYLE, LONG_PTR(WS_POPUP | WS_VISIBLE));
    InvalidateRect(parent, nullptr, TRUE);
    MSG m;
    ASSERT_TRUE(PeekMessageW(&m, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE));
    EXPECT_EQ(m.hwnd, parent);  // parents paint before their children
    DispatchMessageW(&m);
    EXPECT_EQ(platform::testing::ScreenPixel(15, 15), kRed);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(platform::testing::ScreenPixel(15, 15), kGreen);
}

TEST_F(UserTest, SiblingsWithClipSiblingsDoNotDrawOverHigherOnes) {
    PaintWithUserColour();
    HWND parent = TopLevel(0, 0, 100, 100, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
    HWND low = Child(parent, 1, 0, 0, 50, 50, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
    HWND high = Child(parent, 2, 25, 25, 50, 50, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
    SetWindowLongPtrW(low, GWL_USERDATA, kRed);
    SetWindowLongPtrW(high, GWL_USERDATA, kGreen);
    platform::testing::RunUntilIdle();
    HDC dc = GetDC(low);
    Fill(dc, RECT{0, 0, 50, 50}, kBlue);
    ReleaseDC(low, dc);
    EXPECT_EQ(platform::testing::ScreenPixel(10, 10), kBlue);
    EXPECT_EQ(platform::testing::ScreenPixel(30, 30), kGreen);
}

TEST_F(UserTest, BeginPaintErasesWithTheClassBrushAndReportsTheInvalidArea) {
    HWND w = TopLevel(0, 0, 100, 100);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(platform::testing::ScreenPixel(50, 50), GetSysColor(COLOR_WINDOW));
    RECT paintRect{};
    BOOL erased = TRUE;
    Log().handler = [&](HWND window, UINT message, WPARAM, LPARAM, LRESULT*) {
        if (message != WM_PAINT) return false;
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        paintRect = paint.rcPaint;
        erased = paint.fErase;
        Fill(dc, RECT{0, 0, 100, 100}, kRed);  // only the invalid part changes
        EndPaint(window, &paint);
        return true;
    };
    RECT a{10, 10, 20, 20}, b{30, 5, 40, 15};
    InvalidateRect(w, &a, TRUE);
    InvalidateRect(w, &b, FALSE);
    RECT update;
    ASSERT_TRUE(GetUpdateRect(w, &update, FALSE));
    EXPECT_TRUE(EqualRect(&update, std::array<RECT, 1>{RECT{10, 5, 40, 20}}.data()));
    platform::testing::RunUntilIdle();
    EXPECT_TRUE(EqualRect(&paintRect, &update));
    EXPECT_FALSE(erased);  // the default erase handled it
    EXPECT_EQ(platform::testing::ScreenPixel(15, 15), kRed);
    EXPECT_EQ(platform::testing::ScreenPixel(35, 10), kRed);
    EXPECT_EQ(platform::testing::ScreenPixel(25, 15), GetSysColor(COLOR_WINDOW));
    EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
    // A validated area asks for no paint.
    InvalidateRect(w, nullptr, FALSE);
    ValidateRect(w, nullptr);
    MSG m;
    EXPECT_FALSE(PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE));
}

TEST_F(UserTest, ScrollWindowMovesPixelsAndInvalidatesWhatItUncovers) {
    HWND w = TopLevel(0, 0, 100, 100);
    platform::testing::RunUntilIdle();
    HDC dc = GetDC(w);
    for (int row = 0; row < 10; ++row) Fill(dc, RECT{0, row * 10, 100, row * 10 + 10}, RGB(row * 20, 0, 0));
    ReleaseDC(w, dc);
    RECT uncovered;
    EXPECT_EQ(ScrollWindowEx(w, 0, -20, nullptr, nullptr, nullptr, &uncovered, SW_INVALIDATE), SIMPLEREGION);
    EXPECT_TRUE(EqualRect(&uncovered, std::array<RECT, 1>{RECT{0, 80, 100, 100}}.data()));
    EXPECT_EQ(platform::testing::ScreenPixel(5, 5), RGB(40, 0, 0));
    EXPECT_EQ(platform::testing::ScreenPixel(5, 75), RGB(180, 0, 0));
    RECT update;
    ASSERT_TRUE(GetUpdateRect(w, &update, FALSE));
    EXPECT_TRUE(EqualRect(&update, &uncovered));
    // A pending invalid area moves with the contents; a scroll within a rectangle leaves the rest.
    ValidateRect(w, nullptr);
    RECT pending{0, 50, 10, 60};
    InvalidateRect(w, &pending, FALSE);
    RECT band{0, 0, 100, 60};
    ScrollWindowEx(w, 0, -10, &band, &band, nullptr, nullptr, 0);
    ASSERT_TRUE(GetUpdateRect(w, &update, FALSE));
    EXPECT_TRUE(EqualRect(&update, std::array<RECT, 1>{RECT{0, 40, 10, 50}}.data()));
    EXPECT_EQ(platform::testing::ScreenPixel(5, 75), RGB(180, 0, 0));
}

// Pixels move in place, down and to the right too, and around a child the parent clips: each
// pixel that was on screen and lands on screen shows what was at its source.
TEST_F(UserTest, ScrollWindowMovesEveryPixelFromItsSourceWhateverTheDirection) {
    PaintWithUserColour();
    HWND parent = TopLevel(0, 0, 100, 100, WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN);
    HWND child = Child(parent, 1, 40, 40, 20, 20);
    SetWindowLongPtrW(child, GWL_USERDATA, kGreen);
    platform::testing::RunUntilIdle();
    const auto colour = [](int x, int y) { return RGB(x / 5 * 12, y / 5 * 12, 7); };
    const auto onParent = [](int x, int y) { return !(x >= 40 && x < 60 && y >= 40 && y < 60); };
    for (const POINT move : {POINT{10, 20}, POINT{-15, -5}, POINT{0, 35}}) {
        HDC dc = GetDC(parent);
        for (int y = 0; y < 100; y += 5)
            for (int x = 0; x < 100; x += 5) Fill(dc, RECT{x, y, x + 5, y + 5}, colour(x, y));
        ReleaseDC(parent, dc);
        ScrollWindowEx(parent, move.x, move.y, nullptr, nullptr, nullptr, nullptr, 0);
        for (int y = 2; y < 100; y += 5)
            for (int x = 2; x < 100; x += 5) {
                const int fromX = x - move.x, fromY = y - move.y;
                if (!onParent(x, y) || fromX < 0 || fromX >= 100 || fromY < 0 || fromY >= 100 ||
                    !onParent(fromX, fromY))
                    continue;
                ASSERT_EQ(platform::testing::ScreenPixel(x, y), colour(fromX, fromY))
                    << "at " << x << "," << y << " after a move by " << move.x << "," << move.y;
            }
    }
}

TEST_F(UserTest, TheScreenComposesTopLevelWindowsInZOrder) {
    PaintWithUserColour();
    HWND low = TopLevel(0, 0, 100, 100);
    SetWindowLongPtrW(low, GWL_USERDATA, kRed);
    HWND high = TopLevel(50, 50, 100, 100);
    SetWindowLongPtrW(high, GWL_USERDATA, kGreen);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(platform::testing::ScreenPixel(75, 75), kGreen);
    EXPECT_EQ(platform::testing::ScreenPixel(25, 25), kRed);
    EXPECT_EQ(platform::testing::ScreenPixel(200, 200), GetSysColor(COLOR_BACKGROUND));
    BringWindowToTop(low);
    EXPECT_EQ(platform::testing::ScreenPixel(75, 75), kRed);
    // Moving a top-level window needs no repaint: its backing store moves with it.
    MoveWindow(high, 120, 120, 100, 100, TRUE);
    MSG m;
    EXPECT_FALSE(PeekMessageW(&m, high, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    EXPECT_EQ(platform::testing::ScreenPixel(130, 130), kGreen);
    ShowWindow(high, SW_HIDE);
    EXPECT_EQ(platform::testing::ScreenPixel(130, 130), GetSysColor(COLOR_BACKGROUND));

    // A topmost window stays above windows shown or activated after it, until it is no longer
    // topmost.
    HWND bar = CreateWindowExW(WS_EX_TOPMOST, kRecordingClass, u"bar", WS_POPUP | WS_VISIBLE, 0, 0, 240, 20,
                               nullptr, nullptr, nullptr, nullptr);
    SetWindowLongPtrW(bar, GWL_USERDATA, kBlue);
    ShowWindow(high, SW_SHOW);
    SetWindowPos(high, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    SetActiveWindow(low);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(platform::testing::ScreenPixel(10, 10), kBlue);
    EXPECT_EQ(GetWindow(low, GW_HWNDPREV), bar);
    SetWindowPos(bar, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    BringWindowToTop(low);
    EXPECT_EQ(platform::testing::ScreenPixel(10, 10), kRed);
}

TEST_F(UserTest, BitmapsInMemoryDcsAndBlits) {
    HWND w = TopLevel(0, 0, 100, 100);
    platform::testing::RunUntilIdle();
    HDC screen = GetDC(w);
    HDC memory = CreateCompatibleDC(screen);
    // A fresh memory DC holds a 1-bit bitmap, so bitmaps compatible with it are 1-bit too.
    HBITMAP mono = CreateCompatibleBitmap(memory, 8, 8);
    BITMAP info{};
    ASSERT_EQ(GetObjectW(mono, sizeof info, &info), int(sizeof info));
    EXPECT_EQ(info.bmBitsPixel, 1);
    HBITMAP colour = CreateCompatibleBitmap(screen, 8, 8);
    GetObjectW(colour, sizeof info, &info);
    EXPECT_EQ(info.bmBitsPixel, 32);

    // A 24-bit bottom-up section: its first row in memory is the bottom row.
    BITMAPINFO header{};
    header.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 3, 2, 1, 24, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HBITMAP section = CreateDIBSection(screen, &header, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(section);
    ASSERT_TRUE(bits);
    auto* bytes = static_cast<uint8_t*>(bits);
    bytes[0] = 0xFF;               // bottom-left: blue
    bytes[12 + 2 * 3 + 1] = 0xFF;  // top row (stride 12), third pixel: green
    HGDIOBJ old = SelectObject(memory, section);
    ASSERT_TRUE(old);
    EXPECT_EQ(GetPixel(memory, 0, 1), kBlue);
    EXPECT_EQ(GetPixel(memory, 2, 0), kGreen);
    EXPECT_EQ(GetPixel(memory, 3, 0), CLR_INVALID);
    ASSERT_TRUE(BitBlt(screen, 10, 10, 3, 2, memory, 0, 0, SRCCOPY));
    EXPECT_EQ(platform::testing::ScreenPixel(10, 11), kBlue);
    EXPECT_EQ(platform::testing::ScreenPixel(12, 10), kGreen);
    // A bitmap in use is not deleted; a second DC cannot take it.
    EXPECT_FALSE(DeleteObject(section));
    HDC second = CreateCompatibleDC(screen);
    EXPECT_EQ(SelectObject(second, section), nullptr);

    // A 1-bit source draws black as the text colour and white as the background colour.
    SelectObject(second, mono);
    PatBlt(second, 0, 0, 8, 8, WHITENESS);
    SetPixel(second, 1, 1, RGB(0, 0, 0));
    SetTextColor(screen, kRed);
    SetBkColor(screen, kGreen);
    BitBlt(screen, 50, 50, 8, 8, second, 0, 0, SRCCOPY);
    EXPECT_EQ(platform::testing::ScreenPixel(51, 51), kRed);
    EXPECT_EQ(platform::testing::ScreenPixel(50, 50), kGreen);
    // And a colour source on a 1-bit target is white where it has the background colour.
    SetBkColor(memory, kBlue);
    BitBlt(second, 0, 0, 3, 2, memory, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(second, 0, 1), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(second, 2, 0), RGB(0, 0, 0));

    SelectObject(memory, old);
    EXPECT_TRUE(DeleteObject(section));
    DeleteDC(second);
    DeleteDC(memory);
    DeleteObject(mono);
    DeleteObject(colour);
    ReleaseDC(w, screen);
    EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), OBJ_BRUSH);
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));  // stock objects stay
    EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), OBJ_BRUSH);
    header.bmiHeader.biWidth = 1 << 20;
    EXPECT_EQ(CreateDIBSection(nullptr, &header, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr);
}

TEST_F(UserTest, OverlappingBlitWithinOneSurfaceReadsTheOldPixels) {
    HDC memory = CreateCompatibleDC(nullptr);
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 10, 1);
    SelectObject(memory, bitmap);
    for (int x = 0; x < 10; ++x) SetPixel(memory, x, 0, RGB(x, 0, 0));
    BitBlt(memory, 2, 0, 8, 1, memory, 0, 0, SRCCOPY);
    for (int x = 2; x < 10; ++x) EXPECT_EQ(GetPixel(memory, x, 0), RGB(x - 2, 0, 0));
    DeleteDC(memory);
    DeleteObject(bitmap);
    ReleaseDC(nullptr, screen);
}

TEST_F(UserTest, AnotherThreadPaintsWhileTheOwnerHandlesItsPaintMessages) {
    PaintWithUserColour();
    HWND w = TopLevel(0, 0, 100, 100);
    SetWindowLongPtrW(w, GWL_USERDATA, kRed);
    // The first paint covers the whole window; it must be over before the link draws.
    platform::testing::RunUntilIdle();
    std::atomic<bool> stop{false};
    std::thread link([&] {
        // As a link thread paints lines of the terminal window.
        for (int i = 0; i < 300; ++i) {
            HDC dc = GetDC(w);
            Fill(dc, RECT{0, (i % 10) * 10, 100, (i % 10) * 10 + 10}, kBlue);
            ReleaseDC(w, dc);
            RECT line{0, 0, 100, 10};
            InvalidateRect(w, &line, FALSE);
        }
        stop = true;
        PostMessageW(w, WM_NULL, 0, 0);
    });
    MSG m;
    while (!stop && GetMessageW(&m, nullptr, 0, 0)) DispatchMessageW(&m);
    link.join();
    platform::testing::RunUntilIdle();
    EXPECT_EQ(platform::testing::ScreenPixel(50, 5), kRed);
    EXPECT_EQ(platform::testing::ScreenPixel(50, 95), kBlue);
}

TEST_F(UserTest, TheCaretBlinksOnTheClock) {
    HWND w = TopLevel(0, 0, 100, 100);
    platform::testing::RunUntilIdle();
    const COLORREF background = GetSysColor(COLOR_WINDOW);
    ASSERT_TRUE(CreateCaret(w, nullptr, 2, 10));
    SetCaretPos(20, 20);
    EXPECT_EQ(platform::testing::ScreenPixel(20, 20), background);  // hidden until shown
    ShowCaret(w);
    EXPECT_EQ(platform::testing::ScreenPixel(20, 20), ~background & 0xFFFFFF);
    platform::AdvanceManualClock(GetCaretBlinkTime());
    platform::testing::RunUntilIdle();
    EXPECT_EQ(platform::testing::ScreenPixel(20, 20), background);
    platform::AdvanceManualClock(GetCaretBlinkTime());
    platform::testing::RunUntilIdle();
    EXPECT_EQ(platform::testing::ScreenPixel(21, 29), ~background & 0xFFFFFF);
    // Painting takes the caret off and puts it back, so it never leaves a trace.
    InvalidateRect(w, nullptr, TRUE);
    platform::testing::RunUntilIdle();
    EXPECT_EQ(platform::testing::ScreenPixel(20, 20), ~background & 0xFFFFFF);
    DestroyCaret();
    EXPECT_EQ(platform::testing::ScreenPixel(20, 20), background);
}

}  // namespace
