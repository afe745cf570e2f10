// Notification bubbles: the shell's list of notifications and the bubble window that shows one
// at the top of the screen, laid out from its HTML subset.
#include <algorithm>
#include <cstring>
#include <mutex>

#include "platform/gdi.h"
#include "platform/resources.h"
#include "platform/shell.h"
#include "platform/shell/notification_html.h"

namespace platform::shell {
namespace {

inline constexpr const WCHAR* kBubbleClass = u"NotificationBubble";
// Private to the bubble class: hide and forget, sent by whichever thread removes it.
constexpr UINT kDestroyMessage = WM_APP + 1;
// Timer ids are per window, so every bubble can use the same one.
constexpr UINT_PTR kTimeoutTimer = 1;
constexpr int kMargin = 4;        // screen edge to bubble, bubble edge to content
constexpr int kTitleHeight = 18;  // at 96 dots per inch
constexpr int kKeyHeight = 20;
// Show starts no timer for this duration, nor for 0, so such a bubble stays until it is tapped
// away or removed.
constexpr DWORD kNoTimeout = DWORD(-1);

// One listed notification, identified by clsid and id together. The strings are copies, so the
// caller's buffers need not outlive the call. bubble is null while nothing is on screen; Hide then
// also empties pieces, which LayOut fills again when the bubble is next shown.
struct Notification {
    GUID clsid{};
    DWORD id = 0;
    SHNP priority = SHNP_INFORM;
    DWORD duration = 0;
    HICON icon = nullptr;
    DWORD flags = 0;
    HWND sink = nullptr;
    LPARAM lParam = 0;
    std::u16string html;
    std::u16string title;
    // present records that the caller gave a title pointer at all; text may still be empty or
    // blank, which LayOut treats as nothing to show.
    struct Key {
        bool present = false;
        std::u16string text;
        WPARAM command = 0;
        DWORD flags = 0;
    } keys[2];
    HWND bubble = nullptr;
    std::vector<BubblePiece> pieces;  // client coordinates of the bubble
};

// Not recursive, and a sink may call the SHNotification functions while it handles WM_NOTIFY, so
// no message is sent while this is held. The pattern throughout is to copy what is needed under
// the lock, release it, then act.
std::mutex g_lock;
// Adding or erasing an entry can move the others, so a pointer into this vector is good only while
// the lock stays held.
std::vector<Notification> g_notifications;  // g_lock

// The caller holds g_lock, here and in FindByWindow. Null means the pair is not listed.
Notification* Find(const GUID& clsid, DWORD id) {
    for (Notification& n : g_notifications)
        if (n.clsid == clsid && n.id == id) return &n;
    return nullptr;
}
// Pass a real window: entries without a bubble hold null and would match a null handle. A window
// that Hide has detached is no longer found.
Notification* FindByWindow(HWND bubble) {
    for (Notification& n : g_notifications)
        if (n.bubble == bubble) return &n;
    return nullptr;
}

std::u16string Text(LPCWSTR text) {
    return text ? std::u16string(text) : std::u16string();
}

// Replaces both keys as a whole, so a key without a title in the new data loses the text it had
// before.
void TakeKeys(Notification& n, const SHNOTIFICATIONDATA& data) {
    for (int i = 0; i < 2; ++i) {
        Notification::Key& key = n.keys[i];
        key.present = data.rgskn[i].pszTitle != nullptr;
        key.text = Text(data.rgskn[i].pszTitle);
        key.command = data.rgskn[i].skc.wpCmd;
        key.flags = data.rgskn[i].skc.grfFlags;
    }
}

// The eight fonts a bubble can need, one for each mix of bold, small and underline at a given
// resolution. It owns the handles, hence no copying: two owners would delete the same fonts twice.
class Fonts {
  public:
    explicit Fonts(int dpi) {
        for (int bold = 0; bold < 2; ++bold)
            for (int small = 0; small < 2; ++small)
                for (int underline = 0; underline < 2; ++underline) {
                    LOGFONTW font{};
                    // Points to pixels, where 72 points make an inch. The minus sign asks for
                    // character height rather than cell height. At 96 dots per inch 8 points give
                    // 8 * 96 / 72 = 10 pixels and 7 points give 9, both rounded down.
                    font.lfHeight = -((small ? 7 : 8) * dpi / 72);
                    font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
                    font.lfUnderline = BYTE(underline);
                    // sizeof counts the terminating zero, so the name is copied complete.
                    std::memcpy(font.lfFaceName, u"Tahoma", sizeof(u"Tahoma"));
                    fonts_[bold][small][underline] = CreateFontIndirectW(&font);
                }
    }
    // A font must not be deleted while a device context has it selected. LayOut and Paint both
    // finish with their context before their Fonts goes out of scope.
    ~Fonts() {
        for (auto& a : fonts_)
            for (auto& b : a)
                for (HFONT f : b) DeleteObject(f);
    }
    Fonts(const Fonts&) = delete;
    Fonts& operator=(const Fonts&) = delete;
    HFONT Get(bool bold, bool small, bool underline) const { return fonts_[bold][small][underline]; }

