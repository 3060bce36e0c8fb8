#pragma once
// A click on a notification that runs a script, as one record: what a delivering process
// that must stay small (the resident) hands to the process that runs the script for it,
// `velmora-notification-agent --run-clicked FILE`. A run leaves its engine's heap, the web
// engine and GTK behind in the memory of the process it ran in; in a process of its own
// they end with the run.

#include "platform/UserNotificationCenter.h"

#include <nlohmann/json.hpp>

#include <map>
#include <optional>
#include <string>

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

}  // namespace velmora
