// URLs that come back from other apps and from links: x-callback-url answers on the
// app's own scheme (with a call waiting for them), query items of the app's links, and
// the links the app makes from script names and widget URLs, which must decode back to
// what they were made from.

#include "VelmoraKit/notifications/URLSchemeCreator.h"
#include "VelmoraKit/runcontexts/XCallbackURLManager.h"
#include "VelmoraKit/core/PlatformHelpers.h"
#include "VelmoraKit/core/WidgetCoding.h"
#include "fuzz/FuzzSupport.h"
#include "platform/GRef.h"

#include <glib.h>

using namespace velmora;

namespace {

struct NoOpener : URLOpener {
    void open(const std::string&, std::function<void(bool)> completion) override {
        if (completion) completion(true);
    }
};

std::optional<std::string> unescaped(const std::string& text) {
    GCharPtr decoded(g_uri_unescape_string(text.c_str(), nullptr));
    if (!decoded) return std::nullopt;
    return std::string(decoded.get());
}

bool hasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::privateHome();
    std::string text(fuzz::asText(data, size));

    XCallbackURLManager manager(std::make_shared<NoOpener>(),
                                [] { return XCallbackURLManager::ApplicationState::active; });
    std::optional<std::string> answer;
    manager.queue(
        "other-app://x-callback-url/do",
        [&](const std::map<std::string, std::string>& parameters) { answer = "success"; },
        [&](const XCallbackURLManagerError& error) { answer = error.description(); });
    manager.handle(text);

    for (const char* key : {"url", "documentIdentifier", "scriptName", "openEditor"}) queryItemValue(text, key);

    // Text with NUL has no place in a C-string URL; the makers are not given any.
    if (hasNul(text)) return 0;
    bool isUTF8 = g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr);
    // A name that is no UTF-8 goes in the query, UTF-8 in the path.
    const std::string runURL = URLSchemeCreator::urlForRunningScript(text);
    const std::string runPrefix = isUTF8 ? "velmora:///run/" : "velmora:///run?scriptName=";
    if (runURL.rfind(runPrefix, 0) != 0 || unescaped(runURL.substr(runPrefix.size())) != text)
        fuzz::invariantBroken("a run URL does not decode to the script name");

    auto encoded = percentEncodeAlphanumerics(text);
    if (encoded.has_value() != isUTF8) fuzz::invariantBroken("percent-encoding refused UTF-8 or took other bytes");
    if (encoded && unescaped(*encoded) != text) fuzz::invariantBroken("percent-encoding does not decode to its text");
    if (auto widgetURL = widgetOpenURL(text); widgetURL && queryItemValue(*widgetURL, "url") != text)
        fuzz::invariantBroken("a widget link does not carry its URL");
    return 0;
}
