// The base of every link, the byte pipe between the terminal session and the remote side
// (SSH, Telnet, raw TCP, a serial port, a modem call). A link hands received bytes, its status
// lines and its events to its sink, the session's interpreter.
#pragma once

#include <atomic>

#include "common/strings.h"
#include "platform/types.h"
#include "terminal/screen/screen_processor.h"

class IDvLinkOptions;

enum LinkType : int {
    LINK_NONE = -1,
    LINK_SSH = 1,
    LINK_TELNET = 2,
    LINK_TCPDIRECT = 3,
    LINK_COMPORT = 5,
    LINK_TAPI = 6,
};

class IDvLink {
  public:
    IDvLink() = default;
    IDvLink(const IDvLink&) = delete;
    IDvLink& operator=(const IDvLink&) = delete;

    // Takes ownership of the options whatever the result.
    virtual bool Open(IDvLinkOptions* options);
    // Stores the reason in the stop flag and closes the socket or handle; with reason 0 the
    // receive thread then reports LINKSTATE_CLOSED.
    virtual void Close(int reason);
    // Bytes accepted, -1 on failure.
    virtual int Send(const BYTE* data, int length);
    virtual bool SendBreak();
    virtual void SetWindowSize(int columns, int rows, int pixelWidth, int pixelHeight);
    virtual bool IsConnected();
    virtual bool IsOpen();
    // Still owned by the link.
    virtual IDvLinkOptions* GetOptions();
    virtual void GetDescription(IDvWideString* text);
    // Subclasses set the stop flag first, close and wait for their threads, free their options;
    // the base then detaches the sink.
    virtual ~IDvLink();

    IDvScreenProcessor* sink = nullptr;  // not owned; set before Open
    // 0 while the link may report events; Close stores its reason, destructors 1.
    std::atomic<int> stopFlag{0};

  protected:
    // Reports an event in the order every link keeps: nothing once stopped; a closing link
    // first sends LINKSTATE_CLOSING; the status line; then the event itself, posted only for
    // LINKSTATE_CLOSED. Returns the terminal window's answer.
    int ReportEvent(LinkType kind, int code, LPARAM detail, const char* host, const char* address,
                    unsigned port);
};
