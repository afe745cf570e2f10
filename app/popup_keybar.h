// The popup keybar: a modal strip of key caps over the menu bar, operated by taps, arrows,
// digits and the phone keys.
#pragma once

class IDvApplication;

// Command 1214 without the sliding keybar. With the text bar shown, hides it and posts the
// command again.
void RunPopupKeybar(IDvApplication& app);
