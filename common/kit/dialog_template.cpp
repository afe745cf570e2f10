// Building and running the in-memory dialog template.
#include "common/kit/dialog_template.h"

#include <cstring>
#include <vector>

#include "platform/gdi.h"
#include "platform/text.h"

IDvDialogTemplate BuildDialogTemplate(LPCWSTR face, WORD pointSize, DWORD style, DWORD exStyle) {
    const size_t faceUnits = face ? size_t(lstrlenW(face)) : 0;
    // LF_FACESIZE is 32 and counts the terminating zero, so a face of 31 units passes and one of
    // 32 gives null.
    if (faceUnits > size_t(LF_FACESIZE - 1)) return nullptr;

    // Header, then menu, class and title (one 0 word each), then the font fields.
    std::vector<WORD> words;
    // The header takes 9 words (18 bytes), so "Tahoma" needs 9 + 3 + 2 + 6 = 20 words and no face
    // needs 12.
    words.reserve(sizeof(DLGTEMPLATE) / sizeof(WORD) + 3 + (face ? 2 + faceUnits : 0));
    DLGTEMPLATE header{};
    // The style bit must agree with the words written below: the dialog manager looks for a point
    // size and face name only when DS_SETFONT is set.
    header.style = face ? (style | DS_SETFONT) : (style & ~DS_SETFONT);
    header.dwExtendedStyle = exStyle;
    header.cdit = 0;
    header.x = 0;
    header.y = 0;
    header.cx = kTemplateWidth;
    header.cy = kTemplateHeight;
    words.resize(sizeof(DLGTEMPLATE) / sizeof(WORD));
    std::memcpy(words.data(), &header, sizeof header);
    words.insert(words.end(), {0, 0, 0});
    if (face) {
        words.push_back(pointSize);
        words.insert(words.end(), face, face + faceUnits);
        words.push_back(0);
    }

    // The block comes from malloc because IDvDialogTemplateFree releases it with free.
    auto* block = static_cast<DLGTEMPLATE*>(std::malloc(words.size() * sizeof(WORD)));
    if (!block) return nullptr;
    std::memcpy(block, words.data(), words.size() * sizeof(WORD));
    return IDvDialogTemplate(block);
}

INT_PTR RunDialogTemplate(HWND parent, DLGPROC procedure, LPARAM parameter, LPCWSTR face, WORD pointSize,
                          DWORD style) {
    IDvDialogTemplate dialogTemplate = BuildDialogTemplate(face, pointSize, style, 0);
    if (!dialogTemplate) return IDCANCEL;
    // The call is modal, so dialogTemplate stays alive until the dialog has ended.
    return DialogBoxIndirectParamW(nullptr, dialogTemplate.get(), parent, procedure, parameter);
}
