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
constexpr const char* clickedScriptPrefix = "velmora-clicked-";
constexpr const char* openedNotificationPrefix = "velmora-notification-";

json notificationToJSON(const platform::DeliveredNotification& notification) {
    return json{{"notification", platform::toJSON(notification.request)}, {"deliveredAt", notification.date}};
}

std::optional<platform::DeliveredNotification> notificationFromJSON(const json& value) {
    if (!value.is_object()) return std::nullopt;
    auto deliveredAt = value.find("deliveredAt");
    auto notification = value.find("notification");
    if (deliveredAt == value.end() || !deliveredAt->is_number() || notification == value.end()) return std::nullopt;
    auto request = platform::requestFromJSON(*notification);
    if (!request) return std::nullopt;
    return platform::DeliveredNotification{std::move(*request), deliveredAt->get<double>()};
}

// Writes `record` to a new file of the temporary folder named with `prefix`, which only
// this user can read; its path, or none with a line on standard error.
std::optional<std::string> writeRecord(const char* prefix, const json& record) {
    GErrorHolder error;
    gchar* created = nullptr;
    // g_file_open_tmp creates the file for this user alone (mode 0600).
    int descriptor = g_file_open_tmp((std::string(prefix) + "XXXXXX.json").c_str(), &created, error.out());
    if (descriptor < 0) {
        std::fprintf(stderr, "velmora: cannot hand the clicked notification over: %s\n", error.message());
        return std::nullopt;
    }
    close(descriptor);
    const std::string file = GCharPtr(created).get();
    const std::string text = record.dump();
    // Written into the file made above, which keeps its mode: a replacing write (what
    // g_file_set_contents does) would leave a new file others may read.
    if (!g_file_set_contents_full(file.c_str(), text.data(), gssize(text.size()), G_FILE_SET_CONTENTS_NONE, 0600,
                                  error.out())) {
        std::fprintf(stderr, "velmora: cannot hand the clicked notification over: %s\n", error.message());
        g_remove(file.c_str());
        return std::nullopt;
    }
    return file;
}

// Reads and removes the record at `path`; none when it is not one `writeRecord` made
// with `prefix`, or cannot be read.
std::optional<json> takeRecord(const std::string& path, const char* prefix) {
    // Only a record this system wrote is read and removed, never another file a mistyped
    // command line names.
    GCharPtr folder(g_path_get_dirname(path.c_str()));
    GCharPtr name(g_path_get_basename(path.c_str()));
    const std::string base(name.get());
    if (std::string(folder.get()) != g_get_tmp_dir() || base.rfind(prefix, 0) != 0) return std::nullopt;
    gchar* read = nullptr;
    gsize length = 0;
    GStatBuf status;
    const bool fits = g_stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && gsize(status.st_size) <= maximumRecordSize;
    const bool wasRead = fits && g_file_get_contents(path.c_str(), &read, &length, nullptr);
    GCharPtr contents(read);
    if (fits) g_remove(path.c_str());
    if (!wasRead) return std::nullopt;
    return json::parse(contents.get(), contents.get() + length, nullptr, false);
}

}  // namespace

json toJSON(const ClickedScript& clicked) {
    json record = notificationToJSON(clicked.notification);
    record["script"] = clicked.scriptName;
    record["parameters"] = clicked.parameters;
    return record;
}

std::optional<ClickedScript> clickedScriptFromJSON(const json& value) {
    auto notification = notificationFromJSON(value);
    if (!notification) return std::nullopt;
    auto script = value.find("script");
    auto parameters = value.find("parameters");
    if (script == value.end() || !script->is_string() || parameters == value.end() || !parameters->is_object())
        return std::nullopt;
    ClickedScript clicked;
    clicked.scriptName = script->get<std::string>();
    for (const auto& [name, parameter] : parameters->items()) {
        if (!parameter.is_string()) return std::nullopt;
        clicked.parameters[name] = parameter.get<std::string>();
    }
    clicked.notification = std::move(*notification);
    return clicked;
}

bool startClickedScriptProcess(const ClickedScript& clicked) {
    auto file = writeRecord(clickedScriptPrefix, toJSON(clicked));
    if (!file) return false;
    if (!platform::spawnSiblingProgram("velmora-notification-agent", {"--run-clicked", *file})) {
        g_remove(file->c_str());
        return false;
    }
    return true;
}

std::optional<ClickedScript> takeClickedScript(const std::string& path) {
    auto record = takeRecord(path, clickedScriptPrefix);
    return record ? clickedScriptFromJSON(*record) : std::nullopt;
}

std::vector<std::string> appArgumentsForClickedRunLink(const std::string& url, const platform::DeliveredNotification& clicked) {
    auto file = writeRecord(openedNotificationPrefix, notificationToJSON(clicked));
    if (!file) return {url};
    // The URL after "--": whatever it holds, it is never read as an option.
    return {"--opened-notification=" + *file, "--", url};
}

std::function<void(const std::string&, const platform::DeliveredNotification&)> runLinksInTheApp(
    std::function<void(const std::vector<std::string>&)> launchApp) {
    if (!g_getenv("DISPLAY") && !g_getenv("WAYLAND_DISPLAY")) return {};
    return [launchApp = std::move(launchApp)](const std::string& url, const platform::DeliveredNotification& clicked) {
        launchApp(appArgumentsForClickedRunLink(url, clicked));
    };
}

std::optional<platform::DeliveredNotification> takeOpenedNotification(const std::string& path) {
    auto record = takeRecord(path, openedNotificationPrefix);
    return record ? notificationFromJSON(*record) : std::nullopt;
}

}  // namespace velmora
