// The "COMBOBOX" window class: a drop-down combo box (an "EDIT" field with a list) or a
// drop-down list (a selection field with a list). The list is a popup window of the class
// "ComboLBox" shown below (or above) the box while it is dropped.
#pragma once

#include <string>
#include <vector>

#include "platform/controls/control_support.h"

namespace platform::controls {

inline constexpr const WCHAR* kComboListClass = u"ComboLBox";
// The id of a combo box's edit field, as on the platform.
constexpr int kComboEditId = 1001;
// Most items a combo box holds; CB_ERRSPACE beyond.
constexpr size_t kMaxComboItems = 32767;

LRESULT ComboBoxWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ComboListWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

class ComboBox {
  public:
    struct Item {
        std::u16string text;
        LPARAM data = 0;
    };
    enum class CloseResult { Ok, Cancel, Quiet };

    explicit ComboBox(HWND window) : window_(window) {}
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);

    // What the list window shows and reports.
    const std::vector<Item>& Items() const { return items_; }
    int ItemHeight() const { return itemHeight_; }
    HFONT Font() const { return font_; }
    int Hot() const { return hot_; }
    void SetHot(int index);
    void CloseUp(CloseResult result);

  private:
    DWORD Style() const { return DWORD(GetWindowLongW(window_, GWL_STYLE)); }
    bool HasEdit() const { return (Style() & CBS_DROPDOWNLIST) != CBS_DROPDOWNLIST; }

    void OnCreate(const CREATESTRUCTW* create);
    void Measure();
    int ClosedHeight() const;
    void ApplyClosedHeight();
    void LayoutField();
    RECT ButtonRect() const;

    LRESULT AddString(const WCHAR* text);
    LRESULT InsertString(WPARAM index, const WCHAR* text);
    LRESULT DeleteString(WPARAM index);
    LRESULT Find(WPARAM start, const WCHAR* text, bool exact) const;
    // Makes `index` (or none, for -1) the selection and shows its text in the field; with
    // `notify`, CBN_SELCHANGE follows when the selection changed.
    void Select(int index, bool notify);
    void SetFieldText(const std::u16string& text);
    std::u16string FieldText() const;

    void DropDown();
    void OnKeyDown(int key);
    void OnEditNotification(WORD code);
    void Paint();

    HWND window_;
    HWND edit_ = nullptr;
    HWND list_ = nullptr;
    std::vector<Item> items_;
    int selected_ = -1;
    int hot_ = -1;  // the item marked in the dropped list
    HFONT font_ = nullptr;
    int itemHeight_ = 1;
    int droppedHeight_ = 0;  // the height asked for the box with its list
    int droppedWidth_ = 0;
    bool dropped_ = false;
    bool focused_ = false;
    bool sizing_ = false;        // inside its own resize
    bool settingField_ = false;  // the field's text changes by a message, not by the user
};

}  // namespace platform::controls
