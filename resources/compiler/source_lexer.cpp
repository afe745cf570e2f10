/*
 * Turns the bytes of one source file into numbered lines of tokens. LexSource cuts the content at
 * newlines and gives each piece to a LineLexer, which moves one position forward through it and
 * picks the kind of token from its first character. Quoted texts are decoded to code points and
 * stored in two encodings at once. A fault throws CompileError with the line's position, so no
 * partial result is returned.
 */
#include "source_lexer.h"

namespace rc {
namespace {

// A carriage return counts as space, so files with CRLF line ends give the same tokens. Within
// quotes it is a control character and fails.
bool IsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Keeps the token's UTF-16 and UTF-8 forms in step. U+1F600 becomes the pair D83D DE00 in `text`
// (0xF600 split into 0x3D and 0x200) and the bytes F0 9F 98 80 in `word`.
void AppendCodePoint(Token& token, char32_t c) {
    if (c < 0x10000) {
        token.text.push_back(char16_t(c));
    } else {
        token.text.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
        token.text.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
    }
    if (c < 0x80) {
        token.word.push_back(char(c));
    } else if (c < 0x800) {
        token.word.push_back(char(0xC0 | (c >> 6)));
        token.word.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        token.word.push_back(char(0xE0 | (c >> 12)));
        token.word.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        token.word.push_back(char(0x80 | (c & 0x3F)));
    } else {
        token.word.push_back(char(0xF0 | (c >> 18)));
        token.word.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        token.word.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        token.word.push_back(char(0x80 | (c & 0x3F)));
    }
}

class LineLexer {
  public:
    LineLexer(const SourcePosition& at, const std::string& line) : at_(at), line_(line) {}

    std::vector<Token> Lex() {
        std::vector<Token> tokens;
        while (true) {
            while (pos_ < line_.size() && IsSpace(line_[pos_])) ++pos_;
            // The comment sign is tested only where a token could begin: in `a#b` it is part of
            // the word, while directly after a closing quote or a bar it starts a comment.
            if (pos_ == line_.size() || line_[pos_] == '#') break;
            const char c = line_[pos_];
            if (c == '"') {
                tokens.push_back(LexText());
            } else if (c == '|') {
                tokens.push_back(Token{TokenKind::Bar, "|", {}});
                ++pos_;
            } else {
                tokens.push_back(LexWord());
            }
        }
        return tokens;
    }

  private:
    [[noreturn]] void Fail(const std::string& message) const { throw CompileError(at_, message); }

    Token LexWord() {
        Token token{TokenKind::Word, {}, {}};
        // The stopping character is left for Lex, so `A|B` without spaces gives three tokens.
        while (pos_ < line_.size() && !IsSpace(line_[pos_]) && line_[pos_] != '"' && line_[pos_] != '|') {
            const unsigned char c = static_cast<unsigned char>(line_[pos_]);
            if (c < 0x20 || c >= 0x7F)
                Fail("unexpected character outside quotes (texts go in double quotes)");
            token.word.push_back(char(c));
            ++pos_;
        }
        return token;
    }

    // Expects the position on the opening quote and leaves it after the closing one. `""` gives a
    // token with both strings empty, so its line still counts as non-empty.
    Token LexText() {
        Token token{TokenKind::Text, {}, {}};
        ++pos_;  // the opening quote
        while (true) {
            if (pos_ >= line_.size()) Fail("unterminated text (a text ends with \" on its own line)");
            const unsigned char c = static_cast<unsigned char>(line_[pos_]);
            if (c == '"') {
                ++pos_;
                return token;
            }
            if (c == '\\') {
                // An escape names a code point, not a byte: \xE9 is stored as C3 A9 in `word`.
                AppendCodePoint(token, LexEscape());
            } else if (c < 0x20 && c != '\t') {
                Fail("control character in text (write it as an escape)");
            } else {
                AppendCodePoint(token, LexUtf8());
            }
        }
    }

