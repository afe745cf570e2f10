// The platform's find-pattern rules: '*' matches any run of units (also none), '?' exactly one,
// letters compare without case. A pattern that ends in ".*" also matches names without an
// extension ("*.*" matches every name), and one that ends in '.' matches names without a dot.
#pragma once

#include <string_view>

namespace platform::files {

bool MatchesPattern(std::u16string_view pattern, std::u16string_view name);

}  // namespace platform::files
