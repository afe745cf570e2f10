// The text of the program's terminal screen, as a user would read it.
#pragma once

#include <string>

#include "app/application.h"
#include "terminal/screen/screen_data_textterm.h"

// Every line of the screen, history included, one line each (8-bit characters only).
inline std::string ScreenText(const IDvApplication& app) {
    auto* screen = static_cast<IDvScreenData_TextTerm*>(app.host.session->screen);
    if (!screen) return {};
    screen->EnterLock();
    std::string text;
    for (IDvScreenLine* line = screen->firstLine; line; line = line->next) {
        for (int32_t i = 0; line->text && i < line->length; ++i) text += char(line->text[i]);
        text += "\n";
    }
    LeaveCriticalSection(&screen->lock);
    return text;
}
