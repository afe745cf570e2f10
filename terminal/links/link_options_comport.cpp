/*
 * Fills one COMPORT block from the port itself, from a session token or from a comma-separated
 * text, and writes the block back as text. Load and ParseComPortSpec settle the port number first,
 * then call ReadComPortState, which overwrites the line settings and flow control with those of
 * that port, and only then apply the values they were given. Reversing these steps would lose the
 * given values. The spec writer and parser share the word tables below, so a change to a table
 * changes both directions.
 */
#include "terminal/links/link_options_comport.h"

#include <cstdio>
#include <string_view>

#include "common/xml_document.h"
#include "platform/comm.h"
#include "platform/files.h"
#include "terminal/links/serial_io.h"
#include "terminal/links/token_refusal.h"

namespace {

// One flow word of the spec text. A word can carry several flags, as hwflow does, but belongs to
// one kind, which the parser uses to keep hardware and software words from mixing.
struct FlowWord {
    std::u16string_view word;
    uint16_t flags;
    int kind;
};

// In the order FormatComPortSpec writes them.
constexpr FlowWord kFlowWords[] = {
    {u"dtr", COM_FLOW_FLAG_DTR, COM_FLOW_HARDWARE},
    {u"dtrh", COM_FLOW_FLAG_DTR_HANDSHAKE, COM_FLOW_HARDWARE},
    {u"dsr", COM_FLOW_FLAG_DSR, COM_FLOW_HARDWARE},
    {u"rts", COM_FLOW_FLAG_RTS, COM_FLOW_HARDWARE},
    {u"rtsh", COM_FLOW_FLAG_RTS_HANDSHAKE, COM_FLOW_HARDWARE},
    {u"cts", COM_FLOW_FLAG_CTS, COM_FLOW_HARDWARE},
    {u"hwflow", COM_FLOW_HWFLOW, COM_FLOW_HARDWARE},
    {u"xin", COM_FLOW_FLAG_XIN, COM_FLOW_SOFTWARE},
    {u"xout", COM_FLOW_FLAG_XOUT, COM_FLOW_SOFTWARE},
    {u"swflow", COM_FLOW_SWFLOW, COM_FLOW_SOFTWARE},
};

// The token's hardware and software attributes, in flag order.
struct FlowAttribute {
    // The attribute name in the token's hardware or software child. These differ from the spec
    // words: dtr_handshake here is dtrh there.
    LPCWSTR name;
    uint16_t flag;
};
constexpr FlowAttribute kHardwareAttributes[] = {
    {u"dtr", COM_FLOW_FLAG_DTR}, {u"dtr_handshake", COM_FLOW_FLAG_DTR_HANDSHAKE}, {u"dsr", COM_FLOW_FLAG_DSR},
    {u"rts", COM_FLOW_FLAG_RTS}, {u"rts_handshake", COM_FLOW_FLAG_RTS_HANDSHAKE}, {u"cts", COM_FLOW_FLAG_CTS},
};
constexpr FlowAttribute kSoftwareAttributes[] = {
    {u"receive", COM_FLOW_FLAG_XIN},
    {u"transmit", COM_FLOW_FLAG_XOUT},
};

// The position is the parity value, so 'e' at index 2 is COM_PARITY_EVEN. The terminating zero
// ends the search loop in ParseComPortSpec.
constexpr char16_t kParityLetters[] = u"noems";  // by COM_PARITY_*
// Indexed by COM_STOP_BITS_*: "1.5" at index 1 is COM_STOP_BITS_ONE_AND_HALF.
constexpr std::u16string_view kStopBitTexts[] = {u"1", u"1.5", u"2"};

// Widens one char at a time without a code page, which is enough for the digits, commas and plain
// letters that snprintf produces here.
void AppendAscii(IDvWideString& out, const char* text) {
    for (; *text; ++text) {
        const WCHAR unit = WCHAR(*text);
        out.Append(&unit, 1);
    }
}

void AppendText(IDvWideString& out, std::u16string_view text) {
    out.Append(text.data(), int32_t(text.size()));
}

// Folds only A to Z, independent of the locale; the words and letters compared with it are all
// ASCII.
char16_t Lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
}

bool EqualsIgnoringCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (Lower(a[i]) != Lower(b[i])) return false;
    }
    return true;
}

