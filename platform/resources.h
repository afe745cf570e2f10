// The program's resources: string tables, menus, accelerator tables, soft-key menu bars,
// dialog templates, bitmaps, icons, GIF images, WAVE sounds and raw data. They are written in
// resources/<program>/ and compiled at build time (cmake/PelicanResources.cmake) into constant
// tables that register themselves with the running program's module when it starts.
//
// Lookups take the module handle GetModuleHandleW(nullptr) gives (or null, which means the
// same); any other module has no resources. Resource names and types are integers
// (MAKEINTRESOURCEW) or texts; a text of the form "#123" stands for the integer 123, other
// texts compare without regard to case.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/types.h"

// ---- the running program's module
// GetModuleHandleW(nullptr) is the running program's module; no other module is loaded, so a
// name gives null (ERROR_MOD_NOT_FOUND).
HMODULE GetModuleHandleW(LPCWSTR moduleName);

// ---- names and types
// platform/user.h defines the same two; whichever header comes first defines them.
#ifndef PLATFORM_INTRESOURCE_DEFINED
#define PLATFORM_INTRESOURCE_DEFINED
inline LPWSTR MAKEINTRESOURCEW(uintptr_t id) {
    return reinterpret_cast<LPWSTR>(uintptr_t(WORD(id)));
}
inline bool IS_INTRESOURCE(LPCWSTR name) {
    return (reinterpret_cast<uintptr_t>(name) >> 16) == 0;
}
#endif

inline const LPCWSTR RT_CURSOR = MAKEINTRESOURCEW(1);
inline const LPCWSTR RT_BITMAP = MAKEINTRESOURCEW(2);  // data: a PNG file
inline const LPCWSTR RT_ICON = MAKEINTRESOURCEW(3);
inline const LPCWSTR RT_MENU = MAKEINTRESOURCEW(4);         // data: platform::MenuTemplate
inline const LPCWSTR RT_DIALOG = MAKEINTRESOURCEW(5);       // data: a DLGTEMPLATE with its items
inline const LPCWSTR RT_STRING = MAKEINTRESOURCEW(6);       // reached through LoadStringW only
inline const LPCWSTR RT_ACCELERATOR = MAKEINTRESOURCEW(9);  // data: platform::AcceleratorTable
inline const LPCWSTR RT_RCDATA = MAKEINTRESOURCEW(10);
inline const LPCWSTR RT_GROUP_ICON = MAKEINTRESOURCEW(14);  // data: a PNG file (one size per icon)
// The shell keeps its soft-key menu-bar records as RCDATA with the id of their menu; here the
// data of such a record is a platform::MenuBarTemplate.
inline const LPCWSTR RT_MENUBAR = RT_RCDATA;
// Types by name: GIF pictures (the shell's image loader) and WAVE sounds (the sound player).
inline const LPCWSTR RT_GIF = u"GIF";
inline const LPCWSTR RT_WAVE = u"WAVE";

// ---- raw resource access
// FindResourceW gives null with ERROR_RESOURCE_DATA_NOT_FOUND (foreign module),
// ERROR_RESOURCE_TYPE_NOT_FOUND or ERROR_RESOURCE_NAME_NOT_FOUND. The data is constant and
// lives as long as the program; LoadResource and LockResource only hand out its address.
HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
LPVOID LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);

// ---- bitmaps
// A bitmap from a PNG resource (platform::CreateBitmapFromImage); the caller deletes it.
// Null when there is no such bitmap or its data is damaged (ERROR_INVALID_DATA).
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name);

// ---- icons
// Icon `name` of the module (one PNG, RT_GROUP_ICON). The icon is shared: every call for the
// same resource gives the same handle, valid until the program ends. Null when there is no
// such icon (ERROR_RESOURCE_NAME_NOT_FOUND) or its data is damaged (ERROR_INVALID_DATA).
HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
// TRUE for an icon LoadIconW gave, which stays loaded (it is shared); FALSE with
// ERROR_INVALID_CURSOR_HANDLE (1402) for any other handle.
BOOL DestroyIcon(HICON icon);
// Draws the icon at its own size with its top-left corner at (x, y), clear pixels left as they
// are. FALSE (ERROR_INVALID_CURSOR_HANDLE) for a handle LoadIconW did not give.
BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

