#pragma once
// Drives one Siri or Shortcuts run: collects what the script delivers through the Siri
// run context (output, spoken text, a value to show, a refusal) and, after a successful
// run, stores what to show for the intents UI process before it reports.

#include "VelmoraKit/intents/SiriUISpecification.h"
#include "VelmoraKit/intents/SiriUISpecificationManager.h"
#include "VelmoraKit/runcontexts/IntentScriptRunner.h"
#include "VelmoraKit/runtime/RunLimits.h"
#include "VelmoraKit/runcontexts/SiriExecutorHooks.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace velmora {

// Makes the execution of a Siri run: builds the Siri run context reporting to `delegate`,
// makes it the current run context, and the executor that runs the script. The runtime
// installs the real one; tests install fakes.
using SiriExecutionFactory =
    std::function<std::unique_ptr<IntentScriptExecution>(std::weak_ptr<SiriExecutorHooksDelegate> delegate)>;
void setSiriExecutionFactory(SiriExecutionFactory factory);
const SiriExecutionFactory& siriExecutionFactory();

struct SiriScriptRunnerFailure {
    std::variant<IntentScriptRunnerError, std::string> error;  // a run error, or a failed write
};

class SiriScriptRunnerDelegate {
public:
    virtual ~SiriScriptRunnerDelegate() = default;
    virtual void siriScriptRunnerDidFinish(const std::optional<std::string>& textToSpeak) = 0;
    virtual void siriScriptRunnerDidFail(const SiriScriptRunnerFailure& failure) = 0;
    virtual void siriScriptRunnerDidContinueInApp() = 0;
    virtual void siriScriptRunnerDidSetShortcutOutput(const nlohmann::json& output) = 0;
};

class SiriScriptRunner : public IntentScriptRunnerDelegate,
                         public SiriExecutorHooksDelegate,
                         public std::enable_shared_from_this<SiriScriptRunner> {
public:
    static constexpr double timeoutSeconds = kSiriRunSeconds;

    static std::shared_ptr<SiriScriptRunner> create(IntentScriptSource source, IntentScriptInputs inputs,
                                                    std::shared_ptr<IntentScriptLocator> locator = nullptr);

    std::weak_ptr<SiriScriptRunnerDelegate> delegate;
    std::shared_ptr<IntentScriptRunner> runner;

    void intentScriptRunnerDidFinish(IntentScriptRunner&) override;
    void intentScriptRunnerDidFail(IntentScriptRunner&, const IntentScriptRunnerError&) override;
    bool intentScriptRunnerShouldContinueInApp(IntentScriptRunner&) override { return true; }
    void intentScriptRunnerWillContinueInApp(IntentScriptRunner&) override;

    void siriExecutorHooksDidPresent(const intents::SiriUISpecification& specification) override;
    void siriExecutorHooksDidRefuse(SiriExecutorHooksErrorCase error) override;
    void siriExecutorHooksSpeak(const std::string& text) override;
    void siriExecutorHooksDidSetShortcutOutput(const nlohmann::json& output) override;
    void siriExecutorHooksDidCompleteScript() override;

private:
    SiriScriptRunner() = default;
    intents::SiriUISpecificationManager uiSpecificationManager_;
    std::optional<intents::SiriUISpecification> uiSpecification_;
    std::optional<std::string> textToSpeak_;
};

}  // namespace velmora