  private:
    HFONT fonts_[2][2][2]{};
};

// Vertical resolution of the screen, with 96 as the fallback so that callers never scale by zero
// or a negative number.
int Dpi() {
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi > 0 ? dpi : 96;
}
// Rounds down: the 18 pixel title bar becomes 18 * 120 / 96 = 22 at 120 dots per inch.
int Scaled(int pixels96) {
    return pixels96 * Dpi() / 96;
}

// Leaves the piece's font selected in dc. Links are measured underlined because Paint draws them
// with that same font, so the measured and drawn widths agree.
SIZE Measure(HDC dc, const Fonts& fonts, const BubblePiece& piece) {
    SelectObject(dc, fonts.Get(piece.bold, piece.small, piece.kind == BubblePiece::Link));
    SIZE size{0, 0};
    GetTextExtentPoint32W(dc, piece.text.c_str(), int(piece.text.size()), &size);
    // Text without a measured height, such as an empty button label, still takes the height of its
    // font.
    if (size.cy == 0) {
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc, &metrics);
        size.cy = metrics.tmHeight;
    }
    return size;
}

// Lays the runs out in lines of `width` pixels from (left, top); returns the bottom.
class Layout {
  public:
    // Borrows dc and fonts, which must outlive the layout. top_ starts at the first line and moves
    // down as lines are closed, so it is always the top of the line being filled.
    Layout(HDC dc, const Fonts& fonts, int left, int top, int width)
        : dc_(dc), fonts_(fonts), left_(left), width_(width), top_(top) {}

    // A line break adds height even on an empty line, so two in a row leave a gap. Block ends only
    // close a line that has something on it, so nested or repeated blocks add no space.
    void Add(const HtmlRun& run) {
        switch (run.kind) {
            case HtmlRun::LineBreak:
                EndLine(true);
                break;
            case HtmlRun::BlockEnd:
                EndLine(false);
                break;
            case HtmlRun::Rule: {
                EndLine(false);
                BubblePiece rule;
                rule.kind = BubblePiece::Rule;
                // At 96 dots per inch a rule takes 3 pixels above, 1 for itself and 3 below: with
                // top_ at 40 it covers 43 to 44 and the next line starts at 47.
                const int gap = Scaled(3);
                rule.rect = RECT{left_, top_ + gap, left_ + width_, top_ + gap + 1};
                pieces.push_back(rule);
                top_ += 2 * gap + 1;
                break;
            }
            case HtmlRun::Button: {
                // The label is placed whole, blanks included, so a button never breaks across
                // lines as text does.
                BubblePiece button = Styled(run, BubblePiece::Button, run.text);
                Place(button, Scaled(6), Scaled(4));
                break;
            }
            case HtmlRun::Text:
                AddWords(run);
                break;
        }
    }

    // Closes the line still open. Call it before reading pieces, or the last line is missing from
    // them.
    int Finish() {
        EndLine(false);
        return top_;
    }

    std::vector<BubblePiece> pieces;

  private:
    static BubblePiece Styled(const HtmlRun& run, BubblePiece::Kind kind, std::u16string text) {
        BubblePiece piece;
        piece.kind = kind;
        piece.text = std::move(text);
        piece.reference = run.reference;
        piece.bold = run.bold;
        piece.small = run.small;
        return piece;
    }

