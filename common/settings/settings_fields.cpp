/*
 * Loads or saves a whole table of setting descriptions against the rows of a grid. Each
 * description is matched to its row by group and id, and its kind picks the exchange function that
 * does the transfer. Numbers get a range check around that step: they are clamped before saving
 * and tested after loading. The two differ on purpose in their effect, since saving moves a number
 * to the nearer limit and loading replaces it with the default.
 */
#include "common/settings/settings_fields.h"

#include "common/settings/history_lists.h"
#include "common/settings/settings_binding.h"
#include "platform/text.h"

namespace {

// A minimum above the maximum, such as 1 and 0, means that the field has no range. Equal limits
// allow a single value.
bool HasRange(const IDvSettingField& field) {
    return field.minimum <= field.maximum;
}

LONG IntoRange(const IDvSettingField& field, LONG value) {
    // In a range of 1 to 60, 75 becomes 60 and 0 becomes 1.
    if (!HasRange(field)) return value;
    return value < field.minimum ? field.minimum : value > field.maximum ? field.maximum : value;
}

// A number loaded outside the field's range is taken as damaged: the default replaces it.
void CheckLoadedNumber(const IDvSettingField& field, IDvPropertyGridItem* item) {
    if (!HasRange(field)) return;
    if (field.kind == IDvSettingKind::Number) {
        // With a range of 1 to 60 and a default of 5, a loaded 75 turns into 5, not 60.
        if (item->value.number < field.minimum || item->value.number > field.maximum)
            item->value.number = int32_t(field.defaultValue);
        return;
    }
    IDvWideString text;
    item->GetValueText(text);
    // Text without digits reads as 0, so it is replaced only if 0 is outside the range.
    const LONG value = _wtol(text.Text());
    if (value >= field.minimum && value <= field.maximum) return;
    WCHAR fallback[16];
    wsprintfW(fallback, u"%d", int(field.defaultValue));
    item->SetValueText(fallback);
}

// Brings a number typed outside the range to its nearer end before it is written.
void ClampForSave(const IDvSettingField& field, IDvPropertyGridItem* item) {
    if (!HasRange(field)) return;
    if (field.kind == IDvSettingKind::Number) {
        // The row itself is changed, so the grid holds the same number as the saved settings.
        item->value.number = int32_t(IntoRange(field, item->value.number));
        return;
    }
    IDvWideString text;
    item->GetValueText(text);
    WCHAR clamped[16];
    wsprintfW(clamped, u"%d", int(IntoRange(field, _wtol(text.Text()))));
    // Rewritten even when the number was in range, which also tidies its form: "007" becomes "7".
    item->SetValueText(clamped);
}

}  // namespace

// A field with a group is looked up below that group alone, so different groups may use the same
// id. Hidden rows are included, so their settings are loaded and saved too.
IDvPropertyGridItem* FindFieldItem(IDvPropertyGrid& grid, const IDvSettingField& field) {
    if (!grid.root) return nullptr;
    if (!field.group) return grid.root->Find(field.id, nullptr, true);
    IDvPropertyGridItem* group = grid.root->Find(field.group, nullptr, true);
    return group && group->firstChild ? group->firstChild->Find(field.id, nullptr, true) : nullptr;
}

void ExchangeSettings(IDvXmlNode* element, IDvPropertyGrid& grid, const IDvSettingField* fields,
                      int32_t count, bool save) {
    for (int32_t i = 0; i < count; ++i) {
        const IDvSettingField& field = fields[i];
        IDvPropertyGridItem* item = FindFieldItem(grid, field);
        // A field without a row is skipped, and a save leaves its stored value as it was.
        if (!item) continue;
        const bool number = field.kind == IDvSettingKind::Number || field.kind == IDvSettingKind::NumberText;
        // Has to come before the switch, which writes whatever the row holds at that moment.
        if (save && number) ClampForSave(field, item);
        switch (field.kind) {
            case IDvSettingKind::Text:
            case IDvSettingKind::TextOrDefault:
                ExchangeTextItem(element, field.attribute, item, field.defaultText,
                                 field.kind == IDvSettingKind::TextOrDefault, save);
                break;
            case IDvSettingKind::NumberText:
                ExchangeNumberTextItem(element, field.attribute, item, field.defaultValue, save);
                break;
            case IDvSettingKind::Number:
                ExchangeNumberItem(element, field.attribute, item, field.defaultValue, save);
                break;
            case IDvSettingKind::Bool:
                ExchangeBoolItem(element, field.attribute, item, BOOL(field.defaultValue), save);
                break;
            case IDvSettingKind::Choice:
                // Refilled on loading only; doing so on a save would throw away the user's
                // selection before it is written.
                if (!save && field.choices) {
                    item->SetChoices(field.choices, field.choiceCount, false);
                    // Selected first because ExchangeChoiceItem keeps the current selection when
                    // the stored value matches no choice.
                    item->GetChoiceList(true)->SelectValue(int32_t(field.defaultValue));
                }
                ExchangeChoiceItem(element, field.attribute, item, field.defaultValue, save);
                break;
            case IDvSettingKind::Color:
                ExchangeColorItem(element, field.attribute, item, COLORREF(field.defaultValue), save);
                break;
            case IDvSettingKind::History: {
                // For this kind `attribute` is a path to an element, and `maximum` goes to the
                // history functions instead of serving as a number range.
                IDvXmlNode* list = element ? element->FindPath(field.attribute, save, nullptr) : nullptr;
                if (save) {
                    SaveChoiceHistory(list, item, int32_t(field.maximum), false);
                } else {
                    LoadChoiceHistory(list, item, int32_t(field.maximum), false);
                    // A history without entries shows the default text rather than an empty row.
                    if (item->GetEditableChoiceList(true)->count == 0) item->SetValueText(field.defaultText);
                }
                break;
            }
            case IDvSettingKind::HostList:
                ExchangeHostListItem(element, field.attribute, item, field.defaultText, save);
                break;
        }
        // Runs after the switch because it judges the value that was just loaded.
        if (!save && number) CheckLoadedNumber(field, item);
    }
}
