/*
 * Routes mapped hardware buttons to the main window and turns a press into its action: bytes for
 * the session's link, a menu, the control picker, a posted command or a key press for the
 * terminal.
 */
#include "app/hardware_buttons.h"

#include "app/application.h"
#include "app/command_ids.h"
#include "app/control_picker.h"
#include "app/keybar.h"
#include "terminal/session/terminal_window.h"
#include "tools/buttons/button_actions.h"
#include "tools/buttons/hardware_button_map.h"

// Walks the map as it is now, so buttons must be given back before the map is replaced; a key no
// longer listed would stay claimed.
void SetHardwareButtons(IDvApplication& app, bool on) {
    for (const IDvHardwareButtonMap* entry = app.options.hardwareButtons.get(); entry; entry = entry->next)
        SHSetAppKeyWndAssoc(entry->keyCode, on ? app.mainWindow : nullptr);
}

bool OnHardwareButton(IDvApplication& app, UINT virtualKey) {
    IDvTerminalSession& session = *app.host.session;
    const IDvHardwareButtonMap* map = app.options.hardwareButtons.get();
    if (!session.link || !session.link->IsConnected() || !map) return false;
    const IDvHardwareButtonMap* entry = map->Find(uint8_t(virtualKey));
    if (!entry) return false;
    switch (entry->action) {
        // For these two the action number is itself the byte to send, Tab or Esc.
        case 9:
        case 27: {
            const BYTE byte = BYTE(entry->action);
            session.link->Send(&byte, 1);
            break;
        }
        case BUTTON_ACTION_MACRO_MENU:
            ShowMacroFileMenu(app, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                              TPM_RIGHTALIGN | TPM_BOTTOMALIGN);
            break;
        case BUTTON_ACTION_CONTROL_PICKER: {
            // The same button cancels the picker. The picker is modal and messages run meanwhile,
            // so the link is tested again afterwards; code 0 is NUL and valid, hence >= 0.
            const int32_t code = RunControlCharacterPicker(app, virtualKey, app.mainWindow);
            if (code >= 0 && session.link) {
                const BYTE byte = BYTE(code);
                session.link->Send(&byte, 1);
            }
            break;
        }
        case BUTTON_ACTION_SCROLL_LOCK:
            PostMessageW(app.mainWindow, WM_COMMAND, IDM_SCROLL_LOCK, 0);
            break;
        default:
            // Any other action number is passed on as the key for OnKeyDown.
            session.suppressedChar = 0;
            if (session.screen) OnKeyDown(&session, UINT(entry->action), 0);
            break;
    }
    return true;
}
