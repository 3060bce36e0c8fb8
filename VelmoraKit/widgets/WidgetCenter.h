#pragma once
// The desktop's widget centre: the widgets configured in the desktop host and the
// reload requests that reach it. Both live in the app group's Library folder, so the
// app, the intents process and the host share them without talking to each other:
//   - "Widgets.json": [{"family": "small", "script": NAME, "parameter": TEXT}, …]; a
//     script name that is no UTF-8 (JSON holds text only) is stored as it is shown, with
//     its bytes in "scriptBytes", percent-escaped, so the widget finds its file again.
//     The list is a store several hosts change: each change is made under its lock to
//     the list as it stands (platform::changeStore), and a list that does not read (an
//     entry of another form, a key it does not know, text after the list) is kept aside
//     with a notice instead of being written over;

//   - "WidgetReloads.json": {"kind": KIND, "requested": UNIX_SECONDS}, rewritten
//     atomically for every request; the host watches it and reloads what it names.

#include "VelmoraKit/core/WidgetFamily.h"

#include <filesystem>
#include <functional>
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

    // The configured widgets that read; none when the file is missing. A list that does
    // not read is said on standard error.
    static std::vector<WidgetConfiguration> currentConfigurations();
    // The same with why the list does not read, when it does not: the sentence a person
    // reads, naming the file.
    struct Reading {
        std::vector<WidgetConfiguration> configurations;
        std::optional<std::string> problem;
    };
    static Reading readConfigurations();
    static constexpr std::size_t maximumConfigurationsFileSize = std::size_t(1) << 20;
    // The name of the list's notices in platform::KeptAsideNotices.
    static const std::string keptAsideNoticeStore;
    // Changes the list as it stands under its lock: `change` gets the widgets and answers
    // whether it changed them. A list that does not read is kept aside first, with its
    // notice, and `change` gets the widgets that read. Returns the list as saved; throws
    // WidgetCenterError when it cannot be changed, leaving the file as it was.
    static std::vector<WidgetConfiguration> changeConfigurations(
        const std::function<bool(std::vector<WidgetConfiguration>&)>& change);
    // The most widgets the desktop host opens from the file: each is a window and a
    // process per timeline request.
    static constexpr std::size_t maximumShownWidgets = 16;
    // Replaces the list (under its lock, in one rename); throws WidgetCenterError when it
    // cannot, leaving the file as it was. A list there that does not read is kept aside.
    static void saveConfigurations(const std::vector<WidgetConfiguration>& configurations);

    // Asks the host to reload every widget of `kind`.
    static void reloadTimelines(const std::string& kind);
    // Reloads the script widgets when at least one shows the script of that name.
    static void reloadAllTimelinesIfWidgetConfiguredForScript(const std::string& fileName);
};

}  // namespace velmora
