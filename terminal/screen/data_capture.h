// Session data capture: a copy of what the host sends, in a file on the device, either as the
// raw byte stream or as the text the terminal shows (text runs and TAB, LF and CR).
//
// Threads: the receive path (the link's receive thread) writes raw bytes, collects text and
// flushes it; Open, Stop and Close run on the UI thread. One lock guards the mode, the file
// and the collected text, so nothing is ever written to a file that is being closed; it is
// never held while a message is sent or a box is shown. When the screen lock is also taken,
// the screen lock comes first.
#pragma once

#include <mutex>
#include <string>

#include "platform/types.h"

// Mode bits.
constexpr uint8_t CAPTURE_MODE_RAW = 0x01;
constexpr uint8_t CAPTURE_MODE_TEXT = 0x02;

class IDvDataCapture {
  public:
    // `window` points at the session's terminal-window handle: the parent of error boxes and
    // the receiver of TERMREQ_CAPTURE_FAILED.
    explicit IDvDataCapture(const HWND* window) : window_(window) {}
    // Closes the file and frees the collected text.
    ~IDvDataCapture();
    IDvDataCapture(const IDvDataCapture&) = delete;
    IDvDataCapture& operator=(const IDvDataCapture&) = delete;

    // Ends any capture and opens `path` for writing (created when missing, not shared): at its
    // end with append, else cut to length 0. On failure reports "File open failed!" and
    // returns false.
    bool Open(LPCWSTR path, bool raw, bool append);
    // Ends the capture to file: the file is closed and both mode bits cleared.
    void Stop();
    // The session's link has ended: the collected text is discarded; the file stays open.
    void DiscardText();
    bool HasFile();

    // The receive path's steps: raw bytes to the file (raw mode), text bytes collected (text
    // mode), and the collected text written out after each received block. A failed write ends
    // the capture with "File write failed!".
    void WriteRaw(const char* bytes, int length);
    void AppendText(const char* bytes, int length);
    void Flush();

    // 1: the file could not be opened; 2: a write failed (the capture to file then ends).
    void ReportError(int kind, const std::u16string& path);

  private:
    // Called with lock_ held.
    void CloseFile();
    // With lock_ held: ends the capture after a failed write; returns its path for the report.
    std::u16string Abort();

    const HWND* window_;
    std::mutex lock_;
    uint8_t mode_ = 0;
    HANDLE file_ = INVALID_HANDLE_VALUE;
    std::u16string path_;
    std::string text_;
};
