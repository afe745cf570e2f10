// What the interpreter's controls and sequences do to the screen, and its answers to the host.
#include <algorithm>
#include <cstdio>

#include "terminal/screen/data_capture.h"
#include "terminal/screen/print_job.h"
#include "terminal/screen/screen_processor_xterm.h"
#include "terminal/screen/sequence_actions.h"
#include "terminal/screen/terminal_requests.h"

namespace {

constexpr uint8_t BEL = 0x07;
constexpr uint8_t BS = 0x08;
constexpr uint8_t HT = 0x09;
constexpr uint8_t LF = 0x0A;
constexpr uint8_t VT = 0x0B;
constexpr uint8_t FF = 0x0C;
constexpr uint8_t CR = 0x0D;

// The program's colour numbers 0-15 to colour-table indexes: red and blue bits exchanged.
constexpr uint8_t kProgramColors[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// The answers go out without their closing NUL, which is why their senders pass sizeof minus one.
constexpr char kDeviceAttributes[] = "\033[?1;2c";
constexpr char kStatusOk[] = "\033[0n";
constexpr char kVt52Identify[] = "\033/Z";

// OSC numbers of this program.
constexpr int32_t kOscSetFolder = 5001;
constexpr int32_t kOscUpload = 5002;
constexpr int32_t kOscDownload = 5003;

}  // namespace

// Called by Parse for controls outside sequences, and by SequenceByte and EscapeIntermediateByte
// for those in the middle of one. It must therefore leave state, node and the collected parameters
// alone, so that the interrupted sequence can go on afterwards.
void IDvScreenProcessor_XTERM::ExecuteControl(uint8_t b) {
    IDvScreenData_TextTerm& s = *screen;
    uint16_t remote = s.newlineMode & (NEWLINE_REMOTE_SET | NEWLINE_REMOTE_CR | NEWLINE_REMOTE_LF);
    IDvDataCapture* capture = s.Capture();
    // WriteText only gets printable runs, so the controls that shape the text are handed to the
    // capture here, before they act.
    if (capture != nullptr && (b == HT || b == LF || b == CR)) {
        const char control = char(b);
        capture->AppendText(&control, 1);
    }
    switch (b) {
        case BEL:
            RingBell();
            break;
        case BS:
            s.Backspace();
            break;
        case HT:
            s.HorizontalTab();
            break;
        case LF:
            // With NEWLINE_REMOTE_SET and no NEWLINE_REMOTE_CR, a line feed also returns the
            // cursor to the start of the row. cursorIndex and halfCell are cleared together,
            // because either one left over would keep the cursor off column 0.
            if ((remote & (NEWLINE_REMOTE_SET | NEWLINE_REMOTE_CR)) == NEWLINE_REMOTE_SET) {
                s.cursorIndex = 0;
                s.halfCell = 0;
            }
            s.LineFeed(1, true, true);
            break;
        // Unlike LF, these two never return the cursor to the start of the row, whatever the
        // newline setting, and they are not passed to the capture.
        case VT:
        case FF:
            s.LineFeed(1, true, true);
            break;
        case CR:
            s.cursorIndex = 0;
            s.halfCell = 0;
            // NEWLINE_REMOTE_SET makes the newline setting decide and MODE_NEWLINE is then
            // ignored. With that bit alone, CR adds a line feed and LF adds a return; with
            // NEWLINE_REMOTE_LF as well, CR stays a plain return.
            if ((remote & NEWLINE_REMOTE_SET) != 0 ? (remote & NEWLINE_REMOTE_LF) == 0
                                                   : (s.mode & MODE_NEWLINE) != 0) {
                s.LineFeed(1, true, false);
                // This line feed was not received from the host, so the capture has to be given
                // one to match the screen; the CR itself was passed on above.
                if (capture != nullptr) capture->AppendText("\n", 1);
            }
            break;
        default:
            break;
    }
}

// Returns the parser to ground before acting, which lets StringByte set node to 1 after the call
// for a string that ended with ESC. bytes_ and params_ are not cleared here, since the actions
// below still read them.
void IDvScreenProcessor_XTERM::RunAction(int32_t number) {
    state = PARSE_GROUND;
    node = 0;
    IDvScreenData_TextTerm& s = *screen;
    bool vt52 = (s.mode & MODE_VT52) != 0;
    Parameters p;
    switch (number) {
        case ACT_IGNORE:
        case ACT_IGNORE_QUOTE:
            return;
        case ACT_INVOKE_G0:
            s.activeSet = 0;
            s.attr.charset = s.g0;
            return;
        case ACT_INVOKE_G1:
            s.activeSet = 1;
            s.attr.charset = s.g1;
            return;
        case ACT_RESET:
            // The modes go back to savedMode, not to zero. An activeSet of -1 means that neither
            // G0 (0) nor G1 (1) has been invoked, and -1, -1 is the same pair that a scroll region
            // sequence without parameters passes.
            s.attr = IDvCellAttribute{};
            s.activeSet = -1;
            s.g0 = 0;
            s.g1 = 0;
            s.mode = s.savedMode;
            s.SetScrollRegion(-1, -1);
            s.OnResize(0, 0);
            // The session passes the terminal size to the link again.
            SendRequest(TERMREQ_TERMINAL_RESET, 0);
            return;
        case ACT_SAVE_CURSOR:
            s.SaveCursor();
            return;
        case ACT_RESTORE_CURSOR:
            s.RestoreCursor();
            return;
        case ACT_KEYPAD_APPLICATION:
            s.mode |= MODE_KEYPAD_APP;
            return;
        case ACT_KEYPAD_NUMERIC:
            s.mode &= uint16_t(~MODE_KEYPAD_APP);
            return;
        case ACT_LEAVE_VT52:
            s.mode &= uint16_t(~MODE_VT52);
            return;
        case ACT_INDEX:
            // ESC D has two meanings: cursor left in VT52 mode, index otherwise. ESC H below is
            // split in the same way.
            if (vt52) {
                s.CursorLeft(1);
            } else {
                s.LineFeed(1, true, true);
            }
            return;
        case ACT_NEXT_LINE:
            s.cursorIndex = 0;
            s.halfCell = 0;
            s.LineFeed(1, true, true);
            return;
        case ACT_REVERSE_INDEX:
        case ACT_REVERSE_INDEX_VT52:
            s.ReverseLineFeed(1, true, true);
            return;
        case ACT_TAB_SET_OR_HOME:
            if (vt52) {
                // MoveCursor takes the column first. In origin mode home is the top row of the
                // scroll region; a regionTop of 0 or below gives row 0.
                s.MoveCursor(0, (s.mode & MODE_ORIGIN) != 0 && s.regionTop > 0 ? s.regionTop : 0);
            } else {
                s.SetTabStop();
            }
            return;
        case ACT_UP_ONE:
            s.ReverseLineFeed(1, false, true);
            return;
        case ACT_DOWN_ONE:
            s.LineFeed(1, false, true);
            return;
        case ACT_RIGHT_ONE:
            s.CursorRight(1);
            return;
        case ACT_ERASE_SCREEN_END:
            s.EraseInDisplay(0);
            return;
        case ACT_ERASE_LINE_END:
            s.EraseInLine(0);
            return;
        case ACT_VT52_ADDRESS:
            // The row comes first and the column second, each offset by 32. ESC Y % * has bytes 37
            // and 42, so the cursor goes to row 5, column 10. If either byte is a control, the
            // whole address is ignored, because the subtraction would give a negative position.
            if (bytes_[0] >= 0x20 && bytes_[1] >= 0x20) s.MoveCursor(bytes_[1] - 32, bytes_[0] - 32);
            return;
        case ACT_IDENTIFY:
            SendAnswer(kVt52Identify, int32_t(sizeof(kVt52Identify) - 1));
            return;
        case ACT_VT52_GRAPHICS:
            // Sets the current character set directly and leaves g0 and g1 as they are, so the
            // next SI or SO replaces it.
            s.attr.charset = CHARSET_VT52_GRAPHICS;
            return;
        case ACT_VT52_ASCII:
            s.attr.charset = CHARSET_NONE;
            return;
        case ACT_DESIGNATE_G0:
            // Designating G0 also invokes it at once. An unknown designator leaves g0 unchanged,
            // but G0 still becomes the active set.
            Designate(0, bytes_[0]);
            s.activeSet = 0;
            s.attr.charset = s.g0;
            return;
        case ACT_DESIGNATE_G1:
            Designate(1, bytes_[0]);
            return;
        case ACT_SCREEN_ALIGNMENT:
            s.FillScreen(u'E');
            return;
        case ACT_OPERATING_SYSTEM_COMMAND:
            OperatingSystemCommand();
            return;
        default:
            break;
    }
    // Control sequences with parameters; one whose parameters overflowed is ignored whole, and
    // so is one with sub-parameters, which only renditions know.
    if (ReadParameters(&p)) RunControlSequence(number, p);
}

// Reached from RunAction after ReadParameters, and straight from RunWholeControlSequence, which
// never fills params_, marker_ or intermediate_. Everything called from here must take its input
// from p alone; the collected fields may belong to an earlier sequence.
void IDvScreenProcessor_XTERM::RunControlSequence(int32_t number, const Parameters& p) {
    IDvScreenData_TextTerm& s = *screen;
    if (number != ACT_GRAPHIC_RENDITION && p.AnySubParameters()) return;
    switch (number) {
        case ACT_CURSOR_UP:
            s.ReverseLineFeed(p.Count(0), false, true);
            break;
        case ACT_CURSOR_DOWN:
            s.LineFeed(p.Count(0), false, true);
            break;
        case ACT_CURSOR_RIGHT:
            s.CursorRight(p.Count(0));
            break;
        case ACT_CURSOR_LEFT:
            s.CursorLeft(p.Count(0));
            break;
        case ACT_CURSOR_POSITION: {
            // Positions are 1-based on the wire and 0-based here, and a 0 or an empty parameter
            // means the first row or column: ESC [ ; 5 H gives row 0, column 4.
            int32_t row = p.Value(0) > 0 ? p.Value(0) - 1 : 0;
            int32_t column = p.Value(1) > 0 ? p.Value(1) - 1 : 0;
            if ((s.mode & MODE_ORIGIN) != 0 && s.GetScrollRegion(nullptr, nullptr)) {
                // A region without a top starts at row 0.
                int32_t top = s.regionTop > 0 ? s.regionTop : 0;
                // In origin mode rows count from the region's top and stop at its bottom. With a
                // region of rows 4 to 19 on a 24-row screen, a row parameter of 3 gives 2 + 4 = 6,
                // and 40 gives 43, held at 19. A bottom that is unset or beyond the screen counts
                // as the last row.
                int32_t bottom =
                    s.regionBottom > 0 && s.regionBottom < s.rows - 1 ? s.regionBottom : s.rows - 1;
                row = std::min(row + top, bottom);
            }
            s.MoveCursor(column, row);
            break;
        }
        case ACT_ERASE_IN_DISPLAY:
            // Values other than 1 and 2 are handled as 0, so EraseInDisplay only ever sees 0, 1 or
            // 2 from here.
            s.EraseInDisplay(p.Value(0) == 1 || p.Value(0) == 2 ? p.Value(0) : 0);
            break;
        case ACT_ERASE_IN_LINE:
            s.EraseInLine(p.Value(0) == 1 || p.Value(0) == 2 ? p.Value(0) : 0);
            break;
        case ACT_INSERT_BLANKS:
            s.InsertBlanks(p.Count(0));
            break;
        case ACT_INSERT_LINES:
            s.InsertLines(p.Count(0));
            break;
        case ACT_DELETE_LINES:
            s.DeleteLines(p.Count(0));
            break;
        case ACT_DELETE_CHARS:
            s.DeleteChars(p.Count(0));
            break;
        case ACT_TAB_CLEAR:
            // An empty parameter and an explicit zero both mean the tab stop at the cursor; 3
            // clears them all, and other values clear none.
            if (p.firstEmpty || (p.firstChar == '0' && p.Value(0) == 0)) {
                s.ClearTabStop();
            } else if (p.Value(0) == 3) {
                s.ClearAllTabStops();
            }
            s.mode |= MODE_REPAINT_ALL;
            break;
        case ACT_SCROLL_REGION: {
            // A margin of -1 stands for one that was not given. On 24 rows, 5;20 gives 4 and 19, 5
            // alone gives 4 and 23, and no parameters give -1 and -1.
            int32_t top = p.Value(0) > 0 ? p.Value(0) - 1 : -1;
            int32_t bottom = p.Value(1) > 0 ? p.Value(1) - 1 : -1;
            // A region with a top and no bottom reaches the last row.
            if (top >= 0 && bottom < 0) bottom = s.rows - 1;
            // Margins beyond the screen are pulled back to the last row, and margins given in
            // reverse are swapped in the call below: 20;5 sets the same region as 5;20.
            top = std::min(top, s.rows - 1);
            bottom = std::min(bottom, s.rows - 1);
            s.SetScrollRegion(std::min(top, bottom), std::max(top, bottom));
            // Worked out after SetScrollRegion, because in origin mode home is the top of the
            // region now in force. The cursor is moved only when it is not already there.
            int32_t home = (s.mode & MODE_ORIGIN) != 0 && s.regionTop > 0 ? s.regionTop : 0;
            if (s.cursorRow != home || s.CursorColumn() != 0) s.MoveCursor(0, home);
            break;
        }
        case ACT_GRAPHIC_RENDITION:
            SelectGraphicRendition(p);
            break;
        case ACT_SET_MODE:
        case ACT_RESET_MODE:
            SetMode(p, number == ACT_SET_MODE);
            break;
        case ACT_DEVICE_ATTRIBUTES:
            // Only a request with no parameter or one starting with 0 is answered. Requests with a
            // private marker never get here, as their trie nodes have no entry for 'c'.
            if (p.firstEmpty || p.firstChar == '0') {
                SendAnswer(kDeviceAttributes, int32_t(sizeof(kDeviceAttributes) - 1));
            }
            break;
        case ACT_DEVICE_STATUS:
            if (p.Value(0) == 5) {
                SendAnswer(kStatusOk, int32_t(sizeof(kStatusOk) - 1));
            } else if (p.Value(0) == 6) {
                // The column is the cursor's display column, so that wide characters count twice.
                char report[32];
                // Rows and columns are reported 1-based and capped at the screen size: a cursor at
                // column 80 of an 80-column screen reports 80, not 81. Two 32-bit numbers of at
                // most 11 characters, 4 fixed ones and the NUL make 27 bytes, so the report always
                // fits. It may live on the stack because SendAnswer returns only after the window
                // has handled it.
                int length = std::snprintf(report, sizeof(report), "\033[%d;%dR",
                                           int(std::min(s.cursorRow + 1, s.rows)),
                                           int(std::min(s.CursorColumn() + 1, s.columns)));
                SendAnswer(report, length);
            }
            break;
        case ACT_MEDIA_COPY:
            // Once screen->printJob is set, Parse hands the rest of the bytes it is working on to
            // the job, directly after this sequence.
            if (p.Value(0) == 5) {
                StartPrintJob(screen);
            } else if (p.Value(0) == 4) {
                EndPrintJob(screen);
            }
            break;
        default:
            break;
    }
}

// Parameters are applied from left to right to the attribute that the screen currently holds, so
// 1;0;4 ends with underline only. ESC [ m arrives as one parameter of value 0 and therefore resets
// as well.
void IDvScreenProcessor_XTERM::SelectGraphicRendition(const Parameters& p) {
    IDvCellAttribute& a = screen->attr;
    for (int32_t i = 0; i < p.count; ++i) {
        int32_t v = p.Value(i);
        if (v == 0) {
            a = IDvCellAttribute{};
            continue;
        }
        switch (v) {
            case 1:
                a.attributes |= ATTR_BOLD;
                break;
            case 2:
                a.attributes |= ATTR_DIM;
                break;
            case 4:
                a.attributes |= ATTR_UNDERLINE;
                break;
            case 5:
                a.attributes |= ATTR_BLINK;
                break;
            case 7:
                a.attributes |= ATTR_REVERSE;
                break;
            case 8:
                a.attributes |= ATTR_HIDDEN;
                break;
            case 21:
                a.attributes &= uint8_t(~ATTR_DIM);
                break;
            case 22:
                a.attributes &= uint8_t(~ATTR_BOLD);
                break;
            case 24:
                a.attributes &= uint8_t(~ATTR_UNDERLINE);
                break;
            case 25:
                a.attributes &= uint8_t(~ATTR_BLINK);
                break;
            case 27:
                a.attributes &= uint8_t(~ATTR_REVERSE);
                break;
            case 28:
                a.attributes &= uint8_t(~ATTR_HIDDEN);
                break;
            case 39:
                // Colour number 0 is also what 30 selects; COLOR_FG_SET is what tells that colour
                // from the default foreground. The background works alike.
                a.foreground = 0;
                a.colorFlags &= uint8_t(~COLOR_FG_SET);
                break;
            case 49:
                a.background = 0;
                a.colorFlags &= uint8_t(~COLOR_BG_SET);
                break;
            case 38:
            case 48:
                // Extended colours are not supported; their own parameters are skipped so that
                // they are not taken for attributes (5;n or 2;r;g;b). In the form with ':' they
                // are sub-parameters of this one, already left out.
                if (p.hasSubParameters[i]) {
                    break;
                } else if (i + 1 < p.count && p.Value(i + 1) == 5) {
                    // The loop's own ++i completes the skip. In 38;5;196;1 the index goes from 0
                    // to 2 and then to 3, so only the 1 is applied, as bold.
                    i += 2;
                } else if (i + 1 < p.count && p.Value(i + 1) == 2) {
                    // In 38;2;10;20;30;4 the index goes from 0 to 4 and then to 5, the underline.
                    // If the list is cut short, the index passes p.count and the loop ends.
                    i += 4;
                }
                break;
            default:
                // These numbers are already in colour-table order, while the 100 and 200 ranges go
                // through kProgramColors: 31 and 104 both select index 1.
                if (v >= 30 && v <= 37) {
                    a.foreground = uint8_t(v - 30);
                    a.colorFlags |= COLOR_FG_SET;
                } else if (v >= 40 && v <= 47) {
                    a.background = uint8_t(v - 40);
                    a.colorFlags |= COLOR_BG_SET;
                } else if (v >= 100 && v <= 115) {
                    a.foreground = kProgramColors[v - 100];
                    a.colorFlags |= COLOR_FG_SET;
                } else if (v >= 200 && v <= 215) {
                    a.background = kProgramColors[v - 200];
                    a.colorFlags |= COLOR_BG_SET;
                }
                break;
        }
    }
}

// Serves both set and reset, with on telling them apart. p.marker is 0 or '?' here, because
// FinalNode finds no node for other markers; the same number means different modes with and
// without it.
void IDvScreenProcessor_XTERM::SetMode(const Parameters& p, bool on) {
    IDvScreenData_TextTerm& s = *screen;
    auto apply = [&](uint16_t bit) {
        if (on) {
            s.mode |= bit;
        } else {
            s.mode &= uint16_t(~bit);
        }
    };
    if (p.count < 1) return;
    int32_t number = p.values[0];
    if (p.marker == 0) {
        if (number == 4) {
            apply(MODE_INSERT);
        } else if (number == 20) {
            apply(MODE_NEWLINE);
            // Called after the bit has changed, so that the Enter key follows the new newline
            // mode.
            s.UpdateEnterKey();
        }
        return;
    }
    switch (number) {
        case 1:
            apply(MODE_CURSOR_APP);
            break;
        case 2:
            // Only the reset form, ESC [ ? 2 l, enters VT52 mode. The set form does nothing, and
            // the mode is left through ESC < (ACT_LEAVE_VT52) or a terminal reset that restores
            // savedMode.
            if (!on) s.mode |= MODE_VT52;
            break;
        case 3:
            // Both forms erase the screen, home the cursor and set MODE_COLUMNS_SET, even when the
            // width was already the requested one. The mode bits are in place before OnResize
            // runs.
            apply(MODE_COLUMNS_132);
            s.EraseInDisplay(2);
            s.MoveCursor(0, 0);
            s.mode |= MODE_COLUMNS_SET;
            s.OnResize(0, 0);
            // The screen now wraps at another width: the host must hear it, or its line
            // editing goes on with the old one.
            SendRequest(TERMREQ_TERMINAL_RESET, 0);
            break;
        case 6:
            apply(MODE_ORIGIN);
            break;
        case 7:
            apply(MODE_AUTOWRAP);
            break;
        case 1000:
            // The two mouse modes exclude each other, so each clears the other's bit first. This
            // holds for resets too: switching off 1000 while 1002 is on leaves both off.
            s.mode &= uint16_t(~MODE_MOUSE_BUTTON);
            apply(MODE_MOUSE_NORMAL);
            break;
        case 1002:
            s.mode &= uint16_t(~MODE_MOUSE_NORMAL);
            apply(MODE_MOUSE_BUTTON);
            break;
        default:
            break;
    }
}

// Records the set without touching attr.charset; that is left to the caller. An unknown designator
// returns early and keeps the previous set.
void IDvScreenProcessor_XTERM::Designate(uint8_t which, uint8_t designator) {
    uint8_t set;
    switch (designator) {
        case '0':
            set = CHARSET_DEC_GRAPHICS;
            break;
        case '1':
            set = CHARSET_ALTERNATE_ROM;
            break;
        case '2':
            set = CHARSET_ALTERNATE_GRAPHICS;
            break;
        case 'A':
            set = CHARSET_UNITED_KINGDOM;
            break;
        case 'B':
            set = CHARSET_US_ASCII;
            break;
        default:
            return;
    }
    if (which == 0) {
        screen->g0 = set;
    } else {
        screen->g1 = set;
    }
}

// Runs on the bytes that StringByte collected in params_, the same buffer that holds sequence
// parameters. A string that was too long is dropped whole, so no title or folder name is ever cut
// off.
void IDvScreenProcessor_XTERM::OperatingSystemCommand() {
    if (paramOverflow_ || paramLength_ < 1) return;
    // The string ends with the NUL stored by its terminator.
    int32_t end = paramLength_ - 1;
    int32_t at = 0;
    int32_t number = 0;
    while (at < end && params_[at] >= '0' && params_[at] <= '9') {
        number = std::min(number * 10 + (params_[at] - '0'), MAX_PARAMETER_VALUE);
        ++at;
    }
    // A string that does not start with a digit has no command number and is ignored, not taken as
    // command 0.
    if (at == 0) return;
    // For "0;abc" end is 5 and at becomes 2, leaving three bytes of text. For "2" alone at ends up
    // beyond end, so the text stays empty.
    ++at;  // the byte that ends the number, normally ';'
    IDvWideString text;
    if (at < end)
        text.AppendMultiByte(reinterpret_cast<const char*>(params_ + at), end - at,
                             UINT(screen->decoder.codePage));
    // An empty text is passed as 0, so receivers must accept a null pointer. The pointer leads
    // into a local string that is gone when this method returns; it works because SendRequest
    // waits for the window, which has to copy whatever it keeps.
    LPARAM textParam = text.length > 0 ? reinterpret_cast<LPARAM>(text.Text()) : 0;
    IDvScreenData_TextTerm& s = *screen;
    switch (number) {
        case 0:
            SendRequest(TERMREQ_SET_ICON_NAME, textParam);
            SendRequest(TERMREQ_SET_TITLE, textParam);
            s.SetTitleFolder(text, false);
            break;
        case 1:
            SendRequest(TERMREQ_SET_ICON_NAME, textParam);
            s.SetTitleFolder(text, false);
            break;
        case 2:
            SendRequest(TERMREQ_SET_TITLE, textParam);
            s.SetTitleFolder(text, false);
            break;
        case kOscSetFolder:
            s.SetTitleFolder(text, true);
            break;
        case kOscUpload: {
            // An upload's text takes the place of remoteFolder in the first field, and the second
            // field stays null.
            IDvTransferRequestRecord record{text.length > 0 ? text.Text() : s.remoteFolder.Text(), nullptr};
            SendRequest(TERMREQ_UPLOAD_REQUEST, reinterpret_cast<LPARAM>(&record));
            break;
        }
        case kOscDownload: {
            // A download always names remoteFolder first. The text goes into the second field,
            // which is null when no text was given.
            IDvTransferRequestRecord record{s.remoteFolder.Text(), text.length > 0 ? text.Text() : nullptr};
            SendRequest(TERMREQ_DOWNLOAD_REQUEST, reinterpret_cast<LPARAM>(&record));
            break;
        }
        default:
            break;
    }
}
