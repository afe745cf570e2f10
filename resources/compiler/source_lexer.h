// Splits a resource source into lines of tokens. Sources are UTF-8; '#' at the start of a
// token begins a comment; texts are in double quotes with the escapes \n \r \t \" \\ \xNN
// (U+00NN) and \uNNNN.
#pragma once

#include <string>
#include <vector>

#include "compile_error.h"

namespace rc {

enum class TokenKind { Word, Text, Bar };

struct Token {
    TokenKind kind;
    std::string word;     // a word as written; for a text, its UTF-8 after the escapes
    std::u16string text;  // a text as UTF-16
};

struct SourceLine {
    SourcePosition at;
    std::vector<Token> tokens;
};

// The non-empty lines of a file; throws CompileError on a malformed line.
std::vector<SourceLine> LexSource(const std::string& fileName, const std::string& content);

}  // namespace rc
