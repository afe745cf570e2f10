/*
 * Fills settings records from XML elements, for the session defaults and for tokens alike. Load
 * frees what an earlier load left behind, reads the connection values one by one, and then hands
 * the Terminal and Screen elements to the same two readers that tokens use. The attribute helpers
 * accept a null element and answer with the fallback value, so a missing element yields defaults
 * instead of an error. LoadScreenSettings is called by Load without defaults, because nothing lies
 * beneath the defaults file.
 */
#include "app/settings/session_defaults.h"

#include "common/xml_document.h"
#include "terminal/links/link_options.h"
#include "terminal/screen/builtin_fonts.h"

namespace {

constexpr int32_t kDefaultBuiltInFont = 1;
constexpr int32_t kDefaultFontSize = 10;

// The element at the path below the parent, or null.
IDvXmlNode* Child(IDvXmlNode* parent, LPCWSTR path) {
    // Accepting a null parent lets lookups be chained: without an SSH element, Child(ssh, u"SSH2")
    // is simply null as well.
    return parent ? parent->FindPath(path, FALSE, nullptr) : nullptr;
}

LONG IntAttribute(IDvXmlNode* element, LPCWSTR name, LONG defaultValue) {
    return element ? element->GetIntAttribute(name, defaultValue) : defaultValue;
}

bool BoolAttribute(IDvXmlNode* element, LPCWSTR name, bool defaultValue) {
    return element ? element->GetBoolAttribute(name, defaultValue) != 0 : defaultValue;
}

COLORREF ColorAttribute(IDvXmlNode* element, LPCWSTR name, COLORREF defaultValue) {
    return element ? element->GetColorAttribute(name, defaultValue) : defaultValue;
}

void SetBuiltInFont(IDvScreenSettings& out, int32_t index) {
    // A number that names no built-in font takes the default one.
    if (index < 0 || index >= kBuiltInFontCount) index = kDefaultBuiltInFont;
    // The size comes from the font index, so a Size attribute has no effect on a built-in font.
    // The face name is left alone here; LoadScreenSettings has reset it before.
    out.fontKind = FONT_KIND_BUILTIN;
    out.builtInFont = index;
    out.fontSize = GetBuiltInFontPointSize(index, 0);
}

}  // namespace

void CopyScreenFontAndBackground(const IDvScreenSettings& from, IDvScreenSettings& to) {
    to.CopyFontFrom(from);
    to.backgroundColor = from.backgroundColor;
    to.backgroundValue = from.backgroundValue;
    // A source without a name passes null, so the target does not keep its previous background
    // name.
    to.backgroundName.Reset(from.backgroundName.length > 0 ? from.backgroundName.Text() : nullptr);
}

void LoadScreenSettings(IDvXmlNode* screenElement, IDvScreenSettings& out,
                        const IDvScreenSettings* defaults) {
    IDvXmlNode* font = Child(screenElement, u"Font");
    // A Font element replaces the defaults' font as a whole. One that has only a Name gets
    // DEFAULT_TEXT_COLOR for its text, even if the defaults hold another colour.
    if (font || !defaults) {
        out.fontFace.Reset(nullptr);
        out.backgroundName.Reset(nullptr);
        LPCWSTR name = TokenAttributeText(font, u"Name");
        if (!name || !name[0]) {
            SetBuiltInFont(out, kDefaultBuiltInFont);
        } else if (BoolAttribute(font, u"BuiltInFont", true)) {
            // Without a BuiltInFont attribute the font counts as built-in and Name is read as a
            // number: "3" selects font 3 if there is one, otherwise font 1.
            SetBuiltInFont(out, int32_t(font->GetIntAttribute(u"Name", kDefaultBuiltInFont)));
        } else {
            out.fontKind = FONT_KIND_DEVICE;
            out.fontFace.Reset(name);
            out.builtInFont = 0;
            const LONG size = font->GetIntAttribute(u"Size", kDefaultFontSize);
            // Zero and negative sizes become 10; a size of 12 stays 12.
            out.fontSize = size > 0 ? int32_t(size) : kDefaultFontSize;
        }
        out.codePage = int32_t(IntAttribute(font, u"CharCodePage", DEFAULT_CODE_PAGE));
        out.textColor = ColorAttribute(font, u"TextColor", DEFAULT_TEXT_COLOR);
        out.backgroundColor = ColorAttribute(font, u"BackgroundColor", DEFAULT_BACKGROUND_COLOR);
    } else {
        CopyScreenFontAndBackground(*defaults, out);
    }
    // Decided apart from the font: when defaults are given, a Common element is not read, even if
    // the Font beside it was.
    if (defaults) {
        out.virtualWidth = defaults->virtualWidth;
        out.virtualHeight = defaults->virtualHeight;
        out.textLineBufferSize = defaults->textLineBufferSize;
    } else {
        IDvXmlNode* common = Child(screenElement, u"Common");
        out.virtualWidth = int32_t(IntAttribute(common, u"VirtualWidth", 0));
        out.virtualHeight = int32_t(IntAttribute(common, u"VirtualHeight", 0));
        out.textLineBufferSize =
            int32_t(IntAttribute(common, u"TextLineBufferSize", DEFAULT_TEXT_LINE_BUFFER_SIZE));
    }
}

