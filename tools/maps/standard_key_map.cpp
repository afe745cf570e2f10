/*
 * Turns the table of standard key sequences into a key-map document and gives a folder its first
 * map. WriteStandardKeyMap fills the normal and alternative sets, passing each byte string through
 * AppendEscaped so that control bytes become readable text. ProvideStandardKeyMap creates the
 * folder, searches it for a map and saves a fresh document only when the search finds none.
 */
#include "tools/maps/standard_key_map.h"

#include <cstdio>

#include "common/file_utils.h"
#include "common/strings.h"
#include "platform/files.h"
#include "platform/text.h"
#include "terminal/screen/key_map.h"
#include "tools/maps/map_file_save.h"

namespace {

// The backslash escapes the key-map reader resolves, for the bytes that need one.
void AppendEscaped(IDvWideString& text, const char* bytes) {
    for (const char* b = bytes; *b; ++b) {
        const unsigned char c = static_cast<unsigned char>(*b);
        switch (c) {
            case 0x1B:
                text.Append(u"\\e", 2);
                break;
            case 0x08:
                text.Append(u"\\b", 2);
                break;
            case '\\':
                text.Append(u"\\\\", 2);
                break;
            default:
                // Escapes control bytes, DEL and everything above ASCII as two hex digits: 0x7F
                // becomes \x7f, four characters that with the NUL exactly fill hex[5].
                if (c < 0x20 || c >= 0x7F) {
                    char hex[5];
                    std::snprintf(hex, sizeof hex, "\\x%02x", unsigned(c));
                    for (const char* h = hex; *h; ++h) {
                        const WCHAR unit = WCHAR(*h);
                        text.Append(&unit, 1);
                    }
                } else {
                    const WCHAR unit = WCHAR(c);
                    text.Append(&unit, 1);
                }
                break;
        }
    }
}

}  // namespace

bool WriteStandardKeyMap(IDvXmlDocument& document) {
    IDvXmlNode* root = document.FindPath(kKeyMapRootName, TRUE);
    IDvXmlNode* normal = root ? root->FindPath(kKeyMapNormalSetName, TRUE, nullptr) : nullptr;
    IDvXmlNode* alternative = root ? root->FindPath(kKeyMapAlternativeSetName, TRUE, nullptr) : nullptr;
    // Both sets must exist before any key is written, so no document gets the keys of only one
    // set.
    if (!normal || !alternative) return false;
    for (int32_t i = 0; i < kStandardKeyCount; ++i) {
        const IDvStandardKey& key = kStandardKeys[i];
        IDvWideString text;
        AppendEscaped(text, key.bytes);
        KeyMapKeyName(key.alternative ? alternative : normal, key.key, text.Text(), TRUE);
    }
    // This text is already in escaped form, so it bypasses AppendEscaped, which would double the
    // backslash.
    KeyMapKeyName(normal, KEYMAP_BACKSPACE, u"\\b", TRUE);
    return true;
}

void ProvideStandardKeyMap(LPCWSTR folder) {
    if (!folder || !folder[0]) return;
    IDvWideString path(folder);
    if (CreateFolderPath(path.data) == 0) return;
    path.EnsureTrailingChar(u'\\');
    path.Append(u"*", 1);
    path.Append(kMapFileExtension, lstrlenW(kMapFileExtension));
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(path.Text(), &found);
    // Any match ends the work, whatever the map is called; the search handle is only needed for
    // this test.
    if (search != INVALID_HANDLE_VALUE) {
        FindClose(search);
        return;
    }
    IDvXmlDocument document;
    if (!WriteStandardKeyMap(document)) return;
    path.Assign(folder, lstrlenW(folder));
    path.EnsureTrailingChar(u'\\');
    path.Append(kStandardKeyMapName, lstrlenW(kStandardKeyMapName));
    path.Append(kMapFileExtension, lstrlenW(kMapFileExtension));
    document.Save(path.Text());
}
