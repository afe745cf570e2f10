// An interpreter on a text screen of 80 x 24 cells decoding UTF-8, fed through its link-sink
// entry, with helpers that read the screen back.
#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/user.h"
#include "terminal/screen/screen_processor_xterm.h"

// Answers every message box at once while a test terminal exists (a local-print job tells the
// user that it cannot print), and keeps what each box said.
class MessageBoxAnswers : public platform::ModalAnswerSource {
  public:
    static MessageBoxAnswers& Get() {
        static MessageBoxAnswers answers;
        return answers;
    }
    void Use() {
        std::lock_guard guard(lock_);
        if (users_++ == 0) platform::SetModalAnswerSource(this);
    }
    void Release() {
        std::lock_guard guard(lock_);
        if (--users_ == 0) platform::SetModalAnswerSource(nullptr);
    }
    bool NextAnswer(platform::ModalKind kind, const std::u16string& what,
                    platform::ModalAnswer* answer) override {
        std::lock_guard guard(lock_);
        if (kind != platform::ModalKind::MessageBox) return false;
        boxes_.push_back(what);
        answer->result = IDOK;
        return true;
    }
    std::vector<std::u16string> Take() {
        std::lock_guard guard(lock_);
        return std::exchange(boxes_, {});
    }

  private:
    std::mutex lock_;
    int users_ = 0;
    std::vector<std::u16string> boxes_;
};

// Message boxes are answered while one of these exists.
struct ScriptedMessageBoxes {
    ScriptedMessageBoxes() { MessageBoxAnswers::Get().Use(); }
    ~ScriptedMessageBoxes() { MessageBoxAnswers::Get().Release(); }
    ScriptedMessageBoxes(const ScriptedMessageBoxes&) = delete;
    ScriptedMessageBoxes& operator=(const ScriptedMessageBoxes&) = delete;
};

struct TestTerminal {
    explicit TestTerminal(HWND window = nullptr) : screen(window), processor(&screen) {
        MessageBoxAnswers::Get().Use();
        screen.SetTerminalSize(80, 24);
        screen.decoder.SelectRules(65001);
    }
    ~TestTerminal() { MessageBoxAnswers::Get().Release(); }
    TestTerminal(const TestTerminal&) = delete;
    TestTerminal& operator=(const TestTerminal&) = delete;

    void Feed(const std::string& bytes) { processor.OnReceive(bytes.data(), int(bytes.size())); }

    std::u16string Row(int32_t row) const {
        IDvScreenLine* line = screen.LineAtRow(row);
        return line == nullptr ? std::u16string() : std::u16string(line->text, size_t(line->length));
    }
    // The rows of the terminal area joined by '|', without the empty rows at its end.
    std::u16string Rows() const {
        std::u16string text;
        int32_t last = -1;
        for (int32_t r = 0; r < screen.rows; ++r) {
            if (!Row(r).empty()) last = r;
        }
        for (int32_t r = 0; r <= last; ++r) {
            if (r > 0) text += u'|';
            text += Row(r);
        }
        return text;
    }

    IDvScreenData_TextTerm screen;
    IDvScreenProcessor_XTERM processor;
};

inline std::string Utf8(const std::u16string& text) {
    std::string out;
    for (char16_t c : text) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}
