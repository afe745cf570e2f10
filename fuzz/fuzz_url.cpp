// Splits hostile texts as session addresses.
//
// Input: one byte choosing the unit form (bit 0: each byte is one unit, else little-endian
// pairs), then the text (up to its first NUL). Every part must come from the text in order
// (scheme, user, password, host, port, path), each with the characters its separators leave
// it, and parsing again into a used address must give the same parts as a fresh one.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "net/url.h"

namespace {

using Text = std::u16string_view;

void Check(bool condition) {
    if (!condition) std::abort();
}

Text Of(const IDvWideString& s) {
    return Text(s.Text(), size_t(s.length));
}

bool IsSeparator(char16_t c) {
    return (c >= 1 && c <= 32) || c == u'/' || c == u'\\';
}

bool IsTrimmed(Text part) {
    return part.empty() || (part.front() > 0x20 && part.back() > 0x20);
}

void CheckParts(const IDvUrl& url, Text text) {
    const Text parts[] = {Of(url.scheme), Of(url.user), Of(url.password),
                          Of(url.host),   Of(url.port), Of(url.path)};
    // Each part is taken from the text after the one before it.
    size_t from = 0;
    for (Text part : parts) {
        const size_t at = text.find(part, from);
        Check(at != Text::npos);
        from = at + part.size();
    }
    const Text scheme = parts[0], user = parts[1], password = parts[2];
    const Text host = parts[3], port = parts[4], path = parts[5];

    const size_t mark = text.find(u"://");
    if (mark == Text::npos) {
        Check(scheme.empty());
    } else {
        Check(text.substr(0, mark) == scheme);
    }
    // The last '@' ends the user part: the user and password may hold '@', the host never.
    Check(user.find(u':') == Text::npos);
    Check(password.empty() || !user.empty());
    Check(host.find_first_of(u"/@") == Text::npos && IsTrimmed(host));
    Check(port.find_first_of(u":/") == Text::npos && IsTrimmed(port));
    Check(path.empty() || (text.ends_with(path) && !IsSeparator(path.front())));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::u16string text;
    if (data[0] & 1) {
        text.assign(data + 1, data + size);
    } else {
        for (size_t i = 1; size - i >= 2; i += 2) text.push_back(char16_t(data[i] | data[i + 1] << 8));
    }
    text.resize(std::char_traits<char16_t>::length(text.c_str()));

    IDvUrl fresh;
    fresh.Parse(text.c_str());
    CheckParts(fresh, text);

    // Kept from the previous input, so that a part the new text lacks must be emptied.
    static IDvUrl used;
    used.Parse(text.c_str());
    Check(Of(used.scheme) == Of(fresh.scheme) && Of(used.user) == Of(fresh.user) &&
          Of(used.password) == Of(fresh.password) && Of(used.host) == Of(fresh.host) &&
          Of(used.port) == Of(fresh.port) && Of(used.path) == Of(fresh.path));
    return 0;
}
