// The bottom sheet shared by the message box and the input dialog: a full-width dialog standing
// on the soft-key menu bar, as high as its text (up to two thirds of the screen, beyond which it
// fills the work area and the text scrolls).
#pragma once

#include "platform/user.h"

// Posted to the dialog itself: lay out again at the bottom of the screen.
constexpr UINT kRelayoutCommand = 200;
// The read-only text edit of both dialogs, and the input dialog's entry.
constexpr int kSheetTextId = 100;
constexpr int kSheetEntryId = 110;
// The text edit's extra style: ES_READONLY | WS_VSCROLL.
constexpr DWORD kSheetTextExtraStyle = 0x200800;
// The sheet's first height, in caption heights.
constexpr int kSheetCaptionLines = 5;

// Appends the text to the edit's end, LF line ends as CR LF (unless the text already uses
// CR LF), with a blank after a last line that is not empty; the caret goes (posted) to the
// end with `caretAtEnd`, else to the start.
void FillEditText(HWND edit, LPCWSTR text, bool caretAtEnd);

// Sizes the dialog to the edit's lines above the menu bar, or to the work area above the bar
// when `fillWorkArea` is set or the text would reach above a third of the screen. Returns the
// new fill-work-area state.
int FitDialogToText(HWND dialog, HWND edit, HWND menuBar, int fillWorkArea);

// The top of the menu bar: the screen height less the bar's height (the screen height without
// a bar).
int MenuBarTop(HWND menuBar);
// The work area, its bottom cut at the menu bar's top when the bar lies above it.
RECT WorkAreaAboveBar(HWND menuBar);
// Moves the dialog below the bottom of the screen with size 0, out of sight until laid out.
void HideBelowScreen(HWND dialog);
// Full screen width and kSheetCaptionLines caption heights, its bottom on the bar's top.
void PlaceOnMenuBar(HWND dialog, HWND menuBar);