// The leading decimal number of the item; -1 when it has none.
long ParseNumber(std::u16string_view item) {
    long value = 0;
    size_t i = 0;
    for (; i < item.size() && item[i] >= u'0' && item[i] <= u'9'; ++i) {
        value = value * 10 + (item[i] - u'0');
        if (value > 0x7FFFFFFF / 10) return -1;
    }
    // Text after the digits is ignored, so "8x" gives 8, while "x8" and an empty item give -1.
    return i == 0 ? -1 : value;
}

void AppendParityAndStopBits(const IDvLinkOptions::OPT_BASE::COMPORT& block, IDvWideString& out) {
    // A value outside the table would index past its end, so it is written as the first entry,
    // here n and below "1". Parity 2 with stop bits 0 appends ",e,1".
    const int parity = block.parity >= COM_PARITY_NONE && block.parity <= COM_PARITY_SPACE ? block.parity : 0;
    const char16_t parityText[] = {u',', kParityLetters[parity]};
    out.Append(parityText, 2);
    const int stop =
        block.stopBits >= COM_STOP_BITS_ONE && block.stopBits <= COM_STOP_BITS_TWO ? block.stopBits : 0;
    AppendText(out, u",");
    AppendText(out, kStopBitTexts[stop]);
}

// A number in [low, high]; the value stays when the attribute is missing.
bool LoadRanged(IDvXmlNode* element, LPCWSTR name, long low, long high, int& value, IDvWideString* reason) {
    // The current value serves as the default, so a missing attribute passes through the same
    // range check. A setting taken from the port can thus be refused as well.
    const LONG read = element->GetIntAttribute(name, value);
    if (read < low || read > high) {
        NoteTokenValueOutOfRange(reason, u"Connection/COMPort", name, read, low, high);
        return false;
    }
    value = int(read);
    return true;
}

}  // namespace

void ReadComPortState(IDvLinkOptions::OPT_BASE::COMPORT& block) {
    // The fallback settings go in first, so that either early return below leaves a complete
    // block. The port number and break length are not touched.
    block.baudRate = 9600;
    block.dataBits = 8;
    block.parity = COM_PARITY_NONE;
    block.stopBits = COM_STOP_BITS_ONE;
    block.flowKind = COM_FLOW_NONE;
    block.flowFlags = 0;
    HANDLE port = OpenComPort(block.port);
    if (port == INVALID_HANDLE_VALUE) return;
    DCB dcb{};
    // Win32 expects the structure's length to be filled in before the call.
    dcb.DCBlength = sizeof dcb;
    const BOOL read = GetCommState(port, &dcb);
    // Closed before the result is tested, so both outcomes release the port. Windows opens serial
    // ports exclusively, and a handle left open would keep the link from opening the port later.
    CloseHandle(port);
    if (!read) return;
    block.baudRate = int(dcb.BaudRate);
    block.dataBits = dcb.ByteSize;
    // The Win32 parity constants from ODDPARITY to SPACEPARITY are 1 to 4, the same numbers as
    // COM_PARITY_*, so the value is copied directly.
    if (dcb.Parity >= ODDPARITY && dcb.Parity <= SPACEPARITY) block.parity = dcb.Parity;
    // Here too the Win32 numbers match COM_STOP_BITS_*; one stop bit is already set above.
    if (dcb.StopBits == ONE5STOPBITS || dcb.StopBits == TWOSTOPBITS) block.stopBits = dcb.StopBits;
    const bool dtrHandshake = dcb.fDtrControl == DTR_CONTROL_HANDSHAKE;
    const bool rtsHandshake = dcb.fRtsControl == RTS_CONTROL_HANDSHAKE;
    // A block holds one kind of flow control, and a DTR or RTS handshake selects hardware even
    // when XON/XOFF is also on. DTR enabled, RTS handshake and CTS flow give 0x01 | 0x08 | 0x10 |
    // 0x20 = 0x39, which is COM_FLOW_HWFLOW.
    if (dtrHandshake || rtsHandshake) {
        block.flowKind = COM_FLOW_HARDWARE;
        uint16_t flags = 0;
        if (dtrHandshake)
            flags |= COM_FLOW_FLAG_DTR | COM_FLOW_FLAG_DTR_HANDSHAKE;
        else if (dcb.fDtrControl == DTR_CONTROL_ENABLE)
            flags |= COM_FLOW_FLAG_DTR;
        if (dcb.fOutxDsrFlow) flags |= COM_FLOW_FLAG_DSR;
        if (rtsHandshake)
            flags |= COM_FLOW_FLAG_RTS | COM_FLOW_FLAG_RTS_HANDSHAKE;
        else if (dcb.fRtsControl == RTS_CONTROL_ENABLE)
            flags |= COM_FLOW_FLAG_RTS;
        if (dcb.fOutxCtsFlow) flags |= COM_FLOW_FLAG_CTS;
        block.flowFlags = flags;
    } else if (dcb.fInX || dcb.fOutX) {
        block.flowKind = COM_FLOW_SOFTWARE;
        block.flowFlags = uint16_t((dcb.fInX ? COM_FLOW_FLAG_XIN : 0) | (dcb.fOutX ? COM_FLOW_FLAG_XOUT : 0));
    }
}

