#include "VelmoraKit/runtime/Executor.h"

#include "VelmoraKit/runtime/VirtualMachineStart.h"

#include "VelmoraKit/core/ShownText.h"
#include "VelmoraKit/runtime/Arguments.h"

#include "VelmoraKit/runtime/ExecutionTimeLimit.h"
#include "VelmoraKit/runtime/GlobalFunctions.h"
#include "VelmoraKit/runtime/LifetimeManager.h"
#include "VelmoraKit/runtime/RuntimeValues.h"
#include "VelmoraKit/runtime/ScriptPosition.h"
#include "VelmoraKit/runtime/ScriptWrapper.h"
#include "VelmoraKit/runtime/StoreWrites.h"
#include "platform/MainQueue.h"

namespace velmora {

namespace {

std::string stretchStopText(double seconds) {
    char text[32];
    g_ascii_formatd(text, sizeof text, "%g", seconds);
    return std::string("Error: The script was stopped because it ran for more than ") + text + " seconds without a pause.";
}

}  // namespace

class Executor::ContextDelegate final : public VelmoraJSContextDelegate,
                                         public std::enable_shared_from_this<Executor::ContextDelegate> {
public:
    explicit ContextDelegate(Executor& executor) : executor_(executor) {}

    Executor& executor() { return executor_; }

    // The run's end for a stop that no exception report told of.
    void reportUnreportedStop() {
        Executor& e = executor_;
        if (!e.stoppedBy_) return;
        const RunStop stop = *std::exchange(e.stoppedBy_, std::nullopt);
        e.didReceiveException_ = true;
        e.mainContext_.reset();
        e.memoryLimit_.reset();
        e.restoreIdleTimer();
        e.wasStoppedByALimit_ = true;
        reportEnd(e.stopText(stop));
    }

    void velmoraJSContextDidReceiveException(VelmoraJSContext&, JSCValue* exception, const ScriptFileInfo& moduleFileInfo,
                                             bool isMainModule) override {
        executor_.didReceiveException(exception, moduleFileInfo, isMainModule);
    }
    void velmoraJSContextDidLog(VelmoraJSContext&, LogLevel level, const std::string& message) override {
        if (auto* d = executor_.delegate_) d->executorDidLog(executor_, level, message);
    }
    void velmoraJSContextDidRunScript(VelmoraJSContext& context, JSCValue*, JSCValue* error) override {
        executor_.didRunScript(context, error);
    }

    // Tells the executor's delegate that the run ended, once the store writes the run
    // started have finished (StoreWrites.h): a script need not await them, and a process
    // that ends with its run must not lose them. Later reports of the run keep their
    // order behind the first.
    void reportEnd(const std::optional<std::string>& errorMessage) {
        endReports_.push_back(errorMessage);
        if (endReports_.size() > 1) return;
        std::weak_ptr<ContextDelegate> weakSelf = weak_from_this();
        std::weak_ptr<RunScope> scope = executor_.runScope_;
        executor_.runScope_->state<StoreWrites>()->whenFinished(
            StoreWrites::maximumWait, [weakSelf, scope](std::vector<std::string> unfinished) {
                auto self = weakSelf.lock();
                // The Executor is gone, or the run was cleaned up: nobody hears of it any more.
                if (!self || scope.lock() != self->executor_.runScope_) return;
                Executor& executor = self->executor_;
                for (const auto& write : unfinished)
                    if (auto* d = executor.delegate_)
                        d->executorDidLog(
                            executor, LogLevel::warning, "The run ended before " + write + " had finished (after waiting " +
                                          std::to_string(StoreWrites::maximumWait.count() / 1000) +
                                          " seconds): it may not have happened.");
                auto reports = std::exchange(self->endReports_, {});
                for (const auto& report : reports)
                    if (auto* d = executor.delegate_) d->executorDidRunScript(executor, report);
                // A run stopped between calls into the engine still has its timers and
                // promises, which would go on taking memory: the run is over for good.
                if (std::exchange(executor.endScopeAfterReport_, false) && scope.lock() == executor.runScope_)
                    executor.runScope_->end();
            });
    }
    // A run that is cleaned up reports nothing more.
    void forgetEndReports() { endReports_.clear(); }

private:
    Executor& executor_;
    // End reports of the latest run not yet given to the delegate.
    std::vector<std::optional<std::string>> endReports_;
};

Executor::Executor(IdleTimerController* idleTimerController)
    : idleTimerController_(idleTimerController), contextDelegate_(std::make_shared<ContextDelegate>(*this)) {}

Executor::~Executor() {
    contextDelegate_.reset();  // contexts still alive report to no one
    runScope_->end();
    mainContext_.reset();
    releaseEarlierRun();
}

namespace {

std::shared_ptr<Arguments> argumentsOf(const RunArguments& given) {
    auto arguments = std::make_shared<Arguments>();
    for (const auto& item : given.inputItems) {
        arguments->inputItems.push_back(std::visit(
            [](const auto& v) -> ActionExtensionArgument {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, ScriptInputItem::PlainText>) return {ActionExtensionArgument::PlainText{v.text}};
                else if constexpr (std::is_same_v<V, ScriptInputItem::Image>) return {ActionExtensionArgument::Image{v.image}};
                else if constexpr (std::is_same_v<V, ScriptInputItem::URL>) return {ActionExtensionArgument::URL{v.text}};
                else return {ActionExtensionArgument::FileURL{v.path}};
            },
            item.value));
    }
    arguments->rawQueryParameters = given.queryParameters;
    arguments->rawSiriShortcutArguments = given.siriShortcutArguments;
    arguments->rawShortcutParameters = given.shortcutParameters;
    arguments->rawWidgetParameter = given.widgetParameter;
    return arguments;
}

}  // namespace