    // Cuts the run after each blank, so "one two" is placed as "one " and "two" and can wrap
    // between them.
    void AddWords(const HtmlRun& run) {
        const BubblePiece::Kind kind = run.reference.empty() ? BubblePiece::Text : BubblePiece::Link;
        size_t pos = 0;
        while (pos < run.text.size()) {
            size_t end = run.text.find(u' ', pos);
            if (end == std::u16string::npos)
                end = run.text.size();
            else
                ++end;  // the blank stays with its word
            std::u16string word = run.text.substr(pos, end - pos);
            pos = end;
            // A lone blank at the start of a line would only indent it, for example the one the
            // reader puts before a table cell.
            if (line_.empty() && word == u" ") continue;
            BubblePiece piece = Styled(run, kind, std::move(word));
            right_ = run.right;
            Place(piece, 0, 0);
        }
    }

    // Puts a piece on the line, padded by (padX, padY) on each side, wrapping first when it
    // does not fit; a piece wider than the line is clipped to it.
    void Place(BubblePiece piece, int padX, int padY) {
        const SIZE size = Measure(dc_, fonts_, piece);
        // With a width of 200, a piece 30 wide at x_ 180 moves to a new line. One 250 wide is cut
        // to 200 and gets a line to itself, since the check for an empty line keeps it from
        // wrapping first.
        const int w = std::min(int(size.cx) + 2 * padX, width_), h = size.cy + 2 * padY;
        if (x_ + w > width_ && !line_.empty()) EndLine(false);
        // Words of one style that follow each other are one piece.
        if (!line_.empty() && padX == 0 && line_.back().kind == piece.kind &&
            line_.back().bold == piece.bold && line_.back().small == piece.small &&
            line_.back().reference == piece.reference && piece.kind != BubblePiece::Button) {
            // Joining saves pieces and makes a link of several words one tap target per line.
            // Style and reference have to match, because a piece has just one of each.
            line_.back().text += piece.text;
            line_.back().rect.right += w;
        } else {
            // Until EndLine runs, the rectangle is relative to the line: x counts from 0, top is 0
            // and bottom holds the piece's height.
            piece.rect = RECT{x_, 0, x_ + w, h};
            line_.push_back(std::move(piece));
        }
        x_ += w;
        lineHeight_ = std::max(lineHeight_, h);
    }

    // Moves the open line into pieces at its final position and starts a new one. On an empty line
    // it adds height only when evenWhenEmpty is set.
    void EndLine(bool evenWhenEmpty) {
        if (line_.empty()) {
            if (evenWhenEmpty) top_ += lineHeight_ ? lineHeight_ : EmptyLineHeight();
            lineHeight_ = 0;
            return;
        }
        // A trailing blank takes no room, so right-aligned text ends at the edge.
        BubblePiece& last = line_.back();
        if (last.kind != BubblePiece::Button && !last.text.empty() && last.text.back() == u' ') {
            last.text.pop_back();
            // Measured again as a whole, because the piece may have been joined from several
            // words.
            last.rect.right = last.rect.left + Measure(dc_, fonts_, last).cx;
            x_ = last.rect.right;
        }
        // A right-aligned line that ends at 150 of 200 moves 50 to the right.
        const int shift = right_ ? std::max(0, width_ - x_) : 0;
        for (BubblePiece& piece : line_) {
            const int h = piece.rect.bottom;
            piece.rect = RECT{left_ + shift + piece.rect.left, top_ + lineHeight_ - h,
                              left_ + shift + piece.rect.right, top_ + lineHeight_};
            pieces.push_back(std::move(piece));
        }
        top_ += lineHeight_;
        line_.clear();
        x_ = 0;
        lineHeight_ = 0;
        right_ = false;
    }

    // An empty line is as high as plain text, whatever style surrounds it.
    int EmptyLineHeight() const {
        SelectObject(dc_, fonts_.Get(false, false, false));
        TEXTMETRICW metrics{};
        GetTextMetricsW(dc_, &metrics);
        return metrics.tmHeight;
    }

