// SHLoadImageFile and SHLoadImageResource: GIF, PNG and BMP pictures as bitmaps.
#include <vector>

#include "platform/resources.h"
#include "platform/shell.h"
#include "platform/shell/bmp_decoder.h"
#include "platform/shell/whole_file.h"

namespace {

// A picture of kMaxImageSide pixels square in 32 bits, with room for its headers; larger files
// are not read.
constexpr DWORD kMaxImageFileBytes = DWORD(platform::kMaxImageSide) * platform::kMaxImageSide * 4 + 4096;

HBITMAP BitmapFromData(const BYTE* data, size_t size) {
    platform::Image image;
    bool decoded = platform::shell::IsBmpData(data, size) ? platform::shell::DecodeBmp(data, size, image)
                                                          : platform::DecodeResourceImage(data, size, image);
    if (!decoded) {
        SetLastError(ERROR_INVALID_DATA);
        return nullptr;
    }
    return platform::CreateBitmapFromImage(image);
}

}  // namespace

HBITMAP SHLoadImageFile(LPCWSTR file) {
    std::vector<BYTE> bytes;
    if (DWORD error = platform::shell::ReadWholeFile(file, kMaxImageFileBytes, &bytes)) {
        SetLastError(error);
        return nullptr;
    }
    return BitmapFromData(bytes.data(), bytes.size());
}

HBITMAP SHLoadImageResource(HINSTANCE module, UINT id) {
    HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(id), RT_GIF);
    if (!resource) return nullptr;
    auto data = static_cast<const BYTE*>(LockResource(LoadResource(module, resource)));
    return BitmapFromData(data, SizeofResource(module, resource));
}
