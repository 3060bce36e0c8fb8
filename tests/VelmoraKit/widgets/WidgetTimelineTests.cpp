// Timeline requests of the widget host, with the script runtime replaced by a fake that
// the tests drive, and a fixed clock.

#include "VelmoraKit/runcontexts/WidgetTimeline.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace velmora {
namespace {

using intents::RunScriptWidgetConfigurationIntent;

// The script run as the tests drive it: what the executor was asked, and the hooks'
// delegate through which a script would report.
struct FakeRun {
    // Weak, so that the fake does not keep the receiver of the hooks alive; report() and timeOut()
    // must lock it before use.
    std::weak_ptr<WidgetExecutorHooksDelegate> hooks;
    // Not owned: the unique_ptr handed out by the factory owns the execution. The pointer dangles
    // once released is true, so check that flag before using it.
    IntentScriptExecution* execution = nullptr;
    std::optional<IntentRunnerType> type;
    std::optional<IntentScriptInputs> inputs;
    // Stays empty until execute() is called, which tells a run that was only prepared from one
    // that was started.
    std::optional<std::string> executedSource;
    bool released = false;  // the provider let go of the run
};

struct FakeExecution : IntentScriptExecution {
    // Shared with the fixture's list of runs, so that the record, including the released flag set
    // by the destructor, can still be read after the execution is gone.
    std::shared_ptr<FakeRun> run;
    void prepare(const IntentRunnerType& t, const IntentScriptInputs& i) override {
        run->type = t;
        run->inputs = i;
    }
    void setScriptName(const std::string&) override {}
    // Only records the source and returns. The run stays open until the test reports an event,
    // finishes the script or fires the time-out.
    void execute(const std::string& source, const IntentScriptFileInfo&) override { run->executedSource = source; }
    ~FakeExecution() override { run->released = true; }
};

struct FakeScripts : IntentScriptLocator {
    std::map<std::string, std::string> scripts;
    Outcome find(const std::string& fileName, FoundScript& found) override {
        auto it = scripts.find(fileName);
        // A name that is not in the map leaves the result untouched. A script with blank text is
        // still reported as found, so the handling of empty scripts is left to the caller.
        if (it == scripts.end()) return Outcome::notFound;
        found.fileName = fileName;
        found.fileURL = "/scripts/" + fileName + ".js";
        found.text = it->second;
        return Outcome::found;
    }
    std::filesystem::path moduleDirectory() override { return "/scripts"; }
};

class WidgetTimelineTest : public testing::Test {
protected:
    void SetUp() override {
        // Each call appends one record, so the size of runs counts the executions created and
        // runs.back() is the latest one.
        setWidgetExecutionFactory([this](std::weak_ptr<WidgetExecutorHooksDelegate> hooks) {
            auto run = std::make_shared<FakeRun>();
            run->hooks = hooks;
            runs.push_back(run);
            auto execution = std::make_unique<FakeExecution>();
            execution->run = run;
            // The raw pointer must be taken before the unique_ptr is returned and ownership leaves
            // this function.
            run->execution = execution.get();
            return execution;
        });
        scripts->scripts = {{"Weather", "Script.setWidget(w)"}, {"Empty", " \n\t "}};
        // The clock reads the member at each call, so a test that changes the time affects later
        // entries. The locator is shared as well, so scripts added to its map after this point can
        // be found.
        provider = WidgetTimelineProvider::create([this] { return now; }, scripts);
    }
    // The factory is held outside the fixture and captures this; it must be cleared before the
    // fixture is destroyed.
    void TearDown() override { setWidgetExecutionFactory(nullptr); }

    static RunScriptWidgetConfigurationIntent configured(std::optional<std::string> fileName,
                                                         std::optional<std::string> parameter = std::nullopt) {
        RunScriptWidgetConfigurationIntent intent;
        // One string fills all three fields, so a test cannot tell which of them the provider
        // reads. Without a file name the field stays unset, which stands for a widget with no
        // chosen script.
        if (fileName) intent.scriptFile = intents::ScriptFile{*fileName, *fileName, *fileName};
        intent.parameter = std::move(parameter);
        return intent;
    }

