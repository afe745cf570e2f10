/*
 * Turns a string and DT_ format flags into positioned runs of text plus the overall height and
 * bounds. Prepare first resolves the '&' prefixes; Layouter then breaks the result into lines,
 * shortens them with an ellipsis if asked, and places them in the rectangle. Lines are index
 * ranges into the prepared characters, and the advances and underline marks use the same indices.
 * Tab widths depend on the position within the line, so measuring and emitting must both count
 * from the line's left edge.
 */
#include "platform/gdi/text_layout.h"

#include <algorithm>

namespace platform::gdi {
namespace {

constexpr int kTabColumns = 8;
constexpr std::u16string_view kEllipsis = u"...";

// The text with '&' prefixes resolved: "&&" is one '&', "&x" marks x for underlining, a
// final lone '&' disappears.
struct PreparedText {
    std::u16string chars;
    std::vector<bool> underlined;
};

// Both arrays grow together, so one index serves for a character and its mark: "Save &As" becomes
// "Save As" with only index 5 marked.
PreparedText Prepare(std::u16string_view text, bool prefixes) {
    PreparedText out;
    out.chars.reserve(text.size());
    out.underlined.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        bool mark = false;
        if (prefixes && text[i] == u'&') {
            if (i + 1 == text.size()) break;
            ++i;
            mark = text[i] != u'&';
        }
        out.chars.push_back(text[i]);
        out.underlined.push_back(mark);
    }
    return out;
}

// A half-open range of prepared characters. The width leaves out spaces trimmed at a wrap and,
// after Ellipsize, includes the dots.
struct Line {
    size_t begin;
    size_t end;
    int width = 0;
    bool ellipsis = false;
};

class Layouter {
  public:
    // Keeps references to the text and the measure, so both must outlive the object. Run appends
    // to lines_, so an object serves for one layout.
    Layouter(const PreparedText& text, const RECT& rect, UINT format, const TextMeasure& measure)
        : text_(text), rect_(rect), format_(format), measure_(measure), advances_(text.chars.size()) {
        measure.Advances(text.chars.data(), text.chars.size(), advances_.data());
        // At least 1, because WidthAt takes a remainder by the tab stop.
        tabStop_ = std::max(1, kTabColumns * measure.AverageCharWidth());
        maxWidth_ = rect.right - rect.left;
    }

    TextLayout Run() {
        BreakLines();
        // When only measuring, lines keep their full width so that the bounds describe the whole
        // text.
        if ((format_ & DT_END_ELLIPSIS) && !(format_ & DT_CALCRECT))
            for (Line& line : lines_) Ellipsize(line);
        return Place();
    }

  private:
    bool IsTab(size_t i) const { return text_.chars[i] == u'\t' && (format_ & DT_EXPANDTABS); }
    // The advance of character i when the line has reached x.
    int WidthAt(size_t i, int x) const { return IsTab(i) ? tabStop_ - x % tabStop_ : advances_[i]; }
    // Starts at 0 so that tabs land on stops relative to the line: with stops every 40, a tab at
    // 50 is 30 wide and a tab at 80 is 40 wide.
    int Measure(size_t begin, size_t end) const {
        int x = 0;
        for (size_t i = begin; i < end; ++i) x += WidthAt(i, x);
        return x;
    }

    void BreakLines() {
        const std::u16string& c = text_.chars;
        const size_t n = c.size();
        size_t start = 0;
        while (start < n) {
            size_t end = start;
            size_t next = n;
            if (format_ & DT_SINGLELINE) {
                end = n;
            } else {
                while (end < n && c[end] != u'\r' && c[end] != u'\n') ++end;
                next = end;
                // CR LF counts as one break, a lone CR or LF as one each. "a\n\nb" therefore gives
                // three lines, the middle one empty, while empty text gives none.
                if (next < n) next += (c[next] == u'\r' && next + 1 < n && c[next + 1] == u'\n') ? 2 : 1;
            }
            if ((format_ & DT_WORDBREAK) && !(format_ & DT_SINGLELINE)) {
                Wrap(start, end);
            } else {
                lines_.push_back(Line{start, end, Measure(start, end)});
            }
            // A break at the very end of the text opens no further line.
            start = next;
        }
    }

    // Breaks one paragraph into lines no wider than the rectangle, after the last word that
    // fits; a word wider than the rectangle gets a line of its own and stays whole, except with
    // DT_EDITCONTROL, where it is broken after its last character that fits (as an edit control
    // shows a long path). The spaces at a break belong to neither line.
    void Wrap(size_t begin, size_t end) {
        const std::u16string& c = text_.chars;
        const bool breakWords = (format_ & DT_EDITCONTROL) != 0;
        size_t pos = begin;
        // The body runs at least once, so an empty paragraph still yields a line. With characters
        // 10 wide and a width of 50, "aa bb cc" breaks at the second space, giving "aa bb" and
        // "cc".
        do {
            int x = 0;
            size_t i = pos;
            size_t lastBreak = 0;  // a space that follows a word on this line, 0 for none
            for (; i < end; ++i) {
                // A break lies after pos, so the line before it is not empty and the loop moves
                // forward.
                if (c[i] == u' ' && i > pos && c[i - 1] != u' ') lastBreak = i;
                int w = WidthAt(i, x);
                // Spaces may overhang the edge without causing a break. Breaking inside a word
                // needs i > pos, so a line takes at least one character even when that character
                // is too wide.
                if (c[i] != u' ' && (lastBreak > pos || (breakWords && i > pos)) && x + w > maxWidth_) break;
                x += w;
            }
            size_t lineEnd = end;
            if (i < end) {
                lineEnd = lastBreak > pos ? lastBreak : i;
                // Never split a surrogate pair.
                if (lineEnd == i && lineEnd - 1 > pos && c[lineEnd - 1] >= 0xD800 && c[lineEnd - 1] <= 0xDBFF)
                    --lineEnd;
            }
            // Trailing spaces are trimmed only where the paragraph wraps; those at its end stay
            // and count in the width.
            size_t trimmed = lineEnd;
            while (lineEnd < end && trimmed > pos && c[trimmed - 1] == u' ') --trimmed;
            lines_.push_back(Line{pos, trimmed, Measure(pos, trimmed)});
            pos = lineEnd;
            while (pos < end && c[pos] == u' ') ++pos;
        } while (pos < end);
    }

