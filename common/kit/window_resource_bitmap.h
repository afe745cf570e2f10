// IDvResourceBitmap: a bitmap resource of the program selected into its own memory DC.
#pragma once

#include "platform/gdi.h"

struct IDvResourceBitmap {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ previous = nullptr;

    // Loads bitmap `id`; on failure the record stays empty (dc null).
    explicit IDvResourceBitmap(UINT id);
    ~IDvResourceBitmap();
    IDvResourceBitmap(const IDvResourceBitmap&) = delete;
    IDvResourceBitmap& operator=(const IDvResourceBitmap&) = delete;
};
