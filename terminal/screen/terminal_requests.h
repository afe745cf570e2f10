// Private messages of the terminal window: the requests that the screen, the interpreter, the
// macro runner and transfers send to it, with their records.
#pragma once

#include <cstdint>

#include "platform/types.h"

constexpr UINT WM_TERMINAL_REQUEST = 0x8272;  // wParam: TERMREQ_* code, lParam: record or value

constexpr WPARAM TERMREQ_HIDE_CURSOR = 100;
constexpr WPARAM TERMREQ_REDRAW = 101;
constexpr WPARAM TERMREQ_PRINT_START = 200;
constexpr WPARAM TERMREQ_SEND_BYTES = 5001;
constexpr WPARAM TERMREQ_SEND_TEXT = 5002;
constexpr WPARAM TERMREQ_SEND_ENTER = 5003;
constexpr WPARAM TERMREQ_TERMINAL_RESET = 5020;
constexpr WPARAM TERMREQ_CAPTURE_FAILED = 5039;
constexpr WPARAM TERMREQ_MACRO_FINISHED = 5051;
constexpr WPARAM TERMREQ_CONFIRM_MACRO_ABORT = 5052;
constexpr WPARAM TERMREQ_TRANSFER_PROGRESS = 5071;
constexpr WPARAM TERMREQ_TRANSFER_STATUS = 5072;
constexpr WPARAM TERMREQ_TRANSFER_STARTED = 5073;
constexpr WPARAM TERMREQ_TRANSFER_FINISHED = 5074;
constexpr WPARAM TERMREQ_TRANSFER_CANCELLED = 5075;
constexpr WPARAM TERMREQ_TRANSFER_FAILED = 5076;
constexpr WPARAM TERMREQ_PRINT_RUN = 5080;
constexpr WPARAM TERMREQ_PRINT_END = 5081;
constexpr WPARAM TERMREQ_PRINT_DATA = 5082;
constexpr WPARAM TERMREQ_SET_ICON_NAME = 5091;
constexpr WPARAM TERMREQ_SET_TITLE = 5092;
constexpr WPARAM TERMREQ_UPLOAD_REQUEST = 5101;
constexpr WPARAM TERMREQ_DOWNLOAD_REQUEST = 5102;

// Records are owned by the sender and valid only during the sent request.
struct IDvSendBytesRecord {
    const char* data;
    int32_t length;
};

struct IDvSendTextRecord {
    const WCHAR* text;
    int32_t length;  // characters
};

struct IDvTransferRequestRecord {
    const WCHAR* folder;  // may be empty
    const WCHAR* text;    // may be null
};
