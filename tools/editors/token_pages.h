// The settings pages of a session token as routines shared by every dialog that shows them
// (the token editor, quick connect, the session-defaults and port-forwarding editors): one
// routine fills the choice lists, one applies the dependencies between items, and one per
// element moves its values between the element and the grid. Every routine skips the items the
// grid does not hold, so a dialog chooses what it offers by its page table alone.
#pragma once

#include <cstdint>

#include "app/settings/session_defaults.h"
#include "common/settings/property_grid.h"
#include "common/xml_document.h"

// Fills the choices (and the initial value) of the item with the id; the grid builder's
// callback for every item of a page. Other ids are left alone.
void FillTokenEditorChoices(IDvPropertyGridItem* item, int32_t id);

// The dependency rule for the item with the id: shows and hides (and resets) the items that
// depend on its value. `byUser` is false while a page is loaded, which only sets the visibility.
// True when the id has a rule and the grid held the item; the caller then lays the grid out.
bool OnTokenEditorControlChanged(IDvPropertyGrid& grid, int32_t id, IDvPropertyGridItem* item, bool byUser);

// Exchange routines: save true moves the grid's values into the element (missing child
// elements are created), false loads them (a missing element gives the defaults).
void ExchangeConnectionPage(IDvXmlNode* connection, IDvPropertyGrid& grid, const IDvSessionDefaults& defaults,
                            bool save);
void ExchangeTcpIpPage(IDvXmlNode* tcpip, IDvPropertyGrid& grid, const IDvSessionDefaults& defaults, bool save);
void ExchangeSshPage(IDvXmlNode* ssh, IDvPropertyGrid& grid, const IDvSessionDefaults& defaults, bool save);
void ExchangeComPortPage(IDvXmlNode* comPort, IDvPropertyGrid& grid, const IDvSessionDefaults& defaults, bool save);
void ExchangeModemPage(IDvXmlNode* modem, IDvPropertyGrid& grid, const IDvSessionDefaults& defaults, bool save);
void ExchangeAutoLoginPage(IDvXmlNode* autoLogin, IDvPropertyGrid& grid, bool save);
void ExchangeTerminalPage(IDvXmlNode* terminal, IDvPropertyGrid& grid, const IDvSessionDefaults& defaults,
                          bool save);
void ExchangeScreenPage(IDvXmlNode* screen, IDvPropertyGrid& grid, const IDvSessionDefaults& defaults, bool save);
// One engine slot (RNG, AES or SHA1) and its choice item (5351, 5352 or 5353).
void ExchangeEngineProvider(IDvXmlNode* slot, IDvPropertyGridItem* choice, bool save);
