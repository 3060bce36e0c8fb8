#include "Velmora/apprun/model/AppScriptRun.h"

#include "VelmoraKit/runtime/RunContextBase.h"
#include "VelmoraKit/settings/AppInfoStore.h"
#include "VelmoraKit/runtime/RunLimits.h"
#include "VelmoraKit/widgets/WidgetCenter.h"
#include "platform/UserDefaults.h"

namespace velmora {

AppScriptRun::AppScriptRun(IdleTimerController* idleTimerController) : executor_(idleTimerController) {
    executor_.setDelegate(this);
}

AppScriptRun::~AppScriptRun() { executor_.setDelegate(nullptr); }

namespace {
std::uint64_t appMemoryGrowthLimit = kRunMemoryBytes;
}

std::uint64_t AppScriptRun::memoryGrowthLimit() { return appMemoryGrowthLimit; }
void AppScriptRun::setMemoryGrowthLimit(std::uint64_t bytes) { appMemoryGrowthLimit = bytes; }

RunRequest AppScriptRun::request(std::string source, ScriptFileInfo fileInfo, RunArguments arguments, bool runsFromHomeScreen,
                                 std::shared_ptr<ExecutorHooks> hooks) {
    RunRequest request;
    request.source = std::move(source);
    request.scriptName = fileInfo.fileName;
    request.fileInfo = std::move(fileInfo);
    request.config.runsInApp = true;
    request.config.runsFromHomeScreen = runsFromHomeScreen;
    request.arguments = std::move(arguments);
    request.hooks = std::move(hooks);
    // The app holds every open screen: a run that eats memory is stopped, not the app.
    request.memoryGrowthLimit = memoryGrowthLimit();
    return request;
}

void AppScriptRun::start(std::string source, ScriptFileInfo fileInfo, RunArguments arguments, bool runsFromHomeScreen,
                         std::shared_ptr<ExecutorHooks> hooks) {
    // A bridge's line (a warning, a deprecation) arrives while the script calls the
    // bridge, as the script's own lines do: the log keeps the script's order.
    if (auto context = std::dynamic_pointer_cast<RunContextBase>(hooks))
        context->setLogSink([alive = std::weak_ptr<AppScriptRun*>(alive_)](LogLevel level, const std::string& line) {
            if (auto run = alive.lock()) (*run)->log(level, line);
        });
    executor_.execute(request(std::move(source), std::move(fileInfo), std::move(arguments), runsFromHomeScreen, std::move(hooks)));
}

void AppScriptRun::log(LogMessage::Level level, const std::string& line) {
    if (delegate_) delegate_->appScriptRunDidLog(level, line);
}

void AppScriptRun::executorDidLog(Executor&, LogLevel level, const std::string& message) {
    log(level, message);
}

void AppScriptRun::executorDidRunScript(Executor&, const std::optional<std::string>& errorMessage) {
    // A run of unsaved text names no script, and no widget shows it.
    if (const auto& info = executor_.fileInfo(); info && !info->fileName.empty())
        WidgetCenter::reloadAllTimelinesIfWidgetConfiguredForScript(info->fileName);
    // Whichever screen started it (a tile, a link, the script screen), a run that ended
    // without error brings the review request nearer.
    if (!errorMessage) AppEventsStore(platform::UserDefaults::appGroup()).scriptSuccessfullyRunEvent();
    if (delegate_) delegate_->appScriptRunDidFinish(errorMessage);
}

}  // namespace velmora
