/*
 * Reduces each requested path to its last component and tests names from the server against these
 * as shell patterns. MatchesShellPattern leaves the stars to MatchWithStars and supplies a
 * callback for the other pattern units, which returns the next pattern index, or npos when the
 * unit does not match.
 */
#include "transfer/protocols/scp_requested_names.h"

#include "platform/files/wildcard.h"

namespace {

// The bracket expression at pattern[p] ('[' there) against c: *end is the index after its ']'.
// False with *end = npos when the expression is not closed (the '[' is then a plain unit).
bool MatchesBracket(std::u16string_view pattern, size_t p, char16_t c, size_t* end) {
    size_t i = p + 1;
    bool negate = false;
    if (i < pattern.size() && (pattern[i] == u'!' || pattern[i] == u'^')) {
        negate = true;
        ++i;
    }
    bool matched = false;
    bool first = true;
    // A ']' in first place is a member, not the end: "[]a]" matches ']' and 'a'.
    while (i < pattern.size() && (first || pattern[i] != u']')) {
        first = false;
        char16_t low = pattern[i];
        if (low == u'\\' && i + 1 < pattern.size()) low = pattern[++i];
        char16_t high = low;
        // A '-' just before the closing ']' is an ordinary member, so "[a-]" matches 'a' and '-'.
        if (i + 2 < pattern.size() && pattern[i + 1] == u'-' && pattern[i + 2] != u']') {
            high = pattern[i + 2];
            // Steps over the quoting backslash, so "[a-\z]" ends its range at 'z'.
            if (high == u'\\' && i + 3 < pattern.size()) high = pattern[++i + 2];
            i += 2;
        }
        if (low <= c && c <= high) matched = true;
        ++i;
    }
    if (i >= pattern.size()) {
        *end = std::u16string_view::npos;
        return false;
    }
    *end = i + 1;
    return matched != negate;
}

}  // namespace

bool MatchesShellPattern(std::u16string_view pattern, std::u16string_view name) {
    constexpr size_t npos = std::u16string_view::npos;
    return platform::files::MatchWithStars(pattern, name, [&](size_t p, char16_t unit) -> size_t {
        switch (pattern[p]) {
            case u'?':
                return p + 1;
            case u'[': {
                size_t end = 0;
                const bool matched = MatchesBracket(pattern, p, unit, &end);
                if (end == npos) return unit == u'[' ? p + 1 : npos;  // not closed: a plain '['
                return matched ? end : npos;
            }
            case u'\\':
                // A backslash at the pattern's end quotes nothing and is compared as itself below.
                if (p + 1 < pattern.size()) return pattern[p + 1] == unit ? p + 2 : npos;
                break;
            default:
                break;
        }
        return pattern[p] == unit ? p + 1 : npos;
    });
}

void IDvScpRequestedNames::Add(LPCWSTR remotePath) {
    std::u16string_view path(remotePath != nullptr ? remotePath : u"");
    while (!path.empty() && path.back() == u'/') path.remove_suffix(1);
    const size_t slash = path.rfind(u'/');
    if (slash != std::u16string_view::npos) path.remove_prefix(slash + 1);
    patterns_.emplace_back(path);
}

bool IDvScpRequestedNames::Allows(std::u16string_view name) const {
    for (const std::u16string& pattern : patterns_)
        if (MatchesShellPattern(pattern, name)) return true;
    return false;
}
