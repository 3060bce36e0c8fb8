#include "VelmoraKit/widgets/WidgetCenter.h"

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
void replaceContents(const std::filesystem::path& path, const std::string& contents) {
    GError* rawError = nullptr;
    if (!g_file_set_contents(path.c_str(), contents.data(), static_cast<gssize>(contents.size()), &rawError)) {
        GErrorPtr error(rawError);
        std::fprintf(stderr, "Widget centre: cannot write %s: %s\n", path.c_str(), error->message);
    }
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
        if (auto p = entry.find("parameter"); p != entry.end() && p->is_string()) configuration.parameter = *p;
        configurations.push_back(std::move(configuration));
    }
    return configurations;
}

void WidgetCenter::saveConfigurations(const std::vector<WidgetConfiguration>& configurations) {
    auto document = nlohmann::json::array();
    for (const auto& c : configurations) {
        nlohmann::json entry = {{"family", widgetFamilyName(c.family)}};
        if (c.scriptFileName) entry["script"] = *c.scriptFileName;
        if (c.parameter) entry["parameter"] = *c.parameter;
        document.push_back(entry);
    }
    // A script whose file name is no UTF-8 is stored under the name shown for it rather
    // than failing the whole write: JSON holds text only.
    replaceContents(configurationsFile(), document.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

void WidgetCenter::reloadTimelines(const std::string& kind) {
    double now = std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    replaceContents(reloadRequestsFile(), nlohmann::json{{"kind", kind}, {"requested", now}}.dump());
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
