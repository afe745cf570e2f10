/*
 * Opens the key-map, colour-map and macro managers on their data folders and starts macros on the
 * session. RunMacroCommand first clears away a running macro with the user's consent, then settles
 * on a path, then checks the link, and only then loads the file and starts the runner. The runner
 * is held by the session, which is how these steps share it.
 */
#include "app/manager_commands.h"

#include "app/command_ids.h"
#include "app/session_start.h"
#include "app/settings/data_home.h"
#include "common/kit/message_box.h"
#include "common/kit/window_error_message.h"
#include "terminal/session/session_macro.h"
#include "tools/macros/macro_manager_dialog.h"
#include "tools/maps/map_managers.h"

namespace {

constexpr WCHAR kProgramCaption[] = u"Pelicanterm/Mobile";
constexpr WCHAR kAbortMacroQuestion[] = u"Macro already in progress. Abort?";
constexpr UINT kReadFailedText = 2322;

// The macro manager over the data home's macro folder; 1 with the chosen path in `chosen`.
INT_PTR RunMacroManager(IDvApplication& app, bool manageOnly, IDvWideString* chosen) {
    IDvWideString folder;
    BuildDataPath(app.options, DATA_MACRO, folder);
    IDvMacroManagerDialog dialog;
    dialog.manageOnly = manageOnly;
    const INT_PTR result = dialog.Run(app.mainWindow, folder.Text(), app.options.homePath.Text());
    // The path is handed over only on IDOK; manage-only use passes null and gets none.
    if (result == IDOK && chosen) chosen->Assign(dialog.result.Text(), dialog.result.length);
    return result;
}

}  // namespace

void RunManagerDialog(IDvApplication& app, UINT command) {
    IDvWideString folder;
    switch (command) {
        case IDM_KEY_MAPS:
            BuildDataPath(app.options, DATA_KEYMAP, folder);
            RunKeyMapManager(app.mainWindow, folder.Text());
            break;
        case IDM_COLOR_MAPS:
            BuildDataPath(app.options, DATA_COLORMAP, folder);
            RunColorMapManager(app.mainWindow, folder.Text());
            break;
        case IDM_MACROS:
            RunMacroManager(app, true, nullptr);
            break;
        default:
            break;
    }
}

void RunMacroCommand(IDvApplication& app, LPCWSTR path) {
    IDvTerminalSession& session = *app.host.session;
    if (session.macroRunner) {
        IDvMessageBox box;
        if (box.Show(app.mainWindow, kAbortMacroQuestion, kProgramCaption, MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
            return;
        DeleteMacroRunner(session);
    }
    // Declared out here because path may point into its text until the macro is loaded.
    IDvWideString chosen;
    if (!path || !path[0]) {
        if (RunMacroManager(app, false, &chosen) != IDOK) return;
        path = chosen.Text();
    }
    // Checked after the old runner is gone, so without a connected link the call ends with no
    // macro running.
    if (!session.link || !session.connected) return;
    if (!LoadMacroFile(app, path, false)) {
        DeleteMacroRunner(session);
        ShowErrorMessage(app.mainWindow, kReadFailedText, path);
        return;
    }
    StartMacroRunner(session);
}
