// The handheld shell: special folders, file operations, file information, shortcuts, program
// start, sound, power requirements, application keys, image loading, the input-panel and
// input-mode calls; and its window services: the soft-key menu bar, dialog initialisation,
// full screen, activation and setting-change handling, and the tap-and-hold gesture.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/kernel.h"
#include "platform/user.h"

// ---- special folders
constexpr int CSIDL_PROGRAMS = 0x02;
constexpr int CSIDL_PERSONAL = 0x05;
constexpr int CSIDL_STARTUP = 0x07;
constexpr int CSIDL_STARTMENU = 0x0B;
constexpr int CSIDL_APPDATA = 0x1A;
constexpr int CSIDL_WINDOWS = 0x24;
constexpr int CSIDL_PROGRAM_FILES = 0x26;

// Writes the folder's device path ("\My Documents" for CSIDL_PERSONAL) into `path`, which holds
// MAX_PATH units. With `create` the missing folders on the way are made; without it a missing
// folder fails with ERROR_FILE_NOT_FOUND. An unknown folder id fails with
// ERROR_INVALID_PARAMETER.
BOOL SHGetSpecialFolderPath(HWND owner, LPWSTR path, int folder, BOOL create);

// ---- file operations
constexpr UINT FO_MOVE = 1;
constexpr UINT FO_COPY = 2;
constexpr UINT FO_DELETE = 3;
constexpr UINT FO_RENAME = 4;

using FILEOP_FLAGS = WORD;
constexpr FILEOP_FLAGS FOF_MULTIDESTFILES = 0x1;
constexpr FILEOP_FLAGS FOF_SILENT = 0x4;
constexpr FILEOP_FLAGS FOF_NOCONFIRMATION = 0x10;
constexpr FILEOP_FLAGS FOF_ALLOWUNDO = 0x40;

struct SHFILEOPSTRUCT {
    HWND hwnd;
    UINT wFunc;
    LPCWSTR pFrom;  // double-NUL-terminated list of paths
    LPCWSTR pTo;    // double-NUL-terminated; one folder or name, or one per source with FOF_MULTIDESTFILES
    FILEOP_FLAGS fFlags;
    BOOL fAnyOperationsAborted;
    LPVOID hNameMappings;
    LPCWSTR lpszProgressTitle;
};

// Moves, copies, deletes or renames every path of pFrom; folders go with their whole content
// (a symbolic link inside a copied folder is not followed, and deleting one removes the link).
// A copy or move to an existing folder puts the source inside it, otherwise the target is the
// source's new name; several sources with one target go into that folder (made when missing).
// Replacing an existing file or merging into an existing folder needs the user's consent,
// asked with a message box unless FOF_NOCONFIRMATION answers yes for all; a refusal skips that
// entry and sets fAnyOperationsAborted. Rename never replaces (ERROR_ALREADY_EXISTS). Delete
// without FOF_NOCONFIRMATION asks once for the whole list. There is no progress window
// (FOF_SILENT changes nothing) and no recycle bin (FOF_ALLOWUNDO is ignored).
//
// Returns 0 when everything was done, ERROR_CANCELLED when the user refused something (the
// rest was still done), else the error number of the first failure (the remaining sources are
// not tried); the last error is set to the same.
int SHFileOperationW(SHFILEOPSTRUCT* operation);

// ---- file information
constexpr UINT SHGFI_LARGEICON = 0x0;
constexpr UINT SHGFI_SMALLICON = 0x1;
constexpr UINT SHGFI_OPENICON = 0x2;
constexpr UINT SHGFI_USEFILEATTRIBUTES = 0x10;
constexpr UINT SHGFI_ICON = 0x100;
constexpr UINT SHGFI_DISPLAYNAME = 0x200;
constexpr UINT SHGFI_TYPENAME = 0x400;
constexpr UINT SHGFI_ATTRIBUTES = 0x800;
constexpr UINT SHGFI_SYSICONINDEX = 0x4000;

constexpr DWORD SFGAO_LINK = 0x10000;
constexpr DWORD SFGAO_READONLY = 0x40000;
constexpr DWORD SFGAO_HIDDEN = 0x80000;
constexpr DWORD SFGAO_REMOVABLE = 0x2000000;
constexpr DWORD SFGAO_FOLDER = 0x20000000;
constexpr DWORD SFGAO_FILESYSTEM = 0x40000000;