    char32_t LexEscape() {
        ++pos_;  // the backslash
        if (pos_ >= line_.size()) Fail("unterminated text (a text ends with \" on its own line)");
        const char c = line_[pos_++];
        switch (c) {
            case 'n':
                return U'\n';
            case 'r':
                return U'\r';
            case 't':
                return U'\t';
            case '"':
                return U'"';
            case '\\':
                return U'\\';
            case 'x':
                return LexHex(2, "\\x");
            case 'u': {
                const char32_t value = LexHex(4, "\\u");
                // Code points above U+FFFF have no escape. They are written directly in UTF-8,
                // since a pair of surrogate escapes is refused here.
                if (value >= 0xD800 && value <= 0xDFFF) Fail("\\u escape of a surrogate code unit");
                return value;
            }
            default:
                Fail(std::string("unknown escape \\") + c + " (known: \\n \\r \\t \\\" \\\\ \\xNN \\uNNNN)");
        }
    }

    // Takes no more than `digits` digits, so \x414 is the letter A followed by the character 4.
    char32_t LexHex(int digits, const char* escape) {
        char32_t value = 0;
        for (int i = 0; i < digits; ++i) {
            const int digit = pos_ < line_.size() ? HexValue(line_[pos_]) : -1;
            if (digit < 0)
                Fail(std::string(escape) + " needs exactly " + std::to_string(digits) + " hex digits");
            value = value * 16 + char32_t(digit);
            ++pos_;
        }
        return value;
    }

    // RFC 3629 §4: shortest form only, no surrogates, nothing above U+10FFFF.
    char32_t LexUtf8() {
        const unsigned char first = static_cast<unsigned char>(line_[pos_++]);
        if (first < 0x80) return first;
        int extra = 0;
        char32_t value = 0;
        // The smallest value that needs this sequence length. C0 80 decodes to 0, below 0x80, and
        // is refused as an overlong form.
        char32_t minimum = 0;
        if ((first & 0xE0) == 0xC0) {
            extra = 1, value = first & 0x1F, minimum = 0x80;
        } else if ((first & 0xF0) == 0xE0) {
            extra = 2, value = first & 0x0F, minimum = 0x800;
        } else if ((first & 0xF8) == 0xF0) {
            extra = 3, value = first & 0x07, minimum = 0x10000;
        } else {
            Fail("invalid UTF-8 in text");
        }
        for (int i = 0; i < extra; ++i) {
            if (pos_ >= line_.size() || (static_cast<unsigned char>(line_[pos_]) & 0xC0) != 0x80) {
                Fail("invalid UTF-8 in text");
            }
            // Each continuation byte adds six bits: E2 82 AC goes from 2 to 0x82 to 0x20AC.
            value = (value << 6) | (static_cast<unsigned char>(line_[pos_++]) & 0x3F);
        }
        if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
            Fail("invalid UTF-8 in text");
        }
        return value;
    }

    // Both references are borrowed, so the position and the line must outlive the lexer.
    const SourcePosition& at_;
    const std::string& line_;
    size_t pos_ = 0;
};

}  // namespace

std::vector<SourceLine> LexSource(const std::string& fileName, const std::string& content) {
    std::vector<SourceLine> lines;
    size_t start = 0;
    // A byte-order mark is allowed and skipped.
    if (content.compare(0, 3, "\xEF\xBB\xBF") == 0) start = 3;
    int number = 0;
    // Equality lets an empty last line through. It has no tokens and is dropped, and `start` then
    // passes the size and ends the loop.
    while (start <= content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string::npos) end = content.size();
        ++number;
        SourceLine line{{fileName, number}, {}};
        const std::string text = content.substr(start, end - start);
        line.tokens = LineLexer(line.at, text).Lex();
        // Blank and comment lines are dropped after they were counted, so positions match the
        // file.
        if (!line.tokens.empty()) lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

}  // namespace rc
