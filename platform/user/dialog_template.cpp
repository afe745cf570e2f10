/*
 * Parses a binary dialog template into a DialogTemplate. A bounds-checked reader walks the bytes
 * once, in the exact order of the fields, and remembers its first failure, so the parser reads a
 * group of fields and tests Ok() afterwards. The output is written only when the whole template
 * has been read.
 */
#include "platform/user/dialog_template.h"

namespace platform::user {
namespace {

constexpr WORD kOrdinalMarker = 0xFFFF;

// The predefined control classes a template names by atom.
const WCHAR* PredefinedClass(WORD atom) {
    switch (atom) {
        case 0x80:
            return u"BUTTON";
        case 0x81:
            return u"EDIT";
        case 0x82:
            return u"STATIC";
        case 0x83:
            return u"LISTBOX";
        case 0x84:
            return u"SCROLLBAR";
        case 0x85:
            return u"COMBOBOX";
        default:
            return nullptr;
    }
}

// Once ok_ is false it stays false and every read yields 0 or an empty text. pos_ never passes
// size_, so size_ - pos_ cannot wrap around.
class TemplateReader {
  public:
    TemplateReader(const BYTE* data, size_t size) : data_(data), size_(size) {}
    bool Ok() const { return ok_; }
    const BYTE* Here() const { return data_ + pos_; }

    WORD Word() {
        if (!ok_ || size_ - pos_ < 2) return Fail();
        // Words are little-endian: the bytes 34 12 (hex) give 0x1234.
        WORD v = WORD(data_[pos_] | (data_[pos_ + 1] << 8));
        pos_ += 2;
        return v;
    }
    DWORD Dword() {
        // The low word is read in its own statement, because the order of two reads within one
        // expression is not fixed.
        DWORD low = Word();
        return low | (DWORD(Word()) << 16);
    }
    short Short() { return short(Word()); }
    void Skip(size_t n) {
        if (!ok_ || n > size_ - pos_) {
            Fail();
            return;
        }
        pos_ += n;
    }
    // At offset 18 this skips 2 bytes, at offset 20 none.
    void AlignToDword() {
        // Alignment is relative to the template's start, which the platform requires DWORD-aligned.
        Skip((4 - pos_ % 4) % 4);
    }
    std::u16string Text() {
        std::u16string text;
        // A text without its terminating zero ends when Word fails at the end of the data, and the
        // reader is then marked as failed.
        for (WORD c = Word(); ok_ && c != 0; c = Word()) text.push_back(char16_t(c));
        return text;
    }
    // A name or ordinal field: 0 (none), 0xFFFF and an ordinal, or a text.
    std::u16string NameOrOrdinal(WORD* ordinal) {
        *ordinal = 0;
        if (!ok_ || size_ - pos_ < 2) {
            Fail();
            return {};
        }
        // Looks at the word without moving on, since it may be the first character of a text that
        // Text() must read.
        WORD first = WORD(data_[pos_] | (data_[pos_ + 1] << 8));
        if (first == 0) {
            pos_ += 2;
            return {};
        }
        if (first == kOrdinalMarker) {
            pos_ += 2;
            *ordinal = Word();
            return {};
        }
        return Text();
    }

  private:
    WORD Fail() {
        ok_ = false;
        return 0;
    }
    const BYTE* data_;
    size_t size_;
    size_t pos_ = 0;
    bool ok_ = true;
};

}  // namespace

bool ReadDialogTemplate(const BYTE* data, size_t size, DialogTemplate* out) {
    if (!data || size > kMaxDialogTemplateBytes) return false;
    TemplateReader in(data, size);
    DialogTemplate t;
    t.style = in.Dword();
    t.exStyle = in.Dword();
    const WORD count = in.Word();
    t.x = in.Short();
    t.y = in.Short();
    t.cx = in.Short();
    t.cy = in.Short();
    WORD ordinal = 0;
    in.NameOrOrdinal(&ordinal);  // menus belong to top-level windows of the desktop only
    t.className = in.NameOrOrdinal(&ordinal);
    t.title = in.Text();
    // The font fields are present only with this style; reading them without it would shift
    // everything after them.
    if (t.style & DS_SETFONT) {
        t.hasFont = true;
        t.pointSize = in.Word();
        t.face = in.Text();
    }
    // The count comes from the data, so it is checked before memory is reserved for it.
    if (!in.Ok() || count > kMaxDialogItems) return false;
    t.items.reserve(count);
    for (WORD i = 0; i < count; ++i) {
        in.AlignToDword();
        DialogItemTemplate item;
        item.style = in.Dword();
        item.exStyle = in.Dword();
        item.x = in.Short();
        item.y = in.Short();
        item.cx = in.Short();
        item.cy = in.Short();
        item.id = in.Word();
        WORD classAtom = 0;
        item.className = in.NameOrOrdinal(&classAtom);
        if (classAtom) {
            const WCHAR* name = PredefinedClass(classAtom);
            // An unknown class atom rejects the whole template, not just the item.
            if (!name) return false;
            item.className = name;
        }
        item.text = in.NameOrOrdinal(&item.textOrdinal);
        const BYTE* extra = in.Here();
        const WORD extraBytes = in.Word();
        if (extraBytes) {
            // Points into the caller's bytes, at the count word itself rather than after it, so
            // the data must outlive the parsed template.
            item.creationData = extra;
            // The count leaves out its own two bytes, which Word has already passed.
            in.Skip(extraBytes);
        }
        if (!in.Ok()) return false;
        t.items.push_back(std::move(item));
    }
    *out = std::move(t);
    return true;
}

}  // namespace platform::user