struct SHFILEINFO {
    HICON hIcon;
    int iIcon;
    DWORD dwAttributes;
    WCHAR szDisplayName[MAX_PATH];
    WCHAR szTypeName[80];
};

namespace platform {
// The shell's system image list is one fixed list with these icons, the same at every size.
// The image-list layer draws it when it is given kSystemImageList.
enum SystemIcon : int {
    kIconDocument = 0,
    kIconFolder = 1,
    kIconOpenFolder = 2,
    kIconStorageCard = 3,
    kIconProgram = 4,
    kSystemIconCount = 5,
};
// A fixed handle that no created object has (those are multiples of 4 from 0x10000).
inline const HIMAGELIST kSystemImageList = reinterpret_cast<HIMAGELIST>(uintptr_t(0x5153));
}  // namespace platform

// SHGFI_DISPLAYNAME (the name, a shortcut's without ".lnk"), SHGFI_ATTRIBUTES (SFGAO_ values,
// SFGAO_LINK for a ".lnk" file) and SHGFI_SYSICONINDEX (iIcon, a SystemIcon; a shortcut has
// its target's icon). With SHGFI_USEFILEATTRIBUTES the file is not looked at: `attributes`
// (FILE_ATTRIBUTE_DIRECTORY or not) and the name decide. The result is kSystemImageList for
// SHGFI_SYSICONINDEX, else 1; 0 on failure (the file does not exist, or SHGFI_ICON or
// SHGFI_TYPENAME was asked for: the shell gives no icon handles or type names;
// ERROR_NOT_SUPPORTED).
DWORD_PTR SHGetFileInfo(LPCWSTR path, DWORD attributes, SHFILEINFO* info, UINT infoSize, UINT flags);

// ---- shortcuts
// A ".lnk" file holds "<decimal length>#<target>" where the target is a path, in double quotes
// when it holds spaces, and arguments after it. Gives the target path (quoted as stored,
// without the arguments; an unquoted target is the whole text, since a path may hold spaces)
// in `target` of `size` units. Fails with ERROR_FILE_NOT_FOUND, ERROR_INVALID_DATA for a file
// that is not a shortcut, ERROR_INSUFFICIENT_BUFFER.
BOOL SHGetShortcutTarget(LPCWSTR shortcut, LPWSTR target, int size);

// ---- programs
constexpr ULONG SEE_MASK_NOCLOSEPROCESS = 0x40;

// Results in hInstApp: a value above 32 on success, else one of these.
constexpr uintptr_t SE_ERR_FNF = 2;
constexpr uintptr_t SE_ERR_PNF = 3;
constexpr uintptr_t SE_ERR_ACCESSDENIED = 5;
constexpr uintptr_t SE_ERR_OOM = 8;
constexpr uintptr_t SE_ERR_NOASSOC = 31;
constexpr DWORD ERROR_NO_ASSOCIATION = 1155;
constexpr DWORD ERROR_BAD_EXE_FORMAT = 193;

struct SHELLEXECUTEINFO {
    DWORD cbSize;
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;
    LPVOID lpIDList;
    LPCWSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess;
};

// The verb "open" (or none) on "X.exe" in "\Program Files\Pelicanterm" starts the executable X
// beside the running one as a new process, in the same device root, with lpParameters as its
// command line; with SEE_MASK_NOCLOSEPROCESS hProcess receives its process handle (the caller
// closes it). A missing program fails with ERROR_FILE_NOT_FOUND (ERROR_PATH_NOT_FOUND for a
// missing folder); an executable elsewhere with ERROR_ACCESS_DENIED; a document or another verb
// with ERROR_NO_ASSOCIATION (nothing on the device opens documents). No error box is shown.
// The show command and the folder are not passed on.
BOOL ShellExecuteExW(SHELLEXECUTEINFO* info);

namespace platform {
// The command line of a program started by ShellExecuteExW, from its host arguments: the one
// argument the shell passes comes back exactly (only a lone surrogate, which UTF-8 cannot
// carry, comes back as U+FFFD). Arguments typed in a host shell are joined by spaces, each one
// holding a space or tab (or empty) in double quotes. An absolute host path to a place inside
// the device root comes as that place's device path.
std::u16string ProgramCommandLine(int argc, char** argv);
}  // namespace platform

