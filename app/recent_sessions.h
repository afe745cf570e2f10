// The recent sessions: recent.sessions.inx in the product folder keeps up to ten addresses,
// newest first, each with its capture flag; the idle bar's Recent popup shows them.
#pragma once

#include "app/settings/options.h"
#include "platform/user.h"

// The first and last command of the Recent popup's items.
constexpr UINT IDM_RECENT_FIRST = 1500;
constexpr UINT IDM_RECENT_LAST = 1509;
constexpr int kMaxRecentSessions = 10;

// Puts the address at the top (an equal one moves there). A password in the address is not
// kept: "ssh://u:pw@h" is stored as "ssh://u@h".
void AddRecentSession(const IDvOptions& options, LPCWSTR text, bool capture);
void ClearRecentSessions(const IDvOptions& options);
// Refills the menu when it is the Recent popup (its first item has id 1500): the addresses in
// file order with their capture flag as item data, or a greyed "(none)". False for any other
// menu.
bool FillRecentMenu(const IDvOptions& options, HMENU menu);
