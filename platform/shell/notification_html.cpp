/*
 * Turns a notification's HTML subset into a flat list of runs, each with the style and alignment
 * in force when it was stored. ParseNotificationHtml walks the text once from left to right and
 * hands characters, decoded entities and tags to a Reader, which keeps the open styles as state.
 * ReadTag and ReadEntity return the position they were given when they find nothing readable, and
 * the character there then counts as plain text. No input is refused: unknown tags vanish, while
 * an unfinished comment or skipped element swallows the rest.
 */
#include "platform/shell/notification_html.h"

#include <algorithm>
#include <cstdint>

namespace platform::shell {
namespace {

// Longest entity name looked at after '&' ("&#1114111;" is the longest one read).
constexpr size_t kMaxEntity = 10;
// Longest tag read; a longer one is text. Bounds the look-ahead so that reading stays linear
// whatever the text holds.
constexpr size_t kMaxTag = 1024;

// Changes ASCII letters alone, which is enough for the names compared here.
char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}
// The no-break space is left out on purpose of its meaning: it is never merged with other blanks
// and never breaks a line.
bool IsSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f';
}
bool IsNameChar(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' ||
           c == u'_' || c == u':';
}

std::u16string LowerText(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& c : out) c = Lower(c);
    return out;
}

// Zero, surrogates and values past U+10FFFF become U+FFFD. Above U+FFFF a pair is written: U+1F600
// less 0x10000 is 0xF600, which gives 0xD83D and 0xDE00.
void AppendCodePoint(std::u16string& out, uint32_t cp) {
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x10000) {
        out.push_back(char16_t(cp));
    } else {
        cp -= 0x10000;
        out.push_back(char16_t(0xD800 + (cp >> 10)));
        out.push_back(char16_t(0xDC00 + (cp & 0x3FF)));
    }
}

// The entity at html[pos] == '&': appends what it stands for and returns the index after it,
// or returns pos when it is no entity this reader knows.
size_t ReadEntity(std::u16string_view html, size_t pos, std::u16string& out) {
    // Looks at no more than 12 characters from the '&', so a text full of ampersands is not
    // searched to its end for each one.
    const size_t semicolon =
        html.substr(0, pos + std::min(kMaxEntity + 2, html.size() - pos)).find(u';', pos + 1);
    if (semicolon == std::u16string_view::npos) return pos;
    // Lower case lets "&AMP;" and "&#X41;" be read as well.
    const std::u16string name = LowerText(html.substr(pos + 1, semicolon - pos - 1));
    if (name.size() >= 2 && name[0] == u'#') {
        const bool hex = name[1] == u'x';
        // "&#x;" has no digits and stays text.
        if (hex && name.size() == 2) return pos;
        uint32_t value = 0;
        for (size_t i = hex ? 2 : 1; i < name.size(); ++i) {
            const char16_t c = name[i];
            uint32_t digit;
            if (c >= u'0' && c <= u'9')
                digit = c - u'0';
            else if (hex && c >= u'a' && c <= u'f')
                digit = c - u'a' + 10;
            else
                return pos;
            // "&#x41;" gives 4, then 4 * 16 + 1 = 65, the letter A.
            value = value * (hex ? 16 : 10) + digit;
            // Once over the limit the value stays over it, and 0x110000 * 16 + 15 still fits 32
            // bits, so further digits cannot wrap it round to a valid character.
            if (value > 0x10FFFF) value = 0x110000;  // saturates; becomes U+FFFD
        }
        AppendCodePoint(out, value);
        return semicolon + 1;
    }
    static constexpr struct {
        const char16_t* name;
        char16_t value;
    } kNamed[] = {{u"amp", u'&'},  {u"lt", u'<'},    {u"gt", u'>'},
                  {u"quot", u'"'}, {u"apos", u'\''}, {u"nbsp", u'\u00A0'}};
    for (const auto& entry : kNamed)
        if (name == entry.name) {
            out.push_back(entry.value);
            return semicolon + 1;
        }
    return pos;
}

struct Tag {
    std::u16string name;  // lower case
    bool closing = false;
    std::vector<std::pair<std::u16string, std::u16string>> attributes;  // names in lower case

    // The first of several attributes with the same name wins. A missing one and an empty one both
    // give an empty string.
    std::u16string Attribute(std::u16string_view wanted) const {
        for (const auto& [key, value] : attributes)
            if (key == wanted) return value;
        return {};
    }
};

