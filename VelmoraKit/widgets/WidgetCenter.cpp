#include "VelmoraKit/widgets/WidgetCenter.h"

#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "VelmoraKit/widgets/WidgetData.h"
#include "platform/GRef.h"
#include "platform/BoundedJSON.h"
#include "platform/FileDescriptor.h"
#include "platform/JSONShape.h"
#include "platform/LockedStore.h"

#include <gio/gio.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>

namespace velmora {

namespace {
std::filesystem::path libraryFolder() {
    auto folder = FileManagerLocations::appGroupContainerURL() / "Library";
    // A folder that cannot be made reads as no widgets, and a write into it says why.
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

// Readers never see half a file: the new contents replace the old in one rename.
// Throws WidgetCenterError naming the file and why it could not be written.
void replaceContents(const std::filesystem::path& path, const std::string& contents) {
    GError* rawError = nullptr;
    if (!g_file_set_contents(path.c_str(), contents.data(), static_cast<gssize>(contents.size()), &rawError)) {
        GErrorPtr error(rawError);
        throw WidgetCenterError("cannot write " + path.string() + ": " + error->message);
    }
}

// A name's bytes as text: each byte of a sequence that is no UTF-8, and "%" itself, as
// %XX; the rest as it is.
std::string escapedBytes(const std::string& name) {
    std::string escaped;
    auto escape = [&](unsigned char byte) {
        char hex[4];
        std::snprintf(hex, sizeof hex, "%%%02X", byte);
        escaped += hex;
    };
    const char* at = name.data();
    const char* end = at + name.size();
    while (at < end) {
        const char* valid = nullptr;
        g_utf8_validate(at, end - at, &valid);
        for (; at < valid; ++at) {
            if (*at == '%') escape('%');
            else escaped += *at;
        }
        if (at < end) escape(static_cast<unsigned char>(*at++));
    }
    return escaped;
}

std::optional<std::string> unescapedBytes(const std::string& text) {
    GBytes* raw = g_uri_unescape_bytes(text.c_str(), static_cast<gssize>(text.size()), nullptr, nullptr);
    if (!raw) return std::nullopt;
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(raw, &size));
    std::string bytes(data ? data : "", size);
    g_bytes_unref(raw);
    return bytes;
}
}  // namespace

std::filesystem::path WidgetCenter::configurationsFile() { return libraryFolder() / "Widgets.json"; }
std::filesystem::path WidgetCenter::reloadRequestsFile() { return libraryFolder() / "WidgetReloads.json"; }

namespace {

using Configurations = std::vector<WidgetConfiguration>;

// An entry as the host writes it; none for anything else (a key it does not know, a
// family the host has no size for, bytes that are no escapes).
std::optional<WidgetConfiguration> configurationFromJSON(const nlohmann::json& entry) {
    if (!entry.is_object() || platform::jsonShapeProblem(entry, {{"family", platform::JSONKind::string},
                                                                 {"script", platform::JSONKind::string},
                                                                 {"scriptBytes", platform::JSONKind::string},
                                                                 {"parameter", platform::JSONKind::string}}))
        return std::nullopt;
    auto family = entry.find("family");
    auto parsed = family != entry.end() ? widgetFamilyFromName(family->get<std::string>()) : std::nullopt;
    if (!parsed) return std::nullopt;
    WidgetConfiguration configuration;
    configuration.family = *parsed;
    if (auto s = entry.find("script"); s != entry.end()) configuration.scriptFileName = s->get<std::string>();
    // The bytes of a name that is no text, where the shown name could not find its file.
    if (auto b = entry.find("scriptBytes"); b != entry.end()) {
        auto bytes = unescapedBytes(b->get<std::string>());
        if (!bytes) return std::nullopt;
        configuration.scriptFileName = std::move(*bytes);
    }
    if (auto p = entry.find("parameter"); p != entry.end()) configuration.parameter = p->get<std::string>();
    return configuration;
}

platform::StoreReading<Configurations> parseConfigurations(const std::string& text) {
    platform::StoreReading<Configurations> reading;
    // An empty file is an empty list, as a person who emptied it means.
    if (text.find_first_not_of(" \t\r\n") == std::string::npos) return reading;
    auto document = platform::parseBoundedJSON(text, 4);
    if (document.is_discarded() || !document.is_array()) {
        reading.problem = "it holds no list of widgets";
        return reading;
    }
    std::size_t index = 0;
    for (const auto& entry : document) {
        ++index;
        if (auto configuration = configurationFromJSON(entry)) reading.store.push_back(std::move(*configuration));
        else if (!reading.problem) reading.problem = "its entry " + std::to_string(index) + " is no widget it knows";
    }
    return reading;
}

std::string configurationsText(const Configurations& configurations) {
    auto document = nlohmann::json::array();
    for (const auto& c : configurations) {
        nlohmann::json entry = {{"family", widgetFamilyName(c.family)}};
        if (c.scriptFileName) {
            const auto& name = *c.scriptFileName;
            if (g_utf8_validate(name.data(), static_cast<gssize>(name.size()), nullptr)) {
                entry["script"] = name;
            } else {
                // JSON holds text only: the name as it is shown, for a person reading the
                // file, and its bytes, which find the file.
                entry["script"] = shownFileName(name);
                entry["scriptBytes"] = escapedBytes(name);
            }
        }
        if (c.parameter) entry["parameter"] = *c.parameter;
        document.push_back(entry);
    }
    return document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

platform::StoreForm<Configurations> configurationsForm() {
    platform::StoreForm<Configurations> form;
    form.contents = "widgets";
    form.noticeStore = WidgetCenter::keptAsideNoticeStore;
    form.limit = WidgetCenter::maximumConfigurationsFileSize;
    form.read = parseConfigurations;
    form.write = configurationsText;
    // As g_file_set_contents made it before: a list of widgets is no secret.
    form.mode = 0644;
    return form;
}

}  // namespace

const std::string WidgetCenter::keptAsideNoticeStore = "widgets";

WidgetCenter::Reading WidgetCenter::readConfigurations() {
    const auto file = configurationsFile();
    auto reading = platform::readStore(file, configurationsForm());
    Reading read{std::move(reading.store), std::nullopt};
    if (reading.problem) read.problem = platform::unreadableStoreMessage("widgets", file, *reading.problem);
    return read;
}

std::vector<WidgetConfiguration> WidgetCenter::currentConfigurations() {
    auto reading = readConfigurations();
    if (reading.problem) std::fprintf(stderr, "Widget centre: %s\n", reading.problem->c_str());
    return std::move(reading.configurations);
}

std::vector<WidgetConfiguration> WidgetCenter::changeConfigurations(
    const std::function<bool(std::vector<WidgetConfiguration>&)>& change) {
    Configurations saved;
    try {
        platform::changeStore<Configurations>(configurationsFile(), configurationsForm(),
                                              platform::WhenUnreadable::keepAside, [&](Configurations& configurations) {
                                                  const bool changed = change(configurations);
                                                  saved = configurations;
                                                  return changed;
                                              });
    } catch (const platform::StoreChangeError& error) {
        throw WidgetCenterError(error.what());
    }
    return saved;
}

void WidgetCenter::saveConfigurations(const std::vector<WidgetConfiguration>& configurations) {
    changeConfigurations([&](Configurations& stored) {
        stored = configurations;
        return true;
    });
}

void WidgetCenter::reloadTimelines(const std::string& kind) {
    double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    try {
        replaceContents(reloadRequestsFile(), nlohmann::json{{"kind", kind}, {"requested", now}}.dump());
    } catch (const WidgetCenterError& error) {
        // A reload nobody asked for by hand: the widgets reload at their own dates.
        std::fprintf(stderr, "Widget centre: %s\n", error.what());
    }
}

void WidgetCenter::reloadAllTimelinesIfWidgetConfiguredForScript(const std::string& fileName) {
    for (const auto& configuration : currentConfigurations()) {
        if (configuration.scriptFileName == fileName) {
            reloadTimelines(WidgetKind::runScript);
            return;
        }
    }
}

}  // namespace velmora
