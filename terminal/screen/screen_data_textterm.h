// The text screen of a terminal session: a doubly linked list of lines that is both the
// scroll-back history and the terminal area (its last rows), the cursor, the current attribute,
// the mode word, the scroll region, tab stops, character sets and the saved cursor.
//
// Lines hold only what was written into them. Scrolling the whole terminal area deletes
// nothing: a line leaving the top becomes history until the line limit frees it. Erasing the
// whole display starts a fresh page below the old text.
//
// Concurrency: the receive path (link thread) holds `lock` for a whole received chunk, from
// BeginUpdate to EndUpdate. Every text and editing operation below runs with the lock held by
// its caller.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "terminal/screen/cell_attribute.h"
#include "terminal/screen/key_map.h"
#include "terminal/screen/screen_data.h"
#include "terminal/screen/screen_limits.h"
#include "terminal/screen/screen_line.h"
#include "terminal/screen/tab_stops.h"
#include "terminal/screen/text_decoder.h"
#include "terminal/screen/text_renderer.h"

class IDvPrintJob;
struct IDvSessionBlock;

// View flags (the view half of the screen reads and sets them).
constexpr uint8_t VIEW_PAN_MODE = 0x01;
constexpr uint8_t VIEW_BROWSE_MODE = 0x02;
constexpr uint8_t VIEW_ARROWS_PAGE = 0x04;
constexpr uint8_t VIEW_SIZE_LOCKED = 0x10;
constexpr uint8_t VIEW_NO_SIZE_CHANGES = 0x20;
constexpr uint8_t VIEW_CARET_WITHOUT_FOCUS = 0x40;

// Timers of the terminal window that the view runs (the ids are fixed).
constexpr UINT_PTR TIMER_BLINK = 9991;        // blink phase of blinking text, the caret blink time
constexpr UINT_PTR TIMER_CARET = 9992;        // delayed caret update
constexpr UINT_PTR TIMER_AUTO_SCROLL = 9993;  // auto-scroll while selecting near an edge
constexpr UINT kCaretTimerPeriodMs = 110;
constexpr DWORD kCaretUpdateDelayMs = 100;
constexpr UINT kAutoScrollPeriodMs = 50;

// Button codes of xterm mouse reports (ESC [ M, then 32 + code).
constexpr int32_t kMousePress = 0;  // the pen is the left button
constexpr int32_t kMouseRelease = 3;
constexpr int32_t kMouseWheelUp = 64;
constexpr int32_t kMouseWheelDown = 65;

// FindText flags.
constexpr UINT FIND_FORWARD = 0x01;
constexpr UINT FIND_WHOLE_WORD = 0x02;
constexpr UINT FIND_CASE_SENSITIVE = 0x04;

// Size used until the first layout gives the screen its real one.
constexpr int32_t DEFAULT_COLUMNS = 80;
constexpr int32_t DEFAULT_ROWS = 24;

// The word around index t of a line, as a word tap or a double tap takes it: [*start, *end).
// Addresses keep their scheme ("http://"); surrounding punctuation is left out. False when t
// is on no word, or the word is a single character that is not an ASCII letter or digit.
bool FindWordAt(const WCHAR* text, int32_t length, int32_t t, int32_t* start, int32_t* end);

struct IDvSavedCursor {
    int32_t column = 0;  // display column (the cursor's index converted, plus halfCell)
    int32_t row = 0;
    int32_t activeSet = -1;
    uint8_t g0 = 0;
    uint8_t g1 = 0;
    uint8_t charset = 0;
    uint8_t attributes = 0;
    uint16_t mode = 0;
    bool valid = false;
};

// One end of a selection: a character of a line with its pixel position and width.
struct IDvSelectionEnd {
    int32_t index = 0;
    int32_t x = 0;
    int32_t width = 0;
    IDvScreenLine* line = nullptr;  // null: no selection
};

// What EndUpdate compares against: taken by BeginUpdate.
struct IDvUpdateRecord {
    bool caretInView = false;
    IDvScreenLine* cursorLine = nullptr;
    int32_t viewTopIndex = 0;
    int32_t lineCount = 0;
};

class IDvScreenData_TextTerm : public IDvScreenData {
  public:
    explicit IDvScreenData_TextTerm(HWND window);
    ~IDvScreenData_TextTerm() override;