    HDC dc_;
    const Fonts& fonts_;
    int left_, width_, top_;
    // The open line, in the line-relative coordinates that Place gives; EndLine empties it.
    std::vector<BubblePiece> line_;
    int x_ = 0;
    int lineHeight_ = 0;
    bool right_ = false;
};

// Lays out the notification for a bubble `width` wide; gives the pieces in client coordinates
// and the bubble's height.
int LayOut(Notification& n, int width) {
    // Show calls this with g_lock held, as it reads the entry and replaces its pieces.
    const Fonts fonts(Dpi());
    // A memory context used just for measuring; nothing is drawn into it.
    HDC dc = CreateCompatibleDC(nullptr);
    const int margin = Scaled(kMargin), titleHeight = Scaled(kTitleHeight);
    std::vector<BubblePiece> pieces;
    BubblePiece title;
    title.text = n.title;
    title.bold = true;
    // The title runs from the left margin to one margin short of the close box. Its top of 0 is
    // also how Paint tells it from body text, which starts below the title bar.
    title.rect = RECT{margin, 0, width - titleHeight - margin, titleHeight};
    // The icon stands before the title, centred in the bar.
    platform::Image icon;
    // When the icon has no image to give, the title keeps its place at the margin.
    if (n.icon && platform::GetIconImage(n.icon, icon)) title.rect.left += icon.width + margin;
    pieces.push_back(title);
    BubblePiece close;
    close.kind = BubblePiece::CloseBox;
    // A square as high as the title bar, in its right corner.
    close.rect = RECT{width - titleHeight, 0, width, titleHeight};
    pieces.push_back(close);
    Layout layout(dc, fonts, margin, titleHeight + margin, width - 2 * margin);
    for (const HtmlRun& run : ParseNotificationHtml(n.html)) layout.Add(run);
    // Finish has to come before the loop below, which takes the pieces it completes.
    int bottom = layout.Finish() + margin;
    for (BubblePiece& piece : layout.pieces) pieces.push_back(std::move(piece));
    // A key with a blank title shows nothing to tap; with no other key the bubble has no bar.
    const auto shown = [](const Notification::Key& key) {
        return key.present && key.text.find_first_not_of(u' ') != std::u16string::npos;
    };
    if (shown(n.keys[0]) || shown(n.keys[1])) {
        const int keyHeight = Scaled(kKeyHeight);
        for (int i = 0; i < 2; ++i) {
            if (!shown(n.keys[i])) continue;
            BubblePiece key;
            key.kind = BubblePiece::SoftKey;
            key.text = n.keys[i].text;
            // Also the mark by which Paint greys a disabled key, as a piece has no field of its
            // own for that.
            key.bold = !(n.keys[i].flags & NOTIF_SOFTKEY_FLAGS_DISABLED);  // enabled keys stand out
            // Each key keeps its own half, even when the other is not shown: in a bubble 232 wide
            // the first covers 0 to 116 and the second 116 to 232.
            key.rect = RECT{i * width / 2, bottom, (i + 1) * width / 2, bottom + keyHeight};
            pieces.push_back(key);
        }
        bottom += keyHeight;
    }
    DeleteDC(dc);
    n.pieces = std::move(pieces);
    // The full height of the content, which may exceed the screen; Show limits the window.
    return bottom;
}

// Draws from a copy taken under the lock, so a slow paint holds up no other thread. A window whose
// entry is already gone gets its background and frame but no pieces.
void Paint(HWND window) {
    PAINTSTRUCT paint;
    HDC dc = BeginPaint(window, &paint);
    std::vector<BubblePiece> pieces;
    DWORD flags = 0;
    HICON icon = nullptr;
    {
        std::lock_guard guard(g_lock);
        if (const Notification* n = FindByWindow(window)) {
            pieces = n->pieces;
            flags = n->flags;
            icon = n->icon;
        }
    }
    RECT client;
    GetClientRect(window, &client);
    // Has to cover the whole client area, because WM_ERASEBKGND leaves the old pixels in place.
    FillRect(dc, &client, GetSysColorBrush(COLOR_INFOBK));
    const int titleHeight = Scaled(kTitleHeight);
    RECT titleBar{0, 0, client.right, titleHeight};
    FillRect(dc, &titleBar, GetSysColorBrush(COLOR_ACTIVECAPTION));
    if (platform::Image image; icon && platform::GetIconImage(icon, image))
        DrawIcon(dc, Scaled(kMargin), (titleHeight - image.height) / 2, icon);
    // This brush is created here and must be deleted; the system colour brushes used elsewhere in
    // this function must not be.
    HBRUSH frame =
        CreateSolidBrush((flags & SHNF_CRITICAL) ? RGB(0xC0, 0, 0) : GetSysColor(COLOR_WINDOWFRAME));
    FrameRect(dc, &client, frame);
    DeleteObject(frame);
    const Fonts fonts(Dpi());
    // Keeps the fills under the text visible instead of a box in the background colour.
    SetBkMode(dc, TRANSPARENT);
    for (const BubblePiece& piece : pieces) {
        RECT r = piece.rect;
        switch (piece.kind) {
            case BubblePiece::CloseBox: {
                // An X in the title bar's right corner.
                HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_CAPTIONTEXT));
                // The old pen goes back before the new one is deleted, because a selected pen
                // cannot be deleted properly.
                HGDIOBJ old = SelectObject(dc, pen);
                // A third on each side leaves the X in the middle third: 6 pixels of an 18 pixel
                // box.
                const int inset = (r.bottom - r.top) / 3;
                MoveToEx(dc, r.left + inset, r.top + inset, nullptr);
                LineTo(dc, r.right - inset, r.bottom - inset);
                // LineTo leaves out its end point. In a box from 214 to 232 the first stroke
                // covers x 220 to 225, so this one starts at 225 and ends at 219 to cover the same
                // columns.
                MoveToEx(dc, r.right - inset - 1, r.top + inset, nullptr);
                LineTo(dc, r.left + inset - 1, r.bottom - inset);
                SelectObject(dc, old);
                DeleteObject(pen);
                break;
            }
            case BubblePiece::Rule:
                FillRect(dc, &r, GetSysColorBrush(COLOR_GRAYTEXT));
                break;
            case BubblePiece::Button:
            case BubblePiece::SoftKey:
                FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
                FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
                SelectObject(dc, fonts.Get(piece.bold, piece.small, false));
                // Only a soft key that is not bold is disabled. A button in the text may well be
                // in normal weight and still work, so the kind is checked too.
                SetTextColor(dc,
                             GetSysColor(piece.kind == BubblePiece::SoftKey && !piece.bold ? COLOR_GRAYTEXT
                                                                                           : COLOR_BTNTEXT));
                // DT_NOPREFIX draws an ampersand as it is instead of underlining the letter after
                // it.
                DrawTextW(dc, piece.text.c_str(), int(piece.text.size()), &r,
                          DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_NOPREFIX);
                break;
            case BubblePiece::Text:
            case BubblePiece::Link: {
                const bool title = r.top == 0;
                SelectObject(dc, fonts.Get(piece.bold, piece.small, piece.kind == BubblePiece::Link));
                SetTextColor(dc, title                             ? GetSysColor(COLOR_CAPTIONTEXT)
                                 : piece.kind == BubblePiece::Link ? RGB(0, 0, 0xE0)
                                                                   : GetSysColor(COLOR_INFOTEXT));
                // Body text was measured before it was placed, while the title's width was never
                // checked against its space, so it is the one that may need an ellipsis.
                DrawTextW(dc, piece.text.c_str(), int(piece.text.size()), &r,
                          DT_SINGLELINE | DT_NOPREFIX | (title ? DT_VCENTER | DT_END_ELLIPSIS : 0));
                break;
            }
        }
    }
    EndPaint(window, &paint);
}

