/*
 * Composes the refusal text in the caller's string, which is also the state: once it is non-empty,
 * later notes leave it alone, so the first reason stands.
 */
#include "terminal/links/token_refusal.h"

#include <cstdio>

#include "platform/codepage.h"
#include "platform/text.h"

namespace {

// True for null as well, so one test covers both cases with nothing to write; when it is false the
// pointer can be dereferenced.
bool Kept(const IDvWideString* reason) {
    return reason == nullptr || reason->length > 0;
}

void Append(IDvWideString& out, LPCWSTR text) {
    out.Append(text, lstrlenW(text));
}

void AppendSubject(IDvWideString& out, LPCWSTR element, LPCWSTR attribute) {
    Append(out, element);
    Append(out, u": ");
    Append(out, attribute);
}

}  // namespace

void NoteTokenRefusal(IDvWideString* reason, LPCWSTR text) {
    if (!Kept(reason)) reason->Assign(text, -1);
}

void NoteMissingTokenValue(IDvWideString* reason, LPCWSTR element, LPCWSTR attribute) {
    if (Kept(reason)) return;
    AppendSubject(*reason, element, attribute);
    Append(*reason, u" is missing or empty.");
}

void NoteTokenValueOutOfRange(IDvWideString* reason, LPCWSTR element, LPCWSTR attribute, long value, long low,
                              long high) {
    if (Kept(reason)) return;
    AppendSubject(*reason, element, attribute);
    // Fits the worst case: three 64-bit values of 20 characters and 17 of fixed text make 77, plus
    // the zero.
    char numbers[80];
    const int n = std::snprintf(numbers, sizeof numbers, " %ld is not in %ld to %ld.", value, low, high);
    reason->AppendMultiByte(numbers, n, CP_ACP);
}
