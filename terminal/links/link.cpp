/*
 * Supplies the neutral answers of a link that does nothing, for subclasses to override, and the
 * one route by which a link's events reach its sink. ReportEvent drops everything once stopFlag is
 * nonzero or the sink is gone.
 */
#include "terminal/links/link.h"

#include "net/link_events.h"
#include "platform/shell.h"
#include "terminal/links/link_status.h"

bool IDvLink::Open(IDvLinkOptions*) {
    return false;
}
void IDvLink::Close(int) {}
int IDvLink::Send(const BYTE*, int length) {
    return length;
}
bool IDvLink::SendBreak() {
    return false;
}
void IDvLink::SetWindowSize(int, int, int, int) {}
bool IDvLink::IsConnected() {
    return false;
}
bool IDvLink::IsOpen() {
    return false;
}
IDvLinkOptions* IDvLink::GetOptions() {
    return nullptr;
}
void IDvLink::GetDescription(IDvWideString*) {}

IDvLink::~IDvLink() {
    sink = nullptr;
    PlaySoundW(nullptr, nullptr, 0);  // a sound the session started ends with its link
}

int IDvLink::ReportEvent(LinkType kind, int code, LPARAM detail, const char* host, const char* address,
                         unsigned port) {
    if (stopFlag.load() != 0 || sink == nullptr) return 0;
    bool closed = code == LINKEVT_STATE && detail == LINKSTATE_CLOSED;
    // A close reaches the sink twice: CLOSING, not posted, before the status line, and CLOSED,
    // posted, after it.
    if (closed) sink->OnLinkEvent(LINKEVT_STATE, LINKSTATE_CLOSING, false);
    ShowLinkStatus(this, kind, code, detail, host, address, port);
    return sink->OnLinkEvent(code, detail, closed);
}
