// Reading and setting dialog controls by id.
#include <string>

#include "platform/user.h"

namespace {

// Decimal text of at most 11 characters: "-2147483648".
constexpr int kNumberTextSize = 16;

}  // namespace

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
    HWND control = GetDlgItem(dialog, id);
    return control ? SetWindowTextW(control, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR out, int outSize) {
    HWND control = GetDlgItem(dialog, id);
    if (!control) {
        // A missing control leaves an empty string, so the caller never reads an unset buffer.
        if (out && outSize > 0) out[0] = 0;
        return 0;
    }
    // A negative size is sent as 0, because converting it to WPARAM would make it a huge one.
    return UINT(
        SendMessageW(control, WM_GETTEXT, WPARAM(outSize > 0 ? outSize : 0), reinterpret_cast<LPARAM>(out)));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
    // The same bits read differently by sign: 0xFFFFFFFF becomes "-1" when signed and "4294967295"
    // when not.
    std::string digits = isSigned ? std::to_string(int(value)) : std::to_string(value);
    std::u16string text(digits.begin(), digits.end());
    return SetDlgItemTextW(dialog, id, text.c_str());
}

// Accepts spaces, a minus if signed, at least one digit, and spaces again; other text gives 0.
// Since 0 is also a valid number, only `translated` tells the two apart.
UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
    if (translated) *translated = FALSE;
    WCHAR text[kNumberTextSize];
    UINT n = GetDlgItemTextW(dialog, id, text, kNumberTextSize);
    size_t i = 0;
    while (i < n && text[i] == u' ') ++i;
    bool negative = false;
    if (isSigned && i < n && text[i] == u'-') {
        negative = true;
        ++i;
    }
    if (i >= n || text[i] < u'0' || text[i] > u'9') return 0;
    uint64_t value = 0;
    for (; i < n && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        value = value * 10 + uint64_t(text[i] - u'0');
        // Testing after each digit also keeps the 64-bit value from overflowing.
        if (value > 0xFFFFFFFFull) return 0;  // out of range: not translated
    }
    while (i < n && text[i] == u' ') ++i;
    if (i != n) return 0;
    // The negative side reaches one further: "-2147483648" is accepted, "2147483648" is not.
    if (isSigned && value > (negative ? 0x80000000ull : 0x7FFFFFFFull)) return 0;
    if (translated) *translated = TRUE;
    // Negative results come back as two's complement, so "-1" returns 0xFFFFFFFF.
    return negative ? UINT(-int64_t(value)) : UINT(value);
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam) {
    HWND control = GetDlgItem(dialog, id);
    return control ? SendMessageW(control, message, wParam, lParam) : 0;
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
    HWND control = GetDlgItem(dialog, id);
    if (!control) return FALSE;
    SendMessageW(control, BM_SETCHECK, check, 0);
    // TRUE means that the control exists, not that it accepted the check state.
    return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
    return UINT(SendDlgItemMessageW(dialog, id, BM_GETCHECK, 0, 0));
}

BOOL CheckRadioButton(HWND dialog, int firstId, int lastId, int checkId) {
    // Ids without a control are skipped, and a checkId outside the range leaves every button in it
    // unchecked.
    for (int id = firstId; id <= lastId; ++id) {
        if (HWND control = GetDlgItem(dialog, id))
            SendMessageW(control, BM_SETCHECK, id == checkId ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    return TRUE;
}
