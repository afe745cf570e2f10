// Modal dialogs from an in-memory template. No dialog resources exist: the template is an
// empty frame, and every dialog builds its controls in code on WM_INITDIALOG.
#pragma once

#include <cstdlib>
#include <memory>

#include "platform/user.h"

// Dialog styles in use.
// Settings pages and the other full-screen dialogs: WS_POPUP | WS_VISIBLE | WS_CLIPSIBLINGS |
// WS_CLIPCHILDREN | WS_CAPTION | DS_SETFONT.
constexpr DWORD kFullScreenDialogStyle = 0x96C00040;
// The message and input boxes: as above without WS_CAPTION.
constexpr DWORD kBottomSheetDialogStyle = 0x96000040;
// Colour popups: WS_POPUP | WS_VISIBLE | WS_BORDER | DS_SETFONT, with kPopupDialogExStyle.
constexpr DWORD kPopupDialogStyle = 0x90800040;
constexpr DWORD kPopupDialogExStyle = 0x80000000;
// Full-screen windows without a font: WS_POPUP | WS_VISIBLE.
constexpr DWORD kPlainPopupDialogStyle = 0x90000000;

// The face and sizes the dialogs use.
inline constexpr const WCHAR* kDialogFace = u"Tahoma";
constexpr WORD kSettingsDialogPoints = 9;
constexpr WORD kDialogPoints = 8;

// The template's frame in dialog units (the dialogs place themselves).
constexpr short kTemplateWidth = 200;
constexpr short kTemplateHeight = 200;

struct IDvDialogTemplateFree {
    void operator()(DLGTEMPLATE* t) const { std::free(t); }
};
using IDvDialogTemplate = std::unique_ptr<DLGTEMPLATE, IDvDialogTemplateFree>;

// The template: no items, 200 x 200 units, no menu, class or title; with a face, the point size
// and the face name follow and DS_SETFONT is set, without one DS_SETFONT is cleared. Null when
// memory is short or the face is longer than a font face can be (LF_FACESIZE - 1 units).
IDvDialogTemplate BuildDialogTemplate(LPCWSTR face, WORD pointSize, DWORD style, DWORD exStyle);

// Builds the template, runs it with DialogBoxIndirectParamW (instance null) and returns the end
// code; IDCANCEL when the template cannot be built.
INT_PTR RunDialogTemplate(HWND parent, DLGPROC procedure, LPARAM parameter, LPCWSTR face, WORD pointSize,
                          DWORD style);