void Executor::execute(RunRequest request) {
    cleanUp();
    if (idleTimerController_) {
        wasIdleTimerDisabledBeforeRunningScript_ = idleTimerController_->isIdleTimerDisabled();
        idleTimerController_->setIdleTimerDisabled(true);
    }
    VirtualMachineStart::willCreateVirtualMachine();
    GRef<JSCVirtualMachine> vm = adoptGRef(jsc_virtual_machine_new());
    auto cache = std::make_shared<ModuleCache>();
    lastModuleCache_ = cache;
    mainContext_ = VelmoraJSContext::create(request.fileInfo, {}, vm.get(), cache);
    executionTimeLimit_ = stretchLimitOfRun(request.executionTimeLimit);
    memoryLimitBytes_ = request.memoryGrowthLimit.value_or(0);
    {
        std::weak_ptr<ContextDelegate> weakDelegate = contextDelegate_;
        // The scope names the run: each execute() starts a new one.
        std::weak_ptr<RunScope> run = runScope_;
        // Weakly: the machine keeps the callback, and the context keeps the machine.
        auto context = std::shared_ptr<GWeakRef>(new GWeakRef, [](GWeakRef* ref) {
            g_weak_ref_clear(ref);
            delete ref;
        });
        g_weak_ref_init(context.get(), mainContext_.get());
        if (request.memoryGrowthLimit)
            memoryLimit_ = std::make_shared<RunMemoryLimit>(*request.memoryGrowthLimit, [this, weakDelegate, run] {
                if (!weakDelegate.expired()) stopForMemory(run);
            });
        // Weakly: the machine keeps asking after the run has ended and its limit is gone.
        std::function<bool()> memoryPassed;
        if (memoryLimit_)
            memoryPassed = [limit = std::weak_ptr<RunMemoryLimit>(memoryLimit_)] {
                auto held = limit.lock();
                return held && held->isPassed();
            };
        limitStretches(mainContext_.get(), *executionTimeLimit_, memoryPassed, [this, weakDelegate, run, context](RunStop stop) {
            if (weakDelegate.expired()) return;
            stoppedBy_ = stop;
            // Whatever else the run has pending would go on taking memory.
            if (stop == RunStop::memory) endScopeAfterReport_ = true;
            // A stretch of microtasks ends with no exception the run hears of: once the
            // engine has returned, the stop is reported unless an exception report was.
            platform::MainQueue::async([weakDelegate, run, context] {
                auto delegate = weakDelegate.lock();
                auto scope = run.lock();
                if (!delegate || !scope || scope != delegate->executor().runScope_) return;
                // The engine keeps such a stop until a call into the machine takes it, and
                // until then reads no value (a line logged before it would be empty). A
                // call takes it as an exception, which reports the stop as any does.
                if (delegate->executor().stoppedBy_) {
                    GRef<JSCContext> ctx(static_cast<JSCContext*>(g_weak_ref_get(context.get())), adopt);
                    if (ctx) js::adopt(jsc_context_evaluate(ctx.get(), "undefined", -1));
                }
                delegate->reportUnreportedStop();
            });
        });
    }

    runScope_->scriptName = request.scriptName;
    runScope_->shownScriptName = shownFileName(request.scriptName);
    runScope_->hooks = request.hooks;
    if (request.arguments.openedNotification)
        runScope_->openedNotification =
            std::make_shared<const platform::DeliveredNotification>(std::move(*request.arguments.openedNotification));
    auto arguments = argumentsOf(request.arguments);
    if (arguments->rawShortcutParameters) {
        for (const auto& parameter : *arguments->rawShortcutParameters)
            if (auto* file = std::get_if<RunScriptIntentInputParameter::FileURL>(&parameter.value))
                runScope_->accessInputFile(file->path);
    }
    for (const auto& item : arguments->inputItems)
        if (auto* file = std::get_if<ActionExtensionArgument::FileURL>(&item.value))
            runScope_->accessInputFile(file->path);

    fileInfo_ = request.fileInfo;
    VelmoraJSContext* context = VelmoraJSContext::from(mainContext_.get());
    context->delegate = contextDelegate_;
    context->config = std::make_shared<ScriptRunConfig>(request.config);
    context->arguments = std::move(arguments);
    context->runScope = runScope_;
    std::weak_ptr<ContextDelegate> weakSelf = contextDelegate_;
    GRef<JSCContext> runContext = mainContext_;
    // The engine cannot take text that is not UTF-8 (a Latin-1 byte in a comment), so
    // such a source is decoded first, whichever way it reached the run.
    context->prepare([this, weakSelf, runContext, source = js::sourceText(request.source)] {
        if (weakSelf.expired()) return;  // the Executor is gone
        evaluateRun(runContext, source);
    });
}

