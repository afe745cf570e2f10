/*
 * Turns a list of "name,type" texts into the choices of one property grid item, sorting the
 * caller's own array in place before the built-in engine is put in front.
 */
#include "app/settings/crypto_provider_choices.h"

#include <cstdlib>
#include <string_view>

#include "common/settings/property_grid_item.h"
#include "platform/text.h"

namespace {

constexpr UINT IDS_BUILT_IN_ENGINE = 5024;

}  // namespace

void FillCryptoProviderChoices(IDvPropertyGridItem* item, IDvStringArray& providers) {
    IDvChoiceList* choices = item ? item->GetChoiceList(true) : nullptr;
    if (!choices) return;
    if (providers.count > 1)
        std::qsort(providers.items, size_t(providers.count), sizeof(WCHAR*), CompareTextEntries);
    choices->Clear();
    IDvWideString builtIn;
    builtIn.LoadResourceText(IDS_BUILT_IN_ENGINE, true);
    choices->Add(builtIn.Text(), 0);
    for (int32_t i = 0; i < providers.count; ++i) {
        const std::u16string_view entry(providers.items[i] ? providers.items[i] : u"");
        const size_t comma = entry.find(u',');
        if (comma == std::u16string_view::npos) continue;
        const int32_t type = int32_t(_wtol(entry.data() + comma + 1));
        // _wtol also gives 0 for text that is not a number, and 0 is the built-in engine's value,
        // so such an entry would pass for the built-in engine.
        if (type == 0) continue;
        IDvWideString name;
        name.Assign(entry.data(), int32_t(comma));
        choices->Add(name.Text(), type);
    }
    choices->selected = 0;
}
