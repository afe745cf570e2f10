// Ping and trace route from the Tools menu (1330) or the address book: the ping dialog, then
// the ping link in the terminal window in place of a session's link.
#pragma once

#include "app/application.h"

// Runs the ping dialog with `host` (null: the last target) as the target; on Ping or Trace
// Route the session screen is prepared ("<host>/PING" or "<host>/TR") and the ping link runs
// under the "Stop" and "Exit" bar until it reports itself closed.
void PingCommand(IDvApplication& app, LPCWSTR host);
