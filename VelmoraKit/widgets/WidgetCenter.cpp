#include "VelmoraKit/widgets/WidgetCenter.h"

#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "VelmoraKit/widgets/WidgetData.h"
#include "platform/GRef.h"
#include "platform/FileDescriptor.h"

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

std::vector<WidgetConfiguration> WidgetCenter::currentConfigurations() {
    std::vector<WidgetConfiguration> configurations;
    std::string contents;
    try {
        contents = platform::readWholeFile(configurationsFile(), maximumConfigurationsFileSize);
    } catch (const platform::FileTooLargeError&) {
        // A list of widgets is a few hundred bytes a widget; a file past the bound is
        // none the host should hold in memory whole.
        std::fprintf(stderr, "Widget centre: %s is larger than %zu MiB; no widgets are read from it\n",
                     configurationsFile().c_str(), maximumConfigurationsFileSize >> 20);
        return configurations;
    } catch (const std::exception&) {
        return configurations;
    }
    auto document = nlohmann::json::parse(contents, nullptr, false);
    if (!document.is_array()) return configurations;
    for (const auto& entry : document) {
        if (!entry.is_object()) continue;
        auto family = entry.find("family");
        if (family == entry.end() || !family->is_string()) continue;
        auto parsed = widgetFamilyFromName(family->get<std::string>());
        if (!parsed) continue;
        WidgetConfiguration configuration;
        configuration.family = *parsed;
        if (auto s = entry.find("script"); s != entry.end() && s->is_string()) configuration.scriptFileName = *s;
        // The bytes of a name that is no text, where the shown name could not find its file.
        if (auto b = entry.find("scriptBytes"); b != entry.end() && b->is_string())
            if (auto bytes = unescapedBytes(b->get<std::string>())) configuration.scriptFileName = std::move(*bytes);
        if (auto p = entry.find("parameter"); p != entry.end() && p->is_string()) configuration.parameter = *p;
        configurations.push_back(std::move(configuration));
    }
    return configurations;
}

void WidgetCenter::saveConfigurations(const std::vector<WidgetConfiguration>& configurations) {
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
    replaceContents(configurationsFile(), document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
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