    // ---- lifecycle
    // Frees every line and starts again with one empty line, home cursor, cleared attribute and
    // character sets, no scroll region and a signalled output-hold event.
    void InitTerminalState();
    bool HoldOutput(bool hold, bool close) override;
    void SetConnected(bool flag) override;
    void Reset(bool full) override;
    // The terminal size a layout gives (clamped to the limits of screen_limits.h), with the lock
    // held: removes the scroll region, moves the tab limit and keeps the cursor inside.
    void SetTerminalSize(int32_t newColumns, int32_t newRows);
    void SetLineLimit(int32_t limit) { lineLimit = limit; }

    // ---- text and cursor
    // Decodes the bytes and writes the characters at the cursor. False when no complete
    // character resulted.
    bool WriteText(const char* bytes, int32_t n);
    void WriteCells(const WCHAR* chars, int32_t n, const IDvCellAttribute& attribute, bool insert, bool wrap,
                    bool advance);
    void Backspace();
    void HorizontalTab();
    void CursorRight(int32_t n);
    void CursorLeft(int32_t n);  // n < 0: to index 0
    void MoveCursor(int32_t column, int32_t row);
    void SetTabStop();
    void ClearTabStop();
    void ClearAllTabStops();
    void SaveCursor();
    void RestoreCursor();
    bool GetScrollRegion(int32_t* top, int32_t* bottom) const;
    void SetScrollRegion(int32_t top, int32_t bottom);
    void SetTitleFolder(const IDvWideString& title, bool fixed);
    const char* NewlineText() const;

    // ---- editing and scrolling
    bool LineFeed(int32_t n, bool scroll, bool keepColumn);
    bool ReverseLineFeed(int32_t n, bool scroll, bool keepColumn);
    void EraseInDisplay(int mode);
    void EraseInLine(int mode);
    void InsertBlanks(int32_t n);
    void InsertLines(int32_t n);
    void DeleteLines(int32_t n);
    void DeleteChars(int32_t n);
    void FillScreen(WCHAR ch);
    void ApplyHistoryLimit();
    void BeginUpdate(IDvUpdateRecord* record);
    // Ends a received chunk: the view follows the cursor, changed lines are repainted, the line
    // limit is applied; then the lock is left.
    void EndUpdate(const IDvUpdateRecord& record, bool changed);

    // ---- reading the state
    // Display column of the cursor: its index converted by the cell widths, plus halfCell.
    int32_t CursorColumn() const;
    // Index (from firstLine) of the terminal area's first line.
    int32_t AreaTopIndex() const { return cursorLineIndex - cursorRow; }
    // The line of a terminal-area row, or null when the list does not reach it.
    IDvScreenLine* LineAtRow(int32_t row) const;
    bool CaretInView() const;
    bool HasSelectionLines() const { return selectionAnchor.line != nullptr; }
    // Forgets the selection and clears LINE_SELECTED on every line.
    void DropSelection();

    // ---- view: layout, painting, caret, scrolling, keys, pen, copy and find (screen_view_*.cpp).
    // All of it runs on the window's thread.
    bool OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    bool OnViewKey(UINT virtualKey, bool connected) override;
    void OnResize(int pixelWidth, int pixelHeight) override;
    void GetSize(SIZE* cells, SIZE* pixels) override;
    bool PixelToCell(POINT* point) override;
    bool SetVirtualSize(int newColumns, int newRows) override;
    void GetVirtualSize(int* outColumns, int* outRows) override;
    void SetViewFlags(uint8_t mask, bool on) override;
    uint8_t GetViewFlags() override { return viewFlags; }
    bool Paint(HWND paintWindow, bool updateCaret) override;
    void Refresh() override;
    void HideCursor() override;
    void DestroyCursor() override;
    void SetKeySequence(int keyIndex, bool alternative, const char* bytes, int length) override;
    const char* GetKeySequence(UINT virtualKey, bool extendedKey, int* length) override;
    bool HasSelection() override;
    bool CopySelection() override;
    void SelectAll() override;
    bool FindText(LPCWSTR text, UINT flags) override;
    void GetScreenText(IDvStringArray* out) override;
    // Takes the settings' font part into the renderer (font, cell, caret size) and the code
    // page into the decoder; keeps the background record for filling.
    void ApplyScreenSettings(const IDvScreenSettings& settings, const IDvBackgroundRecord& backgroundRecord);
    // Sets the Enter key's normal sequence from the newline settings and MODE_NEWLINE.
    void UpdateEnterKey();
    // The selection's text as it goes to the clipboard (lines joined by CR LF); empty without
    // a selection.
    std::u16string SelectionText() const;