bool IDvLinkOptions_COMPORT::Load(IDvXmlNode* root, int defaultBreakLength, UINT codePage,
                                  IDvWideString* reason) {
    breakLength = defaultBreakLength;
    LoadLoginOptions(root, *this, codePage);
    IDvXmlNode* element = root ? root->FindPath(u"Connection/COMPort", FALSE, nullptr) : nullptr;
    if (element == nullptr) {
        ReadComPortState(*this);
        return true;
    }
    // The number must be accepted before ReadComPortState opens the port it names.
    if (!LoadRanged(element, u"Port", 1, kMaxComPort, port, reason)) return false;
    // The port's state has to be in the block before the remaining reads, since it supplies their
    // defaults. A token with only Port 3 and BaudRate 115200 keeps the data bits, parity and stop
    // bits of COM3.
    ReadComPortState(*this);
    // Stops at the first refused number, so the reason names that one. Values accepted before it
    // stay in the block, which is then only partly loaded.
    if (!LoadRanged(element, u"BaudRate", 1, 0x7FFFFFFF, baudRate, reason) ||
        !LoadRanged(element, u"DataBits", kMinComDataBits, kMaxComDataBits, dataBits, reason) ||
        !LoadRanged(element, u"Parity", COM_PARITY_NONE, COM_PARITY_SPACE, parity, reason) ||
        !LoadRanged(element, u"StopBits", COM_STOP_BITS_ONE, COM_STOP_BITS_TWO, stopBits, reason)) {
        return false;
    }
    LPCWSTR flow = TokenAttributeText(element, u"FlowControl");
    if (flow == nullptr) return true;  // the port's own flow settings stay
    // Once the attribute is present the port's own flow control no longer counts. An unknown word
    // or a missing child element leaves none, because the kind is set only after the child has
    // been read.
    flowKind = COM_FLOW_NONE;
    flowFlags = 0;
    // Compared exactly: the editor writes these words in lower case.
    const std::u16string_view kind(flow);
    const bool hardware = kind == u"hardware";
    if (!hardware && kind != u"software") return true;
    IDvXmlNode* child = element->FindPath(hardware ? u"hardware" : u"software", FALSE, nullptr);
    if (child == nullptr) return true;
    if (hardware) {
        for (const FlowAttribute& a : kHardwareAttributes)
            if (child->GetBoolAttribute(a.name, FALSE)) flowFlags |= a.flag;
    } else {
        for (const FlowAttribute& a : kSoftwareAttributes)
            if (child->GetBoolAttribute(a.name, FALSE)) flowFlags |= a.flag;
    }
    flowKind = hardware ? COM_FLOW_HARDWARE : COM_FLOW_SOFTWARE;
    return true;
}

