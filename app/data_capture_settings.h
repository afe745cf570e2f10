// The session data capture dialog's last choices: the capture mode, the folder and name of the
// capture file and the append and remember-name options, kept in session.data.capture.inx of
// the options folder.
#pragma once

#include "app/settings/options.h"
#include "common/strings.h"
#include "terminal/session/session_settings.h"

// The mode names of the settings file, indexed by mode.
inline constexpr LPCWSTR kCaptureModeNames[] = {u"None", u"Raw Data", u"Text Only"};

struct DataCaptureSettings {
    CaptureMode mode = CAPTURE_TEXT_ONLY;
    IDvWideString folder;
    IDvWideString fileName;
    bool append = false;
    bool remember = false;
};

// The settings file's path in the options folder.
void BuildDataCaptureSettingsPath(const IDvOptions& options, IDvWideString& out);
// Reads the file (missing or unreadable: the defaults). `callerMode` other than CAPTURE_NONE
// takes the place of the file's mode; an empty folder is the home folder and an empty name a
// dated one, so neither is ever empty.
void LoadDataCaptureSettings(LPCWSTR path, CaptureMode callerMode, DataCaptureSettings& settings);
// Writes the settings into the file, keeping what else it holds; the name only when it is to be
// remembered.
void SaveDataCaptureSettings(LPCWSTR path, const DataCaptureSettings& settings);