void Executor::evaluateRun(const GRef<JSCContext>& context, const std::string& source) {
    // A newer execute() replaced this run while it was preparing: its source must not
    // be evaluated into the newer run's state.
    if (context != mainContext_) return;
    if (!didReceiveException_) ScriptWrapper::evaluate(context.get());
    GRef<JSCValue> run;
    if (!didReceiveException_) run = evaluateWrappedSource(context.get(), wrappedSource(source), source);
    // The driver's own lines are no lines of the script: an error raised there (an
    // unsupported return value) is reported without a position. It gets the script's
    // function and the native end of the run as arguments: neither has a global name a
    // script could see or replace.
    if (didReceiveException_ || !js::isFunction(run.get())) return;
    OwnedValue driver = js::evaluateRuntimeSource(context.get(), driverSource());
    OwnedValue didRun = js::runtimeValue(context.get(), "didRun");
    OwnedValue stretch = js::runtimeValue(context.get(), "stretch");
    if (js::isFunction(driver.get()))
        js::adopt(jsc_value_function_call(driver.get(), JSC_TYPE_VALUE, run.get(), JSC_TYPE_VALUE, didRun.get(),
                                          JSC_TYPE_VALUE, stretch.get(), G_TYPE_NONE));
}

std::string Executor::wrappedSource(const std::string& source) {
    // An unnamed function expression, so the script's function takes no name a script
    // could see, call or replace; after "0," rather than in parentheses, so that nothing
    // follows its closing brace and a script that ends inside a block still meets the end
    // of the text there.
    return "0, async function () {\n" + source + "\n}";
}

const std::string& Executor::driverSource() {
    static const std::string driver =
        "(function(run, didRun, stretch) { if (stretch) stretch(); run().then(returnValue => {\n"
        "  let hasShortcutOutput = Script.shortcutOutput() != null\n"
        "  let hasReturnValue = (typeof returnValue) !== \"undefined\"\n"
        "  if (hasReturnValue && !hasShortcutOutput) {\n"
        "    Script.setShortcutOutput(returnValue)\n"
        "  }\n"
        "  didRun(returnValue, undefined)\n"
        "}).catch(err => {\n"
        "  dispatch(function() {\n"
        "    didRun(undefined, err)\n"
        "    throw err\n"
        "  })\n"
        "}) })";
    return driver;
}

