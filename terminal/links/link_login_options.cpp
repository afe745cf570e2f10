// The part of every link-options reader that is the same for all link kinds: auto-login and the
// startup macro.
#include <cstdlib>

#include "common/xml_document.h"
#include "terminal/links/link_options.h"
#include "tools/passwords/stored_password.h"

// The chain of null checks lets callers pass a FindPath result straight in. The returned text is
// the attribute's own value, not a copy, so a caller that keeps it must duplicate it, as
// LoadLoginOptions does with the macro.
LPCWSTR TokenAttributeText(IDvXmlNode* element, LPCWSTR name) {
    if (element == nullptr) return nullptr;
    IDvXmlAttribute* attribute = element->FindAttribute(name, FALSE);
    return attribute == nullptr ? nullptr : attribute->value;
}

IDvAutoLogin* IDvLinkOptions::GetAutoLogin() {
    if (autoLogin == nullptr) autoLogin = new (std::nothrow) IDvAutoLogin;
    return autoLogin;
}

// Setting the pointer to null keeps the destructor from deleting the record twice and lets a later
// GetAutoLogin create a fresh one.
void IDvLinkOptions::FreeAutoLogin() {
    delete autoLogin;
    autoLogin = nullptr;
}

void LoadAutoLogin(IDvXmlNode* autoLoginElement, IDvAutoLogin& record) {
    // Everything is reset before the element is looked at, because GetAutoLogin may hand back a
    // record filled by an earlier load. A null element therefore leaves the record empty and
    // disabled.
    record.enable = 0;
    record.userIdPrompt.Assign(nullptr, 0);
    record.userIdResponse.Assign(nullptr, 0);
    record.passwordPrompt.Assign(nullptr, 0);
    WipeWideString(record.passwordResponse);
    if (autoLoginElement == nullptr) return;
    if (IDvXmlNode* userId = autoLoginElement->FindPath(u"UserID", FALSE, nullptr)) {
        record.userIdPrompt.Assign(TokenAttributeText(userId, u"Prompt"), -1);
        record.userIdResponse.Assign(TokenAttributeText(userId, u"Send"), -1);
    }
    if (IDvXmlNode* password = autoLoginElement->FindPath(u"Password", FALSE, nullptr)) {
        record.passwordPrompt.Assign(TokenAttributeText(password, u"Prompt"), -1);
        ReadStoredPasswordAttribute(password, u"Send", record.passwordResponse);
    }
    // One non-empty text is enough: a UserID element with only Send="guest" enables the record.
    record.enable = record.userIdPrompt.length > 0 || record.userIdResponse.length > 0 ||
                    record.passwordPrompt.length > 0 || record.passwordResponse.length > 0;
}

void LoadLoginOptions(IDvXmlNode* root, IDvLinkOptions& options, UINT) {
    IDvXmlNode* connection = root ? root->FindPath(u"Connection", FALSE, nullptr) : nullptr;
    // Without memory for the record only the auto-login is skipped; the startup macro is still
    // read.
    if (IDvAutoLogin* record = options.GetAutoLogin()) {
        LoadAutoLogin(connection ? connection->FindPath(u"AutoLogin", FALSE, nullptr) : nullptr, *record);
        if (!record->enable) options.FreeAutoLogin();
    }
    // A repeated load would otherwise leak the previous macro or keep it when the new token has
    // none.
    std::free(options.startupMacro);
    options.startupMacro = nullptr;
    LPCWSTR macro = TokenAttributeText(connection, u"StartupMacro");
    // An empty attribute counts as no macro, so a non-null startupMacro has at least one
    // character.
    if (macro && macro[0]) options.startupMacro = DuplicateWideText(macro, -1);
}
