#include "net/url.h"

namespace {

// Separators skipped after "://", after the user part and at the start of the path: blanks,
// control characters and both slashes.
bool IsSkipped(WCHAR c) {
    return (c >= 1 && c <= 32) || c == u'/' || c == u'\\';
}

const WCHAR* SkipSeparators(const WCHAR* p, const WCHAR* end) {
    while (p < end && IsSkipped(*p)) ++p;
    return p;
}

const WCHAR* Find(const WCHAR* begin, const WCHAR* end, WCHAR c) {
    for (const WCHAR* p = begin; p < end; ++p)
        if (*p == c) return p;
    return nullptr;
}

const WCHAR* FindLast(const WCHAR* begin, const WCHAR* end, WCHAR c) {
    for (const WCHAR* p = end; p > begin; --p)
        if (p[-1] == c) return p - 1;
    return nullptr;
}

const WCHAR* FindSchemeEnd(const WCHAR* begin, const WCHAR* end) {
    for (const WCHAR* p = begin; end - p >= 3; ++p)
        if (p[0] == u':' && p[1] == u'/' && p[2] == u'/') return p;
    return nullptr;
}

int32_t Count(const WCHAR* begin, const WCHAR* end) {
    return int32_t(end - begin);
}

}  // namespace

void IDvUrl::Parse(LPCWSTR text) {
    scheme.Assign(nullptr, 0);
    user.Assign(nullptr, 0);
    password.Assign(nullptr, 0);
    host.Assign(nullptr, 0);
    port.Assign(nullptr, 0);
    path.Assign(nullptr, 0);
    if (!text) return;

    const WCHAR* rest = text;
    const WCHAR* end = text;
    while (*end) ++end;

    if (const WCHAR* schemeEnd = FindSchemeEnd(rest, end)) {
        scheme.Assign(rest, Count(rest, schemeEnd));
        rest = SkipSeparators(schemeEnd + 3, end);
    }

    // The last '@' ends the user part, so a password may hold '@' and the host never does.
    if (const WCHAR* at = FindLast(rest, end, u'@')) {
        const WCHAR* colon = Find(rest, at, u':');
        const WCHAR* userEnd = colon ? colon : at;
        if (userEnd != rest) {
            user.Assign(rest, Count(rest, userEnd));
            if (colon) password.Assign(colon + 1, Count(colon + 1, at));
        }
        rest = SkipSeparators(at + 1, end);
    }

    const WCHAR* pathStart = Find(rest, end, u'/');
    if (!pathStart) pathStart = Find(rest, end, u'\\');
    if (pathStart) {
        const WCHAR* pathText = SkipSeparators(pathStart, end);
        path.Assign(pathText, Count(pathText, end));
        end = pathStart;
    }

    const WCHAR* lastColon = nullptr;
    for (const WCHAR* p = rest; p < end; ++p)
        if (*p == u':') lastColon = p;
    if (lastColon) {
        port.Assign(lastColon + 1, Count(lastColon + 1, end));
        port.Trim();
        end = lastColon;
        while (end > rest && end[-1] == u':') --end;
    }

    host.Assign(rest, Count(rest, end));
    host.Trim();
}
