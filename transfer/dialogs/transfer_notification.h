// The shell bubble that announces a finished file transfer, and its removal.
#pragma once

#include "platform/shell.h"
#include "terminal/session/terminal_session.h"

constexpr DWORD kTransferNotificationId = 10101;
constexpr GUID kTransferNotificationClass{
    0x7D9DC583, 0x4C56, 0x4C5E, {0xAF, 0xED, 0x9F, 0xC0, 0x5B, 0x3A, 0xD5, 0x75}};

// "File transfer completed." under the link's description, with the local time and date; the
// owner window gets the bubble's notices. Every text taken from the link is escaped.
void ShowTransferNotification(HWND owner, IDvTerminalSession* session);
void RemoveTransferNotification();
