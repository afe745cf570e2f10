// Run by the display integration tests under a virtual X server:
//   sdl_dialog_probe TEXT_PATH PNG_PATH
// Shows a modeless dialog with an EDIT and an OK button on the SDL display and prints, once it
// is up, the device coordinates of their centres ("edit X Y ok X Y"). When OK is clicked it
// writes the composed screen to PNG_PATH, then the EDIT's text (UTF-16) to TEXT_PATH, and keeps
// showing the dialog; Escape (IDCANCEL) or the window's close button ends it with status 0.
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/controls.h"
#include "platform/display/display_backend.h"
#include "platform/display/headless.h"
#include "platform/kernel.h"
#include "tests/platform/testing_device_fixture.h"

namespace {

constexpr int kEditId = 100;
constexpr int kMaxText = 256;
constexpr DWORD kDialogStyle = WS_POPUP | WS_VISIBLE | WS_CAPTION;  // the system font

const char* g_textPath = nullptr;
const char* g_pngPath = nullptr;
bool g_written = false;

bool WriteText(const std::u16string& text) {
    // Written aside and renamed, so that a reader never sees part of it.
    const std::string partial = std::string(g_textPath) + ".part";
    {
        std::ofstream out(partial, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(text.data()),
                  std::streamsize(text.size() * sizeof(char16_t)));
        if (!out) return false;
    }
    return std::rename(partial.c_str(), g_textPath) == 0;
}

bool WriteResults(HWND dialog) {
    // The button's release is painted on its next WM_PAINT: paint now, so that the picture is
    // the one the window settles on.
    UpdateWindow(dialog);
    UpdateWindow(GetDlgItem(dialog, kEditId));
    UpdateWindow(GetDlgItem(dialog, IDOK));
    WCHAR text[kMaxText] = {};
    const UINT length = GetDlgItemTextW(dialog, kEditId, text, kMaxText);
    if (!platform::display::WriteScreenPng(g_pngPath)) return false;
    return WriteText(std::u16string(text, length));
}

POINT Centre(HWND item) {
    RECT rect{};
    GetWindowRect(item, &rect);
    return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
}

INT_PTR ProbeProc(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wParam) == IDOK && !g_written) {
                g_written = true;
                if (!WriteResults(dialog))
                    std::fprintf(stderr, "sdl_dialog_probe: cannot write the results\n");
                return TRUE;
            }
            if (LOWORD(wParam) == IDCANCEL) {
                DestroyWindow(dialog);
                PostQuitMessage(0);
                return TRUE;
            }
            return FALSE;
        case WM_CLOSE:
            DestroyWindow(dialog);
            PostQuitMessage(0);
            return TRUE;
        default:
            return FALSE;
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: sdl_dialog_probe TEXT_PATH PNG_PATH\n");
        return 2;
    }
    g_textPath = argv[1];
    g_pngPath = argv[2];
    platform::display::Start();

    TemplateBuilder dialogTemplate(kDialogStyle, 120, 60, u"Probe");
    // OK comes first and takes the focus: typing reaches the EDIT only after a click on it.
    dialogTemplate
        .Item(u"BUTTON", IDOK, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_DEFPUSHBUTTON, 40, 28, 40, 14, u"OK")
        .Item(u"EDIT", kEditId, WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 6, 6, 108,
              14);
    HWND dialog =
        CreateDialogIndirectParamW(GetModuleHandleW(nullptr), dialogTemplate.Get(), nullptr, ProbeProc, 0);
    if (!dialog) {
        std::fprintf(stderr, "sdl_dialog_probe: cannot create the dialog\n");
        platform::display::Stop();
        return 3;
    }
    platform::display::SetMainWindow(dialog);
    const POINT edit = Centre(GetDlgItem(dialog, kEditId));
    const POINT ok = Centre(GetDlgItem(dialog, IDOK));
    std::printf("edit %ld %ld ok %ld %ld\n", long(edit.x), long(edit.y), long(ok.x), long(ok.y));
    std::fflush(stdout);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (IsWindow(dialog) && IsDialogMessageW(dialog, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    platform::display::Stop();
    return 0;
}