// Does nothing without a sink. SendMessageW returns after the sink has handled the message, so the
// notice and the link text may live on the caller's stack. Call it without g_lock, since the sink
// may come back into this code.
void Notify(HWND sink, DWORD id, UINT code, LPARAM lParam, const std::u16string* link, BOOL timeout) {
    if (!sink) return;
    NMSHN notice{};
    notice.hdr.hwndFrom = nullptr;
    notice.hdr.idFrom = id;
    notice.hdr.code = code;
    notice.lParam = lParam;
    // A notice carries either the link or the timeout flag: SHNN_LINKSEL passes a link, the other
    // codes pass null.
    if (link)
        notice.pszLink = link->c_str();
    else
        notice.fTimeout = timeout;
    SendMessageW(sink, WM_NOTIFY, id, reinterpret_cast<LPARAM>(&notice));
}

// Hides the bubble of `window`; the notification stays listed.
void Hide(HWND window) {
    {
        std::lock_guard guard(g_lock);
        if (Notification* n = FindByWindow(window)) {
            // Detached before it is destroyed, so no other thread picks up the handle of a dying
            // window.
            n->bubble = nullptr;
            n->pieces.clear();
        }
    }
    // Only the thread that created a window can destroy it; BubbleProc, the source of all calls to
    // Hide, runs on that thread.
    DestroyWindow(window);
}

