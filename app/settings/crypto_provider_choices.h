// The engine choices of the cryptographic-engine settings page.
#pragma once

#include "common/strings.h"

struct IDvPropertyGridItem;

// Sorts the provider list (entries "name,type") and makes the item's choices "*Built-In"
// (value 0) followed by every provider's name with its type as the value; entries without a
// comma or with type 0 are left out. The first choice is selected.
void FillCryptoProviderChoices(IDvPropertyGridItem* item, IDvStringArray& providers);
