// The small HTML subset of notification bubbles, read into styled runs for the bubble's layout.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace platform::shell {

struct HtmlRun {
    enum Kind {
        Text,       // words; runs of white space are one blank
        LineBreak,  // <br>: always a new line
        BlockEnd,   // <p>, <div>, <tr>, <table> and their ends: a new line unless the line is empty
        Rule,       // <hr>
        Button,     // <input type=button>: text is its value
    } kind = Text;
    std::u16string text;
    std::u16string reference;  // the href of the link around a text, a button's name
    bool bold = false;
    bool small = false;  // <font size="-N">
    bool right = false;  // inside <div align="right"> or <td align="right">
};

// Reads the whole text; markup it does not know is skipped, a '<' that starts no tag and an '&'
// that starts no known entity are text. Linear in the length of the text.
std::vector<HtmlRun> ParseNotificationHtml(std::u16string_view html);

}  // namespace platform::shell