    // Takes the screen lock the way the calling thread must: the window's own thread never
    // blocks on it (while the link thread holds it, the requests that thread sends to the window
    // are served); any other thread waits for it.
    void EnterLock();
    bool OnWindowThread() const;
    // Whether any of the mode bits is set, read under the lock: the interpreter changes the
    // modes on the receive thread.
    bool ModeSet(uint16_t bits);

    // ---- character sets and the current attribute
    uint8_t g0 = 0;
    uint8_t g1 = 0;
    int32_t activeSet = -1;
    IDvCellAttribute attr;

    // ---- caret position in pixels (view); y is -1 while the cursor is out of view
    int32_t caretX = 0;
    int32_t caretY = -1;

    uint8_t viewFlags = 0;
    // Set by a paint that found the lock taken (without the lock), read by the receive path.
    std::atomic<uint8_t> repaintPending{0};
    uint8_t remoteFolderFixed = 0;
    HANDLE outputHold = nullptr;  // manual reset, signalled while output may flow
    IDvKeyMap keyMap;
    IDvTextDecoder decoder;
    // The input method's composition string, kept outside the list (it counts in no total).
    IDvScreenLine* imeLine = nullptr;
    IDvPrintJob* printJob = nullptr;
    IDvSavedCursor savedCursor;
    // The session's options (tap action, bell sound); not owned, may be null.
    IDvSessionBlock* options = nullptr;

    // ---- selection and pen (view). Every line from the anchor's to the end's carries
    // LINE_SELECTED; a selection whose line is freed is dropped.
    IDvSelectionEnd selectionAnchor;
    IDvSelectionEnd selectionEnd;
    int32_t penX = 0;
    int32_t penY = 0;
    uint8_t selecting = 0;
    uint8_t linkTapPending = 0;
    uint8_t clearSelectionPending = 0;
    uint8_t mouseReportState = 0;
    bool penDown = false;
    // Refresh runs on the link thread too (at the end of a chunk): these are shared with it.
    std::atomic<DWORD> caretRequestTick{0};  // time of the last Refresh
    std::atomic<bool> caretTimerRunning{false};
    std::atomic<bool> caretWakePosted{false};
    bool autoScrollRunning = false;
    bool blinkTimerRunning = false;

    // ---- geometry
    int32_t clientWidth = 0;
    int32_t clientHeight = 0;
    int32_t columns = DEFAULT_COLUMNS;
    int32_t rows = DEFAULT_ROWS;
    int32_t virtualColumns = 0;
    int32_t virtualRows = 0;
    int32_t originX = 0;
    int32_t originY = 0;
    int32_t regionTop = -1;
    int32_t regionBottom = -1;
    int32_t visibleColumns = DEFAULT_COLUMNS;
    int32_t visibleRows = DEFAULT_ROWS;
    int32_t cellWidth = 0;  // pixels, from the renderer's font; 0 while there is none
    int32_t cellHeight = 0;

    IDvTabStops tabStops;
    IDvTextRenderer renderer;
    IDvBackgroundRecord background;

    // ---- cursor
    int32_t cursorIndex = 0;
    int32_t cursorRow = 0;
    int32_t halfCell = 0;

    // ---- lines
    IDvScreenLine* cursorLine = nullptr;
    IDvScreenLine* firstLine = nullptr;
    IDvScreenLine* viewTop = nullptr;
    int32_t viewTopIndex = 0;
    int32_t horizontalOffset = 0;
    int32_t widestLine = 0;
    int32_t lineCount = 0;
    int32_t lineLimit = -1;
    IDvScreenLine* lastLine = nullptr;
    int32_t cursorLineIndex = 0;  // index of cursorLine counted from firstLine