// ---- sound
constexpr DWORD SND_SYNC = 0x0;
constexpr DWORD SND_ASYNC = 0x1;
constexpr DWORD SND_NODEFAULT = 0x2;
constexpr DWORD SND_LOOP = 0x8;
constexpr DWORD SND_NOSTOP = 0x10;
constexpr DWORD SND_FILENAME = 0x20000;
constexpr DWORD SND_RESOURCE = 0x40004;

// Plays a WAVE file (SND_FILENAME, also when no source flag is given) or a "WAVE" resource of
// `module` (SND_RESOURCE); a null name stops the sound that plays. Only PCM data is played.
// A sound that cannot be found or read fails (the file or resource error, ERROR_INVALID_DATA
// for data that is no PCM WAVE sound); unless
// SND_NODEFAULT is given the system's default sound is played in its place, and the result is
// still FALSE. A new sound replaces the one playing, unless SND_NOSTOP is given (then it fails
// with ERROR_BUSY while an asynchronous sound plays).
BOOL PlaySoundW(LPCWSTR sound, HMODULE module, DWORD flags);

namespace platform {
struct WaveFormat {
    WORD channels = 0;
    DWORD samplesPerSecond = 0;
    WORD bitsPerSample = 0;
    WORD blockAlign = 0;
};

// A checked WAVE sound: its format and its PCM sample bytes.
struct WaveSound {
    WaveFormat format;
    std::vector<BYTE> samples;
};

enum class SoundSource { File, Resource, SystemDefault };

// What PlaySoundW did, for the display backends (which play it) and tests.
struct SoundEvent {
    bool stop = false;
    SoundSource source = SoundSource::File;
    std::u16string name;  // the file path as given, or the resource name ("#499" for an integer)
    DWORD flags = 0;
    std::shared_ptr<const WaveSound> sound;  // null for stops and the default sound
};

// The latest events, oldest first (at most kMaxSoundEvents).
constexpr size_t kMaxSoundEvents = 64;
std::vector<SoundEvent> SoundLog();
void ClearSoundLog();
// True while an asynchronous sound was started and has not been stopped or replaced.
bool IsSoundPlaying();
// How many events were recorded since the program started (the log keeps only the latest).
uint64_t SoundEventCount();
}  // namespace platform

// ---- power
enum CEDEVICE_POWER_STATE { PwrDeviceUnspecified = -1, D0 = 0, D1, D2, D3, D4, PwrDeviceMaximum };
constexpr ULONG POWER_NAME = 0x1;
constexpr ULONG POWER_FORCE = 0x1000;

// Holds `state` (D0 is full power) for the device named by `device` (a device name such as
// "BKL1:") until ReleasePowerRequirement. Null with ERROR_INVALID_PARAMETER for a missing name
// or a state outside D0 to D4. The handle is not a kernel handle: release it, never close it.
HANDLE SetPowerRequirement(LPVOID device, CEDEVICE_POWER_STATE state, ULONG deviceFlags, LPVOID systemState,
                           ULONG stateFlags);
// ERROR_SUCCESS, or ERROR_INVALID_PARAMETER for an unknown handle.
DWORD ReleasePowerRequirement(HANDLE requirement);
void SystemIdleTimerReset();

namespace platform {
struct PowerRequirement {
    std::u16string device;
    CEDEVICE_POWER_STATE state;
};
// At most this many requirements are held at once; more fail with ERROR_NOT_ENOUGH_MEMORY.
constexpr size_t kMaxPowerRequirements = 64;
// The requirements held now, in the order they were set (the SDL backend keeps the desktop's
// screen saver off while one is held).
std::vector<PowerRequirement> HeldPowerRequirements();
// How often SystemIdleTimerReset was called since the program started.
unsigned IdleTimerResetCount();
}  // namespace platform

// ---- application keys
// Sends the application key `key` (0xC1 to 0xFE) to `window`, or back to the system for a null
// window. Other keys fail with ERROR_INVALID_PARAMETER.
BOOL SHSetAppKeyWndAssoc(BYTE key, HWND window);

namespace platform {
// The window the application key goes to (null: the system's own function).
HWND AppKeyWindow(BYTE key);
}  // namespace platform

