// The status lines links print into the terminal for their events, and the host/port text that
// describes a socket or SSH link.
#pragma once

#include "common/strings.h"
#include "platform/types.h"
#include "terminal/links/link.h"

// The status line of an event (empty for events that have none); true when it is not empty.
// Host and server texts of any length fit: the text grows as needed. Null texts read as empty.
bool FormatLinkStatusText(IDvByteString* text, int code, LPARAM detail, const char* host, const char* address,
                          unsigned port);

// Prints the status line of an event through the link's sink, each part on a line of its own.
// For a COM port link, `host` is the port's name. True when something was printed.
bool ShowLinkStatus(IDvLink* link, LinkType kind, int code, LPARAM detail, const char* host,
                    const char* address, unsigned port);

// "host", then "/address" when the address is known and differs, then ":port" when the port
// is not the default; empty without a host.
void FormatHostPort(IDvWideString* text, const char* host, const char* address, unsigned port,
                    unsigned defaultPort);

// Waits for a link's thread on the UI thread: messages sent to this thread's windows (a link
// event the thread is blocked in) are handled meanwhile, so the thread can finish. True when the
// thread ended within the time.
bool WaitForLinkThread(HANDLE thread, DWORD milliseconds);
