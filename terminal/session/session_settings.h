// The settings a session starts from: the screen and terminal parts (screen_settings.h) and the
// configuration record that carries both with the link options. The configuration is filled
// from a session token or from the session defaults; the session takes what it needs and keeps
// nothing of it but the link options, which pass to the link.
#pragma once

#include "common/strings.h"
#include "terminal/links/link.h"
#include "terminal/links/link_options.h"
#include "terminal/screen/screen_settings.h"

enum CaptureMode : uint8_t {
    CAPTURE_NONE = 0,       // "None"
    CAPTURE_RAW_DATA = 1,   // "Raw Data"
    CAPTURE_TEXT_ONLY = 2,  // "Text Only"
};

// One session to start: the runtime form of a session token or of the session defaults.
struct IDvSessionConfig {
    LinkType linkType = LINK_NONE;
    IDvWideString sessionName;
    IDvLinkOptions* linkOptions = nullptr;  // owned until the session hands it to its link
    IDvScreenSettings screen;
    IDvTerminalSettings terminal;
    CaptureMode captureMode = CAPTURE_NONE;

    IDvSessionConfig() = default;
    IDvSessionConfig(const IDvSessionConfig&) = delete;
    IDvSessionConfig& operator=(const IDvSessionConfig&) = delete;
    ~IDvSessionConfig() { delete linkOptions; }

    // Hands the link options over: the record holds none afterwards.
    IDvLinkOptions* TakeLinkOptions() {
        IDvLinkOptions* options = linkOptions;
        linkOptions = nullptr;
        return options;
    }
};
