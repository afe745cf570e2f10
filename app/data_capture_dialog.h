// The session data capture dialog: the capture mode, the folder and name of the capture file,
// append and remember-name options. Its last choices live in session.data.capture.inx of the
// options folder; OK saves them and starts the session's capture.
#pragma once

#include "app/settings/options.h"
#include "platform/types.h"
#include "terminal/session/session_settings.h"

class IDvTerminalSession;

// `mode` preselects the mode; CAPTURE_NONE takes the settings file's. True when OK was chosen
// and the capture file opened.
bool RunDataCaptureDialog(HWND parent, const IDvOptions& options, IDvTerminalSession& session,
                          CaptureMode mode);
