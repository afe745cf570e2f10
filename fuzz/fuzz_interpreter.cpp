// Feeds the escape-sequence interpreter, with a text screen behind it, hostile byte streams.
//
// Input: a header of three bytes (columns, rows, code page and line limit), then chunks, each a
// length byte followed by that many bytes. After every chunk the screen must be consistent: the
// cursor inside the terminal area, a valid scroll region and a whole line list.
#include <cstdint>
#include <cstdlib>

#include "platform/user.h"
#include "terminal/screen/screen_processor_xterm.h"

namespace {

constexpr int32_t kCodePages[] = {1252, 65001, 932, 65000};

// A local-print job's notice is answered at once instead of waiting for a user.
class AnswerEveryBox : public platform::ModalAnswerSource {
  public:
    bool NextAnswer(platform::ModalKind, const std::u16string&, platform::ModalAnswer* answer) override {
        answer->result = IDOK;
        return true;
    }
};

void Check(bool condition) {
    if (!condition) std::abort();
}

void CheckScreen(const IDvScreenData_TextTerm& s) {
    Check(s.cursorRow >= 0 && s.cursorRow < s.rows);
    Check(s.cursorIndex >= 0 && (s.halfCell == 0 || s.halfCell == 1));
    int32_t column = s.CursorColumn();
    Check(column >= 0 && column <= s.columns);
    if (s.regionTop != -1 || s.regionBottom != -1) {
        Check(s.regionTop >= -1 && s.regionTop <= s.regionBottom && s.regionBottom < s.rows);
    }
    Check(s.AreaTopIndex() >= 0);
    int32_t count = 0;
    const IDvScreenLine* last = nullptr;
    bool cursorSeen = false;
    bool viewSeen = false;
    for (const IDvScreenLine* line = s.firstLine; line != nullptr; line = line->next, ++count) {
        Check(line->next == nullptr || line->next->prev == line);
        Check(line->length >= 0 && line->length <= line->capacity);
        if (line == s.cursorLine) cursorSeen = count == s.cursorLineIndex;
        if (line == s.viewTop) viewSeen = count == s.viewTopIndex;
        last = line;
    }
    Check(count == s.lineCount && last == s.lastLine && cursorSeen && viewSeen);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static AnswerEveryBox answers;
    static bool installed = (platform::SetModalAnswerSource(&answers), true);
    (void)installed;
    IDvScreenData_TextTerm screen(nullptr);
    screen.SetTerminalSize(1 + data[0] % 132, 1 + data[1] % 60);
    screen.decoder.SelectRules(kCodePages[data[2] & 3]);
    screen.SetLineLimit((data[2] >> 2) * 4);
    IDvScreenProcessor_XTERM processor(&screen);
    size_t at = 3;
    while (at < size) {
        size_t length = data[at++];
        if (length > size - at) length = size - at;
        processor.OnReceive(reinterpret_cast<const char*>(data + at), int(length));
        at += length;
        CheckScreen(screen);
    }
    return 0;
}