// Finds the tapped piece and copies all it needs under the lock, then acts with the lock free. By
// then the entry may change or vanish without harm to this tap.
void OnTap(HWND window, POINT point) {
    BubblePiece hit;
    bool found = false;
    HWND sink = nullptr;
    DWORD id = 0;
    LPARAM lParam = 0;
    WPARAM keyCommand[2] = {};
    bool keyEnabled[2] = {};
    {
        std::lock_guard guard(g_lock);
        const Notification* n = FindByWindow(window);
        if (!n) return;
        sink = n->sink;
        id = n->id;
        lParam = n->lParam;
        for (int i = 0; i < 2; ++i) {
            keyCommand[i] = n->keys[i].command;
            keyEnabled[i] = !(n->keys[i].flags & NOTIF_SOFTKEY_FLAGS_DISABLED);
        }
        // The title, plain text and rules ignore taps. The first piece that contains the point
        // wins.
        for (const BubblePiece& piece : n->pieces)
            if (PtInRect(&piece.rect, point) && piece.kind != BubblePiece::Text &&
                piece.kind != BubblePiece::Rule) {
                hit = piece;
                found = true;
                break;
            }
    }
    if (!found) return;
    if (hit.kind == BubblePiece::CloseBox) {
        // The bubble is already gone when the sink hears of it. FALSE tells the sink that the user
        // closed it, where the timer passes TRUE.
        Hide(window);
        Notify(sink, id, SHNN_DISMISS, lParam, nullptr, FALSE);
        return;
    }
    if (hit.kind == BubblePiece::SoftKey) {
        RECT client;
        GetClientRect(window, &client);
        const int index = hit.rect.left * 2 >= client.right ? 1 : 0;
        if (keyEnabled[index]) PostMessageW(sink, WM_COMMAND, keyCommand[index], 0);
        return;
    }
    // "cmd:N" with N a decimal command id; anything else is a link for the sink to follow.
    const std::u16string& ref = hit.reference;
    // One to five digits after the prefix, so at most 99999 and no overflow: "cmd:12" gives
    // command 12, while "cmd:" and "cmd:123456" go to the sink as links. ref belongs to the local
    // copy, so it survives Hide clearing the pieces.
    if (ref.size() > 4 && ref.compare(0, 4, u"cmd:") == 0 && ref.size() <= 9 &&
        std::all_of(ref.begin() + 4, ref.end(), [](char16_t c) { return c >= u'0' && c <= u'9'; })) {
        WPARAM command = 0;
        for (size_t i = 4; i < ref.size(); ++i) command = command * 10 + (ref[i] - u'0');
        Hide(window);
        PostMessageW(sink, WM_COMMAND, command, 0);
        return;
    }
    // Following a link leaves the bubble on screen.
    Notify(sink, id, SHNN_LINKSEL, lParam, &ref, FALSE);
}

