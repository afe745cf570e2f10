// The abstract screen of a terminal session: what the session, the terminal window and the
// interpreter know of it. The text screen (screen_data_textterm.h) is the one implementation.
#pragma once

#include <atomic>
#include <cstdint>

#include "common/strings.h"
#include "platform/kernel.h"
#include "platform/types.h"

class IDvDataCapture;
class IDvMacroRunner;
class IDvTransferReceiver;

// Newline word bits (set by the session from its settings).
constexpr uint16_t NEWLINE_LOCAL_SET = 0x01;
constexpr uint16_t NEWLINE_LOCAL_CR = 0x02;
constexpr uint16_t NEWLINE_LOCAL_LF = 0x04;
constexpr uint16_t NEWLINE_LOCAL_FILE = 0x08;
constexpr uint16_t NEWLINE_REMOTE_SET = 0x10;
constexpr uint16_t NEWLINE_REMOTE_CR = 0x20;
constexpr uint16_t NEWLINE_REMOTE_LF = 0x40;

// Terminal mode word bits.
constexpr uint16_t MODE_AUTOWRAP = 0x0001;
constexpr uint16_t MODE_NEWLINE = 0x0002;
constexpr uint16_t MODE_ENTER_FIXED = 0x0004;
constexpr uint16_t MODE_INSERT = 0x0010;
constexpr uint16_t MODE_LOCAL_ECHO = 0x0020;
constexpr uint16_t MODE_MOUSE_NORMAL = 0x0040;
constexpr uint16_t MODE_MOUSE_BUTTON = 0x0080;
constexpr uint16_t MODE_KEYPAD_APP = 0x0100;
constexpr uint16_t MODE_CURSOR_APP = 0x0200;
constexpr uint16_t MODE_ORIGIN = 0x0400;
constexpr uint16_t MODE_VT52 = 0x0800;
constexpr uint16_t MODE_COLUMNS_132 = 0x1000;
constexpr uint16_t MODE_COLUMNS_SET = 0x2000;
constexpr uint16_t MODE_REPAINT_VIEW = 0x4000;
constexpr uint16_t MODE_REPAINT_ALL = 0x8000;

class IDvScreenData {
  public:
    explicit IDvScreenData(HWND window);
    IDvScreenData(const IDvScreenData&) = delete;
    IDvScreenData& operator=(const IDvScreenData&) = delete;

    virtual bool OnWindowMessage(UINT message, WPARAM wParam, LPARAM lParam);
    virtual bool OnViewKey(UINT virtualKey, bool connected);
    virtual void OnResize(int pixelWidth, int pixelHeight);
    // Either pointer may be null.
    virtual void GetSize(SIZE* cells, SIZE* pixels);
    virtual bool PixelToCell(POINT* point);
    virtual bool SetVirtualSize(int columns, int rows);
    virtual void GetVirtualSize(int* columns, int* rows);
    virtual void SetViewFlags(uint8_t mask, bool on);
    virtual uint8_t GetViewFlags();
    virtual void Reset(bool full);
    virtual bool HoldOutput(bool hold, bool close);
    virtual bool Paint(HWND paintWindow, bool updateCaret);
    virtual void Refresh();
    virtual void HideCursor();
    virtual void DestroyCursor();
    virtual void SetKeySequence(int keyIndex, bool alternative, const char* bytes, int length);
    // Null with *length -1 when the key has no sequence.
    virtual const char* GetKeySequence(UINT virtualKey, bool extendedKey, int* length);
    virtual void SetConnected(bool flag);
    virtual bool HasSelection();
    virtual bool CopySelection();
    virtual void SelectAll();
    virtual bool FindText(LPCWSTR text, UINT flags);
    virtual void GetScreenText(IDvStringArray* out);
    virtual ~IDvScreenData();

    // The session's macro runner, null when none runs. Read atomically: the UI thread takes the
    // runner out of its slot while the receive thread may look.
    IDvMacroRunner* MacroRunner() const {
        return macroSlot != nullptr ? std::atomic_ref<IDvMacroRunner*>(*macroSlot).load() : nullptr;
    }
    // The session's data capture, null when there is none.
    IDvDataCapture* Capture() const { return captureSlot != nullptr ? *captureSlot : nullptr; }
    // The running file transfer, null when there is none. Read atomically: the progress window
    // sets and clears the slot on the UI thread while the receive thread looks.
    IDvTransferReceiver* Transfer() const {
        return transferSlot != nullptr ? std::atomic_ref<IDvTransferReceiver*>(*transferSlot).load()
                                       : nullptr;
    }

    HWND window;
    IDvDataCapture** captureSlot = nullptr;
    IDvMacroRunner** macroSlot = nullptr;
    IDvTransferReceiver** transferSlot = nullptr;
    IDvWideString remoteFolder;
    uint8_t connected = 0;
    uint16_t newlineMode = 0;
    uint16_t mode = MODE_AUTOWRAP;
    uint16_t savedMode = MODE_AUTOWRAP;
    // Serialises the link's receive path against the UI thread (see screen_data_textterm.h).
    CRITICAL_SECTION lock;
};