// ---- images
// A GIF, PNG or BMP file (SHLoadImageFile) or a "GIF" resource of the program holding any of
// them (SHLoadImageResource) as a bitmap the caller deletes. Null with ERROR_FILE_NOT_FOUND,
// ERROR_RESOURCE_NAME_NOT_FOUND or ERROR_INVALID_DATA (damaged, another format, too large).
HBITMAP SHLoadImageFile(LPCWSTR file);
HBITMAP SHLoadImageResource(HINSTANCE module, UINT id);

// ---- input panel and input mode
// The device has a physical keyboard and no on-screen input panel: the panel is always off.
constexpr DWORD SIPF_OFF = 0x0;
constexpr DWORD SIPF_ON = 0x1;
constexpr DWORD SIPF_DOCKED = 0x2;
constexpr DWORD SIPF_LOCKED = 0x4;

struct SIPINFO {
    DWORD cbSize;
    DWORD fdwFlags;
    RECT rcVisibleDesktop;  // the work area the panel leaves free
    RECT rcSipRect;         // where the panel would be: empty, as there is none
    DWORD dwImDataSize;
    LPVOID pvImData;
};

enum SIPSTATE { SIP_UP = 0, SIP_DOWN, SIP_FORCEDOWN, SIP_UNCHANGED, SIP_INPUTDIALOG };

// Fails with ERROR_INVALID_PARAMETER unless cbSize is sizeof(SIPINFO).
BOOL SipGetInfo(SIPINFO* info);
// Accepted and without effect.
BOOL SHSipPreference(HWND window, SIPSTATE state);

// Input modes of a phone keypad; the physical keyboard has none of them, so a mode is taken
// and has no effect, and the mode read back is always SHIME_MODE_NONE.
constexpr DWORD SHIME_MODE_NONE = 0;
constexpr DWORD SHIME_MODE_SPELL = 1;
constexpr DWORD SHIME_MODE_AMBIGUOUS = 4;
HRESULT SHSetImeMode(HWND window, DWORD mode);
HRESULT SHGetImeMode(HWND window, DWORD* mode);

// The shell's start-up initialisation (ordinal 9) and the window call the programs make after
// creating their main window (ordinal 69, with 4): nothing to do on this device.
void AygshellOrdinal9();
void AygshellOrdinal69(HWND window, DWORD value);

// ---- soft-key menu bar
constexpr DWORD SHCMBF_EMPTYBAR = 0x0001;
constexpr DWORD SHCMBF_HIDDEN = 0x0002;
constexpr DWORD SHCMBF_HIDESIPBUTTON = 0x0004;
constexpr DWORD SHCMBF_COLORBK = 0x0008;
constexpr DWORD SHCMBF_HMENU = 0x0010;  // nToolBarId names a plain menu whose top-level items are the keys

struct SHMENUBARINFO {
    DWORD cbSize;
    HWND hwndParent;
    DWORD dwFlags;
    UINT nToolBarId;  // a menu-bar record of hInstRes, or a menu with SHCMBF_HMENU
    HINSTANCE hInstRes;
    int nBmpId;
    int cBmpImages;
    HWND hwndMB;  // out: the bar
    COLORREF clrBk;
};

// Makes the bar at the bottom of the screen for the owner window (hwndParent): each key either
// opens its popup menu upwards (the owner gets WM_INITMENUPOPUP and WM_COMMAND of the choice)
// or sends WM_COMMAND with its command to the owner. FALSE with ERROR_RESOURCE_NAME_NOT_FOUND
// when the resource is missing. The bar is a window the owner destroys (DestroyWindow).
BOOL SHCreateMenuBar(SHMENUBARINFO* info);
// The bar of a window, or null.
HWND SHFindMenuBar(HWND window);

constexpr UINT SHCMBM_GETSUBMENU = WM_USER + 401;  // lParam: a key's command; gives its popup menu
constexpr UINT SHCMBM_GETMENU = WM_USER + 402;     // the bar's whole menu
constexpr UINT SHCMBM_OVERRIDEKEY = WM_USER + 403;  // wParam: VK_TSOFT1...; lParam: MAKELPARAM(mask, bits)
constexpr DWORD SHMBOF_NODEFAULT = 0x1;            // the bar does not act on the key
constexpr DWORD SHMBOF_NOTIFY = 0x2;               // the owner gets the key's WM_KEYDOWN and WM_KEYUP
constexpr int VK_TSOFT1 = VK_F1;
constexpr int VK_TSOFT2 = VK_F2;