// Runs on the thread that called Show for this window, which needs a message loop for painting,
// taps and the timeout to work.
LRESULT BubbleProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_PAINT:
            Paint(window);
            return 0;
        case WM_ERASEBKGND:
            // Claims the background is erased; Paint fills it, which avoids a flash between the
            // two.
            return 1;
        case WM_MOUSEACTIVATE:
            // A tap on the bubble does not take activation from the window the user is working in.
            return MA_NOACTIVATE;
        case WM_LBUTTONUP:
            OnTap(window, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
            return 0;
        case WM_TIMER: {
            if (wParam != kTimeoutTimer) return 0;
            // Windows timers repeat, so it is stopped on its first tick.
            KillTimer(window, kTimeoutTimer);
            HWND sink = nullptr;
            DWORD id = 0;
            LPARAM data = 0;
            {
                std::lock_guard guard(g_lock);
                // Read before Hide, after which the window no longer leads to its entry. If the
                // entry is gone already, sink stays null and Notify sends nothing.
                if (const Notification* n = FindByWindow(window)) {
                    sink = n->sink;
                    id = n->id;
                    data = n->lParam;
                }
            }
            Hide(window);
            Notify(sink, id, SHNN_DISMISS, data, nullptr, TRUE);
            return 0;
        }
        // DestroyBubble sends this so that the window is destroyed on its own thread, whichever
        // thread asked.
        case kDestroyMessage:
            DestroyWindow(window);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

bool RegisterBubbleClass() {
    // Runs once even when several threads arrive together. A failure is remembered as well, and
    // later calls do not try again.
    static const bool registered = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = BubbleProc;
        wc.lpszClassName = kBubbleClass;
        return RegisterClassW(&wc) != 0;
    }();
    return registered;
}

// Shows (or lays out again) the bubble of the notification of `clsid` and `id` on the calling
// thread; called without the lock held.
void Show(const GUID& clsid, DWORD id) {
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const int margin = Scaled(kMargin);
    // On a screen 240 wide with 96 dots per inch this gives 232.
    const int width = (work.right - work.left) - 2 * margin;
    HWND existing = nullptr;
    HWND sink = nullptr;
    DWORD duration = 0;
    LPARAM lParam = 0;
    int height = 0;
    {
        std::lock_guard guard(g_lock);
        Notification* n = Find(clsid, id);
        // Other priorities are listed without a bubble. The entry may also have been removed by
        // another thread since the caller let go of the lock.
        if (!n || n->priority != SHNP_INFORM) return;
        // The lock stays held across LayOut because it stores the pieces in the entry. The cap
        // leaves a margin above and below; content past it is cut off by the window.
        height = std::min(LayOut(*n, width), int(work.bottom - work.top) - 2 * margin);
        existing = n->bubble;
        sink = n->sink;
        duration = n->duration;
        lParam = n->lParam;
    }
    const int x = work.left + margin, y = work.top + margin;
    // The window is already up, so it is fitted to the new pieces and repainted, and the sink gets
    // no second SHNN_SHOW.
    if (existing) {
        SetWindowPos(existing, HWND_TOPMOST, x, y, width, height, SWP_NOACTIVATE);
        InvalidateRect(existing, nullptr, FALSE);
        return;
    }
    if (!RegisterBubbleClass()) return;
    // Created with the lock free, since creation already sends messages to BubbleProc.
    HWND bubble = CreateWindowExW(WS_EX_TOPMOST, kBubbleClass, u"", WS_POPUP, x, y, width, height, nullptr,
                                  nullptr, nullptr, nullptr);
    if (!bubble) return;
    {
        std::lock_guard guard(g_lock);
        // Looked up again, because the earlier pointer could have gone stale while the lock was
        // free.
        if (Notification* n = Find(clsid, id)) n->bubble = bubble;
    }
    // Seconds to milliseconds: a duration of 10 fires after 10000.
    if (duration != 0 && duration != kNoTimeout) SetTimer(bubble, kTimeoutTimer, duration * 1000, nullptr);
    // Shows the bubble without activating it.
    ShowWindow(bubble, SW_SHOWNA);
    Notify(sink, id, SHNN_SHOW, lParam, nullptr, FALSE);
}

// Waits until the window's thread has destroyed it. Never call it with g_lock held: that thread
// may be waiting for the lock in Paint, and neither would go on.
void DestroyBubble(HWND bubble) {
    if (bubble) SendMessageW(bubble, kDestroyMessage, 0, 0);
}

}  // namespace
}  // namespace platform::shell

using namespace platform::shell;

