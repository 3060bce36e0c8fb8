#pragma once
// The desktop's widget centre: the widgets configured in the desktop host and the
// reload requests that reach it. Both live in the app group's Library folder, so the
// app, the intents process and the host share them without talking to each other:
//   - "Widgets.json": [{"family": "small", "script": NAME, "parameter": TEXT}, …]; a
//     script name that is no UTF-8 (JSON holds text only) is stored as it is shown, with
//     its bytes in "scriptBytes", percent-escaped, so the widget finds its file again;

//   - "WidgetReloads.json": {"kind": KIND, "requested": UNIX_SECONDS}, rewritten
//     atomically for every request; the host watches it and reloads what it names.

#include "VelmoraKit/core/WidgetFamily.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {

struct WidgetConfiguration {
    WidgetFamily family = WidgetFamily::systemSmall;
    std::optional<std::string> scriptFileName;
    std::optional<std::string> parameter;
    friend bool operator==(const WidgetConfiguration&, const WidgetConfiguration&) = default;
};

// The configured widgets could not be written (a full or read-only disk); the text says
// which file and why.
class WidgetCenterError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class WidgetCenter {
public:
    static std::filesystem::path configurationsFile();
    static std::filesystem::path reloadRequestsFile();

    // The configured widgets; none when the file is missing, unreadable or larger than
    // maximumConfigurationsFileSize (said on standard error); entries that cannot be read
    // are skipped.
    static std::vector<WidgetConfiguration> currentConfigurations();
    static constexpr std::size_t maximumConfigurationsFileSize = std::size_t(1) << 20;
    // The most widgets the desktop host opens from the file: each is a window and a
    // process per timeline request.
    static constexpr std::size_t maximumShownWidgets = 16;
    // Replaces the file in one rename; throws WidgetCenterError when it cannot, leaving
    // the file as it was.
    static void saveConfigurations(const std::vector<WidgetConfiguration>& configurations);

    // Asks the host to reload every widget of `kind`.
    static void reloadTimelines(const std::string& kind);
    // Reloads the script widgets when at least one shows the script of that name.
    static void reloadAllTimelinesIfWidgetConfiguredForScript(const std::string& fileName);
};

}  // namespace velmora
