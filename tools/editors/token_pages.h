// The settings pages of a session token as routines shared by every dialog that shows them
// (the token editor, quick connect, the session-defaults and port-forwarding editors): one
// routine fills the choice lists, one applies the dependencies between items, one answers the
// items whose value is picked, and one per element moves its values between the element and
// the grid. Every routine skips the items the grid does not hold, so a dialog chooses what it
// offers by its page table alone.
#pragma once

#include <cstdint>

#include "app/settings/options.h"
#include "app/settings/session_defaults.h"
#include "common/settings/property_grid.h"
#include "common/xml_document.h"

// Item ids; each is also its label's string id.
enum IDvTokenItem : int32_t {
    TOKEN_CONNECTION_TYPE = 5201,
    TOKEN_TCPIP = 5300,
    TOKEN_ADDRESS = 5301,
    TOKEN_DEFAULT_PROTOCOL = 5302,
    TOKEN_SSH = 5310,
    TOKEN_SSH_PORT = 5311,
    TOKEN_SSH_PROTOCOL = 5312,
    TOKEN_X11_FORWARDING = 5313,
    TOKEN_X11_DISPLAY = 5314,
    TOKEN_SSH1 = 5320,
    TOKEN_SSH1_AUTH = 5321,
    TOKEN_SSH1_KEY_FILES = 5322,
    TOKEN_SSH1_PUBLICKEY_FILE = 5323,
    TOKEN_SSH1_CIPHER = 5324,
    TOKEN_SSH1_COMPRESSION = 5325,
    TOKEN_SSH2 = 5330,
    TOKEN_SSH2_AUTH = 5331,
    TOKEN_SSH2_KEY_FILES = 5332,
    TOKEN_SSH2_PUBLICKEY_FILE = 5333,
    TOKEN_SSH2_HOSTBASED_FILE = 5334,
    TOKEN_SSH2_CIPHERS = 5335,
    TOKEN_SSH2_MACS = 5336,
    TOKEN_SSH2_KEX = 5337,
    TOKEN_SSH2_HOST_KEYS = 5338,
    TOKEN_SSH2_COMPRESSION = 5339,
    TOKEN_REMOTE_COPY = 5340,
    TOKEN_ENGINE = 5350,
    TOKEN_ENGINE_RNG = 5351,
    TOKEN_ENGINE_AES = 5352,
    TOKEN_ENGINE_SHA1 = 5353,
    TOKEN_ENGINE_FALLBACK = 5354,
    TOKEN_TELNET = 5360,
    TOKEN_TELNET_PORT = 5361,
    TOKEN_TCP_DIRECT = 5370,
    TOKEN_TCP_DIRECT_PORT = 5371,
    TOKEN_PROXY = 5390,
    TOKEN_PROXY_TYPE = 5391,
    TOKEN_PROXY_ADDRESS = 5392,
    TOKEN_PROXY_PORT = 5393,
    TOKEN_PROXY_USER = 5394,
    TOKEN_PROXY_PASSWORD = 5395,
    TOKEN_PROXY_DIRECT = 5396,
    TOKEN_COM = 5400,
    TOKEN_COM_PORT = 5401,
    TOKEN_COM_BAUD = 5402,
    TOKEN_COM_DATA_BITS = 5403,
    TOKEN_COM_PARITY = 5404,
    TOKEN_COM_STOP_BITS = 5405,
    TOKEN_COM_BREAK = 5406,
    TOKEN_COM_FLOW = 5415,
    TOKEN_COM_FLOW_OPTIONS = 5416,
    TOKEN_COM_DTR = 5421,  // 5421 to 5426: the hardware options, 5427 and 5428 the software ones
    TOKEN_COM_RECEIVE = 5427,
    TOKEN_COM_TRANSMIT = 5428,
    TOKEN_MODEM = 5500,
    TOKEN_MODEM_DIAL = 5501,
    TOKEN_MODEM_DEVICE = 5502,
    TOKEN_AUTO_LOGIN = 5700,
    TOKEN_AUTO_LOGIN_ENABLE = 5701,
    TOKEN_USER_ID = 5702,
    TOKEN_USER_PROMPT = 5703,
    TOKEN_USER_SEND = 5704,
    TOKEN_PASSWORD = 5705,
    TOKEN_PASSWORD_PROMPT = 5706,
    TOKEN_PASSWORD_SEND = 5707,
    TOKEN_STARTUP_MACRO = 5710,
    TOKEN_MACRO_ENABLE = 5711,
    TOKEN_MACRO_FILE = 5712,
    TOKEN_TERMINAL = 5720,
    TOKEN_ANSWERBACK = 5722,
    TOKEN_KEY_MAP = 5723,
    TOKEN_COLOR_MAP = 5724,
    TOKEN_BELL_SOUND = 5725,
    TOKEN_CAPTURE = 5726,
    TOKEN_INITIAL_STATE = 5730,
    TOKEN_NEWLINE = 5731,
    TOKEN_NEWLINE_LOCAL = 5732,
    TOKEN_NEWLINE_REMOTE = 5733,
    TOKEN_AUTOWRAP = 5734,
    TOKEN_LOCAL_ECHO = 5735,
    TOKEN_SCREEN = 5800,
    TOKEN_SCREEN_DEFAULTS = 5801,
    TOKEN_LINE_BUFFER = 5802,
    TOKEN_FONT = 5810,
    TOKEN_FONT_NAME = 5811,
    TOKEN_FONT_SIZE = 5812,
    TOKEN_CODE_PAGE = 5813,
    TOKEN_BUILT_IN_FONT = 5814,
    TOKEN_COLORS = 5820,
    TOKEN_TEXT_COLOR = 5821,
    TOKEN_BACKGROUND_COLOR = 5822,
};

