/*
 * Turns each batch of SDL events into pen, key, character and button input for the device. Handle
 * takes the events in order and lets a key press consume the text event right behind it, so that
 * one keystroke is not delivered twice. pressed_ remembers, per scancode, what a press was
 * delivered as, and the release reads it back. The left button and the right button's tap-and-hold
 * share one pen: penDown_ and holding_ are not set together. A hold outlives its click and is
 * ended by Update, so Handle has to keep being called, even with an empty batch.
 */
#include "platform/display/sdl_input.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/clock.h"
#include "platform/codepage.h"
#include "platform/display/sdl_key_map.h"
#include "platform/shell.h"
#include "platform/user/keyboard.h"
#include "platform/user/screen.h"

namespace platform::display {
namespace {

// A right click lifts the pen this long after a tap-and-hold is due, so that the gesture sees
// the hold complete before the pen comes up.
constexpr uint64_t kHoldMarginMs = 100;

std::u16string Utf16(const char* utf8) {
    // SDL's text field is a fixed array, so the scan is bounded by its size. The explicit length
    // also keeps the terminator out of the result.
    const int length = int(strnlen(utf8, SDL_TEXTINPUTEVENT_TEXT_SIZE));
    const int units = MultiByteToWideChar(CP_UTF8, 0, utf8, length, nullptr, 0);
    std::u16string text(size_t(std::max(units, 0)), u'\0');
    if (units > 0) MultiByteToWideChar(CP_UTF8, 0, utf8, length, text.data(), units);
    return text;
}

// The window that hears the close button when no main window was named: the top owner of the
// foreground window.
HWND TopOwnerOfForeground() {
    // Null when nothing is in the foreground; Handle then drops the close request.
    HWND window = GetForegroundWindow();
    while (HWND owner = window ? GetWindow(window, GW_OWNER) : nullptr) window = owner;
    return window;
}

}  // namespace

SdlInput::SdlInput(int scale, DesktopKeyTable keys) : scale_(scale), keys_(std::move(keys)) {}

void SdlInput::Handle(const std::vector<SDL_Event>& events, HWND mainWindow) {
    for (size_t i = 0; i < events.size(); ++i) {
        const SDL_Event& event = events[i];
        switch (event.type) {
            case SDL_KEYDOWN: {
                bool nextTaken = false;
                // Text is paired with its key only inside one batch. For the last event the
                // pointer is null, and text arriving in the next batch goes through HandleText by
                // itself.
                HandleKeyDown(event, i + 1 < events.size() ? &events[i + 1] : nullptr, &nextTaken);
                if (nextTaken) ++i;
                break;
            }
            case SDL_KEYUP:
                HandleKeyUp(event);
                break;
            case SDL_TEXTEDITING:
                // An empty edit leaves the flag set, so text committed just after the composition
                // string was cleared still counts as the composition's result.
                if (event.edit.text[0]) composing_ = true;
                break;
            case SDL_TEXTINPUT:
                HandleText(event.text.text);
                break;
            case SDL_MOUSEBUTTONDOWN:
            case SDL_MOUSEBUTTONUP:
                HandleButton(event, event.type == SDL_MOUSEBUTTONDOWN);
                break;
            case SDL_MOUSEMOTION:
                HandleMotion(event);
                break;
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                    HWND target = mainWindow ? mainWindow : TopOwnerOfForeground();
                    if (target) PostMessageW(target, WM_CLOSE, 0, 0);
                }
                break;
            default:
                break;
        }
    }
    Update();
}

void SdlInput::Update() {
    // Both conditions are needed: a quick click waits for the time to pass, and a button held
    // longer keeps the pen down until it is released. The pen lifts where it went down, wherever
    // the mouse is now.
    if (holding_ && holdReleased_ && ClockTickMs() - holdStart_ >= kTapAndHoldMs + kHoldMarginMs) {
        InjectPen(PenAction::Up, holdPoint_.x, holdPoint_.y);
        holding_ = false;
    }
}

void SdlInput::HandleKeyDown(const SDL_Event& event, const SDL_Event* next, bool* nextTaken) {
    const SDL_Keysym& keysym = event.key.keysym;
    const int scancode = keysym.scancode;
    // The scancode indexes pressed_, so values outside its 512 entries are dropped here and in
    // HandleKeyUp.
    if (scancode < 0 || scancode >= kScancodes) return;
    const bool typed = next && next->type == SDL_TEXTINPUT;
    // The button table is asked before the key map, so a desktop key standing for a device button
    // reaches the device neither as a key nor as text. Auto-repeat does not press the button
    // again, whereas ordinary keys below do pass their repeats on.
    if (const DesktopButtonInfo* button = keys_.Find(keysym.sym, DesktopModifiers(keysym.mod))) {
        *nextTaken = typed;
        if (!event.key.repeat) PressButton(*button, true);
        pressed_[size_t(scancode)] = Pressed{0, button};
        return;
    }
    const int key = VirtualKeyForDesktopKey(keysym.sym, scancode);
    if (!typed) {
        // Keys without text (arrows, Enter, Ctrl combinations): the device layout makes any
        // characters they give.
        if (!key) return;
        InjectKey(key, true);
        pressed_[size_t(scancode)] = Pressed{key, nullptr};
        return;
    }
    *nextTaken = true;
    const std::u16string text = Utf16(next->text.text);
    const bool shift = user::DeviceKeyDown(VK_SHIFT);
    // Asks what the device layout would make of this key. If that equals the typed text, the plain
    // key is enough: "a" gives VK 'A', which gives 'a' again. A French é key maps by position to
    // '2', which does not match, so it takes the route through kProcessKey. A key of 0 gives 0 and
    // cannot match, as the text holds no null.
    const WCHAR layout = key ? user::CharacterForKey(key, shift, false, (keysym.mod & KMOD_CAPS) != 0) : 0;
    if (text.size() == 1 && layout == text[0]) {
        InjectKey(key, true);
        pressed_[size_t(scancode)] = Pressed{key, nullptr};
        return;
    }
    // Text the device's US layout would not give (another desktop layout, a dead key, AltGr):
    // the key comes as the input method's key and its text as characters.
    InjectKey(kProcessKey, true);
    pressed_[size_t(scancode)] = Pressed{kProcessKey, nullptr};
    // Sent per UTF-16 unit, so a character outside the basic plane arrives as two surrogates.
    for (WCHAR c : text) InjectChar(c);
}