    // Requests a timeline and collects every delivery of it.
    std::shared_ptr<std::vector<WidgetTimeline>> request(const std::string& fileName,
                                                         WidgetFamily family = WidgetFamily::systemMedium) {
        // The callback shares ownership of the list, so a delivery that comes after this function
        // has returned still has a place to go. A list instead of a single value makes a repeated
        // delivery visible.
        auto delivered = std::make_shared<std::vector<WidgetTimeline>>();
        provider->getTimeline(configured(fileName), family,
                              [delivered](const WidgetTimeline& t) { delivered->push_back(t); });
        return delivered;
    }

    // Reports of a script whose run was already released reach nobody, as in the host.
    void report(const std::function<void(WidgetExecutorHooksDelegate&)>& event) {
        // The locked pointer keeps the receiver alive while it handles the event, even if that
        // event makes the provider drop the run.
        if (auto h = runs.back()->hooks.lock()) event(*h);
    }
    void finishScript(std::optional<std::string> error = std::nullopt) {
        // A released run has destroyed its execution, so calling through the pointer would be
        // undefined; the steps that follow a refused alert may get here.
        if (!runs.back()->released) runs.back()->execution->didRunScript(error);
    }
    // The 30-second time-out of the run in progress fires.
    void timeOut() {
        // The hooks' receiver is also the object that holds the runner, which is how the test
        // reaches it. A failed assertion here leaves only this helper, and the calling test goes
        // on.
        auto owner = std::dynamic_pointer_cast<WidgetScriptRunner>(runs.back()->hooks.lock());
        ASSERT_TRUE(owner);
        // Calls the time-out handler directly, so no test has to wait for the real delay.
        owner->runner->runnerDidTimeout();
    }

