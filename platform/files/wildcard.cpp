#include "platform/files/wildcard.h"

#include "platform/files/name_fold.h"

namespace platform::files {
namespace {

// Greedy matching that backtracks only to the last '*': linear in practice, at most
// pattern x name steps.
bool Glob(std::u16string_view pattern, std::u16string_view name) {
    size_t p = 0, n = 0;
    size_t starP = std::u16string_view::npos, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (p < pattern.size() && (pattern[p] == u'?' || FoldCase(pattern[p]) == FoldCase(name[n]))) {
            ++p;
            ++n;
        } else if (starP != std::u16string_view::npos) {
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'*') ++p;
    return p == pattern.size();
}

}  // namespace

bool MatchesPattern(std::u16string_view pattern, std::u16string_view name) {
    if (Glob(pattern, name)) return true;
    bool noDot = name.find(u'.') == std::u16string_view::npos;
    if (!noDot) return false;
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == u".*") {
        return Glob(pattern.substr(0, pattern.size() - 2), name);
    }
    if (!pattern.empty() && pattern.back() == u'.') return Glob(pattern.substr(0, pattern.size() - 1), name);
    return false;
}

}  // namespace platform::files