void FormatComPortSpec(const IDvLinkOptions::OPT_BASE::COMPORT& block, IDvWideString& out) {
    out.Assign(nullptr, 0);
    // Large enough for the longest output: two unsigned numbers of 10 digits, a signed one of 11
    // characters and two commas make 33.
    char head[48];
    std::snprintf(head, sizeof head, "%u,%u,%d", unsigned(block.port), unsigned(block.baudRate),
                  block.dataBits);
    AppendAscii(out, head);
    AppendParityAndStopBits(block, out);
    // The combined word needs exactly its set of flags. Hardware flags 0x39 become ",hwflow",
    // while 0x28 falls through to the loop and becomes ",rts,cts".
    if (block.flowKind == COM_FLOW_HARDWARE && block.flowFlags == COM_FLOW_HWFLOW) {
        AppendText(out, u",hwflow");
    } else if (block.flowKind == COM_FLOW_SOFTWARE && block.flowFlags == COM_FLOW_SWFLOW) {
        AppendText(out, u",swflow");
    } else if (block.flowKind != COM_FLOW_NONE) {
        for (const FlowWord& w : kFlowWords) {
            // Single flags only: the combined words are written above.
            if (w.kind != block.flowKind || (w.flags & (w.flags - 1)) != 0) continue;
            if (!(block.flowFlags & w.flags)) continue;
            AppendText(out, u",");
            AppendText(out, w.word);
        }
    }
}

void ParseComPortSpec(IDvLinkOptions::OPT_BASE::COMPORT& block, LPCWSTR text) {
    const std::u16string_view spec(text ? text : u"");
    int flowKind = COM_FLOW_NONE;
    uint16_t flowFlags = 0;
    size_t start = 0;
    int index = 0;
    // An empty or null text takes port 1 with its whole state, flow control included. The loop
    // below would end by replacing that flow control with none.
    if (spec.empty()) {
        block.port = 1;
        ReadComPortState(block);
        return;
    }
    // The comparison includes the end, so an empty item after a trailing comma is still visited;
    // after the last item start is size + 1. Empty items count too: in "3,,8" the 8 is still the
    // data bits.
    while (start <= spec.size()) {
        size_t comma = spec.find(u',', start);
        if (comma == std::u16string_view::npos) comma = spec.size();
        const std::u16string_view item = spec.substr(start, comma - start);
        ++index;
        switch (index) {
            case 1: {
                // A number outside 1 to kMaxComPort, such as 300, becomes port 1. The state is
                // read at this item because the later ones overwrite parts of it.
                const long port = ParseNumber(item);
                block.port = port >= 1 && port <= kMaxComPort ? int(port) : 1;
                ReadComPortState(block);
                break;
            }
            case 2:
                if (const long baud = ParseNumber(item); baud > 0) block.baudRate = int(baud);
                break;
            case 3:
                if (const long bits = ParseNumber(item); bits >= kMinComDataBits && bits <= kMaxComDataBits)
                    block.dataBits = int(bits);
                break;
            case 4:
                // Only the first letter counts, in either case, so "Even" and "e" both give 2. An
                // unknown letter keeps the port's parity.
                if (!item.empty()) {
                    for (int p = 0; kParityLetters[p]; ++p)
                        if (Lower(item[0]) == kParityLetters[p]) block.parity = p;
                }
                break;
            case 5:
                for (int s = 0; s < 3; ++s)
                    if (item == kStopBitTexts[s]) block.stopBits = s;
                break;
            default:
                for (const FlowWord& w : kFlowWords) {
                    if (!EqualsIgnoringCase(item, w.word)) continue;
                    // The first known word decides the kind, and words of the other kind are
                    // skipped: "rts,xin,cts" gives hardware flow with flags 0x28.
                    if (flowKind == COM_FLOW_NONE) flowKind = w.kind;
                    if (w.kind == flowKind) flowFlags |= w.flags;
                    break;
                }
                break;
        }
        start = comma + 1;
    }
    // Replaces what the port reported, because a spec without flow words means no flow control,
    // which is how FormatComPortSpec writes it.
    block.flowKind = flowKind;
    block.flowFlags = flowFlags;
}

// Flow control is left out, so this text is for display and cannot restore the settings as the
// spec can.
void FormatComPortSummary(const IDvLinkOptions::OPT_BASE::COMPORT& block, IDvWideString& out) {
    out.Assign(nullptr, 0);
    char head[48];
    std::snprintf(head, sizeof head, "COM%u@%u,%d", unsigned(block.port), unsigned(block.baudRate),
                  block.dataBits);
    AppendAscii(out, head);
    AppendParityAndStopBits(block, out);
}
