// The platform attributes of a host entry.
//
// Directories report FILE_ATTRIBUTE_DIRECTORY, and a top-level folder that is a storage card
// also FILE_ATTRIBUTE_TEMPORARY, as cards do on the device. A file is read-only when its
// owner may not write it; everything in the program folder is read-only. A name that starts
// with '.' is hidden, as on the host. An entry with none of these is FILE_ATTRIBUTE_NORMAL.
#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/files/device_path.h"

namespace platform::files {

DWORD AttributesOf(Area area, bool topLevel, std::u16string_view name, const struct stat& info,
                   const std::vector<std::u16string>& storageCards);

// The top-level folder names that are storage cards: the REG_MULTI_SZ value `StorageCards` of
// the layer's device key, else "Storage Card".
std::vector<std::u16string> StorageCardNames();
bool IsStorageCard(std::u16string_view name, const std::vector<std::u16string>& storageCards);

}  // namespace platform::files
