/*
 * Runs one script for a widget or an intent on its own Executor and hands the outcome back through
 * the didRunScript callback. The installed factory builds hooks around a weakly held delegate and
 * gives them to a new execution, which registers itself with its executor. prepare then sets the
 * configuration and inputs, execute starts the source, and the executor answers through the
 * delegate methods. The current hooks are process-wide state that a later execution replaces.
 */
#include "VelmoraKit/widgets/WidgetExecution.h"

#include "VelmoraKit/runcontexts/WidgetExecutorHooks.h"
#include "VelmoraKit/runtime/Executor.h"
#include "VelmoraKit/widgets/WidgetScriptRunner.h"

namespace velmora {

namespace {
// Matches the whole name, case included; an unlisted or empty name gives none, which prepare then
// stores as the widget family.
std::optional<WidgetFamily> familyOf(const std::string& name) {
    static const std::pair<const char*, WidgetFamily> families[] = {
        {"systemSmall", WidgetFamily::systemSmall},
        {"systemMedium", WidgetFamily::systemMedium},
        {"systemLarge", WidgetFamily::systemLarge},
        {"systemExtraLarge", WidgetFamily::systemExtraLarge},
        {"accessoryCircular", WidgetFamily::accessoryCircular},
        {"accessoryRectangular", WidgetFamily::accessoryRectangular},
        {"accessoryInline", WidgetFamily::accessoryInline},
    };
    for (const auto& [text, family] : families)
        if (name == text) return family;
    return std::nullopt;
}

// One widget run on an Executor, reporting its end to the intent script runner.
class ExecutorWidgetExecution final : public IntentScriptExecution, public ExecutorDelegate {
public:
    explicit ExecutorWidgetExecution(std::shared_ptr<WidgetExecutorHooks> hooks) : hooks_(std::move(hooks)) {
        executor_.setDelegate(this);
        // The newest run's hooks are the process's hooks from its creation on.
        ExecutorHooks::setCurrent(hooks_);
    }
    // Detaches first, so the executor holds no pointer to this object while the members are torn
    // down.
    ~ExecutorWidgetExecution() override { executor_.setDelegate(nullptr); }

    void prepare(const IntentRunnerType& type, const IntentScriptInputs& inputs) override {
        auto& config = *executor_.config();
        // Resets the executor's own config in place, so a widget run followed by a Siri run does
        // not keep runsInWidget.
        config = ScriptRunConfig{};
        if (type.kind == IntentRunnerType::Kind::widget) {
            config.runsInWidget = true;
            config.widgetFamily = familyOf(type.widgetFamily);
        } else {
            config.runsWithSiri = true;
        }
        executor_.setSiriShortcutArguments(inputs.siriShortcutArguments);
        executor_.setShortcutParameters(inputs.shortcutParameters);
        executor_.setInputItems(inputs.inputItems);
        executor_.setWidgetParamater(inputs.widgetParameter ? std::optional<NativeValue>(*inputs.widgetParameter)
                                                            : std::nullopt);
    }

    void setScriptName(const std::string& name) override { executor_.setScriptName(name); }

    void execute(const std::string& source, const IntentScriptFileInfo& fileInfo) override {
        // Another execution may have been created since this one and put its hooks in place, so
        // these are set again.
        ExecutorHooks::setCurrent(hooks_);
        executor_.execute(source, ScriptFileInfo{fileInfo.fileURL, fileInfo.moduleDirectoryURL, fileInfo.fileName});
    }

    // A widget drops its script's log lines.
    void executorDidReceiveLogMessage(Executor&, const std::string&) override {}
    void executorDidReceiveWarningLogMessage(Executor&, const std::string&) override {}
    void executorDidReceiveErrorLogMessage(Executor&, const std::string&) override {}
    void executorDidRunScript(Executor&, const std::optional<std::string>& errorMessage) override {
        if (didRunScript) didRunScript(errorMessage);
    }

private:
    // Declared before executor_ and so destroyed after it: this reference to the hooks outlasts
    // the executor.
    std::shared_ptr<WidgetExecutorHooks> hooks_;
    Executor executor_;
};
}  // namespace

void installWidgetExecution() {
    setWidgetExecutionFactory([](std::weak_ptr<WidgetExecutorHooksDelegate> delegate) {
        auto hooks = std::make_shared<WidgetExecutorHooks>();
        hooks->delegate = std::move(delegate);
        return std::make_unique<ExecutorWidgetExecution>(std::move(hooks));
    });
}

}  // namespace velmora
