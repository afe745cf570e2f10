// File, path and text utilities: hexadecimal text, backslash escapes, folders and unique
// names, file sizes, file-name sanitising, folder listings and line readers for text files.
// Paths use "\" as separator; texts are UTF-16 unless a byte buffer is named.
#pragma once

#include <cstdint>

#include "common/strings.h"
#include "platform/types.h"

// ---- hexadecimal text
// High nibble from the first character, low from the second. Characters that are not
// hexadecimal digits give their own low four bits.
BYTE ParseHexPair(char high, char low);
BYTE ParseHexPairW(WCHAR high, WCHAR low);
// Four upper-case digits per UTF-16 unit, most significant first ("A" becomes "0041").
LPCWSTR HexEncodeText(IDvWideString& text);
// The reverse; the text is first cut to a multiple of four digits. Decoded units 0 stay in
// the string (its length is the number of groups).
LPCWSTR HexDecodeText(IDvWideString& text);

// ---- backslash escapes
// Decodes \\ \b \e \n \r \t and \xHH in place; a backslash before any other character is kept
// with it, and a backslash that ends the text (or a \x without two more characters) ends the
// decoded text there. Never reads past length. Returns the new length (no NUL written).
int UnescapeBackslashes(LPWSTR buffer, int length);

// ---- folders and names
// Returns the attributes when the path exists; otherwise creates each missing folder along
// it and returns nonzero when the whole path exists at the end. The buffer is cut and
// restored while it works.
DWORD CreateFolderPath(LPWSTR path);
// True when the path exists and is a folder.
bool IsFolderPath(LPCWSTR path);
// The name buffer holds MAX_PATH units. Finds a free name "base (n)ext" in the folder (null:
// the name is a path) and writes it back (without folder, and without the extension when one
// is passed). 1 on success; 0 with the buffer unchanged when the folder cannot be searched or
// a candidate path would not fit MAX_PATH - 1 units.
BOOL MakeUniqueFileName(LPWSTR name, LPCWSTR extension, LPCWSTR folder);
// Cuts a case-insensitively matching old extension (null: nothing cut) and appends the new
// one. Null, with the path unchanged, when the old extension does not match.
LPCWSTR ReplaceFileExtension(IDvWideString& path, LPCWSTR oldExtension, LPCWSTR newExtension);
// The size of the open file, or with INVALID_HANDLE_VALUE of the file at the path; 0 when it
// cannot be opened or measured.
uint64_t QueryFileSize(LPCWSTR path, HANDLE file);
// The running program's folder, ending with "\"; empty on failure.
void GetModuleFolder(IDvWideString& out);
// True for a name that stays one entry of its folder: not empty, not "." or "..", and without
// any character below 32 or any of \ / : * ? " < > |.
BOOL IsPlainFileName(LPCWSTR name);
// A leading "." and every character below 32 or one of \ / : * ? " < > | become "_".
// Returns 1 when something changed.
BOOL SanitizeFileName(LPWSTR name);
// The length of `name` without its last extension when that extension equals `extension`
// (with its dot, compared without regard to case); -1 otherwise, also for a name whose only dot
// is its first character.
int32_t MatchExtension(LPCWSTR name, LPCWSTR extension);
// The files (not folders) of the folder matching "*" + extension (".*" when null). With an
// extension, names are added without their last extension. Paired: only files whose name
// less its last extension also exists as a file. Returns the count.
int32_t ListFiles(IDvStringArray& out, LPCWSTR folder, LPCWSTR extension, BOOL paired);

// Room FormatByteSize needs, terminator included.
constexpr int kByteSizeTextLength = 32;
// "1023 Bytes", "1 KB", "1.50 KB", ... up to TB. With wholeNumbers, values of 999 and more
// are written without decimals.
void FormatByteSize(LPWSTR out, uint64_t size, BOOL wholeNumbers);

// ---- text files
// Line callbacks: (text, count, flag, context), nonzero to go on. The flag's meaning is the
// reader's (see each).
using ByteLineCallback = int (*)(const char* line, int count, int finalLine, void* context);
using WideLineCallback = int (*)(LPCWSTR line, int count, int lineEnded, void* context);

// 8-bit lines of a file: lines end at CR or LF, and every byte up to 32 after a line end is
// skipped (so no empty lines and no leading blanks). finalLine is 1 for a last line without a
// line end. Returns 1 after the end or when the callback stopped, 0 when the file cannot be
// opened or read.
int ForEachFileLine(LPCWSTR path, ByteLineCallback callback, void* context);
// UTF-16 (after an FF FE or FE FF mark) or UTF-8 lines of a file; lineEnded is 1 for lines a
// line end followed. 0 when the file cannot be opened, else the line reader's result.
int LoadTextFile(LPCWSTR path, WideLineCallback callback, void* context);
// Line readers over an open file: 1 at the end, 0 on a read failure or when the callback
// stopped. Lines end at CR, LF or CR LF, also across blocks; empty lines are delivered.
int ReadUtf16Lines(HANDLE file, BOOL bigEndian, WideLineCallback callback, void* context);
int ReadMultiByteLines(HANDLE file, UINT codePage, WideLineCallback callback, void* context);
// Line callback for LoadTextFile: inserts the line at the caret of the multi-line EDIT control
// given as the context (EM_REPLACESEL), then CR LF when the line was ended. Always 1.
int AppendLineToEdit(LPCWSTR text, int units, int lineEnded, void* editWindow);
// Writes every line of the EDIT control as UTF-8 without a byte-order mark, lines separated by
// CR LF (none after the last). A failed write leaves the old file as it was. Nonzero on success.
BOOL SaveEditToFile(HWND edit, LPCWSTR path);
// The first 16-bit unit equal to `unit` at an even offset of the bytes; null when none.
const BYTE* FindUtf16Unit(const BYTE* bytes, int count, WCHAR unit, BOOL bigEndian);
