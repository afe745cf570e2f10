/*
 * Ties the generic settings-file manager to the two map editors by passing their Run functions to
 * NewWith and EditWith; key maps differ in that a new one is filled with the standard sequences
 * first.
 */
#include "tools/maps/map_managers.h"

#include "tools/maps/color_map_editor.h"
#include "tools/maps/key_map_editor.h"
#include "tools/maps/map_file_save.h"
#include "tools/maps/settings_file_manager.h"
#include "tools/maps/standard_key_map.h"

namespace {

struct IDvColorMapManager : IDvSettingsFileManager {
    void OnNew() override { NewWith(&RunColorMapEditor); }
    void OnEdit() override { EditWith(&RunColorMapEditor); }
};

// A new key map starts from the standard sequences.
bool RunNewKeyMapEditor(HWND owner, IDvXmlDocument& document, IDvWideString& path, LPCWSTR folder) {
    // The sequences must be in the document before the editor loads its grid from it.
    return WriteStandardKeyMap(document) && RunKeyMapEditor(owner, document, path, folder);
}

struct IDvKeyMapManager : IDvSettingsFileManager {
    void OnNew() override { NewWith(&RunNewKeyMapEditor); }
    void OnEdit() override { EditWith(&RunKeyMapEditor); }
};

}  // namespace

void RunColorMapManager(HWND owner, LPCWSTR folder) {
    IDvColorMapManager manager;
    manager.Run(owner, u"Color Mappings", folder, kMapFileExtension);
}

void RunKeyMapManager(HWND owner, LPCWSTR folder) {
    // Comes before Run, which fills the list from the folder when the dialog opens.
    ProvideStandardKeyMap(folder);
    IDvKeyMapManager manager;
    manager.Run(owner, u"Keyboard Mappings", folder, kMapFileExtension);
}
