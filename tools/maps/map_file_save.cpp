/*
 * Saves a map document to its known path, or picks a free name in the folder when the path is
 * still empty.
 */
#include "tools/maps/map_file_save.h"

#include "common/file_utils.h"
#include "common/settings/grid_dialog.h"
#include "platform/text.h"

namespace {

constexpr WCHAR kNewMapName[] = u"New";

}  // namespace

bool SaveMapFile(HWND owner, const IDvXmlDocument& document, IDvWideString& path, LPCWSTR folder) {
    if (path.length == 0) {
        WCHAR name[MAX_PATH] = {};
        // The zeroed buffer ends the copied name; MakeUniqueFileName then changes it in place.
        for (int i = 0; kNewMapName[i]; ++i) name[i] = kNewMapName[i];
        if (!MakeUniqueFileName(name, kMapFileExtension, folder)) return false;
        IDvWideString target(folder);
        target.EnsureTrailingChar(u'\\');
        target.Append(name, lstrlenW(name));
        target.Append(kMapFileExtension, lstrlenW(kMapFileExtension));
        if (!SaveXmlWithRetry(owner, document, target.Text())) return false;
        // Set only after a successful save, so a failed one leaves path empty.
        path.Assign(target.Text(), target.length);
        return true;
    }
    return SaveXmlWithRetry(owner, document, path.Text()) != 0;
}
