/*
 * Applies case folding to the generic star matcher and adds the rules for names without a dot by
 * retrying with a shortened pattern.
 */
#include "platform/files/wildcard.h"

#include "platform/files/name_fold.h"

namespace platform::files {
namespace {

bool Glob(std::u16string_view pattern, std::u16string_view name) {
    return MatchWithStars(pattern, name, [&](size_t p, char16_t unit) {
        return pattern[p] == u'?' || FoldCase(pattern[p]) == FoldCase(unit) ? p + 1 : std::u16string_view::npos;
    });
}

}  // namespace

bool MatchesPattern(std::u16string_view pattern, std::u16string_view name) {
    if (Glob(pattern, name)) return true;
    bool noDot = name.find(u'.') == std::u16string_view::npos;
    if (!noDot) return false;
    // With a*.* and abc the first match fails for want of a dot, and the retry with a* succeeds.
    if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == u".*") {
        return Glob(pattern.substr(0, pattern.size() - 2), name);
    }
    if (!pattern.empty() && pattern.back() == u'.') return Glob(pattern.substr(0, pattern.size() - 1), name);
    return false;
}

}  // namespace platform::files
