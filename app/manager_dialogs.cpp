/*
 * Opens the known-hosts dialog on the SSH data folder for its one command and ignores every other
 * command.
 */
#include "app/manager_dialogs.h"

#include "app/command_ids.h"
#include "app/settings/data_home.h"
#include "tools/known_hosts/known_hosts_dialog.h"

void RunManagerDialog(IDvApplication& app, UINT command) {
    if (command != IDM_KNOWN_HOSTS) return;
    IDvWideString folder;
    BuildDataPath(app.options, DATA_SSH, folder);
    IDvKnownHostsDialog dialog;
    dialog.Run(app.mainWindow, folder.Text());
}
