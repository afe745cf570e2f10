// Loading a text file into a multi-line EDIT control and saving the control's lines back.
#include "common/file_replace.h"
#include "common/file_utils.h"
#include "common/strings.h"
#include "platform/codepage.h"
#include "platform/controls.h"
#include "platform/user.h"

int AppendLineToEdit(LPCWSTR text, int units, int lineEnded, void* editWindow) {
    HWND edit = static_cast<HWND>(editWindow);
    // EM_REPLACESEL takes NUL-terminated text; the line reader's text is counted.
    IDvWideString line;
    line.Assign(text, units > 0 ? units : 0);
    if (lineEnded) line.Append(u"\r\n", 2);
    SendMessageW(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(line.Text()));
    return 1;
}

BOOL SaveEditToFile(HWND edit, LPCWSTR path) {
    const int lines = int(SendMessageW(edit, EM_GETLINECOUNT, 0, 0));
    IDvByteString bytes;
    IDvWideString line;
    for (int i = 0; i < lines; ++i) {
        const LRESULT start = SendMessageW(edit, EM_LINEINDEX, WPARAM(i), 0);
        const int length = start < 0 ? 0 : int(SendMessageW(edit, EM_LINELENGTH, WPARAM(start), 0));
        // EM_GETLINE reads the buffer's size from its first unit, so a line holds at most
        // 65535 units; at least one unit of room is needed for that size.
        const int room = length < 0xFFFF ? length : 0xFFFF;
        WCHAR* buffer = line.GetBuffer(room > 0 ? room : 1);
        if (!buffer) return FALSE;
        buffer[0] = WCHAR(room);
        const int copied =
            room > 0 ? int(SendMessageW(edit, EM_GETLINE, WPARAM(i), reinterpret_cast<LPARAM>(buffer))) : 0;
        line.SetLength(copied < 0 ? 0 : copied);
        if (i > 0) bytes.Append("\r\n", 2);
        if (line.length > 0 && bytes.AppendWide(line.Text(), line.length, CP_UTF8) <= 0) return FALSE;
    }
    return WriteFileReplacing(path, bytes.Text(), bytes.length);
}