  private:
    // Lines come from and go back to a small pool, so that steady scrolling allocates nothing.
    IDvScreenLine* NewLine();
    void ReleaseLine(IDvScreenLine* line);
    // The scroll region as rows: [*top, *bottom].
    void RegionRows(int32_t* top, int32_t* bottom) const;
    IDvCellAttribute EraseAttribute() const;
    // Moves the cursor down m lines, appending lines at the end of the list as needed; returns
    // the lines moved.
    int32_t MoveDown(int32_t m);
    int32_t MoveUp(int32_t m);
    void ScrollRegionUp(int32_t s, int32_t top, int32_t bottom);
    // Inserts n empty (or coloured, `columns` wide) lines before `at` (null: at the end of the
    // list), whose index is atIndex. Returns the first inserted line (null when none could be
    // made) and the count in *made.
    IDvScreenLine* InsertLinesBefore(IDvScreenLine* at, int32_t atIndex, int32_t n, bool coloured,
                                     int32_t* made);
    // Frees up to n lines from `from` (index fromIndex) on, never the last remaining line. The
    // cursor and the view top move off freed lines to the line after them.
    void FreeLines(IDvScreenLine* from, int32_t fromIndex, int32_t n);
    void EraseLineToEnd(IDvScreenLine* line, int32_t i);
    void EraseLineFromStart(IDvScreenLine* line, int32_t i);
    void EraseWholeLine(IDvScreenLine* line);
    void StartFreshPage();
    void FreeAllLines();
    bool SelectAsciiFastPath();
    void ScrollViewTo(int32_t newTopIndex);

    // ---- view internals (screen_view_*.cpp)
    // Scrolling: the top index of the view's last page, and the largest horizontal offset.
    int32_t LastPageTop() const;
    int32_t MaxHorizontalOffset() const;
    // Scroll bars show no range; then the line limit applies.
    void UpdateScrolling();
    // Move the view within its range; return the lines or columns moved.
    int32_t ScrollViewLines(int32_t n);
    int32_t ScrollViewColumns(int32_t n);
    // Brings the cursor into view; true when the view moved.
    bool FollowCursor();
    void HoldForView(bool atBottom);
    void OnVerticalScroll(WORD code, int position);
    void OnHorizontalScroll(WORD code, int position);
    void OnWheel(int delta, POINT point);
    // Selection.
    IDvSelectionEnd SelectionEndAt(IDvScreenLine* line, int32_t index);
    bool AnchorFirst() const;
    void MarkSelectedLines();
    void SetSelection(const IDvSelectionEnd& anchor, const IDvSelectionEnd& end);
    void DropSelectionAndRepaint();
    bool SelectWordAt(IDvScreenLine* line, int32_t index, bool wholeLineOtherwise);
    // Pen and mouse reports (client pixels).
    bool MouseModeOn() const;
    IDvScreenLine* ViewLine(int32_t row) const;
    IDvSelectionEnd CharacterUnderPen(int32_t x, int32_t y);
    bool TapActionSet() const;
    void LookForWordTap(int32_t x, int32_t y);
    void OnPenDown(int32_t x, int32_t y);
    void OnPenMove(int32_t x, int32_t y, bool buttonDown);
    void OnPenUp(int32_t x, int32_t y);
    void OnPenDoubleTap(int32_t x, int32_t y);
    void OnFocusLost();
    void OnCancelMode();
    void ExtendSelectionTo(int32_t x, int32_t y);
    bool AutoScrollDirections(int32_t x, int32_t y, int32_t* dx, int32_t* dy) const;
    void UpdateAutoScroll(int32_t x, int32_t y);
    void StopAutoScroll();
    void OnAutoScrollTick();
    void PanDrag(int32_t x, int32_t y);
    void SendTappedWord();
    void SendMouseReport(int32_t button, int32_t x, int32_t y);
    // Measuring through the renderer: pixels from the start of the line's text.
    int32_t MeasureIndex(const IDvScreenLine* line, int32_t i);
    int32_t IndexAtPixel(const IDvScreenLine* line, int32_t x);
    int32_t CursorPixelX();
    int32_t CaretWidth() const;
    // Painting, caret and blink.
    void DrawRect(HDC dc, const RECT& rect);
    void UpdateCaret();
    void OnCaretTick();
    void OnBlinkTick();
    void StopCaretTimer();
    void OnImeComposition(LPARAM flags);
    // Stops the view's timers and destroys the caret (destruction).
    void StopViewTimers();

    // Views of the window (painting and scrolling pixels), reached only from here.
    void InvalidateWindow();
    void RepaintLines(bool all);
    void ScrollWindowLines(int32_t lines);

    IDvScreenLine* spareLines_ = nullptr;  // linked through next
    int32_t spareCount_ = 0;
    WCHAR wideScratch_[512];
    int32_t asciiCodePage_ = -1;  // code page for which asciiIdentity_ was determined
    bool asciiIdentity_ = false;  // bytes 0x20-0x7E decode to themselves in that code page
};