constexpr UINT TB_GETBUTTONINFOW = WM_USER + 63;
constexpr UINT TB_SETBUTTONINFOW = WM_USER + 64;
constexpr UINT TB_GETBUTTONINFO = TB_GETBUTTONINFOW;
constexpr UINT TB_SETBUTTONINFO = TB_SETBUTTONINFOW;
constexpr DWORD TBIF_IMAGE = 0x01;
constexpr DWORD TBIF_TEXT = 0x02;
constexpr DWORD TBIF_STATE = 0x04;
constexpr DWORD TBIF_STYLE = 0x08;
constexpr DWORD TBIF_LPARAM = 0x10;
constexpr DWORD TBIF_COMMAND = 0x20;
constexpr DWORD TBIF_SIZE = 0x40;
constexpr DWORD TBIF_BYINDEX = 0x80000000;
constexpr BYTE TBSTATE_CHECKED = 0x01;
constexpr BYTE TBSTATE_PRESSED = 0x02;
constexpr BYTE TBSTATE_ENABLED = 0x04;
constexpr BYTE TBSTATE_HIDDEN = 0x08;
constexpr BYTE TBSTYLE_BUTTON = 0x00;
constexpr BYTE TBSTYLE_DROPDOWN = 0x08;
constexpr BYTE TBSTYLE_AUTOSIZE = 0x10;
constexpr int I_IMAGENONE = -2;

struct TBBUTTONINFOW {
    UINT cbSize;
    DWORD dwMask;
    int idCommand;
    int iImage;
    BYTE fsState;
    BYTE fsStyle;
    WORD cx;
    DWORD_PTR lParam;
    LPWSTR pszText;
    int cchText;
};
using TBBUTTONINFO = TBBUTTONINFOW;

namespace platform {
// The bar is 26 pixels high at 96 dpi, at the bottom of the screen.
constexpr int kMenuBarHeight96 = 26;
// How a pressed button reaches its window. Posted: the window acts when its thread next runs its
// queue. Sent: the window acts before the press returns, when the caller is the window's own
// thread (from another thread it is posted); input queued behind the press then reaches the
// menu or the window that the press opens, as it does when the device's buttons are pressed.
enum class PressDelivery { Posted, Sent };
// Presses soft key 0 (left) or 1 (right) of the foreground window's bar, as the hardware soft
// keys do; false when there is no bar.
bool PressSoftKey(int index, PressDelivery delivery = PressDelivery::Posted);
// The keys' labels, left to right, and a key's rectangle on the screen.
std::vector<std::u16string> SoftKeyTexts(HWND bar);
bool SoftKeyRect(HWND bar, int index, RECT* rect);
}  // namespace platform

// ---- dialogs and screen
constexpr DWORD SHIDIM_FLAGS = 0x0001;
constexpr DWORD SHIDIF_DONEBUTTON = 0x0001;
constexpr DWORD SHIDIF_SIZEDLG = 0x0002;
constexpr DWORD SHIDIF_SIZEDLGFULLSCREEN = 0x0004;
constexpr DWORD SHIDIF_SIPDOWN = 0x0008;
constexpr DWORD SHIDIF_FULLSCREENNOMENUBAR = 0x0010;
constexpr DWORD SHIDIF_EMPTYMENU = 0x0020;
constexpr DWORD SHIDIF_WANTSCROLLBAR = 0x0040;
constexpr DWORD SHIDIF_CANCELBUTTON = 0x0080;

struct SHINITDLGINFO {
    DWORD dwMask;
    HWND hDlg;
    DWORD dwFlags;
};
// Sizes the dialog: SHIDIF_SIZEDLG and SHIDIF_SIZEDLGFULLSCREEN to the work area above the
// menu bar's place, SHIDIF_FULLSCREENNOMENUBAR to the whole work area; shows the title bar's
// done (or cancel) button and makes an empty bar with SHIDIF_EMPTYMENU.
BOOL SHInitDialog(SHINITDLGINFO* info);

constexpr DWORD SHDB_SHOW = 0x0001;
constexpr DWORD SHDB_HIDE = 0x0002;
constexpr DWORD SHDB_SHOWCANCEL = 0x0004;
// The title bar's button of the window: OK sends WM_COMMAND IDOK to it, the cancel form IDCANCEL.
BOOL SHDoneButton(HWND window, DWORD state);

