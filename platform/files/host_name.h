// Conversion between device names (UTF-16) and host names (UTF-8). Both directions are strict:
// an unpaired surrogate or an invalid UTF-8 sequence fails, so that every host name the layer
// shows can be converted back to the same host name.
#pragma once

#include <string>
#include <string_view>

namespace platform::files {

bool Utf16ToUtf8(std::u16string_view in, std::string* out);
bool Utf8ToUtf16(std::string_view in, std::u16string* out);

}  // namespace platform::files
