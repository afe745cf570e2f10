/*
 * Turns a host stat record, its area and its name into one attribute mask, and finds which folder
 * names count as storage cards. A caller gets the card list from StorageCardNames and hands it to
 * AttributesOf, which checks a top-level folder against it through IsStorageCard. One list can
 * therefore serve a whole folder listing without a registry read for each entry.
 */
#include "platform/files/file_attributes.h"

#include <algorithm>

#include "platform/files.h"
#include "platform/files/name_fold.h"
#include "platform/registry.h"

namespace platform::files {

DWORD AttributesOf(Area area, bool topLevel, std::u16string_view name, const struct stat& info,
                   const std::vector<std::u16string>& storageCards) {
    DWORD attributes = 0;
    if (S_ISDIR(info.st_mode)) {
        attributes |= FILE_ATTRIBUTE_DIRECTORY;
        if (topLevel && IsStorageCard(name, storageCards)) attributes |= FILE_ATTRIBUTE_TEMPORARY;
    } else if (!(info.st_mode & S_IWUSR)) {
        attributes |= FILE_ATTRIBUTE_READONLY;
    }
    // Applies to folders as well as files, whatever the host permission bits say.
    if (area != Area::Device) attributes |= FILE_ATTRIBUTE_READONLY;
    if (!name.empty() && name[0] == u'.') attributes |= FILE_ATTRIBUTE_HIDDEN;
    return attributes ? attributes : FILE_ATTRIBUTE_NORMAL;
}

std::vector<std::u16string> StorageCardNames() {
    HKEY key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kDeviceConfigKey, 0, 0, &key) == ERROR_SUCCESS) {
        DWORD type = 0;
        DWORD size = 0;
        // Without a buffer this asks only for the type and byte size; the second query fills a
        // string of that size.
        LONG status = RegQueryValueExW(key, u"StorageCards", nullptr, &type, nullptr, &size);
        std::u16string text(size / sizeof(WCHAR), u'\0');
        if (status == ERROR_SUCCESS && type == REG_MULTI_SZ) {
            status = RegQueryValueExW(key, u"StorageCards", nullptr, &type,
                                      reinterpret_cast<BYTE*>(text.data()), &size);
        }
        RegCloseKey(key);
        if (status == ERROR_SUCCESS && type == REG_MULTI_SZ) {
            std::vector<std::u16string> names;
            text.resize(std::min<size_t>(text.size(), size / sizeof(WCHAR)));
            // Splits at the zeros and skips empty pieces, so A, zero, B, zero, zero gives A and B.
            // A value that holds no names gives an empty list, not the fallback below.
            for (size_t start = 0; start < text.size();) {
                size_t end = text.find(u'\0', start);
                if (end == std::u16string::npos) end = text.size();
                if (end > start) names.emplace_back(text.substr(start, end - start));
                start = end + 1;
            }
            return names;
        }
    }
    return {u"Storage Card"};
}

bool IsStorageCard(std::u16string_view name, const std::vector<std::u16string>& storageCards) {
    return std::any_of(storageCards.begin(), storageCards.end(),
                       [&](const std::u16string& card) { return EqualsNoCase(card, name); });
}

}  // namespace platform::files
