/*
 * Copies text as alternating plain runs and entities, so `a<b` is appended as "a", "&lt;" and "b".
 * A negative length stops at the NUL, while a given length is followed exactly.
 */
#include "common/html_text.h"

void AppendHtmlEscaped(IDvWideString& out, LPCWSTR text, int32_t n) {
    if (!text) return;
    for (int32_t i = 0; n < 0 ? text[i] != 0 : i < n; ++i) {
        // The plain run up to the next special character goes in one piece.
        int32_t end = i;
        while ((n < 0 ? text[end] != 0 : end < n) && text[end] != u'&' && text[end] != u'<' &&
               text[end] != u'>' && text[end] != u'"' && text[end] != u'\'')
            ++end;
        out.Append(text + i, end - i);
        if (n < 0 ? text[end] == 0 : end == n) return;
        switch (text[end]) {
            case u'&':
                out.Append(u"&amp;", 5);
                break;
            case u'<':
                out.Append(u"&lt;", 4);
                break;
            case u'>':
                out.Append(u"&gt;", 4);
                break;
            case u'"':
                out.Append(u"&quot;", 6);
                break;
            default:
                out.Append(u"&#39;", 5);
                break;
        }
        // Stands on the escaped character; the loop's own increment then steps past it.
        i = end;
    }
}
