#include "platform/display/sdl_clipboard.h"

#include "platform/display/sdl_library.h"

#include <cstring>

#include "platform/codepage.h"
#include "platform/user.h"

namespace platform::display {
namespace {

// The device's text, or false when the clipboard is busy or holds no text.
bool ReadDeviceText(std::string* utf8) {
    if (!OpenClipboard(nullptr)) return false;
    bool found = false;
    if (HGLOBAL data = GetClipboardData(CF_UNICODETEXT)) {
        const auto* text = static_cast<const WCHAR*>(LocalLock(data));
        // The block may lack its terminator: read no further than its size.
        const size_t units = LocalSize(data) / sizeof(WCHAR);
        size_t length = 0;
        while (text && length < units && text[length]) ++length;
        if (text) {
            const int bytes =
                WideCharToMultiByte(CP_UTF8, 0, text, int(length), nullptr, 0, nullptr, nullptr);
            utf8->assign(size_t(bytes), '\0');
            WideCharToMultiByte(CP_UTF8, 0, text, int(length), utf8->data(), bytes, nullptr, nullptr);
            found = true;
        }
        LocalUnlock(data);
    }
    CloseClipboard();
    return found;
}

}  // namespace

SdlClipboardMirror::SdlClipboardMirror() : deviceSequence_(GetClipboardSequenceNumber()) {
    DesktopChanged();
}

void SdlClipboardMirror::DesktopChanged() {
    if (!Sdl().HasClipboardText()) return;
    char* text = Sdl().GetClipboardText();
    if (!text) return;
    const size_t length = strnlen(text, kMaxMirroredClipboardBytes + 1);
    if (length <= kMaxMirroredClipboardBytes && desktopText_ != text) {
        desktopText_.assign(text, length);
        pendingForDevice_ = !PutOnDevice(desktopText_);
    }
    Sdl().free(text);
}

void SdlClipboardMirror::Update() {
    if (pendingForDevice_) pendingForDevice_ = !PutOnDevice(desktopText_);
    const DWORD sequence = GetClipboardSequenceNumber();
    if (sequence == deviceSequence_ || pendingForDevice_) return;
    std::string text;
    if (!ReadDeviceText(&text)) {
        // Busy: try again next time. No text (emptied, or another format): the desktop keeps its own.
        if (!IsClipboardFormatAvailable(CF_UNICODETEXT)) deviceSequence_ = sequence;
        return;
    }
    deviceSequence_ = sequence;
    if (text == desktopText_) return;
    desktopText_ = text;
    Sdl().SetClipboardText(text.c_str());
}

bool SdlClipboardMirror::PutOnDevice(const std::string& utf8) {
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    HLOCAL memory = LocalAlloc(LMEM_MOVEABLE, (size_t(units) + 1) * sizeof(WCHAR));
    if (!memory) return true;  // no memory for it: give up on this text
    auto* text = static_cast<WCHAR*>(LocalLock(memory));
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), text, units);
    text[units] = 0;
    LocalUnlock(memory);
    if (!OpenClipboard(nullptr)) {
        LocalFree(memory);
        return false;
    }
    EmptyClipboard();
    SetClipboardData(CF_UNICODETEXT, memory);
    CloseClipboard();
    deviceSequence_ = GetClipboardSequenceNumber();
    return true;
}

}  // namespace platform::display
