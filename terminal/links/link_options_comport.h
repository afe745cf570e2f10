// The options of the COM port link, their token reader, and the text form of port settings
// used in "com" session addresses ("3,115200,8,e,1,rts,cts").
#pragma once

#include "terminal/links/link_options.h"

struct IDvXmlNode;

// Parity values of the settings.
constexpr int COM_PARITY_NONE = 0;
constexpr int COM_PARITY_ODD = 1;
constexpr int COM_PARITY_EVEN = 2;
constexpr int COM_PARITY_MARK = 3;
constexpr int COM_PARITY_SPACE = 4;
// Stop-bit values.
constexpr int COM_STOP_BITS_ONE = 0;
constexpr int COM_STOP_BITS_ONE_AND_HALF = 1;
constexpr int COM_STOP_BITS_TWO = 2;
// Flow-control kinds.
constexpr int COM_FLOW_NONE = 0;
constexpr int COM_FLOW_HARDWARE = 1;
constexpr int COM_FLOW_SOFTWARE = 2;
// Flow flags.
constexpr uint16_t COM_FLOW_FLAG_DTR = 0x0001;
constexpr uint16_t COM_FLOW_FLAG_DTR_HANDSHAKE = 0x0002;
constexpr uint16_t COM_FLOW_FLAG_DSR = 0x0004;
constexpr uint16_t COM_FLOW_FLAG_RTS = 0x0008;
constexpr uint16_t COM_FLOW_FLAG_RTS_HANDSHAKE = 0x0010;
constexpr uint16_t COM_FLOW_FLAG_CTS = 0x0020;
constexpr uint16_t COM_FLOW_FLAG_XIN = 0x0100;
constexpr uint16_t COM_FLOW_FLAG_XOUT = 0x0200;
// What "hwflow" and "swflow" stand for.
constexpr uint16_t COM_FLOW_HWFLOW =
    COM_FLOW_FLAG_DTR | COM_FLOW_FLAG_RTS | COM_FLOW_FLAG_RTS_HANDSHAKE | COM_FLOW_FLAG_CTS;
constexpr uint16_t COM_FLOW_SWFLOW = COM_FLOW_FLAG_XIN | COM_FLOW_FLAG_XOUT;

// Limits of the numbers a token or a settings text may give.
constexpr int kMaxComPort = 255;
constexpr int kMinComDataBits = 4;
constexpr int kMaxComDataBits = 8;

class IDvLinkOptions_COMPORT : public IDvLinkOptions, public IDvLinkOptions::OPT_COMPORT {
  public:
    IDvLinkOptions_COMPORT() : IDvLinkOptions(LINK_COMPORT) {}
    // Connection/COMPort: Port, BaudRate, DataBits, Parity, StopBits (each defaulting to the
    // port's own state) and FlowControl with its hardware or software child; the break length
    // is the defaults' one. False for a number outside its range.
    bool Load(IDvXmlNode* root, int defaultBreakLength, UINT codePage, IDvWideString* reason = nullptr);
};

// The settings the block's port holds now, read from the opened port (which is closed again):
// its baud rate, data bits, parity, stop bits and flow control. A port that cannot be opened or
// read gives 9600 baud, 8 data bits, no parity, one stop bit and no flow control.
void ReadComPortState(IDvLinkOptions::OPT_BASE::COMPORT& block);

// "port,baud,bits,parity,stop[,flow words]".
void FormatComPortSpec(const IDvLinkOptions::OPT_BASE::COMPORT& block, IDvWideString& out);
// The reverse: missing items keep the port's state, unknown flow words are skipped.
void ParseComPortSpec(IDvLinkOptions::OPT_BASE::COMPORT& block, LPCWSTR text);
// The link's description: "COM3@115200,8,e,1".
void FormatComPortSummary(const IDvLinkOptions::OPT_BASE::COMPORT& block, IDvWideString& out);
