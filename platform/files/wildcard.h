// The platform's find-pattern rules: '*' matches any run of units (also none), '?' exactly one,
// letters compare without case. A pattern that ends in ".*" also matches names without an
// extension ("*.*" matches every name), and one that ends in '.' matches names without a dot.
#pragma once

#include <string_view>

namespace platform::files {

// Matching where '*' stands for any run of units (also none) and `step(p, unit)` matches the
// pattern element at p (never a '*') against one unit: the position after that element, or
// npos. Backtracks only to the last '*': at most pattern x name steps.
template <typename Step>
bool MatchWithStars(std::u16string_view pattern, std::u16string_view name, Step step) {
    constexpr size_t npos = std::u16string_view::npos;
    size_t p = 0, n = 0;
    size_t starP = npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
            continue;
        }
        const size_t next = p < pattern.size() ? step(p, name[n]) : npos;
        if (next != npos) {
            p = next;
            ++n;
        } else if (starP != npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

bool MatchesPattern(std::u16string_view pattern, std::u16string_view name);

}  // namespace platform::files
