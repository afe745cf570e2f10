/*
 * Fills the modem link's options from the token, requiring a number to dial and taking the
 * caller's device when the token names none.
 */
#include "terminal/links/link_options_tapi.h"

#include "common/xml_document.h"
#include "terminal/links/token_refusal.h"

bool IDvLinkOptions_TAPI::Load(IDvXmlNode* root, LPCWSTR defaultDevice, int defaultBreakLength, UINT codePage,
                               IDvWideString* reason) {
    // A null root or a missing Modem element reads as empty texts and so ends in the refusal for
    // Dial.
    IDvXmlNode* modem = root ? root->FindPath(u"Connection/Modem", FALSE, nullptr) : nullptr;
    deviceName.Assign(TokenAttributeText(modem, u"Device"), -1);
    LoadLoginOptions(root, *this, codePage);
    dialString.Assign(TokenAttributeText(modem, u"Dial"), -1);
    if (dialString.length == 0) {
        NoteMissingTokenValue(reason, u"Connection/Modem", u"Dial");
        return false;
    }
    breakLength = defaultBreakLength;
    if (deviceName.length == 0) deviceName.Assign(defaultDevice, -1);
    return true;
}
