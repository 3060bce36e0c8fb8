/*
 * Takes run links apart and compares script names. scriptName accepts a link only with the exact
 * scheme and no host, then reads the name from the query or from the path. It shares
 * forEachQueryItem with queryParameters, and the two differ in which of several equal names
 * counts. Splitting is done on the encoded text and decoding afterwards, so an escaped separator
 * stays part of its name or value.
 */
#include "VelmoraKit/notifications/RunScriptURL.h"

#include "platform/GRef.h"

#include <glib.h>

#include <memory>

namespace velmora::RunScriptURL {
namespace {

// Gives none for a malformed escape or an escaped NUL. A "+" stays a plus sign.
std::optional<std::string> unescape(const std::string& text) {
    GCharPtr decoded(g_uri_unescape_string(text.c_str(), nullptr));
    if (!decoded) return std::nullopt;
    return std::string(decoded.get());
}

// Calls `item` with each "name=value" of a query, decoded; the value is missing for an
// item without "=" or one that cannot be decoded, and an item whose name cannot be
// decoded is passed over. Stops when `item` answers true.
template <typename Item>
void forEachQueryItem(const std::string& query, Item item) {
    size_t start = 0;
    // The last item ends at query.size(), which puts start one past it and ends the loop. For
    // "a=1&b" start goes 0, 4, 6.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string text = query.substr(start, end - start);
        const size_t equals = text.find('=');
        if (auto name = unescape(text.substr(0, equals))) {
            const bool hasValue = equals != std::string::npos;
            if (item(*name, hasValue, hasValue ? unescape(text.substr(equals + 1)) : std::nullopt)) return;
        }
        start = end + 1;
    }
}

}  // namespace

std::optional<std::string> scriptName(const std::string& url) {
    // The scheme is compared exactly: GUri would lower its case.
    if (url.rfind("velmora:", 0) != 0) return std::nullopt;
    GUri* parsed = g_uri_parse(url.c_str(), G_URI_FLAGS_ENCODED, nullptr);
    if (!parsed) return std::nullopt;
    const char* host = g_uri_get_host(parsed);
    const std::string path = g_uri_get_path(parsed) ? g_uri_get_path(parsed) : "";
    const char* query = g_uri_get_query(parsed);
    const std::string queryText = query ? query : "";
    const bool hostless = !host || !*host;
    // The host and the query point into the parsed URI, so they are tested or copied before it is
    // released. Afterwards `query` serves only as a null check.
    g_uri_unref(parsed);
    if (!hostless) return std::nullopt;
    if (path == "/run") {
        if (!query) return std::nullopt;
        std::optional<std::string> name;
        forEachQueryItem(queryText, [&](const std::string& key, bool hasValue, const std::optional<std::string>& value) {
            // The first scriptName item decides: "scriptName=a&scriptName=b" gives "a", and a
            // first item without a usable value gives none.
            if (key != "scriptName") return false;
            if (hasValue) name = value;
            return true;
        });
        return name;
    }
    const std::string prefix = "/run/";
    // "/run/My%20Script" gives "My Script"; a bare "/run/" names no script.
    if (path.size() > prefix.size() && path.compare(0, prefix.size(), prefix) == 0) return unescape(path.substr(prefix.size()));
    return std::nullopt;
}

std::map<std::string, std::string> queryParameters(const std::string& url) {
    std::map<std::string, std::string> parameters;
    const size_t question = url.find('?');
    if (question == std::string::npos) return parameters;
    std::string query = url.substr(question + 1);
    query = query.substr(0, query.find('#'));
    // A value that cannot be decoded leaves an earlier one of the same name in place. Answering
    // false keeps the walk going to the last item.
    forEachQueryItem(query, [&](const std::string& name, bool hasValue, const std::optional<std::string>& value) {
        if (!hasValue)
            parameters.erase(name);
        else if (value)
            parameters[name] = *value;
        return false;
    });
    return parameters;
}

bool canonicallyEqual(const std::string& a, const std::string& b) {
    if (a == b) return true;
    // Decomposing both makes a precomposed "é" equal to "e" with a combining accent. Text that is
    // not valid UTF-8 does not normalize, and then only identical bytes are equal.
    GCharPtr na(g_utf8_normalize(a.c_str(), gssize(a.size()), G_NORMALIZE_NFD));
    GCharPtr nb(g_utf8_normalize(b.c_str(), gssize(b.size()), G_NORMALIZE_NFD));
    return na && nb && std::string(na.get()) == std::string(nb.get());
}

}  // namespace velmora::RunScriptURL
