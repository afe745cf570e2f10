/*
 * Cuts a text into lines in one forward pass: a CR LF ends a hard line, and with a fit callback
 * and a positive width each hard line is cut further at blanks. Lines are stored in ascending
 * order of start, which the binary search from position to line relies on. Empty text, or text
 * ending in CR LF, still yields a last empty line.
 */
#include "platform/controls/edit_lines.h"

#include <algorithm>

namespace platform::controls {

void EditLines::Layout(const std::u16string& text, const FitText& fit, int width) {
    lines_.clear();
    const bool wrap = fit && width > 0;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(u"\r\n", start);
        const bool last = end == std::u16string::npos;
        if (last) end = text.size();
        if (wrap) {
            WrapLine(text, start, end, fit, width);
        } else {
            lines_.push_back(EditLine{start, end - start});
        }
        if (last) break;
        start = end + 2;
    }
}

void EditLines::WrapLine(const std::u16string& text, size_t start, size_t end, const FitText& fit,
                         int width) {
    size_t pos = start;
    for (;;) {
        const size_t remaining = end - pos;
        size_t fits = std::min(fit(text.data() + pos, remaining, width), remaining);
        if (fits >= remaining) {
            lines_.push_back(EditLine{pos, remaining});
            return;
        }
        if (fits == 0) fits = 1;  // a line holds at least one character
        size_t wrapAt = pos + fits;
        if (text[wrapAt] == u' ') {
            // Blanks after the last word that fits hang at the end of the line.
            while (wrapAt < end && text[wrapAt] == u' ') ++wrapAt;
        } else {
            // Goes back to the last blank that fits: "ab cde" with room for 4 becomes "ab " and
            // "cde". Without a blank, the word is cut where the room ends.
            for (size_t j = pos + fits - 1; j > pos; --j) {
                if (text[j] == u' ') {
                    wrapAt = j + 1;
                    break;
                }
            }
        }
        if (wrapAt >= end) {
            lines_.push_back(EditLine{pos, end - pos});
            return;
        }
        lines_.push_back(EditLine{pos, wrapAt - pos});
        pos = wrapAt;
    }
}

size_t EditLines::LineOf(size_t position) const {
    // A position on the CR or LF belongs to the line they end.
    auto after = std::upper_bound(lines_.begin(), lines_.end(), position,
                                  [](size_t p, const EditLine& line) { return p < line.start; });
    return after == lines_.begin() ? 0 : size_t(after - lines_.begin()) - 1;
}

}  // namespace platform::controls
