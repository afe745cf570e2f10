/*
 * Lays out a dialog as one flat byte buffer, written front to back: the header, the optional font,
 * then the controls in their given order. ByteWriter builds every wider value from 16-bit words,
 * and its buffer is moved out at the end.
 */
#include "dialog_encoder.h"

namespace rc {
namespace {

class ByteWriter {
  public:
    void Word(uint16_t v) {
        bytes_.push_back(uint8_t(v));
        bytes_.push_back(uint8_t(v >> 8));
    }
    void Dword(uint32_t v) {
        Word(uint16_t(v));
        Word(uint16_t(v >> 16));
    }
    void Short(int16_t v) { Word(uint16_t(v)); }
    // Ends with a zero word, so an empty text still takes two bytes.
    void Text(const std::u16string& text) {
        for (char16_t c : text) Word(c);
        Word(0);
    }
    void AlignToDword() {
        while (bytes_.size() % 4 != 0) bytes_.push_back(0);
    }
    std::vector<uint8_t> Take() { return std::move(bytes_); }

  private:
    std::vector<uint8_t> bytes_;
};

constexpr uint16_t kOrdinalMarker = 0xFFFF;

}  // namespace

std::vector<uint8_t> EncodeDialog(const DialogTemplate& dialog) {
    ByteWriter out;
    // The caller's own font bit is dropped first: left set without a font, it would make the words
    // after the title read as one.
    uint32_t style = dialog.style & ~kDialogSetFont;
    if (dialog.hasFont) style |= kDialogSetFont;
    out.Dword(style);
    out.Dword(dialog.exStyle);
    out.Word(uint16_t(dialog.controls.size()));
    out.Short(dialog.x);
    out.Short(dialog.y);
    out.Short(dialog.cx);
    out.Short(dialog.cy);
    out.Word(0);  // no menu
    out.Word(0);  // the predefined dialog class
    out.Text(dialog.title);
    if (dialog.hasFont) {
        out.Word(dialog.pointSize);
        out.Text(dialog.face);
    }
    for (const DialogControl& control : dialog.controls) {
        // Texts can end on an odd word: at 42 bytes two zeros are added, at 44 none.
        out.AlignToDword();
        out.Dword(control.style);
        out.Dword(control.exStyle);
        out.Short(control.x);
        out.Short(control.y);
        out.Short(control.cx);
        out.Short(control.cy);
        out.Word(control.id);
        if (control.classAtom != 0) {
            out.Word(kOrdinalMarker);
            out.Word(control.classAtom);
        } else {
            out.Text(control.className);
        }
        out.Text(control.text);
        out.Word(0);  // no creation data
    }
    return out.Take();
}

}  // namespace rc