// Fills the choices (and the initial value) of the item with the id; the grid builder's
// callback for every item of a page. Other ids are left alone.
void FillTokenEditorChoices(IDvPropertyGridItem* item, int32_t id);

// The dependency rule for the item with the id: shows and hides (and resets) the items that
// depend on its value. `byUser` is false while a page is loaded, which only sets the visibility.
// True when the id has a rule and the grid held the item; the caller then lays the grid out.
bool OnTokenEditorControlChanged(IDvPropertyGrid& grid, int32_t id, IDvPropertyGridItem* item, bool byUser);

// GRIDN_PICK_VALUE for the items whose value is picked (method lists, key pairs, maps, sounds,
// the startup macro): runs the chooser and sets the item's text. True when the item was one.
bool PickTokenEditorValue(HWND owner, IDvPropertyGrid& grid, IDvPropertyGridItem* item,
                          const IDvOptions& options);

// The built-in preference list and the complete list of a method item (5321, 5331, 5335-5339),
// comma-separated; false for another id.
bool GetDefaultMethodList(int32_t id, IDvWideString& defaults, IDvWideString& full);

// Exchange routines: save true moves the grid's values into the element (missing child
// elements are created), false loads them (a missing element gives the defaults).
void ExchangeConnectionPage(IDvXmlNode* connection, IDvPropertyGrid& grid, const IDvSessionDefaults& defaults,
                            bool save);
void ExchangeTcpIpPage(IDvXmlNode* tcpip, IDvPropertyGrid& grid, const IDvSessionDefaults& defaults,
                       bool save);
void ExchangeSshPage(IDvXmlNode* ssh, IDvPropertyGrid& grid, const IDvSessionDefaults& defaults, bool save);
void ExchangeComPortPage(IDvXmlNode* comPort, IDvPropertyGrid& grid, const IDvSessionDefaults& defaults,
                         bool save);
void ExchangeModemPage(IDvXmlNode* modem, IDvPropertyGrid& grid, const IDvSessionDefaults& defaults,
                       bool save);
void ExchangeAutoLoginPage(IDvXmlNode* autoLogin, IDvPropertyGrid& grid, bool save);
void ExchangeTerminalPage(IDvXmlNode* terminal, IDvPropertyGrid& grid, const IDvSessionDefaults& defaults,
                          bool save);
void ExchangeScreenPage(IDvXmlNode* screen, IDvPropertyGrid& grid, const IDvSessionDefaults& defaults,
                        bool save);
// One engine slot (RNG, AES or SHA1) and its choice item (5351, 5352 or 5353).
void ExchangeEngineProvider(IDvXmlNode* slot, IDvPropertyGridItem* choice, bool save);

// A session address's password part: `address` loses ":password" before the '@' of its user
// part; the password goes to `password`. False (nothing changed) when it has none.
bool SplitAddressPassword(IDvWideString& address, IDvWideString& password);