    void Ellipsize(Line& line) {
        if (line.width <= maxWidth_) return;
        int dots[kEllipsis.size()];
        measure_.Advances(kEllipsis.data(), kEllipsis.size(), dots);
        int dotsWidth = 0;
        for (int d : dots) dotsWidth += d;
        // Keeps the longest start that leaves room for the dots: five characters of 10 in a width
        // of 40 with dots totalling 9 keep three, for a width of 39. If not even the dots fit,
        // they stand alone.
        size_t keep = line.begin;
        int x = 0;
        while (keep < line.end && x + WidthAt(keep, x) + dotsWidth <= maxWidth_) x += WidthAt(keep++, x);
        // Never split a surrogate pair.
        if (keep > line.begin && text_.chars[keep - 1] >= 0xD800 && text_.chars[keep - 1] <= 0xDBFF) {
            --keep;
            x = Measure(line.begin, keep);
        }
        line.end = keep;
        line.width = x + dotsWidth;
        line.ellipsis = true;
        ellipsisAdvances_.assign(dots, dots + kEllipsis.size());
    }

    TextLayout Place() {
        TextLayout out;
        out.clip = !(format_ & DT_NOCLIP);
        const int lineHeight = measure_.LineHeight();
        const bool single = format_ & DT_SINGLELINE;
        int top = rect_.top;
        if (single && (format_ & DT_VCENTER))
            top = rect_.top + (rect_.bottom - rect_.top - lineHeight) / 2;
        else if (single && (format_ & DT_BOTTOM))
            top = rect_.bottom - lineHeight;
        const int linesHeight = int(lines_.size()) * lineHeight;
        // For centred or bottom-aligned single lines the height runs from the top of the rectangle
        // to the bottom of the text: a 16-pixel line centred in 30 starts at 7 and reports 23.
        out.height =
            (single && (format_ & (DT_VCENTER | DT_BOTTOM))) ? top + linesHeight - rect_.top : linesHeight;

        int widest = 0;
        for (const Line& line : lines_) widest = std::max(widest, line.width);
        // The bounds stay anchored at the rectangle's top left corner whatever the alignment
        // flags.
        out.bounds = RECT{rect_.left, rect_.top, rect_.left + widest, rect_.top + linesHeight};
        if (format_ & DT_CALCRECT) return out;

        int y = top;
        for (const Line& line : lines_) {
            int x = rect_.left;
            if (format_ & DT_CENTER)
                x = rect_.left + (maxWidth_ - line.width) / 2;
            else if (format_ & DT_RIGHT)
                x = rect_.right - line.width;
            EmitRuns(line, x, y, out.runs);
            y += lineHeight;
        }
        return out;
    }

    // One run per stretch between expanded tabs; the ellipsis joins the last one.
    void EmitRuns(const Line& line, int x, int y, std::vector<LaidOutRun>& runs) {
        // Tab stops count from here, not from the rectangle, so a centred line gets the tab widths
        // it was measured with.
        const int lineLeft = x;
        size_t i = line.begin;
        LaidOutRun run{u"", x, y, 0, 0, 0};
        auto flush = [&] {
            if (!run.text.empty()) runs.push_back(run);
            run = LaidOutRun{u"", x, y, 0, 0, 0};
        };
        for (; i < line.end; ++i) {
            int w = WidthAt(i, x - lineLeft);
            if (IsTab(i)) {
                // Flushed before x moves, so the finished run ends at the tab and the next one
                // starts behind it. Empty runs are dropped, so consecutive tabs emit nothing.
                flush();
                x += w;
                run.x = x;
                continue;
            }
            // A run holds one underline span, so a later mark in the same run replaces an earlier
            // one.
            if (text_.underlined[i]) {
                run.underlineLeft = x;
                run.underlineRight = x + w;
            }
            run.text.push_back(text_.chars[i]);
            run.width += w;
            x += w;
        }
        if (line.ellipsis) {
            run.text.append(kEllipsis);
            for (int d : ellipsisAdvances_) run.width += d;
        }
        flush();
    }

    const PreparedText& text_;
    const RECT rect_;
    const UINT format_;
    const TextMeasure& measure_;
    std::vector<int> advances_;
    std::vector<int> ellipsisAdvances_;
    std::vector<Line> lines_;
    int tabStop_ = 1;
    int maxWidth_ = 0;
};

}  // namespace

TextLayout LayoutDrawText(std::u16string_view text, const RECT& rect, UINT format,
                          const TextMeasure& measure) {
    // Kept in a local because Layouter only refers to it; the returned runs have their own
    // strings.
    PreparedText prepared = Prepare(text, !(format & DT_NOPREFIX));
    return Layouter(prepared, rect, format, measure).Run();
}

}  // namespace platform::gdi
