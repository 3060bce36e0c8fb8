#pragma once
// Everything one run of a script needs, in one value: what to run, where it runs,
// what it is handed, who hosts it and how long it may hold the main thread.
//
//   RunRequest request;
//   request.source = text;
//   request.fileInfo = ScriptFileInfo::forFile(path);
//   request.scriptName = "Weather";
//   request.config.runsInApp = true;
//   request.arguments.queryParameters = {{"city", "Oslo"}};
//   request.hooks = hooks;
//   executor.execute(std::move(request));
//
// Nothing of one request reaches the next run: a run is given exactly what its
// request holds.

#include "VelmoraKit/core/IntentRunTypes.h"
#include "VelmoraKit/core/ScriptInputItem.h"
#include "VelmoraKit/runtime/VelmoraJSContext.h"
#include "platform/UserNotificationCenter.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class ExecutorHooks;

// What a script reads from `args`.
struct RunArguments {
    // Shared items in the order given (`args.plainTexts`, `args.urls`, `args.images`,
    // `args.fileURLs`); the run may read the files among them.
    std::vector<ScriptInputItem> inputItems;
    // The query of the URL that started the run (`args.queryParameters`).
    std::map<std::string, std::string> queryParameters;
    // The arguments of a voice shortcut (`args.siriShortcutArguments`).
    std::map<std::string, std::string> siriShortcutArguments;
    // The Shortcuts parameter (`args.shortcutParameter`); none when the run was not
    // given one. The run may read the files among them.
    std::optional<std::vector<RunScriptIntentInputParameter>> shortcutParameters;
    // The text a widget was configured with (`args.widgetParameter`).
    std::optional<std::string> widgetParameter;
    // The notification the user opened to start the run, as delivered
    // (`args.notification`, `Notification.current()`); none when no notification did.
    std::optional<platform::DeliveredNotification> openedNotification;
};

struct RunRequest {
    // The user's source, run inside an async function.
    std::string source;
    // The file being run: its path, if any, the folder module names resolve against,
    // and the name used in error texts.
    ScriptFileInfo fileInfo;
    // The run's name as the script reads it (`Script.name()`).
    std::string scriptName;
    // Where the run happens, as the script reads it from `config`.
    ScriptRunConfig config;
    RunArguments arguments;
    // The host of the run: how its bridges present interface and hand results back.
    // Null: a run with no host, whose presentations do nothing.
    std::shared_ptr<ExecutorHooks> hooks;
    // Stops the script once it holds the main thread for longer than this many
    // seconds (a loop that never ends), also later in a timer's callback; the run then
    // ends with an error saying so. None: the app's bound (ExecutionTimeLimit.h).
    std::optional<double> executionTimeLimit;
    // Stops the script once the process has grown by more than this many bytes since
    // the run began (RunMemoryLimit.h); the run then ends with an error saying so. For a
    // process that goes on after the run (the app); a headless one is ended whole at
    // its ceiling instead. None: no such bound.
    std::optional<std::uint64_t> memoryGrowthLimit;
};

}  // namespace velmora