// The tag at html[pos] == '<'; returns the index after its '>', or pos when none follows.
size_t ReadTag(std::u16string_view whole, size_t pos, Tag& tag) {
    // Cuts only the far end, so indices into html are also indices into whole.
    const std::u16string_view html = whole.substr(0, pos + std::min(kMaxTag, whole.size() - pos));
    size_t i = pos + 1;
    if (i < html.size() && html[i] == u'/') {
        tag.closing = true;
        ++i;
    }
    const size_t nameStart = i;
    while (i < html.size() && IsNameChar(html[i])) ++i;
    // No name follows, as in "a < b", so the '<' is text.
    if (i == nameStart) return pos;
    tag.name = LowerText(html.substr(nameStart, i - nameStart));
    while (i < html.size() && html[i] != u'>') {
        // Passes over blanks and stray characters, among them the slash of "<br/>".
        if (!IsNameChar(html[i])) {
            ++i;
            continue;
        }
        const size_t keyStart = i;
        while (i < html.size() && IsNameChar(html[i])) ++i;
        std::u16string key = LowerText(html.substr(keyStart, i - keyStart));
        while (i < html.size() && IsSpace(html[i])) ++i;
        // Stays empty for an attribute without '='.
        std::u16string value;
        if (i < html.size() && html[i] == u'=') {
            ++i;
            while (i < html.size() && IsSpace(html[i])) ++i;
            if (i < html.size() && (html[i] == u'"' || html[i] == u'\'')) {
                const char16_t quote = html[i++];
                const size_t end = html.find(quote, i);
                // A quoted value may contain '>', so without its closing quote the tag's end
                // cannot be told. tag is then partly filled, and callers must look at the returned
                // index first.
                if (end == std::u16string_view::npos) return pos;
                value.assign(html.substr(i, end - i));
                i = end + 1;
            } else {
                const size_t valueStart = i;
                while (i < html.size() && !IsSpace(html[i]) && html[i] != u'>') ++i;
                value.assign(html.substr(valueStart, i - valueStart));
            }
        }
        tag.attributes.emplace_back(std::move(key), std::move(value));
    }
    // The text or the look-ahead ended before a '>'.
    if (i >= html.size()) return pos;
    return i + 1;
}

// Collects text until something changes its style. A run has a single style, so Flush must come
// before any change to the state that Styled reads; otherwise text already read would take on the
// new style.
class Reader {
  public:
    std::vector<HtmlRun> runs;

    // Folds a series of blanks into one. The flag outlives Flush, so "a <b> b" gives "a " and "b"
    // with one blank between them.
    void Char(char16_t c) {
        if (IsSpace(c)) {
            if (!pendingSpace_) text_.push_back(u' ');
            pendingSpace_ = true;
            return;
        }
        pendingSpace_ = false;
        text_.push_back(c);
    }
    // Entities pass through Char too, so "&#32;" folds like a typed blank.
    void Text(const std::u16string& text) {
        for (char16_t c : text) Char(c);
    }

    void Apply(const Tag& tag) {
        const std::u16string& n = tag.name;
        if (n == u"b" || n == u"strong") {
            Flush();
            // A depth, so in "<b><strong>x</b>y" the y is still bold. A stray closing tag does not
            // take it below zero.
            bold_ += tag.closing ? (bold_ > 0 ? -1 : 0) : 1;
        } else if (n == u"font") {
            Flush();
            if (tag.closing) {
                if (!fonts_.empty()) fonts_.pop_back();
            } else {
                const std::u16string size = tag.Attribute(u"size");
                // Only a relative size such as "-1" is small. Every opening tag pushes an entry,
                // so that its closing tag restores the font around it.
                fonts_.push_back(!size.empty() && size[0] == u'-');
            }
        } else if (n == u"a") {
            Flush();
            // Links do not nest: a new one replaces the open one, and any closing tag ends it.
            link_ = tag.closing ? std::u16string() : tag.Attribute(u"href");
        } else if (n == u"br") {
            Push(HtmlRun::LineBreak);
        } else if (n == u"hr") {
            Push(HtmlRun::Rule);
        } else if (n == u"input" && !tag.closing) {
            // Other kinds of input leave no trace.
            if (LowerText(tag.Attribute(u"type")) != u"button") return;
            Push(HtmlRun::Button);
            // Push stored the button last, after any waiting text, so back() is the button.
            runs.back().text = tag.Attribute(u"value");
            runs.back().reference = tag.Attribute(u"name");
        } else if (n == u"div") {
            // Comes before the alignment changes, so waiting text keeps that of its own div.
            Push(HtmlRun::BlockEnd);
            if (tag.closing) {
                if (!divs_.empty()) divs_.pop_back();
            } else {
                divs_.push_back(LowerText(tag.Attribute(u"align")) == u"right");
            }
        } else if (n == u"td" || n == u"th") {
            Flush();
            cellRight_ = !tag.closing && LowerText(tag.Attribute(u"align")) == u"right";
            // Cells of a row share a line, and this blank keeps their texts apart.
            if (!tag.closing) Char(u' ');
        } else if (n == u"p" || n == u"tr" || n == u"table") {
            cellRight_ = false;
            Push(HtmlRun::BlockEnd);
        }
    }

