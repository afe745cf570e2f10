// Backslash escapes of key-map files and macro lines.
#include "common/file_utils.h"

int UnescapeBackslashes(LPWSTR buffer, int length) {
    if (!buffer || length <= 0) return 0;
    int out = 0;
    int i = 0;
    while (i < length) {
        const WCHAR c = buffer[i];
        if (c != u'\\') {
            buffer[out++] = c;
            ++i;
            continue;
        }
        if (length - i < 2) break;  // a final backslash is dropped
        const WCHAR escape = buffer[i + 1];
        WCHAR decoded;
        switch (escape) {
            case u'\\':
                decoded = u'\\';
                break;
            case u'b':
                decoded = 8;
                break;
            case u'e':
                decoded = 27;
                break;
            case u'n':
                decoded = 10;
                break;
            case u'r':
                decoded = 13;
                break;
            case u't':
                decoded = 9;
                break;
            case u'x':
                if (length - i < 4) return out;  // \x without two digits ends the text
                decoded = ParseHexPairW(buffer[i + 2], buffer[i + 3]);
                i += 2;
                break;
            default:  // not an escape: both characters stay
                buffer[out++] = c;
                decoded = escape;
                break;
        }
        buffer[out++] = decoded;
        i += 2;
    }
    return out;
}