void LoadTerminalSettings(IDvXmlNode* terminalElement, IDvTerminalSettings& out) {
    out.keyMap.Assign(TokenAttributeText(terminalElement, u"KeyMap"), -1);
    out.colorMap.Assign(TokenAttributeText(terminalElement, u"ColorMap"), -1);
    IDvXmlNode* initial = Child(terminalElement, u"InitialState");
    out.newlineLocal = int32_t(IntAttribute(initial, u"Newline_Local", 0));
    out.newlineRemote = int32_t(IntAttribute(initial, u"Newline_Remote", 0));
    // Built up from zero, so bits from an earlier load do not survive. Without an InitialState
    // element the result is autowrap on and local echo off.
    out.flags = 0;
    if (BoolAttribute(initial, u"LineAutowrap", true)) out.flags |= TERMINAL_LINE_AUTOWRAP;
    if (BoolAttribute(initial, u"LocalEcho", false)) out.flags |= TERMINAL_LOCAL_ECHO;
}

void IDvSessionDefaults::Clear() {
    screen.fontFace.Reset(nullptr);
    screen.backgroundName.Reset(nullptr);
    delete proxy;
    // Set to null after the delete because Clear runs again, at the next Load or in the
    // destructor.
    proxy = nullptr;
    delete block.clickMode;
    block.clickMode = nullptr;
}

void IDvSessionDefaults::Load(IDvXmlNode* root) {
    Clear();
    breakSignalLength = int32_t(IntAttribute(Child(root, u"Connection/COMPort"), u"BreakSignalLength", 500));
    modemDevice.Assign(TokenAttributeText(Child(root, u"Connection/Modem"), u"Device"), -1);
    IDvXmlNode* ssh = Child(root, u"Connection/TCPIP/SSH");
    // Has to come before the X11 test below, which looks at the features this call reads; it also
    // returns the port.
    sshPort = sshBase.Load(ssh);
    // Emptied first, so a location from an earlier load does not remain when the X11 feature is
    // off.
    x11DisplayLocation.Assign(nullptr, 0);
    if (sshBase.features & kSshFeatureX11) {
        x11DisplayLocation.Assign(TokenAttributeText(ssh, u"X11_DisplayLocation"), -1);
        x11DisplayLocation.Trim();
    }
    remoteCopyCommand.Assign(TokenAttributeText(Child(ssh, u"SSH2"), u"RemoteCopyCommand"), -1);
    telnetPort = int32_t(IntAttribute(Child(root, u"Connection/TCPIP/Telnet"), u"Port", 23));
    tcpDirectPort = int32_t(IntAttribute(Child(root, u"Connection/TCPIP/TCPDirect"), u"Port", 0));
    IDvXmlNode* terminalElement = Child(root, u"Terminal");
    LoadTerminalSettings(terminalElement, terminal);
    LPCWSTR answer = TokenAttributeText(terminalElement, u"TerminalAnswerback");
    // An attribute that is present but empty counts as missing and gives vt100 too.
    answerback.Assign(answer && answer[0] ? answer : u"vt100", -1);
    block.bellSound.Assign(TokenAttributeText(terminalElement, u"ASCII_BEL"), -1);
    LoadScreenSettings(Child(root, u"Screen"), screen, nullptr);
}
