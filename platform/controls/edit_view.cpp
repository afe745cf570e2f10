// The edit control's view: measuring, line layout, scrolling, the caret and painting.
#include <algorithm>

#include "platform/controls/edit_control.h"

namespace platform::controls {
namespace {

// Tab stops every eight average character widths, as the platform's edit sets them.
constexpr int kTabStopCharacters = 8;

// Offsets of every character boundary of `text` (count + 1 values), tabs to the next stop.
std::vector<int> BoundaryOffsets(HDC dc, const WCHAR* text, size_t count, int tabWidth) {
    // Runs between tabs are measured whole, and a tab moves to the next multiple of tabWidth
    // strictly beyond it: with tabWidth 56, a tab at 40 ends at 56 and one at 56 ends at 112.
    // tabWidth must be positive, which holds because averageWidth_ is at least 1. Empty text gives
    // the single offset 0, so taking the last element is valid.
    std::vector<int> offsets(count + 1, 0);
    std::vector<int> widths;
    size_t i = 0;
    while (i < count) {
        if (text[i] == u'\t') {
            const int x = offsets[i];
            offsets[i + 1] = (x / tabWidth + 1) * tabWidth;
            ++i;
            continue;
        }
        size_t end = i;
        while (end < count && text[end] != u'\t') ++end;
        widths.assign(end - i, 0);
        SIZE size{};
        GetTextExtentExPointW(dc, text + i, int(end - i), 0, nullptr, widths.data(), &size);
        for (size_t k = i; k < end; ++k) offsets[k + 1] = offsets[i] + widths[k - i];
        i = end;
    }
    return offsets;
}

}  // namespace

void EditControl::UpdateMetrics() {
    MeasuringDC measuring(font_);
    TEXTMETRICW metrics{};
    GetTextMetricsW(measuring.dc(), &metrics);
    // Both metrics are kept at 1 or more because later code divides by the line height and by a
    // tab width built from the average width.
    lineHeight_ = metrics.tmHeight > 0 ? int(metrics.tmHeight) : 1;
    averageWidth_ = metrics.tmAveCharWidth > 0 ? int(metrics.tmAveCharWidth) : 1;
}

void EditControl::DefaultFormatRect() {
    RECT client;
    GetClientRect(window_, &client);
    format_ = RECT{client.left + leftMargin_, client.top,
                   std::max(client.left + leftMargin_, client.right - rightMargin_), client.bottom};
    if (!Multiline()) {
        // One line, centred in the field.
        format_.top = std::max(0, (int(client.bottom - client.top) - lineHeight_) / 2);
        // Uses the current lineHeight_, so the metrics must be updated first. A client 24 high
        // with lines of 16 gives 4 to 20, and a height of exactly one line makes VisibleLines
        // return 1.
        format_.bottom = format_.top + lineHeight_;
    }
}

void EditControl::Layout() {
    if (!Multiline()) {
        lines_.SingleLine(buffer_.Size());
    } else if (Wraps()) {
        MeasuringDC measuring(font_);
        const int tabWidth = kTabStopCharacters * averageWidth_;
        const HDC dc = measuring.dc();
        // Measures from the start of the line being cut, as LineOffsets does later, so tabs land
        // on the same stops when wrapping and when painting. The callback borrows the DC and must
        // not outlive this block.
        FitText fit = [dc, tabWidth](const char16_t* text, size_t count, int width) {
            const std::vector<int> offsets = BoundaryOffsets(dc, text, count, tabWidth);
            size_t n = 0;
            while (n < count && offsets[n + 1] <= width) ++n;
            return n;
        };
        lines_.Layout(buffer_.Text(), fit, int(format_.right - format_.left));
    } else {
        lines_.Layout(buffer_.Text(), nullptr, 0);
    }
    // The old top line may lie past the end once text is removed: with 10 lines and 4 visible the
    // top can be at most 6. The clamp comes before the scroll bars are set, as they show
    // firstLine_.
    const size_t lastTop = lines_.Count() > VisibleLines() ? lines_.Count() - VisibleLines() : 0;
    firstLine_ = std::min(firstLine_, lastTop);
    UpdateScrollBars();
}

std::u16string EditControl::DisplayText(size_t start, size_t count) const {
    // One mask character per real character keeps columns equal to text positions, so hit testing
    // and selection work unchanged.
    if (passwordChar_ && !Multiline()) return std::u16string(count, passwordChar_);
    return buffer_.Text().substr(start, count);
}

std::vector<int> EditControl::LineOffsets(HDC dc, size_t line) const {
    const EditLine& l = lines_.Line(line);
    const std::u16string shown = DisplayText(l.start, l.length);
    return BoundaryOffsets(dc, shown.data(), shown.size(), kTabStopCharacters * averageWidth_);
}

POINT EditControl::PositionOf(size_t position) const {
    const size_t line = lines_.LineOf(position);
    const EditLine& l = lines_.Line(line);
    MeasuringDC measuring(font_);
    const std::vector<int> offsets = LineOffsets(measuring.dc(), line);
    // The inner min stops the unsigned subtraction from wrapping, and the outer one puts a
    // position between CR and LF at the end of the visible line.
    const size_t column = std::min(position - std::min(position, l.start), l.length);
    const long row = long(line) - long(firstLine_);
    return POINT{LONG(format_.left - scrollX_ + offsets[column]), LONG(format_.top + row * lineHeight_)};
}

size_t EditControl::PositionAt(POINT point) const {
    size_t line = 0;
    if (Multiline()) {
        const long dy = long(point.y - format_.top);
        // Division truncates toward zero, so offsets above the rectangle are rounded down by hand:
        // with lines of 16, dy -1 gives row -1 and dy -17 gives row -2.
        const long row = dy < 0 ? (dy - lineHeight_ + 1) / lineHeight_ : dy / lineHeight_;
        line = size_t(std::clamp(long(firstLine_) + row, 0L, long(lines_.Count()) - 1));
    }
    const EditLine& l = lines_.Line(line);
    MeasuringDC measuring(font_);
    const std::vector<int> offsets = LineOffsets(measuring.dc(), line);
    const int x = int(point.x - format_.left) + scrollX_;
    // The column moves past each character whose midpoint lies left of x: with boundaries 0, 10
    // and 20, x 5 stays at column 0 and x 6 gives column 1.
    size_t column = 0;
    while (column < l.length && x > (offsets[column] + offsets[column + 1]) / 2) ++column;
    return l.start + column;
}

size_t EditControl::VisibleLines() const {
    return size_t(std::max(1, int(format_.bottom - format_.top) / lineHeight_));
}

void EditControl::ScrollCaretIntoView() {
    const size_t firstBefore = firstLine_;
    const int scrollBefore = scrollX_;
    if (Multiline()) {
        const size_t line = lines_.LineOf(buffer_.Caret());
        if (line < firstLine_) firstLine_ = line;
        if (line >= firstLine_ + VisibleLines()) firstLine_ = line - VisibleLines() + 1;
    }
    if (Wraps()) {
        scrollX_ = 0;
    } else {
        const int width = std::max(1, int(format_.right - format_.left));
        // Adding scrollX_ back undoes what PositionOf subtracted, giving the offset from the
        // line's start whatever the scroll. With width 100 and x 250, scrollX_ becomes 151 and the
        // caret stands at 99, the last column inside.
        const int x = PositionOf(buffer_.Caret()).x - format_.left + scrollX_;
        if (x < scrollX_) scrollX_ = x;
        if (x >= scrollX_ + width) scrollX_ = x - width + 1;
    }
    if (firstLine_ != firstBefore || scrollX_ != scrollBefore) {
        UpdateScrollBars();
        InvalidateRect(window_, nullptr, FALSE);
    }
    PlaceCaret();
}

bool EditControl::ScrollLines(long lines) {
    const long lastTop = std::max(0L, long(lines_.Count()) - long(VisibleLines()));
    const size_t to = size_t(std::clamp(long(firstLine_) + lines, 0L, lastTop));
    if (to == firstLine_) return false;
    firstLine_ = to;
    UpdateScrollBars();
    PlaceCaret();
    InvalidateRect(window_, nullptr, FALSE);
    return true;
}

LRESULT EditControl::Scroll(WPARAM request, bool vertical) {
    const WORD code = LOWORD(DWORD(request));
    const long thumb = long(HIWORD(DWORD(request)));
    if (!vertical) {
        const int page = std::max(1, int(format_.right - format_.left));
        int to = scrollX_;
        switch (code) {
            case SB_LINELEFT:
                to -= averageWidth_;
                break;
            case SB_LINERIGHT:
                to += averageWidth_;
                break;
            case SB_PAGELEFT:
                to -= page;
                break;
            case SB_PAGERIGHT:
                to += page;
                break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION:
                to = int(thumb);
                break;
            case SB_LEFT:
                to = 0;
                break;
            default:
                break;
        }
        scrollX_ = std::max(0, to);
        UpdateScrollBars();
        PlaceCaret();
        InvalidateRect(window_, nullptr, FALSE);
        return TRUE;
    }
    const long page = long(VisibleLines());
    long by = 0;
    switch (code) {
        case SB_LINEUP:
            by = -1;
            break;
        case SB_LINEDOWN:
            by = 1;
            break;
        case SB_PAGEUP:
            by = -page;
            break;
        case SB_PAGEDOWN:
            by = page;
            break;
        // The thumb gives an absolute top line, turned into a distance because ScrollLines takes a
        // relative step.
        case SB_THUMBTRACK:
        case SB_THUMBPOSITION:
            by = thumb - long(firstLine_);
            break;
        case SB_TOP:
            by = -long(firstLine_);
            break;
        case SB_BOTTOM:
            by = long(lines_.Count());
            break;
        default:
            break;
    }
    const size_t before = firstLine_;
    ScrollLines(by);
    // The low word tells how far the view really moved after clamping: with 10 lines, 4 visible
    // and the top at 5, a page down reports 1. An upward move is negative in its 16 bits.
    return LRESULT(MAKELONG(WORD(SHORT(long(firstLine_) - long(before))), TRUE));
}

void EditControl::UpdateScrollBars() {
    const DWORD style = Style();
    if (style & WS_VSCROLL) {
        // The maximum is inclusive, and the bar's last position is maximum - page + 1: 10 lines
        // with 4 visible give 9 - 4 + 1 = 6, the same limit as in ScrollLines.
        SCROLLINFO info{sizeof(SCROLLINFO),
                        SIF_RANGE | SIF_PAGE | SIF_POS,
                        0,
                        int(lines_.Count()) - 1,
                        UINT(VisibleLines()),
                        int(firstLine_),
                        0};
        SetScrollInfo(window_, SB_VERT, &info, TRUE);
    }
    if ((style & WS_HSCROLL) && !Wraps()) {
        MeasuringDC measuring(font_);
        int widest = 0;
        for (size_t i = 0; i < lines_.Count(); ++i)
            widest = std::max(widest, LineOffsets(measuring.dc(), i).back());
        SCROLLINFO info{sizeof(SCROLLINFO),
                        SIF_RANGE | SIF_PAGE | SIF_POS,
                        0,
                        widest,
                        UINT(std::max(1, int(format_.right - format_.left))),
                        scrollX_,
                        0};
        SetScrollInfo(window_, SB_HORZ, &info, TRUE);
    }
}

void EditControl::PlaceCaret() {
    // The system caret belongs to the window with the focus, so moving it while unfocused could
    // shift another window's caret.
    if (!focused_) return;
    const POINT at = PositionOf(buffer_.Caret());
    SetCaretPos(at.x, at.y);
}

void EditControl::Paint() {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window_, &paint);
    if (!dc) return;
    HGDIOBJ previousFont = SelectObject(dc, FontOrSystem(font_));
    const bool disabled = !IsWindowEnabled(window_);
    // Read-only and disabled edits take the colours of static text, as on the platform.
    HBRUSH brush =
        ControlColours(window_, dc, (ReadOnly() || disabled) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT);
    RECT client;
    GetClientRect(window_, &client);
    // Scrolling invalidates without erasing, so this fill is what removes the old text.
    FillRect(dc, &client, brush);
    const COLORREF text = disabled ? GetSysColor(COLOR_GRAYTEXT) : GetTextColor(dc);
    const COLORREF background = GetBkColor(dc);
    const bool showSelection = focused_ || (Style() & ES_NOHIDESEL);
    const size_t first = Multiline() ? firstLine_ : 0;
    for (size_t line = first; line < lines_.Count(); ++line) {
        const int y = int(format_.top) + int(line - first) * lineHeight_;
        // A line cut by the bottom edge is still drawn and clipped: a height of 50 with lines of
        // 16 paints up to 4 although VisibleLines is 3.
        if (y >= format_.bottom) break;
        PaintLine(dc, line, y, showSelection, text, background);
    }
    SelectObject(dc, previousFont);
    EndPaint(window_, &paint);
}

