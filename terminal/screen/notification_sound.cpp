/*
 * Tries up to three sounds and returns at the first that starts; a null or empty path goes
 * straight to the built-in resource.
 */
#include "terminal/screen/notification_sound.h"

#include "platform/files.h"
#include "platform/resources.h"
#include "platform/shell.h"
#include "platform/user.h"

void PlayNotificationSound(LPCWSTR path) {
    if (path && path[0]) {
        const DWORD attributes = GetFileAttributesW(path);
        // A directory has valid attributes too, so it needs its own test.
        if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
            PlaySoundW(path, nullptr, SND_ASYNC | SND_FILENAME | SND_NODEFAULT))
            return;
    }
    if (PlaySoundW(MAKEINTRESOURCEW(IDW_NOTIFICATION), platform::ProgramModule(),
                   SND_ASYNC | SND_RESOURCE | SND_NODEFAULT))
        return;
    MessageBeep(MB_ICONEXCLAMATION);
}
