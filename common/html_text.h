// Text put into the HTML of a notification bubble.
#pragma once

#include "common/strings.h"

// Appends n units of text (n < 0: up to the NUL) with &, <, >, " and ' written as entities, so
// that the text shows as it stands and can open no markup of its own.
void AppendHtmlEscaped(IDvWideString& out, LPCWSTR text, int32_t n);
