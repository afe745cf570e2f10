// What the common controls ("SysTreeView32", "SysListView32") share: their initialisation call
// and the WM_NOTIFY codes every one of them sends.
#pragma once

#include "platform/user.h"

struct INITCOMMONCONTROLSEX {
    DWORD dwSize;
    DWORD dwICC;
};
constexpr DWORD ICC_LISTVIEW_CLASSES = 0x0001;
constexpr DWORD ICC_TREEVIEW_CLASSES = 0x0002;

// Registers the classes asked for (they are also registered on first use). FALSE with
// ERROR_INVALID_PARAMETER for a wrong dwSize.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX* init);

// ---- notifications of every common control (WM_NOTIFY with an NMHDR)
constexpr UINT NM_CLICK = UINT(-2);
constexpr UINT NM_DBLCLK = UINT(-3);
constexpr UINT NM_RETURN = UINT(-4);
constexpr UINT NM_SETFOCUS = UINT(-7);
constexpr UINT NM_KILLFOCUS = UINT(-8);
// Asked of the owner (NMRGINFO, client point) before a list view runs the tap-and-hold gesture;
// TRUE refuses it. Otherwise a hold sends GN_CONTEXTMENU with the screen point and the item.
constexpr UINT NM_RECOGNIZEGESTURE = UINT(-16);

// ---- owner drawing
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT ODT_LISTVIEW = 102;
constexpr UINT ODA_DRAWENTIRE = 0x0001;
constexpr UINT ODA_SELECT = 0x0002;
constexpr UINT ODA_FOCUS = 0x0004;
constexpr UINT ODS_SELECTED = 0x0001;
constexpr UINT ODS_GRAYED = 0x0002;
constexpr UINT ODS_DISABLED = 0x0004;
constexpr UINT ODS_CHECKED = 0x0008;
constexpr UINT ODS_FOCUS = 0x0010;

struct DRAWITEMSTRUCT {
    UINT CtlType;
    UINT CtlID;
    UINT itemID;
    UINT itemAction;
    UINT itemState;
    HWND hwndItem;
    HDC hDC;
    RECT rcItem;
    ULONG_PTR itemData;
};

// A state image index in an item's state bits (TVIS_STATEIMAGEMASK, LVIS_STATEIMAGEMASK).
constexpr UINT INDEXTOSTATEIMAGEMASK(UINT index) {
    return index << 12;
}
