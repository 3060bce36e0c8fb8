#pragma once
// Runs small scripts through the real Executor and records what reaches its delegate
// and the hooks of the run.

#include "VelmoraKit/runtime/Bridge.h"
#include "VelmoraKit/runtime/EngineInternals.h"
#include "VelmoraKit/runtime/ExecutionTimeLimit.h"
#include "VelmoraKit/runtime/Executor.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"
#include "VelmoraKit/runtime/RunContextBase.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test {

// True where scripts call native code through the engine's GLib API alone (the
// GLibPath.* runs of the tests): objects keep no values and only the process's cap
// stops a script.
inline bool onTheGLibPath() { return !engine::internalsUsable(); }

// Whether a run's time limit of `seconds` stops a script here: on the GLib path only
// the process's cap stops one, so a limit is tested there only where the cap has that
// length (RuntimeTests.GLibPathCap in CTest, with JSC_watchdog in its environment).
inline bool timeLimitApplies(double seconds) { return !onTheGLibPath() || glibPathStretchLimit() == seconds; }

// Records the run-result and log operations; refuses every presentation.
class RecordingHooks : public RunContextBase {
public:
    std::vector<std::string> deprecations;  // "api|version|message"
    std::vector<std::optional<NativeValue>> shortcutOutputs;
    std::vector<bool> widgetsSet;  // whether each setWidget call carried a widget
    std::vector<std::shared_ptr<WidgetData>> widgets;  // what each setWidget call carried
    std::vector<Dismissed> widgetDismissals;  // of previewed widgets, never called by the hooks
    int completions = 0;

    ExternalExecutorSource source() const override { return ExternalExecutorSource::hostApp; }
    double currentLocationTimeout() const override { return 10; }
    using RunContextBase::presentPreview;
    void presentPreview(const std::shared_ptr<WidgetData>&, WidgetFamily, Dismissed didDismiss) override {
        widgetDismissals.push_back(std::move(didDismiss));
    }
    void setShortcutOutput(const std::optional<NativeValue>& output) override { shortcutOutputs.push_back(output); }
    void setWidget(const std::shared_ptr<WidgetData>& widget) override {
        widgetsSet.push_back(widget != nullptr);
        widgets.push_back(widget);
    }
    void completeScript() override { ++completions; }
    void logDeprecation(const std::string& apiName, const std::string& version, const std::optional<std::string>& message) override {
        deprecations.push_back(apiName + "|" + version + "|" + message.value_or("<none>"));
    }

protected:
    [[noreturn]] void refuse(RunContextRequest) override { throw LocalizedError("Not available in tests."); }
};

// A context with every bridge installed that belongs to the run of `scope`, so its
// bridges reach the scope's hooks; for tests that evaluate without an Executor.
inline GRef<JSCContext> contextOfRun(const std::shared_ptr<RunScope>& scope) {
    GRef<JSCVirtualMachine> vm = adoptGRef(jsc_virtual_machine_new());
    GRef<JSCContext> context = VelmoraJSContext::create(ScriptFileInfo{}, {}, vm.get(), std::make_shared<ModuleCache>());
    VelmoraJSContext::from(context.get())->runScope = scope;
    BridgeInstaller::installAll(context.get());
    return context;
}

// Everything the delegate heard, in order: "log:…", "warn:…", "error:…", "end:<text>"
// or "end:nil".
class RecordingDelegate : public ExecutorDelegate {
public:
    std::vector<std::string> events;
    int ends = 0;
    std::optional<std::string> lastError;

    void executorDidLog(Executor&, LogLevel level, const std::string& m) override {
        events.push_back((level == LogLevel::info ? "log:" : level == LogLevel::warning ? "warn:" : "error:") + m);
    }
    void executorDidRunScript(Executor&, const std::optional<std::string>& error) override {
        ++ends;
        lastError = error;
        events.push_back("end:" + error.value_or("nil"));
    }
    std::vector<std::string> logs() const {
        std::vector<std::string> result;
        for (const auto& e : events)
            if (e.rfind("end:", 0) != 0) result.push_back(e);
        return result;
    }
};

// One Executor with a recording delegate; its runs are given `request` (with the
// recording hooks unless a test names others) and their source and file.
class ScriptRun {
public:
    ScriptRun() : hooks(std::make_shared<RecordingHooks>()) {
        executor.setDelegate(&delegate);
        request.hooks = hooks;
    }
    ~ScriptRun() { executor.setDelegate(nullptr); }

    static Executor::FileInfo inlineInfo(const std::string& name = "Inline") {
        return Executor::FileInfo{std::nullopt, testHome(), name};
    }

    // Runs until the end is reported, then lets already queued work run, so a second
    // (wrong) end report would be seen. False when the run never ended.
    bool run(const std::string& source, const Executor::FileInfo& info = inlineInfo(), int timeoutMs = 5000) {
        const int before = delegate.ends;
        start(source, info);
        bool ended = runMainLoopUntil([&] { return delegate.ends > before; }, timeoutMs);
        settle();
        return ended;
    }
    // Starts a run of `source` with `request` and returns before it ran.
    void start(const std::string& source, const Executor::FileInfo& info = inlineInfo()) {
        RunRequest next = request;
        next.source = source;
        next.fileInfo = info;
        executor.execute(std::move(next));
    }
    // Runs queued work until nothing more is ready.
    static void settle() {
        for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    }

    RecordingDelegate delegate;
    std::shared_ptr<RecordingHooks> hooks;
    // What every run is given besides its source and file.
    RunRequest request;
    Executor executor;
};

}  // namespace velmora::test
