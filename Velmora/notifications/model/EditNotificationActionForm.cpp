/*
 * Takes an action's URL apart into a base and a list of query parameters, and puts them together
 * again for saving. The constructor does the splitting for a stored action, and
 * `insertPastedURLText` does it for pasted text. `composedURL` escapes the parameters and joins
 * them to the base, and `save` returns either the finished action or the reason it was refused.
 * The base is kept with its escapes, and a fragment stays attached to it.
 */
#include "Velmora/notifications/model/EditNotificationActionForm.h"

#include "VelmoraKit/core/URLEncoding.h"
#include "VelmoraKit/localization/Localizable.h"
#include "platform/GRef.h"

#include <glib.h>

#include <cctype>

namespace velmora {

namespace {

// The cast matters for bytes of non-ASCII text, which may be negative as `char` and are undefined
// for `isxdigit`.
bool isHex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

// Whether `text` is a URL reference that RFC 3986 allows: only its characters, and
// every percent sign starting an escape.
bool isValidURLText(const std::string& text) {
    static const std::string allowed = "-._~:/?#[]@!$&'()*+,;=";
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '%') {
            // "a%2Fb" passes, while "a%2" fails because the second digit would lie past the end.
            if (i + 2 >= text.size() || !isHex(text[i + 1]) || !isHex(text[i + 2])) return false;
            i += 2;
            continue;
        }
        if (std::isalnum(c) || allowed.find(static_cast<char>(c)) != std::string::npos) continue;
        return false;
    }
    return true;
}

// None when an escape is malformed or decodes to the null character. A plus sign is left as it is.
std::optional<std::string> unescape(const std::string& text) {
    GCharPtr decoded(g_uri_unescape_string(text.c_str(), nullptr));
    if (!decoded) return std::nullopt;
    return std::string(decoded.get());
}

// Escaping the separators keeps a value in one piece: "a&b=c" becomes "a%26b%3Dc" and cannot be
// read as two items.
std::string escapeQueryComponent(const std::string& text) {
    // What a query may hold, less the separators of its items ("&", "=", "+" read as a space).
    static const std::string allowed = std::string(url::componentAllowed) + "!$'()*,;:@/?";
    return url::percentEncode(text, allowed);
}

