// Why a token reader refused a session token, as a short text for the user: the element, the
// attribute and what is wrong with it. A reader keeps the first reason it meets; a null reason
// means the caller does not ask.
#pragma once

#include "common/strings.h"

// Sets the reason to the text unless a reason is already kept.
void NoteTokenRefusal(IDvWideString* reason, LPCWSTR text);
// "<element>: <attribute> is missing or empty."
void NoteMissingTokenValue(IDvWideString* reason, LPCWSTR element, LPCWSTR attribute);
// "<element>: <attribute> <value> is not in <low> to <high>."
void NoteTokenValueOutOfRange(IDvWideString* reason, LPCWSTR element, LPCWSTR attribute, long value, long low,
                              long high);