// ---- strings
// Copies string `id` into `buffer` (at most size - 1 units, always terminated) and returns
// the units copied; 0 when there is no such string (the buffer then holds the empty text).
// With size 0, `buffer` is taken as an LPCWSTR* and receives a read-only pointer to the
// string itself, and the result is its whole length. The strings of this layer are always
// followed by a terminator, but callers of the pointer form must still use the length.
int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size);

namespace platform {

// The running program's module (what GetModuleHandleW(nullptr) gives; the instance handle to
// pass to WinMain).
HMODULE ProgramModule();

// ---- decoded forms, for the window system's menus, accelerators and menu bars
// A menu item. `flags` holds the platform's MF_ values as AppendMenuW takes them: MF_POPUP
// (0x10) for a submenu, MF_SEPARATOR (0x800), MF_GRAYED (0x1), MF_DISABLED (0x2),
// MF_CHECKED (0x8), MF_MENUBARBREAK (0x20), MF_MENUBREAK (0x40).
struct MenuItemTemplate {
    UINT flags;
    UINT id;                        // command id; 0 for popups and separators
    LPCWSTR text;                   // empty for separators
    const MenuItemTemplate* items;  // a popup's items
    UINT itemCount;
};

struct MenuTemplate {
    UINT id;
    const MenuItemTemplate* items;  // the top-level items (the soft keys of a menu bar)
    UINT itemCount;
};

// An entry as the platform's ACCEL: flags FVIRTKEY 0x1, FNOINVERT 0x2, FSHIFT 0x4,
// FCONTROL 0x8, FALT 0x10; the key is a virtual key with FVIRTKEY, else a character.
struct AcceleratorEntry {
    BYTE flags;
    WORD key;
    WORD command;
};

struct AcceleratorTable {
    UINT id;
    const AcceleratorEntry* entries;
    UINT count;
};

// One soft key of a menu-bar record, with the toolbar's values: image index (I_IMAGENONE -2
// for text keys), state (TBSTATE_ENABLED 0x4, TBSTATE_CHECKED 0x1, TBSTATE_HIDDEN 0x8),
// style (TBSTYLE_DROPDOWN 0x8, TBSTYLE_AUTOSIZE 0x10), the label's string id (0 when the
// label was written in place) and the label itself, the command, and the index of the
// top-level popup of the bar's menu that the key opens (-1 for none).
struct MenuBarButton {
    int image;
    BYTE state;
    BYTE style;
    UINT stringId;
    LPCWSTR text;
    UINT command;
    int popup;
};

struct MenuBarTemplate {
    UINT id;
    UINT menuId;  // the menu whose popups the keys open
    const MenuBarButton* buttons;
    UINT buttonCount;
};

// Null (ERROR_RESOURCE_NAME_NOT_FOUND and friends) when the module has no such resource.
const MenuTemplate* FindMenuTemplate(HINSTANCE module, LPCWSTR name);
const AcceleratorTable* FindAccelerators(HINSTANCE module, LPCWSTR name);
const MenuBarTemplate* FindMenuBar(HINSTANCE module, LPCWSTR name);

// ---- images
// Resource images and image files larger than this on a side are refused: the largest
// picture of the programs is a few hundred pixels, and a file from outside must not size a
// huge allocation.
constexpr int kMaxImageSide = 4096;

// 32-bit pixels, top row first, each 0xAARRGGBB (the byte order of a 32-bit DIB: blue,
// green, red, alpha). Alpha is 0 where the image is transparent, else as stored.
struct Image {
    int width = 0;
    int height = 0;
    // A 1-bit grey PNG (black glyphs on white): the window system makes it a 1-bit bitmap.
    bool monochrome = false;
    std::vector<uint32_t> pixels;
};

// PNG (libpng) or GIF (giflib; the first image, placed on its logical screen, outside it and
// at the transparent colour index fully transparent). False on anything else, on damaged
// data and beyond kMaxImageSide; `out` is then empty.
bool DecodeResourceImage(const BYTE* data, size_t size, Image& out);
// FindResourceW and DecodeResourceImage in one step.
bool LoadResourceImage(HINSTANCE module, LPCWSTR name, LPCWSTR type, Image& out);
// A monochrome image as a 1-bit bitmap (CreateBitmap: set bits white), any other as a 32-bit
// top-down DIB section without alpha. The caller deletes it.
HBITMAP CreateBitmapFromImage(const Image& image);

// The picture of an icon LoadIconW gave, alpha kept (what drawing the icon shows). False
// (ERROR_INVALID_CURSOR_HANDLE, `out` empty) for any other handle.
bool GetIconImage(HICON icon, Image& out);

}  // namespace platform
