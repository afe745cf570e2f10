// A test on a fresh device whose failures (unanswered modals, unused answers) fail the test,
// and a builder for in-memory dialog templates.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/testing/device.h"
#include "platform/testing/device_input.h"
#include "platform/testing/message_pump.h"
#include "platform/user.h"

class DeviceTest : public ::testing::Test {
  protected:
    platform::testing::TestDevice device_{[](const std::string& failure) { ADD_FAILURE() << failure; }};
};

// Builds DLGTEMPLATE bytes as a program lays them out in memory.
class TemplateBuilder {
  public:
    TemplateBuilder(DWORD style, short cx, short cy, const std::u16string& title = u"") {
        Dword(style);
        Dword(0);
        countAt_ = words_.size();
        Word(0);
        Word(0);
        Word(0);
        Word(WORD(cx));
        Word(WORD(cy));
        Word(0);  // menu
        Word(0);  // class
        Text(title);
    }
    TemplateBuilder& Font(WORD points, const std::u16string& face) {
        Word(points);
        Text(face);
        return *this;
    }
    TemplateBuilder& Item(const std::u16string& className, WORD id, DWORD style, short x, short y, short cx,
                          short cy, const std::u16string& text = u"") {
        if (words_.size() % 2) Word(0);  // DWORD alignment
        Dword(style);
        Dword(0);
        Word(WORD(x));
        Word(WORD(y));
        Word(WORD(cx));
        Word(WORD(cy));
        Word(id);
        Text(className);
        Text(text);
        Word(0);
        ++words_[countAt_];
        return *this;
    }
    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }
    size_t Size() const { return words_.size() * sizeof(WORD); }

  private:
    void Word(WORD w) { words_.push_back(w); }
    void Dword(DWORD d) {
        Word(WORD(d));
        Word(WORD(d >> 16));
    }
    void Text(const std::u16string& text) {
        for (char16_t c : text) Word(WORD(c));
        Word(0);
    }
    std::vector<WORD> words_;  // WORD storage keeps the template WORD-aligned; items align by count
    size_t countAt_ = 0;
};
