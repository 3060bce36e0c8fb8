#include "desktop/delivery/ClickedScript.h"

#include "platform/GRef.h"
#include "platform/SiblingProgram.h"

#include <glib.h>
#include <glib/gstdio.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

namespace velmora {
namespace {

using nlohmann::json;

// A record is a notification and a link's query: far below this. The bound keeps a
// stray file named on the command line from being read whole.
constexpr gsize maximumRecordSize = 16 * 1024 * 1024;
constexpr const char* recordPrefix = "velmora-clicked-";

}  // namespace

json toJSON(const ClickedScript& clicked) {
    return json{{"script", clicked.scriptName},
                {"parameters", clicked.parameters},
                {"notification", platform::toJSON(clicked.notification.request)},
                {"deliveredAt", clicked.notification.date}};
}

std::optional<ClickedScript> clickedScriptFromJSON(const json& value) {
    if (!value.is_object()) return std::nullopt;
    auto script = value.find("script");
    auto parameters = value.find("parameters");
    auto deliveredAt = value.find("deliveredAt");
    auto notification = value.find("notification");
    if (script == value.end() || !script->is_string() || parameters == value.end() || !parameters->is_object() ||
        deliveredAt == value.end() || !deliveredAt->is_number() || notification == value.end())
        return std::nullopt;
    auto request = platform::requestFromJSON(*notification);
    if (!request) return std::nullopt;
    ClickedScript clicked;
    clicked.scriptName = script->get<std::string>();
    for (const auto& [name, parameter] : parameters->items()) {
        if (!parameter.is_string()) return std::nullopt;
        clicked.parameters[name] = parameter.get<std::string>();
    }
    clicked.notification = {std::move(*request), deliveredAt->get<double>()};
    return clicked;
}

bool startClickedScriptProcess(const ClickedScript& clicked) {
    GErrorHolder error;
    gchar* created = nullptr;
    // g_file_open_tmp creates the file for this user alone (mode 0600).
    int descriptor = g_file_open_tmp("velmora-clicked-XXXXXX.json", &created, error.out());
    if (descriptor < 0) {
        std::fprintf(stderr, "velmora: cannot hand the clicked notification's script over: %s\n", error.message());
        return false;
    }
    close(descriptor);
    const std::string file = GCharPtr(created).get();
    const std::string record = toJSON(clicked).dump();
    if (!g_file_set_contents(file.c_str(), record.data(), gssize(record.size()), error.out())) {
        std::fprintf(stderr, "velmora: cannot hand the clicked notification's script over: %s\n", error.message());
        g_remove(file.c_str());
        return false;
    }
    if (!platform::spawnSiblingProgram("velmora-notification-agent", {"--run-clicked", file})) {
        g_remove(file.c_str());
        return false;
    }
    return true;
}

std::optional<ClickedScript> takeClickedScript(const std::string& path) {
    // Only a record this system wrote is read and removed, never another file a mistyped
    // command line names.
    GCharPtr folder(g_path_get_dirname(path.c_str()));
    GCharPtr name(g_path_get_basename(path.c_str()));
    const std::string base(name.get());
    if (std::string(folder.get()) != g_get_tmp_dir() || base.rfind(recordPrefix, 0) != 0) return std::nullopt;
    gchar* read = nullptr;
    gsize length = 0;
    GStatBuf status;
    const bool fits = g_stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && gsize(status.st_size) <= maximumRecordSize;
    const bool wasRead = fits && g_file_get_contents(path.c_str(), &read, &length, nullptr);
    GCharPtr contents(read);
    if (fits) g_remove(path.c_str());
    if (!wasRead) return std::nullopt;
    return clickedScriptFromJSON(json::parse(contents.get(), contents.get() + length, nullptr, false));
}

}  // namespace velmora
