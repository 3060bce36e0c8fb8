/*
 * ScriptRun points a real executor at a recording delegate and makes a recording hooks object
 * current. Its run() executes a source and turns the main loop until the delegate's end count
 * rises, after which a test reads what was stored. Logs and the end of a run arrive through the
 * delegate, while outputs, widgets, deprecations and completions arrive through the hooks. Nothing
 * is cleared between runs, so records from several runs on one object add up.
 */
#pragma once
// Runs small scripts through the real Executor and records what reaches its delegate
// and the current hooks.

#include "VelmoraKit/runtime/Executor.h"
#include "VelmoraKit/runtime/ExecutorHooks.h"
#include "support/TestSupport.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace velmora::test {

// Records the run-result and log operations; refuses nothing and presents nothing.
class RecordingHooks : public ExecutorHooks {
public:
    std::vector<std::string> deprecations;  // "api|version|message"
    // An empty optional here is a call made without a value; no call at all leaves the vector
    // shorter.
    std::vector<std::optional<NativeValue>> shortcutOutputs;
    std::vector<bool> widgetsSet;  // whether each setWidget call carried a widget
    std::vector<Dismissed> widgetDismissals;  // of previewed widgets, never called by the hooks
    int completions = 0;

    ExternalExecutorSource source() const override { return ExternalExecutorSource::hostApp; }
    std::shared_ptr<URLOpener> urlOpener() const override { return nullptr; }
    std::optional<Size> maximumReadImageSize() const override { return std::nullopt; }
    double currentLocationTimeout() const override { return 10; }
    // The dismissal callback is dropped uncalled, here and in the other empty present methods, so
    // a script waiting on one gets no answer from these hooks.
    void presentQuickLook(const std::string&, bool, Dismissed) override {}
    void presentPreview(const std::string&, bool, Dismissed) override {}
    void presentPreview(const PlatformImage&, bool, Dismissed) override {}
    void presentPreview(const JSONPreviewEntity&, bool, Dismissed) override {}
    void presentPreview(const std::shared_ptr<UITableBridge>&, bool, Dismissed) override {}
    void presentPreview(const std::shared_ptr<CalendarEventItem>&, bool, Dismissed) override {}
    // The one preview whose callback is kept: a test closes the preview itself by calling the
    // stored entry, at the moment it chooses.
    void presentPreview(const std::shared_ptr<WidgetData>&, WidgetFamily, Dismissed didDismiss) override {
        widgetDismissals.push_back(std::move(didDismiss));
    }
    void presentMailCompose(const std::optional<std::vector<std::string>>&, const std::optional<std::vector<std::string>>&,
                            const std::optional<std::vector<std::string>>&, const std::optional<std::string>&,
                            const std::optional<std::string>&, bool, const std::vector<std::shared_ptr<MailBridgeAttachment>>&,
                            const std::optional<std::string>&, ErrorCompletion) override {}
    void presentMessageCompose(const std::optional<std::vector<std::string>>&, const std::optional<std::string>&,
                               const std::optional<std::string>&, const std::vector<std::shared_ptr<MessageBridgeAttachment>>&,
                               ErrorCompletion) override {}
    void presentImagePicker(ImagePickerSource, std::function<void(Result<PlatformImage>)>) override {}
    std::shared_ptr<ExecutorHooksAlertBuilder> createAlertBuilder() override { return nullptr; }
    void presentActivitySheet(const NativeArray&, std::function<void(std::optional<std::string>, bool)>) override {}
    void presentDocumentPickerForOpeningFile(const std::vector<std::string>&, bool,
                                             std::function<void(Result<std::vector<std::string>>)>) override {}
    void presentDocumentPickerForSavingFile(const std::string&, std::function<void(Result<std::vector<std::string>>)>) override {}
    void presentDatePicker(DateMode, std::optional<Date>, std::optional<Date>, int64_t, std::optional<Date>,
                           std::function<void(Result<Date>)>) override {}
    void presentCountDownTimerPicker(double, int64_t, std::function<void(Result<double>)>) override {}
    void speak(const std::string&) override {}
    void createEvent(const std::shared_ptr<EventStore>&, std::function<void(std::shared_ptr<CalendarEventItem>)>) override {}
    void edit(const std::shared_ptr<CalendarEventItem>&, const std::shared_ptr<EventStore>&,
              std::function<void(std::shared_ptr<CalendarEventItem>)>) override {}
    void pickCalendars(const std::shared_ptr<EventStore>&, bool,
                       std::function<void(Result<std::vector<std::shared_ptr<CalendarItem>>>)>) override {}
    void dictate(const std::string&, std::function<void(Result<std::string>)>) override {}
    void presentWebsite(const std::string&, bool, bool, Dismissed) override {}
    void presentHTMLInWebView(const std::string&, const std::optional<std::string>&, std::optional<Size>, bool, Dismissed) override {}
    void presentFileInWebView(const std::string&, std::optional<Size>, bool, Dismissed) override {}
    void presentURLInWebView(const std::string&, std::optional<Size>, bool, Dismissed) override {}
    void presentWebView(WebKitWebView*, bool, Dismissed) override {}
    void openXCallbackURL(const std::string&, std::function<void(Result<std::map<std::string, std::string>>)>) override {}
    void setShortcutOutput(const std::optional<NativeValue>& output) override { shortcutOutputs.push_back(output); }
    // Only the presence of a widget is kept, so a call with a null pointer adds false and stays
    // distinct from no call.
    void setWidget(const std::shared_ptr<WidgetData>& widget) override { widgetsSet.push_back(widget != nullptr); }
    // A count rather than a flag, so a script completed twice shows as 2.
    void completeScript() override { ++completions; }
    bool addToViewHierarchy(GtkWidget*) override { return false; }
    void removeFromViewHierarchy(GtkWidget*) override {}
    // Log text is dropped here because RecordingDelegate already records the messages the executor
    // reports.
    void logMessage(const std::string&) override {}
    void logWarningMessage(const std::string&) override {}
    void logErrorMessage(const std::string&) override {}
    void logDeprecation(const std::string& apiName, const std::string& version, const std::optional<std::string>& message) override {
        // An absent message becomes a marker text, while an empty one leaves nothing after the
        // last bar, so a test can tell the two apart.
        deprecations.push_back(apiName + "|" + version + "|" + message.value_or("<none>"));
    }
    FeatureAllowance featureAllowanceForFileBookmarks() override { return FeatureAllowance::allowed(); }
    FeatureAllowance featureAllowanceForContactNotes() override { return FeatureAllowance::allowed(); }
};

