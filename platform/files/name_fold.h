// Case-insensitive comparison of device names and registry key names: simple (one unit to one
// unit) case folding of the Latin, Greek, Cyrillic and Armenian letters and the full-width
// Latin forms. Other units compare as they are.
#pragma once

#include <string_view>

namespace platform::files {

char16_t FoldCase(char16_t c);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);

}  // namespace platform::files