    WidgetInstant now = instantFromUnixSeconds(1700000000);
    std::shared_ptr<FakeScripts> scripts = std::make_shared<FakeScripts>();
    // In order of creation. A request that is still queued, or that ends without an execution, has
    // no entry here.
    std::vector<std::shared_ptr<FakeRun>> runs;
    std::shared_ptr<WidgetTimelineProvider> provider;
};

// The URL doubles as a label: tests recognize which widget was delivered by comparing openURL.
WidgetData widgetWith(std::optional<std::string> url, std::optional<double> refreshUnixSeconds = std::nullopt) {
    ListWidgetData list;
    list.openURL = std::move(url);
    if (refreshUnixSeconds) list.refreshAfterDate = instantFromUnixSeconds(*refreshUnixSeconds);
    return WidgetData(list);
}

TEST_F(WidgetTimelineTest, EachOutcomeGivesTwoEntriesReloadingAtTheEnd) {
    enum class Step { setWidget, setWidgetAgain, setRefreshingWidget, clearWidget, complete, finish, fail, alert, timeout };
    struct Case {
        const char* name;
        std::string script;
        // Played in order after the request. A case with no steps expects its timeline to arrive
        // during the request itself.
        std::vector<Step> steps;
        WidgetView::Kind kind;
        std::string text;               // error text, or the widget URL of the content shown
        // Applies when the widget names no refresh date. The refreshing case overrides it with
        // 3600, because its widget asks for 1700000000 + 3600.
        double secondEntryAfter = 300;  // seconds after now
    };
    const std::string timeout = "Received timeout when running script.";
    const std::string noWidget = "Call Script.setWidget() to set the content of the widget.";
    const Case cases[] = {
        {"widget then end", "Weather", {Step::setWidget, Step::finish}, WidgetView::Kind::content, "first"},
        {"end then widget", "Weather", {Step::finish, Step::setWidget}, WidgetView::Kind::content, "first"},
        {"refresh date of the widget", "Weather", {Step::setRefreshingWidget, Step::finish}, WidgetView::Kind::content,
         "refreshing", 3600},
        {"the last widget wins", "Weather", {Step::setWidget, Step::setWidgetAgain, Step::finish},
         WidgetView::Kind::content, "second"},
        {"a cleared widget waits for the time-out", "Weather",
         {Step::setWidget, Step::clearWidget, Step::finish, Step::timeout}, WidgetView::Kind::error, timeout},
        {"complete without widget", "Weather", {Step::complete, Step::finish}, WidgetView::Kind::error, noWidget},
        {"a script error", "Weather", {Step::setWidget, Step::fail}, WidgetView::Kind::error, "TypeError: x is undefined"},
        {"a refused alert ends at once", "Weather", {Step::alert, Step::setWidget, Step::finish},
         WidgetView::Kind::error, "Alerts are not supported in a widget."},
        {"no result at all", "Weather", {Step::finish, Step::timeout}, WidgetView::Kind::error, timeout},
        {"unknown script", "Nothing", {}, WidgetView::Kind::error, "Script not found."},
        {"empty script", "Empty", {}, WidgetView::Kind::error, noWidget},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Makes runs.back() refer to this case's run. The unknown and the empty script may create
        // none, which is harmless because they have no steps that would touch the list.
        runs.clear();
        auto delivered = request(c.script);
        for (Step step : c.steps) {
            switch (step) {
            case Step::setWidget: report([](auto& h) { h.widgetExecutorHooksDidSetWidget(widgetWith("first")); }); break;
            case Step::setWidgetAgain:
                report([](auto& h) { h.widgetExecutorHooksDidSetWidget(widgetWith("second")); });
                break;
            case Step::setRefreshingWidget:
                report([](auto& h) { h.widgetExecutorHooksDidSetWidget(widgetWith("refreshing", 1700000000 + 3600)); });
                break;
            case Step::clearWidget: report([](auto& h) { h.widgetExecutorHooksDidSetWidget(std::nullopt); }); break;
            case Step::complete: report([](auto& h) { h.widgetExecutorHooksDidCompleteScript(); }); break;
            case Step::finish: finishScript(); break;
            case Step::fail: finishScript(std::string("TypeError: x is undefined")); break;
            case Step::alert:
                report([](auto& h) { h.widgetExecutorHooksDidFail(WidgetExecutorHooksErrorCase::alertBuilderNotSupported); });
                break;
            case Step::timeout:
                // Finishing without a widget, or after the widget was cleared, must leave the
                // request open, since a widget may still be reported later.
                EXPECT_TRUE(delivered->empty()) << "nothing before the time-out";
                timeOut();
                break;
            }
        }
        // Must stop the test on failure, because front() on an empty list is undefined. It also
        // catches a second delivery caused by steps that come after the outcome is settled.
        ASSERT_EQ(delivered->size(), 1u) << "exactly one timeline per request";
        const auto& timeline = delivered->front();
        EXPECT_EQ(timeline.policy, WidgetTimelineReloadPolicy::atEnd);
        ASSERT_EQ(timeline.entries.size(), 2u);
        EXPECT_EQ(timeline.entries[0].date, now);
        // With the default the second entry lies at 1700000300; for the refreshing widget it lies
        // at 1700003600.
        EXPECT_DOUBLE_EQ(unixSeconds(timeline.entries[1].date), 1700000000 + c.secondEntryAfter);
        for (const auto& entry : timeline.entries) {
            EXPECT_EQ(entry.view.kind(), c.kind);
            if (c.kind == WidgetView::Kind::error) EXPECT_EQ(entry.view.errorText(), c.text);
            else EXPECT_EQ(entry.view.data().list()->openURL, c.text);
        }
        // The provider is shared by all cases, so a run left open here would make the next case's
        // request wait in the queue.
        EXPECT_FALSE(provider->isRunning());
    }
}

TEST_F(WidgetTimelineTest, WithoutAScriptTheSelectScriptEntryArrivesAtOnceEvenWhileOthersWait) {
    // Left unfinished on purpose, to keep the provider busy while the next request comes in.
    auto first = request("Weather");
    ASSERT_TRUE(provider->isRunning());
    std::vector<WidgetTimeline> unconfigured;
    provider->getTimeline(configured(std::nullopt), WidgetFamily::systemSmall,
                          [&](const WidgetTimeline& t) { unconfigured.push_back(t); });
    // Checked straight after the call, so the delivery must happen inside getTimeline and not
    // after the running script.
    ASSERT_EQ(unconfigured.size(), 1u);
    EXPECT_EQ(unconfigured[0].policy, WidgetTimelineReloadPolicy::never);
    ASSERT_EQ(unconfigured[0].entries.size(), 1u);
    EXPECT_EQ(unconfigured[0].entries[0].view.kind(), WidgetView::Kind::selectScript);
    EXPECT_EQ(unconfigured[0].entries[0].date, now);
    EXPECT_TRUE(first->empty());
    // The request must not have been put in the queue either, on top of being answered.
    EXPECT_EQ(provider->queuedRequestCount(), 0u);
}

TEST_F(WidgetTimelineTest, RequestsAreServedFirstInFirstOutOneRunAtATime) {
    std::vector<std::string> order;
    for (std::string name : {"A", "B", "C"}) {
        scripts->scripts[name] = "Script.complete()";
        // The name is captured by value because the loop variable is gone by the time the later
        // callbacks run.
        provider->getTimeline(configured(name), WidgetFamily::systemSmall,
                              [&order, name](const WidgetTimeline&) { order.push_back(name); });
    }
    EXPECT_EQ(runs.size(), 1u) << "B and C wait";
    EXPECT_EQ(provider->queuedRequestCount(), 2u);
    for (size_t i = 0; i < 3; ++i) {
        // Finishing a run must start the next one before finishScript() returns, so that
        // runs.back() is the current run in each pass. In the second pass, for example, there are
        // two runs and one delivery.
        ASSERT_EQ(runs.size(), i + 1);
        EXPECT_EQ(order.size(), i);
        report([](auto& h) { h.widgetExecutorHooksDidSetWidget(widgetWith(std::nullopt)); });
        finishScript();
    }
    EXPECT_EQ(order, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_FALSE(provider->isRunning());
}

TEST_F(WidgetTimelineTest, TheRunKnowsItIsAWidgetOfItsFamilyAndGetsItsParameter) {
    provider->getTimeline(configured("Weather", "Berlin"), WidgetFamily::systemLarge, [](const WidgetTimeline&) {});
    ASSERT_EQ(runs.size(), 1u);
    ASSERT_TRUE(runs[0]->type && runs[0]->inputs);
    EXPECT_EQ(runs[0]->type->kind, IntentRunnerType::Kind::widget);
    EXPECT_EQ(runs[0]->type->widgetFamily, "systemLarge");
    EXPECT_EQ(runs[0]->inputs->widgetParameter, "Berlin");
    EXPECT_EQ(runs[0]->executedSource, "Script.setWidget(w)");

    // Queued behind the first request, so its run appears only after the two calls below have
    // ended that one.
    provider->getTimeline(configured("Weather"), WidgetFamily::systemSmall, [](const WidgetTimeline&) {});
    report([](auto& h) { h.widgetExecutorHooksDidCompleteScript(); });
    finishScript();
    ASSERT_EQ(runs.size(), 2u);
    // The parameter belongs to its request: "Berlin" from the first run must not carry over.
    EXPECT_FALSE(runs[1]->inputs->widgetParameter);
}

TEST_F(WidgetTimelineTest, PlaceholderAndSnapshotAreTheSameEntry) {
    auto placeholder = provider->placeholder(WidgetFamily::systemMedium);
    EXPECT_EQ(placeholder.view.kind(), WidgetView::Kind::placeholder);
    EXPECT_EQ(placeholder.date, now);
    std::optional<WidgetTimelineEntry> snapshot;
    provider->getSnapshot(WidgetFamily::systemMedium, [&](const WidgetTimelineEntry& e) { snapshot = e; });
    // The callback must have run before getSnapshot returned, as nothing here waits for it.
    ASSERT_TRUE(snapshot);
    EXPECT_EQ(snapshot->view.kind(), WidgetView::Kind::placeholder);
}

TEST(WidgetTimelineJSON, EntriesCarryDateKindErrorTextAndWidgetURL) {
    WidgetTimeline timeline;
    timeline.entries = {{instantFromUnixSeconds(1700000000), WidgetView::content(widgetWith("https://e.com"))},
                        {instantFromUnixSeconds(1700000300.5), WidgetView::error("Script not found.")}};
    // Both dates are exact in a double, and the JSON library compares integers and floating-point
    // numbers by value, so the whole number matches too. The URL is escaped down to its dot, which
    // becomes %2E. The policy was not set above, so atEnd is also the default being checked.
    nlohmann::json expected = {
        {"policy", "atEnd"},
        {"entries",
         {{{"date", 1700000000}, {"view", "content"}, {"text", nullptr}, {"widgetURL", "velmora://widget/openURL?url=https%3A%2F%2Fe%2Ecom"}},
          {{"date", 1700000300.5}, {"view", "error"}, {"text", "Script not found."}, {"widgetURL", nullptr}}}}};
    EXPECT_EQ(timeline.toJSON(), expected);
    timeline.policy = WidgetTimelineReloadPolicy::never;
    EXPECT_EQ(timeline.toJSON()["policy"], "never");
}

}  // namespace
}  // namespace velmora
