// Numbers of the interpreter's actions: what a completed escape or control sequence does.
#pragma once

enum SequenceAction : int {
    ACT_IGNORE = 0,  // ESC * x, ESC + x
    ACT_RESET = 1,   // ESC c
    ACT_ERASE_IN_DISPLAY = 2,
    ACT_ERASE_IN_LINE = 3,
    ACT_CURSOR_UP = 4,
    ACT_CURSOR_DOWN = 5,
    ACT_CURSOR_LEFT = 6,
    ACT_CURSOR_RIGHT = 7,
    ACT_CURSOR_POSITION = 8,
    ACT_NEXT_LINE = 10,
    ACT_REVERSE_INDEX = 12,
    ACT_TAB_CLEAR = 14,
    ACT_KEYPAD_APPLICATION = 15,
    ACT_KEYPAD_NUMERIC = 16,
    ACT_LEAVE_VT52 = 17,
    ACT_SCROLL_REGION = 18,
    ACT_GRAPHIC_RENDITION = 19,
    ACT_SAVE_CURSOR = 20,
    ACT_RESTORE_CURSOR = 21,
    ACT_SET_MODE = 22,
    ACT_RESET_MODE = 23,
    ACT_TAB_SET_OR_HOME = 24,  // ESC H
    ACT_INDEX = 25,            // ESC D
    ACT_INSERT_BLANKS = 26,
    ACT_INSERT_LINES = 27,
    ACT_DELETE_CHARS = 28,
    ACT_DELETE_LINES = 29,
    ACT_DEVICE_ATTRIBUTES = 30,
    ACT_DEVICE_STATUS = 31,
    ACT_SCREEN_ALIGNMENT = 32,
    ACT_ERASE_SCREEN_END = 33,    // ESC J
    ACT_ERASE_LINE_END = 34,      // ESC K
    ACT_VT52_ADDRESS = 35,        // ESC Y r c
    ACT_UP_ONE = 36,              // ESC A
    ACT_DOWN_ONE = 37,            // ESC B
    ACT_RIGHT_ONE = 38,           // ESC C
    ACT_REVERSE_INDEX_VT52 = 39,  // ESC I
    ACT_IDENTIFY = 40,            // ESC Z
    ACT_DESIGNATE_G0 = 41,
    ACT_DESIGNATE_G1 = 42,
    ACT_INVOKE_G0 = 43,  // SI
    ACT_INVOKE_G1 = 44,  // SO
    ACT_VT52_GRAPHICS = 45,
    ACT_VT52_ASCII = 46,
    ACT_IGNORE_QUOTE = 47,  // ESC [ Ps " p
    ACT_MEDIA_COPY = 48,
    ACT_OPERATING_SYSTEM_COMMAND = 49,
};
