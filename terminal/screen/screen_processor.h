// The sink of every link: received bytes, the program's own status lines, mode switches and
// link events all go through it to the screen and the terminal window.
#pragma once

#include "platform/types.h"

constexpr unsigned LOCAL_TEXT_BREAK_BEFORE = 1;  // a line break first, unless at the start of a line
constexpr unsigned LOCAL_TEXT_BREAK_AFTER = 2;

class IDvScreenProcessor {
  public:
    IDvScreenProcessor() = default;
    IDvScreenProcessor(const IDvScreenProcessor&) = delete;
    IDvScreenProcessor& operator=(const IDvScreenProcessor&) = delete;

    virtual void OnReceive(const char* bytes, int length);
    virtual void ShowLocalText(const char* text, int length, unsigned flags);
    virtual void SetModeBits(unsigned mask, bool on);
    // Delivers a link event to the terminal window: posted when `post` is set, else sent, and
    // the window's answer is returned.
    virtual int OnLinkEvent(int code, LPARAM detail, bool post);
    virtual ~IDvScreenProcessor();
};