// Everything the delegate heard, in order: "log:…", "warn:…", "error:…", "end:<text>"
// or "end:nil".
class RecordingDelegate : public ExecutorDelegate {
public:
    // One list for all kinds of event, so a test can check that a log line came before the end.
    std::vector<std::string> events;
    int ends = 0;
    // Empty both before the first run and after a run without error; check ends to tell these
    // apart.
    std::optional<std::string> lastError;

    void executorDidReceiveLogMessage(Executor&, const std::string& m) override { events.push_back("log:" + m); }
    void executorDidReceiveWarningLogMessage(Executor&, const std::string& m) override { events.push_back("warn:" + m); }
    void executorDidReceiveErrorLogMessage(Executor&, const std::string& m) override { events.push_back("error:" + m); }
    void executorDidRunScript(Executor&, const std::optional<std::string>& error) override {
        ++ends;
        lastError = error;
        // An error whose text is "nil" would give the same event as success; lastError still
        // separates them.
        events.push_back("end:" + error.value_or("nil"));
    }
    std::vector<std::string> logs() const {
        std::vector<std::string> result;
        // Searching backwards from position 0 tests only the prefix, so a logged "end:x", stored
        // as "log:end:x", is kept. Warnings and errors are kept too.
        for (const auto& e : events)
            if (e.rfind("end:", 0) != 0) result.push_back(e);
        return result;
    }
};

// One Executor with a recording delegate and hooks installed as the current hooks.
class ScriptRun {
public:
    ScriptRun() : hooks(std::make_shared<RecordingHooks>()) {
        executor.setDelegate(&delegate);
        // Set on the class and not on this executor, so constructing another ScriptRun replaces
        // these hooks as the current ones.
        ExecutorHooks::setCurrent(hooks);
    }
    ~ScriptRun() { executor.setDelegate(nullptr); }

    static Executor::FileInfo inlineInfo(const std::string& name = "Inline") {
        return Executor::FileInfo{std::nullopt, testHome(), name};
    }

    // Runs until the end is reported, then lets already queued work run, so a second
    // (wrong) end report would be seen. False when the run never ended.
    bool run(const std::string& source, const Executor::FileInfo& info = inlineInfo(), int timeoutMs = 5000) {
        // Taken before execute() so that an end reported during that call counts too. Comparing
        // with the earlier count lets one object run several scripts: with ends at 2, the wait
        // stops at 3.
        const int before = delegate.ends;
        executor.execute(source, info);
        bool ended = runMainLoopUntil([&] { return delegate.ends > before; }, timeoutMs);
        // Runs after a timeout as well. An end that arrives only now raises delegate.ends but
        // leaves the returned value false.
        settle();
        return ended;
    }
    // Runs queued work until nothing more is ready.
    static void settle() {
        // Null means the default context and FALSE means do not block, so a pass with nothing
        // ready returns at once. The limit of 20 keeps a source that always re-arms itself from
        // looping forever; timers due later are not waited for.
        for (int i = 0; i < 20; ++i) g_main_context_iteration(nullptr, FALSE);
    }

    // Must stay declared before executor, which is given this member's address: members are
    // destroyed in reverse order, so the delegate outlives the executor.
    RecordingDelegate delegate;
    std::shared_ptr<RecordingHooks> hooks;
    Executor executor;
};

}  // namespace velmora::test