void EditControl::PaintLine(HDC dc, size_t line, int y, bool showSelection, COLORREF text,
                            COLORREF background) {
    const EditLine& l = lines_.Line(line);
    const std::u16string shown = DisplayText(l.start, l.length);
    const std::vector<int> offsets = LineOffsets(dc, line);
    const int x0 = int(format_.left) - scrollX_;
    // Equal bounds mean that nothing is selected here. A line at 10 of length 5 with a selection
    // from 12 to 30 gives columns 2 to 5; a selection covering just the line's CR LF gives none.
    size_t selectFrom = l.length, selectTo = l.length;
    if (showSelection && buffer_.HasSelection() && buffer_.SelectionEnd() > l.start &&
        buffer_.SelectionStart() < l.start + l.length) {
        selectFrom = std::max(buffer_.SelectionStart(), l.start) - l.start;
        selectTo = std::min(buffer_.SelectionEnd(), l.start + l.length) - l.start;
        RECT band{x0 + offsets[selectFrom], y, x0 + offsets[selectTo], y + lineHeight_};
        RECT visible;
        if (IntersectRect(&visible, &band, &format_))
            FillRect(dc, &visible, GetSysColorBrush(COLOR_HIGHLIGHT));
    }
    SetBkMode(dc, TRANSPARENT);
    SetBkColor(dc, background);
    size_t i = 0;
    while (i < shown.size()) {
        if (shown[i] == u'\t') {
            ++i;
            continue;
        }
        const bool selected = i >= selectFrom && i < selectTo;
        size_t end = i;
        // A run ends at a tab or where the selection begins or ends, so it has one colour and
        // starts at its own offset. Tabs draw no glyph, but a selected one shows as part of the
        // band.
        while (end < shown.size() && shown[end] != u'\t' && (end >= selectFrom && end < selectTo) == selected)
            ++end;
        SetTextColor(dc, selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : text);
        ExtTextOutW(dc, x0 + offsets[i], y, ETO_CLIPPED, &format_, shown.data() + i, UINT(end - i), nullptr);
        i = end;
    }
}

}  // namespace platform::controls