void SdlInput::HandleKeyUp(const SDL_Event& event) {
    const SDL_Keysym& keysym = event.key.keysym;
    const int scancode = keysym.scancode;
    if (scancode < 0 || scancode >= kScancodes) return;
    // The record decides the release, not the present modifiers: if Ctrl comes up before the key
    // it was combined with, the same button or key is still released. The entry is emptied for the
    // next press.
    const Pressed pressed = pressed_[size_t(scancode)];
    pressed_[size_t(scancode)] = Pressed{};
    if (pressed.button) {
        PressButton(*pressed.button, false);
        return;
    }
    // Without a record, as for a key that went down while another window had the focus, the key is
    // mapped afresh.
    const int key = pressed.virtualKey ? pressed.virtualKey : VirtualKeyForDesktopKey(keysym.sym, scancode);
    if (key) InjectKey(key, false);
}

void SdlInput::HandleText(const char* utf8) {
    const std::u16string text = Utf16(utf8);
    if (text.empty()) return;
    // A composition's text is delivered whole as an input method result; other text goes character
    // by character.
    if (composing_) {
        composing_ = false;
        InjectImeResult(text);
        return;
    }
    for (WCHAR c : text) InjectChar(c);
}

void SdlInput::HandleButton(const SDL_Event& event, bool down) {
    const POINT point = DevicePoint(event.button.x, event.button.y);
    if (event.button.button == SDL_BUTTON_LEFT) {
        // Ignores the left button during a hold, and a press or release that would not change the
        // pen's state.
        if (holding_ || penDown_ == down) return;
        penDown_ = down;
        InjectPen(down ? PenAction::Down : PenAction::Up, point.x, point.y);
    } else if (event.button.button == SDL_BUTTON_RIGHT) {
        if (!down) {
            // The release is only noted; Update lifts the pen when the hold is due.
            if (holding_) holdReleased_ = true;
            return;
        }
        if (holding_ || penDown_) return;
        holding_ = true;
        holdReleased_ = false;
        holdStart_ = ClockTickMs();
        holdPoint_ = point;
        InjectPen(PenAction::Down, point.x, point.y);
    }
}

void SdlInput::HandleMotion(const SDL_Event& event) {
    // A right-button hold leaves penDown_ false, so moving the mouse cannot turn the hold into a
    // drag.
    if (!penDown_) return;  // a pen only moves on the screen
    const POINT point = DevicePoint(event.motion.x, event.motion.y);
    InjectPen(PenAction::Move, point.x, point.y);
}

POINT SdlInput::DevicePoint(int windowX, int windowY) const {
    // The size is read for each point because a rotation changes it. With scale 2 and a screen 240
    // wide, window x 481 becomes 240 and is clamped to 239. The inner max keeps the upper bound
    // from falling below 0, which std::clamp does not allow.
    const user::ScreenInfo screen = user::Screen();
    return POINT{std::clamp(windowX / scale_, 0, std::max(screen.width - 1, 0)),
                 std::clamp(windowY / scale_, 0, std::max(screen.height - 1, 0))};
}

void SdlInput::PressButton(const DesktopButtonInfo& button, bool down) {
    switch (button.button) {
        case DesktopButton::SoftKey:
            // Soft keys, Rotate and Done act on the press alone; an app key below passes on both
            // press and release.
            if (down)
                InjectButtonAction([index = button.argument] { PressSoftKey(index, PressDelivery::Sent); });
            break;
        case DesktopButton::AppKey:
            // The associated window hears the button as its key; without one the button has
            // no function here.
            if (HWND window = AppKeyWindow(BYTE(button.argument))) {
                // The LPARAM follows the Windows key message layout: repeat count 1, and for the
                // release also bits 30 and 31, meaning the key was down and is now going up.
                PostMessageW(window, down ? WM_KEYDOWN : WM_KEYUP, WPARAM(button.argument),
                             down ? LPARAM(1) : LPARAM(0xC0000001u));
            }
            break;
        case DesktopButton::Rotate:
            if (down) InjectButtonAction([] { RotateScreen(); });
            break;
        case DesktopButton::Done:
            if (down) InjectButtonAction([] { PressDoneButton(PressDelivery::Sent); });
            break;
    }
}

}  // namespace platform::display