constexpr DWORD SHFS_SHOWTASKBAR = 0x0001;
constexpr DWORD SHFS_HIDETASKBAR = 0x0002;
constexpr DWORD SHFS_SHOWSIPBUTTON = 0x0004;
constexpr DWORD SHFS_HIDESIPBUTTON = 0x0008;
constexpr DWORD SHFS_SHOWSTARTICON = 0x0010;
constexpr DWORD SHFS_HIDESTARTICON = 0x0020;
// Shows or hides the shell's task bar, input-panel button and start icon; the work area stays.
BOOL SHFullScreen(HWND window, DWORD state);

struct SHACTIVATEINFO {
    DWORD cbSize;
    HWND hwndLastFocus;
    UINT fSipUp : 1;
    UINT fSipOnDeactivation : 1;
    UINT fActive : 1;
    UINT fReserved : 29;
};
// WM_ACTIVATE: records the activation state (and the focus at deactivation) in `info`.
BOOL SHHandleWMActivate(HWND window, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info, DWORD flags);
// WM_SETTINGCHANGE of the input panel (SPI_SETSIPINFO) or the screen (SETTINGCHANGE_RESET): an
// active top-level window is sized again to the work area above its menu bar.
BOOL SHHandleWMSettingChange(HWND window, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* info);
BOOL SHSetNavBarText(HWND window, LPCWSTR text);
// The system's out-of-memory message box.
void SHShowOutOfMemory(HWND owner, DWORD flags);

namespace platform {
struct ShellChrome {
    bool taskBar = true;
    bool sipButton = true;
    bool startIcon = true;
    std::u16string navBarText;
};
ShellChrome CurrentShellChrome();
// The title-bar button shown for a window: 0 none, SHDB_SHOW or SHDB_SHOWCANCEL.
DWORD DoneButtonOf(HWND window);
// Presses the title-bar button of the foreground window; false when it shows none.
bool PressDoneButton(PressDelivery delivery = PressDelivery::Posted);
}  // namespace platform

// ---- gestures
constexpr DWORD SHRG_RETURNCMD = 0x0001;
constexpr DWORD SHRG_NOTIFYPARENT = 0x0002;
constexpr DWORD SHRG_LONGDELAY = 0x0008;
constexpr DWORD SHRG_NOANIMATION = 0x0010;
constexpr UINT GN_CONTEXTMENU = 1000;

struct SHRGINFO {
    DWORD cbSize;
    HWND hwndClient;
    POINT ptDown;  // client coordinates of hwndClient
    DWORD dwFlags;
};
struct NMRGINFO {
    NMHDR hdr;
    POINT ptAction;
    DWORD dwItemSpec;
};
// Called on WM_LBUTTONDOWN: waits while the pen stays down within the drag distance and gives
// GN_CONTEXTMENU once it was held kTapAndHoldMs since the pen went down (measured on the
// device clock from the pen-down message), else 0. The pen's messages stay queued for the
// window. With SHRG_NOTIFYPARENT the parent gets WM_NOTIFY with NMRGINFO and code
// GN_CONTEXTMENU instead.
DWORD SHRecognizeGesture(SHRGINFO* info);

namespace platform {
constexpr DWORD kTapAndHoldMs = 500;
}  // namespace platform

// ---- notification bubbles
// Priorities: an informing notification shows its bubble; an iconic one shows none.
enum SHNP : int { SHNP_ICONIC = 0, SHNP_INFORM = 0x1B1 };

constexpr DWORD SHNF_CRITICAL = 0x01;      // the bubble is framed in the critical colour
constexpr DWORD SHNF_FORCEMESSAGE = 0x08;  // shown even when the user set bubbles off (always here)
constexpr DWORD SHNF_DISPLAYON = 0x10;     // turns the display on (it is always on here)
constexpr DWORD SHNF_SILENT = 0x20;        // no sound (the device plays none for bubbles)

