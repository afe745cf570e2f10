/*
 * Turns the lexed lines of a resource folder into one ResourceSet. A first pass over all files
 * collects the defines, so that a second pass can parse statements that use names from any file; a
 * last step ties menu bars to their menus and strings, which may be defined after them. Each line
 * is read through a LineReader, which resolves values and attaches the line's position to faults.
 * Block statements are first cut out as a range of lines and then handed to the parser of their
 * kind. The first fault throws CompileError and ends the parse.
 */
#include "resource_parser.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <utility>

#include "dialog_encoder.h"

namespace rc {
namespace {

// A data file larger than this is refused: the largest picture is a few hundred kilobytes,
// and the generated source grows by about six bytes per byte embedded.
constexpr uintmax_t kMaxDataFileSize = 8u << 20;

// MF_ values of menu items.
constexpr unsigned kMenuGrayed = 0x1;
constexpr unsigned kMenuDisabled = 0x2;
constexpr unsigned kMenuChecked = 0x8;
constexpr unsigned kMenuPopup = 0x10;
constexpr unsigned kMenuBarBreak = 0x20;
constexpr unsigned kMenuBreak = 0x40;
constexpr unsigned kMenuSeparator = 0x800;

// Accelerator flags (FVIRTKEY, FNOINVERT, FSHIFT, FCONTROL, FALT).
constexpr uint8_t kAccelVirtKey = 0x1;
constexpr uint8_t kAccelNoInvert = 0x2;
constexpr uint8_t kAccelShift = 0x4;
constexpr uint8_t kAccelControl = 0x8;
constexpr uint8_t kAccelAlt = 0x10;
constexpr unsigned kVirtualKeyF1 = 0x70;  // VK_F1; F2 to F24 follow

// Soft keys: I_IMAGENONE, TBSTATE_ and TBSTYLE_ values.
constexpr int kImageNone = -2;
constexpr unsigned kButtonEnabled = 0x4;
constexpr unsigned kButtonDropDown = 0x8;
constexpr unsigned kButtonAutoSize = 0x10;

// Controls without a style are visible children (WS_CHILD | WS_VISIBLE).
constexpr uint32_t kDefaultControlStyle = 0x50000000;

// One row of a keyword table. Names must be in lower case, because the lookups lower the source
// word but not the table entry.
struct NamedValue {
    const char* name;
    unsigned value;
};

constexpr NamedValue kMenuItemFlags[] = {{"grayed", kMenuGrayed},
                                         {"disabled", kMenuDisabled},
                                         {"checked", kMenuChecked},
                                         {"menubreak", kMenuBreak},
                                         {"menubarbreak", kMenuBarBreak}};
constexpr NamedValue kButtonStates[] = {
    {"checked", 0x1}, {"pressed", 0x2}, {"enabled", kButtonEnabled}, {"hidden", 0x8}};
constexpr NamedValue kButtonStyles[] = {{"button", 0x0},
                                        {"check", 0x2},
                                        {"group", 0x4},
                                        {"dropdown", kButtonDropDown},
                                        {"autosize", kButtonAutoSize}};
constexpr NamedValue kControlClasses[] = {{"button", 0x80},  {"edit", 0x81},      {"static", 0x82},
                                          {"listbox", 0x83}, {"scrollbar", 0x84}, {"combobox", 0x85}};
constexpr NamedValue kModifiers[] = {
    {"ctrl", kAccelControl}, {"control", kAccelControl}, {"shift", kAccelShift}, {"alt", kAccelAlt}};
// Several names may share a code, as "esc" and "escape" do; the lookup goes from name to code
// only, so this is not ambiguous.
constexpr NamedValue kVirtualKeys[] = {
    {"back", 0x08},   {"backspace", 0x08}, {"tab", 0x09},   {"return", 0x0D}, {"enter", 0x0D},
    {"escape", 0x1B}, {"esc", 0x1B},       {"space", 0x20}, {"prior", 0x21},  {"pageup", 0x21},
    {"next", 0x22},   {"pagedown", 0x22},  {"end", 0x23},   {"home", 0x24},   {"left", 0x25},
    {"up", 0x26},     {"right", 0x27},     {"down", 0x28},  {"insert", 0x2D}, {"delete", 0x2E}};

// Changes ASCII letters only and ignores the locale, so the bytes of other UTF-8 characters pass
// through untouched.
std::string Lower(std::string text) {
    for (char& c : text) c = char(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return text;
}

// Returns nullopt for an unknown word rather than 0, since 0 is a real value: the button style
// "button" is 0x0.
template <size_t N>
std::optional<unsigned> LookUp(const NamedValue (&table)[N], const std::string& word) {
    const std::string lower = Lower(word);
    for (const NamedValue& entry : table) {
        if (lower == entry.name) return entry.value;
    }
    return std::nullopt;
}

// Joins a table's names in table order for the "known:" part of a message, so a new row shows up
// there by itself.
template <size_t N>
std::string NamesOf(const NamedValue (&table)[N]) {
    std::string names;
    for (const NamedValue& entry : table) names += (names.empty() ? "" : ", ") + std::string(entry.name);
    return names;
}

// Decimal, or hexadecimal after 0x, optionally negative; at most 32 bits of magnitude.
std::optional<long long> ParseInteger(const std::string& word) {
    // Traced for "-0x10": the sign moves pos to 1, the prefix sets base 16 and moves pos to 3, the
    // digits give 1 and then 16, and the result is -16.
    size_t pos = 0;
    const bool negative = !word.empty() && word[0] == '-';
    if (negative) ++pos;
    int base = 10;
    if (word.compare(pos, 2, "0x") == 0 || word.compare(pos, 2, "0X") == 0) base = 16, pos += 2;
    // Nothing is left after the sign and prefix, so "", "-" and "0x" are not numbers.
    if (pos == word.size()) return std::nullopt;
    long long value = 0;
    for (; pos < word.size(); ++pos) {
        const char c = word[pos];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        // One bad digit makes the whole word no number, so "12ab" gives nullopt instead of 12.
        if (digit < 0) return std::nullopt;
        value = value * base + digit;
        // Tested after each digit, so value cannot overflow: the largest accepted value times 16
        // plus 15 still fits a long long easily.
        if (value > 0xFFFFFFFFLL) return std::nullopt;
    }
    return negative ? -value : value;
}

// The first character may not be a digit, which keeps a defined name from looking like a number.
// The casts are needed because isalpha and isalnum are undefined for negative char values.
bool IsIdentifier(const std::string& word) {
    if (word.empty() || !(std::isalpha(static_cast<unsigned char>(word[0])) || word[0] == '_')) return false;
    return std::all_of(word.begin(), word.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

std::string Describe(const Token& token) {
    switch (token.kind) {
        case TokenKind::Word:
            return "'" + token.word + "'";
        case TokenKind::Text:
            return "a text";
        case TokenKind::Bar:
            return "'|'";
    }
    return "?";
}

// The defined names of the folder, visible in every file.
struct Definition {
    // Kept at full width and sign; the range is checked where the name is used, as each use has
    // its own limits.
    long long value;
    SourcePosition at;
};
using Definitions = std::map<std::string, Definition>;

// Reads the tokens of one line from left to right.
class LineReader {
  public:
    // Keeps references only, so the line and the definitions must outlive the reader.
    LineReader(const SourceLine& line, const Definitions& definitions)
        : line_(line), definitions_(definitions) {}

    const SourcePosition& At() const { return line_.at; }
    bool AtEnd() const { return pos_ == line_.tokens.size(); }
    const Token* Peek() const { return AtEnd() ? nullptr : &line_.tokens[pos_]; }
    // Looks without consuming; a caller that finds the word must still read it. The argument has
    // to be in lower case, while the source may use any case.
    bool PeekWord(const char* word) const {
        const Token* next = Peek();
        return next != nullptr && next->kind == TokenKind::Word && Lower(next->word) == word;
    }

    // Being noreturn, it lets callers such as Term end on a failure without a return value. The
    // position is that of the line, not of the token.
    [[noreturn]] void Fail(const std::string& message) const { throw CompileError(line_.at, message); }

    // Steps past the token before its kind is known. The reference points into the line itself, so
    // it stays valid while later tokens are read.
    const Token& Next(const std::string& what) {
        if (AtEnd()) Fail("expected " + what + " at the end of the line");
        return line_.tokens[pos_++];
    }

    std::string Word(const std::string& what) {
        const Token& token = Next(what);
        if (token.kind != TokenKind::Word) Fail("expected " + what + ", found " + Describe(token));
        return token.word;
    }

    std::u16string Text(const std::string& what) {
        const Token& token = Next(what);
        if (token.kind != TokenKind::Text)
            Fail("expected " + what + " in double quotes, found " + Describe(token));
        return token.text;
    }

    // A word or a text, as UTF-8 (file paths).
    std::string Path(const std::string& what) {
        const Token& token = Next(what);
        if (token.kind == TokenKind::Bar) Fail("expected " + what + ", found '|'");
        return token.word;
    }

    // term ('|' term)*, each term a number, a defined name or one of `keywords`.
    template <size_t N>
    long long Value(const std::string& what, const NamedValue (&keywords)[N]) {
        // For button states, "enabled | checked" gives 0x4 | 0x1 = 0x5. A bar must be followed by
        // another term, so a trailing '|' fails in Term.
        long long value = Term(what, &keywords[0], N);
        while (Peek() != nullptr && Peek()->kind == TokenKind::Bar) {
            ++pos_;
            value |= Term(what, &keywords[0], N);
        }
        return value;
    }
    long long Value(const std::string& what) { return Value(what, kNoKeywords); }

    // The limits apply to the combined value, after all '|' terms are joined, and both ends are
    // allowed.
    long long Ranged(const std::string& what, long long low, long long high) {
        const long long value = Value(what);
        if (value < low || value > high) {
            Fail(what + " " + std::to_string(value) + " is out of range (" + std::to_string(low) + " to " +
                 std::to_string(high) + ")");
        }
        return value;
    }
    // Unlike Word16, this refuses 0. A numeric resource type read here is therefore never 0, which
    // leaves a type id of 0 free to mean "the type has a name".
    unsigned ResourceId(const std::string& what) { return unsigned(Ranged(what, 1, 0xFFFF)); }
    uint16_t Word16(const std::string& what) { return uint16_t(Ranged(what, 0, 0xFFFF)); }
    int16_t Short16(const std::string& what) { return int16_t(Ranged(what, -0x8000, 0x7FFF)); }
    // For example, -1 becomes 0xFFFFFFFF, while 0x80000000 is kept as written.
    uint32_t Dword(const std::string& what) {
        // Styles are written as unsigned hexadecimal; a negative decimal is taken as its bits.
        return uint32_t(Ranged(what, -0x80000000LL, 0xFFFFFFFFLL));
    }

    // Called once a statement has read all it needs, so that surplus tokens are a fault instead of
    // being silently dropped.
    void ExpectEnd() const {
        if (!AtEnd()) Fail("unexpected " + Describe(line_.tokens[pos_]) + " at the end of the statement");
    }

  private:
    // An array cannot have zero elements, so the empty table is one entry with an empty name,
    // which Term skips.
    static constexpr NamedValue kNoKeywords[1] = {{"", 0}};

    // Tries a number, then a keyword, then a defined name. Keywords match in any case but defined
    // names only exactly, and a keyword hides a definition of the same spelling where that keyword
    // table applies.
    long long Term(const std::string& what, const NamedValue* keywords, size_t count) {
        const Token& token = Next(what);
        if (token.kind != TokenKind::Word) Fail("expected " + what + ", found " + Describe(token));
        if (auto number = ParseInteger(token.word)) return *number;
        const std::string lower = Lower(token.word);
        for (size_t i = 0; i < count; ++i) {
            if (keywords[i].name[0] != 0 && lower == keywords[i].name) return keywords[i].value;
        }
        auto found = definitions_.find(token.word);
        if (found != definitions_.end()) return found->second.value;
        Fail("'" + token.word + "' is not a number or a defined name (expected " + what + ")");
    }

    const SourceLine& line_;
    const Definitions& definitions_;
    size_t pos_ = 0;
};

// Holds the state of one parse. Parse moves the result out, so an object serves for a single call.
class ResourceParser {
  public:
    explicit ResourceParser(const std::string& folder) : folder_(folder) {}

    // The order matters: statements need all definitions, and menu bars can be resolved only when
    // every file's menus and strings are in the set.
    ResourceSet Parse(const std::vector<std::vector<SourceLine>>& files) {
        for (const auto& lines : files) CollectDefinitions(lines);
        for (const auto& lines : files) ParseFile(lines);
        ResolveMenuBars();
        return std::move(set_);
    }

  private:
    using Lines = std::vector<SourceLine>;

    void CollectDefinitions(const Lines& lines) {
        for (const SourceLine& line : lines) {
            // Relies on each line having at least one token, as do ParseFile, Block and
            // ParseString.
            const Token& first = line.tokens[0];
            if (first.kind != TokenKind::Word || first.word != "define") continue;
            LineReader reader(line, definitions_);
            reader.Word("define");
            const std::string name = reader.Word("a name");
            if (!IsIdentifier(name)) reader.Fail("'" + name + "' is not a name (letters, digits and _)");
            // Names are shared by the whole folder, so a second definition is a fault even in
            // another file or with the same value.
            auto previous = definitions_.find(name);
            if (previous != definitions_.end()) {
                reader.Fail("'" + name + "' is already defined at " + previous->second.at.ToString());
            }
            // Read before the name is stored, so a definition can use names defined on earlier
            // lines or in earlier files, but not itself or later ones.
            const long long value = reader.Value("a value");
            reader.ExpectEnd();
            definitions_.emplace(name, Definition{value, line.at});
        }
    }

    // The index is shared with ParseString and Block, which move it past the further lines they
    // consume; the loop then goes on at the next statement.
    void ParseFile(const Lines& lines) {
        size_t index = 0;
        while (index < lines.size()) {
            const SourceLine& line = lines[index++];
            LineReader reader(line, definitions_);
            const Token& first = reader.Next("a statement");
            if (first.kind != TokenKind::Word) {
                reader.Fail("expected a statement, found " + Describe(first) +
                            (first.kind == TokenKind::Text ? " (a text continues only a string)" : ""));
            }
            const std::string keyword = first.word;
            // Already handled, and checked, by CollectDefinitions.
            if (keyword == "define") continue;
            if (keyword == "string") {
                ParseString(reader, lines, index);
            } else if (keyword == "menu") {
                // Block runs before ParseMenu reads the rest of the head line, so a missing "end"
                // is reported ahead of a bad id. The same holds for the other block statements.
                ParseMenu(reader, Block(line, lines, index));
            } else if (keyword == "accelerators") {
                ParseAccelerators(reader, Block(line, lines, index));
            } else if (keyword == "menubar") {
                ParseMenuBar(reader, Block(line, lines, index));
            } else if (keyword == "dialog") {
                ParseDialog(reader, Block(line, lines, index));
            } else if (keyword == "bitmap") {
                ParseFileResource(reader, kTypeBitmap, u"", FileKind::Png);
            } else if (keyword == "icon") {
                ParseFileResource(reader, kTypeGroupIcon, u"", FileKind::Png);
            } else if (keyword == "gif") {
                // A named type is passed with type id 0, a numbered one with an empty name; Claim
                // tells the two apart by the 0.
                ParseFileResource(reader, 0, kTypeNameGif, FileKind::Gif);
            } else if (keyword == "wave") {
                ParseFileResource(reader, 0, kTypeNameWave, FileKind::Wave);
            } else if (keyword == "data") {
                ParseData(reader);
            } else {
                reader.Fail(
                    "unknown statement '" + keyword +
                    "' (known: define, string, menu, accelerators, menubar, dialog, bitmap, icon, gif, "
                    "wave, data)");
            }
        }
    }

    // The lines of a block after its first line, up to its "end" (which is consumed). Blocks
    // nest inside menus, so "end" lines are counted against "popup" lines.
    std::pair<const SourceLine*, const SourceLine*> Block(const SourceLine& head, const Lines& lines,
                                                          size_t& index) {
        // Traced for a menu holding one popup: "popup" raises depth to 1, the first "end" finds 1
        // and lowers it to 0, and the second finds 0 and closes the block.
        const size_t first = index;
        int depth = 0;
        for (; index < lines.size(); ++index) {
            const Token& token = lines[index].tokens[0];
            if (token.kind != TokenKind::Word) continue;
            if (token.word == "popup") ++depth;
            // The decrement sits behind the word test, so only "end" lines change the depth.
            if (token.word == "end" && depth-- == 0) {
                LineReader(lines[index], definitions_).Word("end");
                if (lines[index].tokens.size() != 1)
                    LineReader(lines[index], definitions_).Fail("nothing may follow 'end'");
                // The range stops before the "end" line; an empty block gives two equal pointers.
                // Both point into the caller's vector, which must not change while the block is
                // parsed.
                const SourceLine* begin = lines.data() + first;
                const SourceLine* end = lines.data() + index;
                ++index;
                return {begin, end};
            }
        }
        // Reported at the head line, since the lines ran out and no better place is known.
        throw CompileError(head.at, "'" + head.tokens[0].word + "' block has no 'end'");
    }

    // Reserves a type and id pair across the whole folder, whichever statement makes it. A data
    // statement that uses the numeric type of a menu or bitmap therefore clashes with an equal id
    // there.
    void Claim(unsigned typeId, const std::u16string& typeName, unsigned id, const SourcePosition& at,
               const std::string& what) {
        // Both type and id are at most 0xFFFF, so they share 32 bits without overlap: type 5 with
        // id 1 gives 0x50001. For a named type the upper half is 0 and the name keeps the key
        // distinct.
        auto key = std::make_pair(typeId == 0 ? typeName : std::u16string(), (typeId << 16) | id);
        // When the key exists, emplace changes nothing and returns the old entry, whose position
        // goes into the message.
        auto [place, added] = claimed_.emplace(key, at);
        if (!added) {
            throw CompileError(
                at, what + " " + std::to_string(id) + " is already defined at " + place->second.ToString());
        }
    }

    // Strings have their own id space, kept unique by the map in the set and not by Claim. Id 0 is
    // allowed.
    void ParseString(LineReader& reader, const Lines& lines, size_t& index) {
        StringResource entry;
        entry.at = reader.At();
        entry.id = reader.Word16("a string id");
        entry.text = reader.Text("the string's text");
        while (!reader.AtEnd()) entry.text += reader.Text("more of the string's text");
        // Lines that hold only texts continue the string.
        while (index < lines.size() && lines[index].tokens[0].kind == TokenKind::Text) {
            // Each continuation line gets its own reader, so a fault names that line and not the
            // one where the string began.
            LineReader more(lines[index++], definitions_);
            while (!more.AtEnd()) entry.text += more.Text("more of the string's text");
        }
        auto previous = set_.strings.find(entry.id);
        if (previous != set_.strings.end()) {
            reader.Fail("string " + std::to_string(entry.id) + " is already defined at " +
                        previous->second.at.ToString());
        }
        set_.strings.emplace(entry.id, std::move(entry));
    }

    // Reads to the end of the line, so callers need no ExpectEnd. Flags are separate words without
    // bars, and none at all gives 0.
    unsigned MenuFlags(LineReader& reader) {
        unsigned flags = 0;
        while (!reader.AtEnd()) {
            const std::string word = reader.Word("a menu item flag");
            auto flag = LookUp(kMenuItemFlags, word);
            if (!flag)
                reader.Fail("unknown menu item flag '" + word + "' (known: " + NamesOf(kMenuItemFlags) + ")");
            flags |= *flag;
        }
        return flags;
    }

    // Parses items up to the "end" of the current level and returns a pointer to that line without
    // consuming it, or the range's end if there is none. Each popup recurses into its own item
    // list.
    const SourceLine* ParseMenuItems(const SourceLine* line, const SourceLine* end,
                                     std::vector<MenuItem>& items) {
        while (line != end) {
            LineReader reader(*line++, definitions_);
            const std::string keyword = reader.Word("a menu item");
            MenuItem item;
            if (keyword == "item") {
                item.text = reader.Text("the item's text");
                item.id = reader.Word16("a command id");
                item.flags = MenuFlags(reader);
            } else if (keyword == "separator") {
                reader.ExpectEnd();
                item.flags = kMenuSeparator;
            } else if (keyword == "popup") {
                item.text = reader.Text("the popup's text");
                item.flags = MenuFlags(reader) | kMenuPopup;
                line = ParseMenuItems(line, end, item.items);
                if (line == end) reader.Fail("popup has no 'end'");
                ++line;  // its "end"
            } else if (keyword == "end") {
                // The pointer was advanced when this line's reader was made, so one step back is
                // the "end" line itself.
                return line - 1;
            } else {
                reader.Fail("unknown menu item '" + keyword + "' (known: item, separator, popup, end)");
            }
            items.push_back(std::move(item));
        }
        return end;
    }

    void ParseMenu(LineReader& reader, std::pair<const SourceLine*, const SourceLine*> body) {
        MenuResource menu;
        menu.at = reader.At();
        menu.id = reader.ResourceId("a menu id");
        reader.ExpectEnd();
        // Claimed before the items are read, so a repeated id is reported ahead of any fault in
        // the block.
        Claim(kTypeMenu, u"", menu.id, menu.at, "menu");
        // Block() has matched every popup with its "end", so the items reach the body's end.
        ParseMenuItems(body.first, body.second, menu.items);
        set_.menus.push_back(std::move(menu));
    }

    // Quoted text gives a character key, and a bare word gives a virtual key with optional
    // modifiers. "Ctrl+Shift+F5" yields flags 0x1 | 0x8 | 0x4 = 0xD and key 0x74.
    Accelerator ParseAcceleratorKey(LineReader& reader) {
        Accelerator entry;
        const Token& token = reader.Next("a key");
        if (token.kind == TokenKind::Text) {
            // The size counts UTF-16 units, so a character that needs a surrogate pair is refused
            // too.
            if (token.text.size() != 1) reader.Fail("a character key is one character");
            entry.key = token.text[0];
            return entry;
        }
        if (token.kind != TokenKind::Word) reader.Fail("expected a key, found '|'");
        entry.flags = kAccelVirtKey;
        std::string rest = token.word;
        // Splits at a '+' only if something follows it. "Ctrl+" thus stays whole and fails below
        // as an unknown key, instead of leaving an empty key name.
        for (size_t plus; (plus = rest.find('+')) != std::string::npos && plus + 1 < rest.size();) {
            const std::string modifier = rest.substr(0, plus);
            auto flag = LookUp(kModifiers, modifier);
            if (!flag) reader.Fail("unknown modifier '" + modifier + "' (known: Ctrl, Shift, Alt)");
            entry.flags |= uint8_t(*flag);
            rest = rest.substr(plus + 1);
        }
        const std::string lower = Lower(rest);
        // At least two characters are required, so a lone "F" remains the letter key.
        const std::optional<long long> function =
            lower.size() >= 2 && lower[0] == 'f' ? ParseInteger(lower.substr(1)) : std::nullopt;
        // Tested ahead of plain numbers, so "5" is the digit key with code 0x35; to give virtual
        // key code 5, write 0x5. Letters are raised to upper case because their virtual key codes
        // equal the capital letters.
        if (rest.size() == 1 && std::isalnum(static_cast<unsigned char>(rest[0]))) {
            entry.key = uint16_t(std::toupper(static_cast<unsigned char>(rest[0])));
        } else if (function && *function >= 1 && *function <= 24) {
            // F1 is 0x70 itself, hence the minus one: F5 is 0x70 + 5 - 1 = 0x74.
            entry.key = uint16_t(kVirtualKeyF1 + *function - 1);
        } else if (auto named = LookUp(kVirtualKeys, rest)) {
            entry.key = uint16_t(*named);
        } else if (auto number = ParseInteger(rest); number && *number > 0 && *number <= 0xFF) {
            entry.key = uint16_t(*number);
        } else {
            reader.Fail("unknown key '" + rest + "' (a letter, a digit, F1-F24, a key name or a number)");
        }
        return entry;
    }

    void ParseAccelerators(LineReader& reader, std::pair<const SourceLine*, const SourceLine*> body) {
        AcceleratorResource table;
        table.at = reader.At();
        table.id = reader.ResourceId("an accelerator table id");
        reader.ExpectEnd();
        Claim(kTypeAccelerator, u"", table.id, table.at, "accelerator table");
        for (const SourceLine* line = body.first; line != body.second; ++line) {
            LineReader entryReader(*line, definitions_);
            Accelerator entry = ParseAcceleratorKey(entryReader);
            entry.command = entryReader.Word16("a command id");
            if (entryReader.PeekWord("noinvert")) {
                entryReader.Word("noinvert");
                entry.flags |= kAccelNoInvert;
            }
            entryReader.ExpectEnd();
            // The noinvert flag does not change which key is pressed, so "Ctrl+A" and "Ctrl+A
            // noinvert" count as the same key. The virtual key bit does count: quoted "A" and bare
            // A have the same code but are different entries.
            const uint8_t keyFlags = entry.flags & ~kAccelNoInvert;
            for (const Accelerator& other : table.entries) {
                if (other.key == entry.key && (other.flags & ~kAccelNoInvert) == keyFlags) {
                    entryReader.Fail("this key is already in the table");
                }
            }
            table.entries.push_back(entry);
        }
        set_.accelerators.push_back(std::move(table));
    }

    void ParseMenuBar(LineReader& reader, std::pair<const SourceLine*, const SourceLine*> body) {
        MenuBarResource bar;
        bar.at = reader.At();
        bar.id = reader.ResourceId("a menu bar id");
        if (reader.Word("'menu'") != "menu")
            reader.Fail("expected 'menu' and the menu's id after the menu bar id");
        // Only noted here. ResolveMenuBars checks it after all files are read, so the menu may
        // come later than the bar.
        bar.menuId = reader.ResourceId("a menu id");
        reader.ExpectEnd();
        // The shell finds menu-bar records among the RCDATA resources.
        Claim(kTypeRcdata, u"", bar.id, bar.at, "menu bar (an RCDATA resource)");
        for (const SourceLine* line = body.first; line != body.second; ++line) {
            LineReader buttonReader(*line, definitions_);
            if (buttonReader.Word("'button'") != "button") buttonReader.Fail("expected 'button'");
            bar.buttons.push_back(ParseButton(buttonReader));
        }
        set_.menuBars.push_back(std::move(bar));
    }

    // Takes the command id first and then properties in any order up to the end of the line.
    // Whether the string or popup exists is left to ResolveMenuBars.
    MenuBarButton ParseButton(LineReader& reader) {
        MenuBarButton button;
        button.at = reader.At();
        button.command = reader.Word16("a command id");
        button.image = kImageNone;
        button.state = kButtonEnabled;
        bool hasText = false;
        // Optional because "style button" is a real style of 0, which must be told apart from no
        // style given.
        std::optional<unsigned> style;
        while (!reader.AtEnd()) {
            const std::string key = reader.Word("a button property");
            if (key == "text") {
                // The kind of the next token decides: quoted text is used as it stands, anything
                // else is read as a string id.
                const Token* next = reader.Peek();
                if (next != nullptr && next->kind == TokenKind::Text) {
                    button.text = reader.Text("the key's text");
                    // Empty text must be refused, since ResolveMenuBars takes an empty text as a
                    // sign that a string id was given.
                    if (button.text.empty()) reader.Fail("a key's text is not empty");
                } else {
                    button.stringId = reader.Word16("a string id");
                }
                hasText = true;
            } else if (key == "popup") {
                button.popup = int(reader.Ranged("a popup index", 0, 0xFFFE));
            } else if (key == "image") {
                if (reader.PeekWord("none")) {
                    reader.Word("none");
                } else {
                    button.image = int(reader.Ranged("an image index", -0x8000, 0x7FFF));
                }
            } else if (key == "state") {
                // A given state replaces the enabled default and does not add to it: "state
                // checked" is 0x1 alone, and an enabled checked button needs "enabled | checked".
                button.state = uint8_t(reader.Value("a button state", kButtonStates) & 0xFF);
            } else if (key == "style") {
                style = unsigned(reader.Value("a button style", kButtonStyles) & 0xFF);
            } else {
                reader.Fail("unknown button property '" + key +
                            "' (known: text, popup, image, state, style)");
            }
        }
        if (!hasText) reader.Fail("a button needs a text: text <string id> or text \"...\"");
        // Without a style the value is 0x10, or 0x10 | 0x8 = 0x18 for a button with a popup; a
        // negative popup index means none. An explicit style is used alone, so it must name
        // "dropdown" itself if wanted.
        button.style = uint8_t(style ? *style : kButtonAutoSize | (button.popup >= 0 ? kButtonDropDown : 0));
        return button;
    }

    // Properties may come in any order, one per line, and controls keep their source order. The
    // finished template is encoded at once and stored as plain bytes beside the file-based
    // resources.
    void ParseDialog(LineReader& reader, std::pair<const SourceLine*, const SourceLine*> body) {
        const SourcePosition at = reader.At();
        const unsigned id = reader.ResourceId("a dialog id");
        reader.ExpectEnd();
        Claim(kTypeDialog, u"", id, at, "dialog");
        DialogTemplate dialog;
        for (const SourceLine* line = body.first; line != body.second; ++line) {
            LineReader property(*line, definitions_);
            const std::string key = property.Word("a dialog property");
            if (key == "style") {
                dialog.style = property.Dword("a style");
            } else if (key == "exstyle") {
                dialog.exStyle = property.Dword("an extended style");
            } else if (key == "rect") {
                dialog.x = property.Short16("x");
                dialog.y = property.Short16("y");
                dialog.cx = property.Short16("a width");
                dialog.cy = property.Short16("a height");
            } else if (key == "title") {
                dialog.title = property.Text("the title");
            } else if (key == "font") {
                dialog.hasFont = true;
                dialog.pointSize = uint16_t(property.Ranged("a point size", 1, 0xFFFF));
                dialog.face = property.Text("the font's face name");
            } else if (key == "control") {
                dialog.controls.push_back(ParseControl(property));
                // ParseControl has already read this line to its end, so the check after the chain
                // is not needed.
                continue;
            } else {
                property.Fail("unknown dialog property '" + key +
                              "' (known: style, exstyle, rect, title, font, control)");
            }
            property.ExpectEnd();
        }
        set_.data.push_back(DataResource{kTypeDialog, u"", id, EncodeDialog(dialog), at});
    }

    // Class, id, text and rectangle are required in this order; only style and exstyle are
    // optional. It ends when the line is used up.
    DialogControl ParseControl(LineReader& reader) {
        DialogControl control;
        const Token& kind = reader.Next("a control class");
        // A quoted class leaves classAtom at 0, which makes EncodeDialog write the name instead of
        // a predefined class.
        if (kind.kind == TokenKind::Text) {
            control.className = kind.text;
        } else if (auto atom =
                       kind.kind == TokenKind::Word ? LookUp(kControlClasses, kind.word) : std::nullopt) {
            control.classAtom = uint16_t(*atom);
        } else {
            reader.Fail("unknown control class " + Describe(kind) + " (known: " + NamesOf(kControlClasses) +
                        ", or a class name in double quotes)");
        }
        control.id = reader.Word16("a control id");
        control.text = reader.Text("the control's text");
        control.x = reader.Short16("x");
        control.y = reader.Short16("y");
        control.cx = reader.Short16("a width");
        control.cy = reader.Short16("a height");
        // Set before the loop so that a style property replaces it completely; such a style must
        // include the child and visible bits if they are wanted.
        control.style = kDefaultControlStyle;
        while (!reader.AtEnd()) {
            const std::string key = reader.Word("a control property");
            if (key == "style") {
                control.style = reader.Dword("a style");
            } else if (key == "exstyle") {
                control.exStyle = reader.Dword("an extended style");
            } else {
                reader.Fail("unknown control property '" + key + "' (known: style, exstyle)");
            }
        }
        return control;
    }

    enum class FileKind { Png, Gif, Wave, Any };

    // Reads a file relative to the resource folder, checks its signature for the given kind and
    // records it as an input. Every failure is reported at the line that names the file.
    std::vector<uint8_t> ReadDataFile(LineReader& reader, const std::string& relative, FileKind kind) {
        const std::filesystem::path path = std::filesystem::path(folder_) / relative;
        std::error_code error;
        // With an error code, a missing file becomes a fault with a source position; the throwing
        // form would reach main without one.
        const uintmax_t size = std::filesystem::file_size(path, error);
        if (error) reader.Fail("cannot read " + path.string() + ": " + error.message());
        // Checked before the read, so an oversized file is not loaded into memory first.
        if (size > kMaxDataFileSize) reader.Fail(path.string() + " is larger than the limit of 8 MiB");
        std::ifstream in(path, std::ios::binary);
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        // A stream that failed to open is not good and has not reached the end of file either,
        // which is the state caught here.
        if (!in.good() && !in.eof()) reader.Fail("cannot read " + path.string());
        // Goes into the dependency file that main writes. The same file may be added twice, as
        // main removes duplicates.
        set_.inputs.push_back(path.string());
        // Compares the offset first so that the subtraction cannot wrap below zero; a file too
        // short for the signature simply does not match. Signatures are measured with strlen and
        // so cannot contain a zero byte.
        auto startsWith = [&](size_t offset, const char* magic) {
            const size_t n = std::strlen(magic);
            return offset <= bytes.size() && n <= bytes.size() - offset &&
                   std::memcmp(bytes.data() + offset, magic, n) == 0;
        };
        switch (kind) {
            case FileKind::Png:
                if (!startsWith(0, "\x89PNG\r\n\x1A\n")) reader.Fail(path.string() + " is not a PNG file");
                break;
            case FileKind::Gif:
                if (!startsWith(0, "GIF87a") && !startsWith(0, "GIF89a"))
                    reader.Fail(path.string() + " is not a GIF file");
                break;
            case FileKind::Wave:
                // A RIFF file has a four-byte size after its first tag, so the form name "WAVE"
                // stands at offset 8.
                if (!startsWith(0, "RIFF") || !startsWith(8, "WAVE"))
                    reader.Fail(path.string() + " is not a WAVE file");
                break;
            case FileKind::Any:
                break;
        }
        return bytes;
    }

    void ParseFileResource(LineReader& reader, unsigned typeId, const std::u16string& typeName,
                           FileKind kind) {
        DataResource data;
        data.at = reader.At();
        data.typeId = typeId;
        data.typeName = typeName;
        data.id = reader.ResourceId("a resource id");
        const std::string path = reader.Path("a file path");
        reader.ExpectEnd();
        // Claimed before the file is opened, so a repeated id is reported even if the file is
        // missing.
        Claim(typeId, typeName, data.id, data.at, "resource");
        data.bytes = ReadDataFile(reader, path, kind);
        set_.data.push_back(std::move(data));
    }

    // data <type> <id> <file>: the type is a number or a name in double quotes.
    void ParseData(LineReader& reader) {
        DataResource data;
        data.at = reader.At();
        const Token* type = reader.Peek();
        if (type != nullptr && type->kind == TokenKind::Text) {
            for (char16_t c : reader.Text("a type name")) {
                // The ASCII test comes first, which keeps the value within the range isalnum
                // accepts.
                if (c > 0x7F || !(std::isalnum(int(c)) || c == u'_'))
                    reader.Fail("a type name has letters, digits and _");
                // Upper case makes "gif" and "GIF" one type, so Claim can find clashes between
                // them.
                data.typeName.push_back(char16_t(std::toupper(int(c))));
            }
            if (data.typeName.empty()) reader.Fail("a type name is not empty");
        } else {
            data.typeId = reader.ResourceId("a resource type");
        }
        data.id = reader.ResourceId("a resource id");
        const std::string path = reader.Path("a file path");
        reader.ExpectEnd();
        Claim(data.typeId, data.typeName, data.id, data.at, "resource");
        data.bytes = ReadDataFile(reader, path, FileKind::Any);
        set_.data.push_back(std::move(data));
    }

    // A key's string id gives its text; a popup index names a popup of the bar's menu.
    void ResolveMenuBars() {
        for (MenuBarResource& bar : set_.menuBars) {
            auto menu = std::find_if(set_.menus.begin(), set_.menus.end(),
                                     [&](const MenuResource& m) { return m.id == bar.menuId; });
            if (menu == set_.menus.end()) {
                throw CompileError(bar.at, "menu bar " + std::to_string(bar.id) + " names menu " +
                                               std::to_string(bar.menuId) + ", which is not defined");
            }
            for (MenuBarButton& button : bar.buttons) {
                // Id 0 is a valid string id, so it cannot alone mean "none". "text 0" leaves the
                // text empty and looks up string 0, while text "File" has id 0 and a text and is
                // left alone.
                if (button.stringId != 0 || button.text.empty()) {
                    auto text = set_.strings.find(button.stringId);
                    if (text == set_.strings.end()) {
                        throw CompileError(button.at,
                                           "string " + std::to_string(button.stringId) + " is not defined");
                    }
                    button.text = text->second.text;
                }
                // The index counts all top-level items from 0, including separators and plain
                // items. The bounds are tested before the item is read, and the item must carry
                // the popup flag.
                if (button.popup >= 0 && (size_t(button.popup) >= menu->items.size() ||
                                          (menu->items[size_t(button.popup)].flags & kMenuPopup) == 0)) {
                    throw CompileError(button.at, "item " + std::to_string(button.popup) + " of menu " +
                                                      std::to_string(bar.menuId) + " is not a popup");
                }
            }
        }
    }

    std::string folder_;
    // Complete before the second pass begins and unchanged after that, so the readers can share it
    // by reference.
    Definitions definitions_;
    ResourceSet set_;
    // Type and id keys, built in Claim, with the position of the first claim for use in messages.
    std::map<std::pair<std::u16string, unsigned>, SourcePosition> claimed_;
};

}  // namespace

ResourceSet ParseResources(const std::string& folder, const std::vector<std::vector<SourceLine>>& files) {
    return ResourceParser(folder).Parse(files);
}

}  // namespace rc
