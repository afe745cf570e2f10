// The lines of an edit control's text: hard lines end at CR LF; a multi-line edit without
// horizontal scrolling also wraps long lines at word boundaries to its formatting width.
// Line numbers and lengths in EM_ messages are these lines.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace platform::controls {

// How many of the `count` characters at `text` fit in `width` pixels.
using FitText = std::function<size_t(const char16_t* text, size_t count, int width)>;

struct EditLine {
    size_t start = 0;
    size_t length = 0;  // without the CR LF that ends it
};

class EditLines {
  public:
    // `fit` null or `width` below 1: no wrapping.
    void Layout(const std::u16string& text, const FitText& fit, int width);
    // A single-line edit shows its whole text, line breaks included, as one line.
    void SingleLine(size_t length) { lines_.assign(1, EditLine{0, length}); }
    size_t Count() const { return lines_.size(); }
    const EditLine& Line(size_t index) const {
        return lines_[index < lines_.size() ? index : lines_.size() - 1];
    }
    // The line that holds the character position (a position at a wrap belongs to the next line).
    size_t LineOf(size_t position) const;

  private:
    void WrapLine(const std::u16string& text, size_t start, size_t end, const FitText& fit, int width);
    std::vector<EditLine> lines_{EditLine{}};
};

}  // namespace platform::controls