// What SHNotificationUpdate takes from its record.
constexpr DWORD SHNUM_PRIORITY = 0x01;
constexpr DWORD SHNUM_DURATION = 0x02;
constexpr DWORD SHNUM_ICON = 0x04;
constexpr DWORD SHNUM_HTML = 0x08;
constexpr DWORD SHNUM_TITLE = 0x10;
constexpr DWORD SHNUM_SOFTKEYS = 0x20;
constexpr DWORD SHNUM_FLAGS = 0x200;

// A soft key of the bubble: its label and the command it sends to the sink window.
constexpr DWORD NOTIF_SOFTKEY_FLAGS_DISABLED = 0x08;
struct SOFTKEYCMD {
    WPARAM wpCmd;
    DWORD grfFlags;
};
struct SOFTKEYNOTIFY {
    LPCWSTR pszTitle;  // null: no key
    SOFTKEYCMD skc;
};

struct SHNOTIFICATIONDATA {
    DWORD cbStruct;
    DWORD dwID;         // with clsid, names the notification
    SHNP npPriority;
    DWORD csDuration;   // seconds until the bubble times out; 0 or (DWORD)-1: until dismissed
    HICON hicon;
    DWORD grfFlags;     // SHNF_ values
    GUID clsid;
    HWND hwndSink;      // receives WM_COMMAND of "cmd:N" references and the WM_NOTIFY notices
    LPCWSTR pszHTML;
    LPCWSTR pszTitle;
    LPARAM lParam;      // given back in the notices
    SOFTKEYNOTIFY rgskn[2];
    LPCWSTR pszTodaySK;    // the today screen's key and command: there is no today screen here
    LPCWSTR pszTodayExec;
};

// WM_NOTIFY codes to the sink; hdr.hwndFrom is null and hdr.idFrom the notification's dwID.
constexpr UINT SHNN_LINKSEL = UINT(-1000);  // a link or button that is no "cmd:N" was chosen: pszLink
constexpr UINT SHNN_DISMISS = UINT(-1001);  // the bubble went away: by its time-out when fTimeout
constexpr UINT SHNN_SHOW = UINT(-1002);     // the bubble was shown: pt is its top-left corner

struct NMSHN {
    NMHDR hdr;
    LPARAM lParam;
    DWORD dwReturn;
    union {
        LPCWSTR pszLink;
        BOOL fTimeout;
        POINT pt;
    };
};

// Adds a notification (one with the same class and id is replaced) and, for SHNP_INFORM,
// shows its bubble at the top of the screen: the title with a close box, the HTML (text,
// line breaks, paragraphs, bold, small font, right alignment, rules, links and buttons; other
// markup is skipped, and the content of <style>, <script> and <title> is not shown) and the
// soft keys. A link or button whose reference is "cmd:N" hides the bubble and posts WM_COMMAND
// N to the sink; another reference is sent as SHNN_LINKSEL. The close box and the time-out
// hide the bubble and send SHNN_DISMISS; the notification stays until SHNotificationRemove.
// The bubble belongs to the calling thread, which must run its queue. S_OK, or E_INVALIDARG
// for a null record.
LRESULT SHNotificationAdd(SHNOTIFICATIONDATA* data);
// Takes the fields `mask` names from `data` for the notification of its clsid and dwID and
// shows the bubble again when it is shown. E_INVALIDARG when there is no such notification.
LRESULT SHNotificationUpdate(DWORD mask, SHNOTIFICATIONDATA* data);
// Removes the notification and its bubble; E_INVALIDARG when there is none.
LRESULT SHNotificationRemove(const GUID* clsid, DWORD id);

namespace platform {
// One piece of a laid-out bubble: text (bold, small), a link, a button or a rule, with its
// rectangle on the screen and, for links and buttons, the reference.
struct BubblePiece {
    enum Kind { Text, Link, Button, Rule, SoftKey, CloseBox } kind = Text;
    std::u16string text;
    std::u16string reference;
    bool bold = false;
    bool small = false;
    RECT rect{};
};
struct NotificationState {
    GUID clsid{};
    DWORD id = 0;
    std::u16string title;
    std::u16string html;
    DWORD flags = 0;
    HWND sink = nullptr;
    HWND bubble = nullptr;  // null while the bubble is not shown
};
// The notifications that exist now, oldest first.
std::vector<NotificationState> Notifications();
// What the bubble of a notification shows, in reading order (empty when it is not shown).
std::vector<BubblePiece> BubblePieces(const GUID& clsid, DWORD id);
}  // namespace platform
