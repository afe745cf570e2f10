/*
 * Feeds FillCryptoProviderChoices a mix of sound and odd "name,type" entries and compares the
 * whole resulting list: the built-in choice, then the providers with a nonzero type, sorted by
 * name.
 */
#include "app/settings/crypto_provider_choices.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/settings/property_grid_item.h"
#include "tests/app/settings/settings_fixture.h"

namespace {

using CryptoProviderChoicesTest = SettingsTest;

TEST_F(CryptoProviderChoicesTest, BuiltInFirstThenTheProvidersByName) {
    IDvStringArray providers;
    // Zeta stands before Alpha here, so their order in the result must come from sorting.
    for (LPCWSTR entry : {u"Zeta Provider,24", u"No type here", u"Alpha,1", u"Zero Type,0", u"Mid,x9"})
        providers.Add(entry);
    IDvPropertyGridItem item;
    item.Init(nullptr, GRID_ITEM_CHOICE, u"RNG", 5351);
    // A leftover entry shows that filling replaces the old list instead of adding to it.
    item.GetChoiceList(true)->Add(u"stale", 7);
    FillCryptoProviderChoices(&item, providers);

    const IDvChoiceList* choices = item.GetChoiceList(false);
    ASSERT_NE(choices, nullptr);
    std::vector<std::pair<std::u16string, int32_t>> got;
    for (int32_t i = 0; i < choices->count; ++i)
        got.emplace_back(choices->entries[i]->text.Text(), choices->entries[i]->value);
    // "Mid,x9" has a type that reads as 0, like "Zero Type,0".
    EXPECT_EQ(got, (std::vector<std::pair<std::u16string, int32_t>>{
                       {u"*Built-In", 0}, {u"Alpha", 1}, {u"Zeta Provider", 24}}));
    EXPECT_EQ(choices->selected, 0);
}

}  // namespace