// Adds an entry, or replaces the one with the same clsid and id, so a pair is never listed twice.
LRESULT SHNotificationAdd(SHNOTIFICATIONDATA* data) {
    if (!data) return E_INVALIDARG;
    HWND old = nullptr;
    {
        std::lock_guard guard(g_lock);
        Notification* n = Find(data->clsid, data->dwID);
        if (!n) n = &g_notifications.emplace_back();
        // Saved before the reset below wipes the handle, or the old window could no longer be
        // reached.
        old = n->bubble;
        *n = Notification{};
        n->clsid = data->clsid;
        n->id = data->dwID;
        n->priority = data->npPriority;
        n->duration = data->csDuration;
        n->icon = data->hicon;
        n->flags = data->grfFlags;
        n->sink = data->hwndSink;
        n->lParam = data->lParam;
        n->html = Text(data->pszHTML);
        n->title = Text(data->pszTitle);
        TakeKeys(*n, *data);
    }
    // The old window goes first; its entry holds a null bubble by now, so Show creates a new
    // window with a new timeout and a new SHNN_SHOW.
    DestroyBubble(old);
    Show(data->clsid, data->dwID);
    return S_OK;
}

// Changes just the fields named in mask and fails when the pair is not listed.
LRESULT SHNotificationUpdate(DWORD mask, SHNOTIFICATIONDATA* data) {
    if (!data) return E_INVALIDARG;
    bool shown = false;
    {
        std::lock_guard guard(g_lock);
        Notification* n = Find(data->clsid, data->dwID);
        if (!n) return E_INVALIDARG;
        if (mask & SHNUM_PRIORITY) n->priority = data->npPriority;
        if (mask & SHNUM_DURATION) n->duration = data->csDuration;
        if (mask & SHNUM_ICON) n->icon = data->hicon;
        if (mask & SHNUM_HTML) n->html = Text(data->pszHTML);
        if (mask & SHNUM_TITLE) n->title = Text(data->pszTitle);
        if (mask & SHNUM_SOFTKEYS) TakeKeys(*n, *data);
        if (mask & SHNUM_FLAGS) n->flags = data->grfFlags;
        shown = n->bubble != nullptr;
    }
    // A notification without a bubble is changed in the list alone; an update does not bring it
    // back on screen.
    if (shown) Show(data->clsid, data->dwID);
    return S_OK;
}

LRESULT SHNotificationRemove(const GUID* clsid, DWORD id) {
    if (!clsid) return E_INVALIDARG;
    HWND bubble = nullptr;
    {
        std::lock_guard guard(g_lock);
        auto found = std::find_if(g_notifications.begin(), g_notifications.end(),
                                  [&](const Notification& n) { return n.clsid == *clsid && n.id == id; });
        if (found == g_notifications.end()) return E_INVALIDARG;
        // Copied out because erase ends the entry. The window is destroyed after the lock is
        // released, and the sink gets no notice of the removal.
        bubble = found->bubble;
        g_notifications.erase(found);
    }
    DestroyBubble(bubble);
    return S_OK;
}

namespace platform {

// A snapshot: the list may change as soon as this returns.
std::vector<NotificationState> Notifications() {
    std::lock_guard guard(g_lock);
    std::vector<NotificationState> states;
    for (const Notification& n : g_notifications)
        states.push_back(NotificationState{n.clsid, n.id, n.title, n.html, n.flags, n.sink, n.bubble});
    return states;
}

// Gives the pieces in screen coordinates, or nothing while no bubble is up.
std::vector<BubblePiece> BubblePieces(const GUID& clsid, DWORD id) {
    std::lock_guard guard(g_lock);
    const Notification* n = Find(clsid, id);
    if (!n || !n->bubble) return {};
    std::vector<BubblePiece> pieces = n->pieces;
    RECT window{};
    GetWindowRect(n->bubble, &window);
    // The popup has no border, so its client area starts at the window's corner: a piece at (4,
    // 22) in a window at (4, 30) comes out at (8, 52).
    for (BubblePiece& piece : pieces) OffsetRect(&piece.rect, window.left, window.top);
    return pieces;
}

}  // namespace platform
