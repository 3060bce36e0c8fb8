#pragma once
// A click on a notification that runs a script, as one record: what a delivering process
// that must stay small (the resident) hands to the process that runs the script for it,
// `velmora-notification-agent --run-clicked FILE`. A run leaves its engine's heap, the web
// engine and GTK behind in the memory of the process it ran in; in a process of its own
// they end with the run.

#include "platform/UserNotificationCenter.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

struct ClickedScript {
    std::string scriptName;
    // The query of the run link.
    std::map<std::string, std::string> parameters;
    // The notification that was clicked, as it was delivered.
    platform::DeliveredNotification notification;
};

nlohmann::json toJSON(const ClickedScript& clicked);
std::optional<ClickedScript> clickedScriptFromJSON(const nlohmann::json& value);

// Starts `velmora-notification-agent --run-clicked FILE` beside this program, with the
// record of `clicked` in a file only this user can read, which that process removes.
// False, with a line on standard error, when it could not start.
bool startClickedScriptProcess(const ClickedScript& clicked);

// Reads the record file a clicked-script process was started with and removes it; none
// when it is missing, unreadable, or not a record file (one `startClickedScriptProcess`
// names in the temporary folder).
std::optional<ClickedScript> takeClickedScript(const std::string& path);

// The arguments of `velmora` that hand the app a run link a click opened, with the
// clicked notification: `--opened-notification=FILE URL`, FILE a record only this user
// can read, which the app removes. The app runs the link as it runs the same click while
// it runs, whether it was running or starts for it. Only the URL when the record cannot
// be written (with a line on standard error): the script then runs without it.
std::vector<std::string> appArgumentsForClickedRunLink(const std::string& url,
                                                       const platform::DeliveredNotification& clicked);

// What a process that delivers without the app's window (the resident, the standalone
// agent) does with a run link a click opens: starts the app with `launchApp` and
// appArgumentsForClickedRunLink, or hands the arguments to the app that runs, so the script
// runs in the app as it does when the app delivered the notification. None where the
// session has no display for the app's window: the script then runs in the
// notification's run context.
std::function<void(const std::string& url, const platform::DeliveredNotification& clicked)> runLinksInTheApp(
    std::function<void(const std::vector<std::string>& arguments)> launchApp);

// Reads the notification record those arguments name and removes it; none when it is
// missing, unreadable, or not such a record (one written in the temporary folder).
std::optional<platform::DeliveredNotification> takeOpenedNotification(const std::string& path);

}  // namespace velmora