    // Does nothing without waiting text, so no empty text run is stored.
    void Flush() {
        if (text_.empty()) return;
        HtmlRun run = Styled(HtmlRun::Text);
        run.text = std::move(text_);
        run.reference = link_;
        runs.push_back(std::move(run));
        text_.clear();
    }

  private:
    HtmlRun Styled(HtmlRun::Kind kind) const {
        HtmlRun run;
        run.kind = kind;
        run.bold = bold_ > 0;
        // The innermost open font decides, and likewise the innermost div below.
        run.small = !fonts_.empty() && fonts_.back();
        run.right = cellRight_ || (!divs_.empty() && divs_.back());
        return run;
    }
    void Push(HtmlRun::Kind kind) {
        Flush();
        runs.push_back(Styled(kind));
        pendingSpace_ = true;  // blanks after a break start nothing
    }

    std::u16string text_;
    std::u16string link_;
    bool pendingSpace_ = true;
    int bold_ = 0;
    std::vector<bool> fonts_;  // small or not, per open <font>
    std::vector<bool> divs_;   // right-aligned or not, per open <div>
    bool cellRight_ = false;
};

// Skips to after the closing tag `name` from pos; the end of the text when there is none.
size_t SkipElement(std::u16string_view html, size_t pos, std::u16string_view name) {
    while (true) {
        // Inside the element only closing tags matter. One with another name is stepped over, so
        // "</b>" within a script does not end it.
        const size_t open = html.find(u"</", pos);
        if (open == std::u16string_view::npos) return html.size();
        Tag tag;
        const size_t after = ReadTag(html, open, tag);
        if (after != open && tag.name == name) return after;
        pos = open + 2;
    }
}

}  // namespace

std::vector<HtmlRun> ParseNotificationHtml(std::u16string_view html) {
    Reader reader;
    size_t pos = 0;
    while (pos < html.size()) {
        const char16_t c = html[pos];
        if (c == u'<') {
            // Tested before the shorter "<!" below, which would end a comment at the first '>'
            // inside it.
            if (html.substr(pos, 4) == u"<!--") {
                const size_t end = html.find(u"-->", pos + 4);
                pos = end == std::u16string_view::npos ? html.size() : end + 3;
                continue;
            }
            if (html.substr(pos, 2) == u"<!") {
                const size_t end = html.find(u'>', pos);
                pos = end == std::u16string_view::npos ? html.size() : end + 1;
                continue;
            }
            Tag tag;
            const size_t after = ReadTag(html, pos, tag);
            if (after != pos) {
                // What these elements hold is not meant to be read as text, so it is dropped along
                // with the tags.
                if (!tag.closing && (tag.name == u"style" || tag.name == u"script" || tag.name == u"title"))
                    pos = SkipElement(html, after, tag.name);
                else {
                    reader.Apply(tag);
                    pos = after;
                }
                continue;
            }
        } else if (c == u'&') {
            std::u16string entity;
            const size_t after = ReadEntity(html, pos, entity);
            if (after != pos) {
                reader.Text(entity);
                pos = after;
                continue;
            }
        }
        // Also reached by a '<' or '&' that starts nothing readable, which then shows as itself.
        reader.Char(c);
        ++pos;
    }
    // Text after the last tag is still waiting in the reader.
    reader.Flush();
    return std::move(reader.runs);
}

}  // namespace platform::shell
