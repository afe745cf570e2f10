// What the upload and download dialogs preselect: the transfer mode choice and the remote folder.
#pragma once

#include "common/settings/property_grid_item.h"
#include "common/strings.h"
#include "terminal/session/terminal_session.h"

// Fills the choice with the modes' names (values the modes) and selects SSH2 Remote Copy for
// an SSH2 session, else ZModem; then the stored mode name, when it matches one without regard
// to case.
void FillTransferModeChoice(IDvPropertyGridItem* item, const int* modes, int count,
                            IDvTerminalSession* session, LPCWSTR storedName);
// The remote folder to preset: the screen's remote working folder, or the host request's folder
// when there is a request (`requestFolder` not null). True when a request was given, which
// selects SSH2 Remote Copy.
bool GetPresetRemoteFolder(IDvTerminalSession* session, LPCWSTR requestFolder, IDvWideString& out);
