/*
 * Gives a screen its inert defaults: queries answer false, zero or null and most actions do
 * nothing, until a derived screen overrides them. Only the lock's lifetime and the connected flag
 * are handled for real here.
 */
#include "terminal/screen/screen_data.h"

IDvScreenData::IDvScreenData(HWND window) : window(window) {
    InitializeCriticalSection(&lock);
}

// Runs after the derived destructor, whose cleanup can therefore still use the lock; no thread may
// hold it by now.
IDvScreenData::~IDvScreenData() {
    DeleteCriticalSection(&lock);
}

bool IDvScreenData::OnWindowMessage(UINT, WPARAM, LPARAM) {
    return false;
}
bool IDvScreenData::OnViewKey(UINT, bool) {
    return false;
}
void IDvScreenData::OnResize(int, int) {}

void IDvScreenData::GetSize(SIZE* cells, SIZE* pixels) {
    if (cells != nullptr) *cells = SIZE{0, 0};
    if (pixels != nullptr) *pixels = SIZE{0, 0};
}

bool IDvScreenData::PixelToCell(POINT*) {
    return false;
}
bool IDvScreenData::SetVirtualSize(int, int) {
    return false;
}

void IDvScreenData::GetVirtualSize(int* columns, int* rows) {
    if (columns != nullptr) *columns = 0;
    if (rows != nullptr) *rows = 0;
}

void IDvScreenData::SetViewFlags(uint8_t, bool) {}
uint8_t IDvScreenData::GetViewFlags() {
    return 0;
}
void IDvScreenData::Reset(bool) {}
// False also is the text screen's answer when the requested hold state is already set.
bool IDvScreenData::HoldOutput(bool, bool) {
    return false;
}
bool IDvScreenData::Paint(HWND, bool) {
    return false;
}
void IDvScreenData::Refresh() {}
void IDvScreenData::HideCursor() {}
void IDvScreenData::DestroyCursor() {}
void IDvScreenData::SetKeySequence(int, bool, const char*, int) {}

const char* IDvScreenData::GetKeySequence(UINT, bool, int* length) {
    if (length != nullptr) *length = -1;
    return nullptr;
}

// The text screen's override calls this first, then on disconnect ends its print job and closes
// the output hold.
void IDvScreenData::SetConnected(bool flag) {
    connected = flag ? 1 : 0;
}
bool IDvScreenData::HasSelection() {
    return false;
}
bool IDvScreenData::CopySelection() {
    return false;
}
void IDvScreenData::SelectAll() {}
bool IDvScreenData::FindText(LPCWSTR, UINT) {
    return false;
}
void IDvScreenData::GetScreenText(IDvStringArray*) {}