void Executor::didReceiveException(JSCValue* exception, const FileInfo& moduleFileInfo, bool isMainModule) {
    didReceiveException_ = true;
    mainContext_.reset();
    memoryLimit_.reset();
    restoreIdleTimer();
    std::string text = errorText(exception, moduleFileInfo.fileName, isMainModule);
    if (stoppedBy_) {
        wasStoppedByALimit_ = true;
        text = stopText(*std::exchange(stoppedBy_, std::nullopt));
    } else if (auto cap = glibPathStretchLimit(); cap && isStretchEnding(exception)) {
        // On the GLib path the process's cap stopped it, whatever limit the run was given.
        wasStoppedByALimit_ = true;
        text = stretchStopText(*cap);
    }
    contextDelegate_->reportEnd(text);
}

std::string Executor::stopText(RunStop stop) const {
    if (stop == RunStop::memory) return "Error: " + outOfMemoryMessage(memoryLimitBytes_);
    return stretchStopText(executionTimeLimit_.value_or(0));
}

void Executor::stopForMemory(const std::weak_ptr<RunScope>& run) {
    // The run ended meanwhile, or the engine's watchdog stopped it and its report is on its way.
    if (run.lock() != runScope_ || !mainContext_ || stoppedBy_) return;
    // Between calls into the engine (the script awaits, or runs on the GLib path): the
    // run ends here, as a stop the engine reported would end it.
    stoppedBy_ = RunStop::memory;
    endScopeAfterReport_ = true;
    contextDelegate_->reportUnreportedStop();
}

void Executor::didRunScript(VelmoraJSContext& context, JSCValue* error) {
    if (didReceiveException_) return;
    restoreIdleTimer();
    mainContext_.reset();
    memoryLimit_.reset();
    std::optional<std::string> text;
    if (error) text = errorText(error, context.fileInfo().fileName, true);
    contextDelegate_->reportEnd(text);
}

std::string Executor::errorText(JSCValue* exception, const std::optional<std::string>& fileName, bool isMainModule) {
    std::string text;
    std::optional<std::string> description;
    if (!exception) {
        text = "Unknown error";
    } else {
        // Reading the parts of a thrown object runs its script code (getters, a proxy's
        // traps). What that code throws is no new exception of the run: reported, it
        // would end the run again from inside this report. A part that cannot be read
        // counts as absent.
        JSCContext* ctx = jsc_value_get_context(exception);
        jsc_context_push_exception_handler(
            ctx, [](JSCContext* c, JSCException*, gpointer) { jsc_context_clear_exception(c); }, nullptr, nullptr);
        struct PopHandler {
            JSCContext* ctx;
            ~PopHandler() { jsc_context_pop_exception_handler(ctx); }
        } popHandler{ctx};
        text = "Error";
        std::string string = js::toString(exception);
        const std::string prefix = "Error: ";
        if (string.compare(0, prefix.size(), prefix) == 0) string.erase(0, prefix.size());
        description = string;
        if (jsc_value_is_object(exception) && !js::isRuntimePosition(exception)) {
            OwnedValue line = js::property(exception, "line");
            if (!jsc_value_is_undefined(line.get())) {
                // The first line of the evaluated piece is the wrapper's own line.
                const int n = int(jsc_value_to_int32(line.get())) - 1;
                if (n >= 1) {
                    text += " on line " + std::to_string(n);
                    OwnedValue column = js::property(exception, "column");
                    if (!jsc_value_is_undefined(column.get())) text += ":" + js::toString(column.get());
                }
            }
        }
    }
    if (fileName && !isMainModule) text += " in " + *fileName + " module";
    text += ":";
    if (description) text += " " + *description;
    return text;
}

void Executor::restoreIdleTimer() {
    if (idleTimerController_) idleTimerController_->setIdleTimerDisabled(wasIdleTimerDisabledBeforeRunningScript_);
}

void Executor::releaseEarlierRun() {
    if (auto cache = lastModuleCache_.lock()) cache->clear();
    lastModuleCache_.reset();
}

void Executor::cleanUp() {
    didReceiveException_ = false;
    contextDelegate_->forgetEndReports();
    stoppedBy_.reset();
    wasStoppedByALimit_ = false;
    endScopeAfterReport_ = false;
    memoryLimit_.reset();
    // Replaced before the old scope ends, so a clean-up that reaches this Executor
    // already sees the next run's scope.
    auto endedScope = std::exchange(runScope_, RunScope::make());
    endedScope->end();
    restoreIdleTimer();
    releaseEarlierRun();
}

}  // namespace velmora