// Everything before the first colon must look like a scheme. "foo?t=1:2" is refused, since its
// first colon belongs to the query and a "?" comes before it.
bool hasScheme(const std::string& url) {
    const auto colon = url.find(':');
    if (colon == std::string::npos || colon == 0) return false;
    if (!std::isalpha(static_cast<unsigned char>(url[0]))) return false;
    for (std::size_t i = 1; i < colon; ++i) {
        const unsigned char c = static_cast<unsigned char>(url[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

// The URL without its query, and the query (none without a "?"), keeping a fragment.
std::pair<std::string, std::optional<std::string>> splitQuery(const std::string& url, std::string& fragment) {
    std::string rest = url;
    if (auto hash = rest.find('#'); hash != std::string::npos) {
        fragment = rest.substr(hash);
        rest.erase(hash);
    }
    const auto question = rest.find('?');
    if (question == std::string::npos) return {rest, std::nullopt};
    return {rest.substr(0, question), rest.substr(question + 1)};
}

// Empty parts are kept, so "a&&b" gives three parts. Even an empty text gives one, which lets
// callers read the first part without a check.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

}  // namespace

EditNotificationActionForm::EditNotificationActionForm(const std::optional<NotificationFormAction>& action) {
    if (!action) return;
    isEditing_ = true;
    title_ = action->title;
    isDestructive_ = action->isDestructive;
    // A stored URL that does not pass leaves the base unset and the parameters empty, while the
    // title and the destructive flag are kept.
    if (!isValidURLText(action->url)) return;
    std::string fragment;
    auto [base, query] = splitQuery(action->url, fragment);
    if (query && !query->empty()) {
        for (const auto& item : split(*query, '&')) {
            // Only the first "=" separates, so "a=b=c" is the name "a" with the value "b=c". An
            // item without one has no value, which keeps "flag" distinct from "flag=" when the URL
            // is composed again.
            const auto equals = item.find('=');
            auto name = unescape(item.substr(0, equals));
            std::optional<std::string> value;
            if (equals != std::string::npos) value = unescape(item.substr(equals + 1));
            parameters_.add({name.value_or(std::string()), value});
        }
    }
    baseURL_ = base + fragment;
}

std::string EditNotificationActionForm::screenTitle() const {
    return localized(isEditing_ ? Localizable::editNotificationActionEditExistingActionTitle()
                                : Localizable::editNotificationActionAddNewActionTitle());
}

NotificationEditorAlert EditNotificationActionForm::saveFailureAlert(SaveFailure failure) {
    if (failure == SaveFailure::invalidURL)
        return {localized(Localizable::editNotificationActionInvalidURLAlertTitle()),
                localized(Localizable::editNotificationActionInvalidURLAlertMessage())};
    return {localized(Localizable::editNotificationActionMissingURLSchemeAlertTitle()),
            localized(Localizable::editNotificationActionMissingURLSchemeAlertMessage())};
}

std::string EditNotificationActionForm::baseURLFieldText() const {
    if (!baseURL_) return {};
    return unescape(*baseURL_).value_or(std::string());
}

// Only checks that both texts are there; whether the URL is well formed is decided in `save`.
bool EditNotificationActionForm::canSave() const {
    return title_ && !title_->empty() && baseURL_ && !baseURL_->empty();
}

// Only classifies the text and changes nothing. A lone "?" asks for a new parameter, and a longer
// text such as "x?a=1" is to be taken apart.
EditNotificationActionForm::BaseURLChange EditNotificationActionForm::baseURLChange(const std::string& replacement) {
    if (replacement == "?") return BaseURLChange::addParameter;
    if (replacement.find('?') != std::string::npos) return BaseURLChange::takeApartPaste;
    return BaseURLChange::allow;
}

void EditNotificationActionForm::insertPastedURLText(const std::string& text) {
    const auto question = text.find('?');
    const std::string head = text.substr(0, question);
    baseURL_ = baseURL_.value_or(std::string()) + head;
    if (question == std::string::npos) return;
    for (const auto& pair : split(text.substr(question + 1), '&')) {
        auto pieces = split(pair, '=');
        if (pieces.front().empty()) continue;
        std::optional<std::string> value;
        if (pieces.size() > 1) {
            std::string joined;
            // Puts back the "=" signs that the split removed from within the value.
            for (std::size_t i = 1; i < pieces.size(); ++i) joined += (i > 1 ? "=" : "") + pieces[i];
            value = joined;
        }
        parameters_.add({pieces.front(), value});
    }
}

std::optional<std::string> EditNotificationActionForm::composedURL() const {
    if (!baseURL_ || !isValidURLText(*baseURL_)) return std::nullopt;
    std::string fragment;
    auto [base, query] = splitQuery(*baseURL_, fragment);
    std::string items;
    for (const auto& parameter : parameters_.pairs()) {
        if (!parameter.key) continue;
        if (!items.empty()) items += "&";
        items += escapeQueryComponent(*parameter.key);
        if (parameter.value) items += "=" + escapeQueryComponent(*parameter.value);
    }
    // The query is replaced even by an empty list, which leaves a bare "?".
    return base + "?" + items + fragment;
}

// The URL is composed first, so an invalid one is reported before a missing scheme. An empty title
// is not refused here; `canSave` covers that.
std::variant<NotificationFormAction, EditNotificationActionForm::SaveFailure> EditNotificationActionForm::save() const {
    auto url = composedURL();
    if (!url) return SaveFailure::invalidURL;
    if (!hasScheme(*url)) return SaveFailure::missingURLScheme;
    return NotificationFormAction{title_.value_or(std::string()), *url, isDestructive_};
}

}  // namespace velmora
