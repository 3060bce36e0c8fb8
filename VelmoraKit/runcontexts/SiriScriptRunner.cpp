/*
 * Runs one script for Siri and reports its outcome after anything to show has been stored. The
 * installed factory makes the execution, an IntentScriptRunner drives it, and the hooks fill the
 * text and specification fields while the script runs. The runner's end callback reads those
 * fields, so the hooks have to report before it.
 */
#include "VelmoraKit/runcontexts/SiriScriptRunner.h"

#include "platform/MainQueue.h"

namespace velmora {

namespace {
SiriExecutionFactory& factoryStorage() {
    static SiriExecutionFactory factory;
    return factory;
}
}  // namespace

void setSiriExecutionFactory(SiriExecutionFactory factory) { factoryStorage() = std::move(factory); }
const SiriExecutionFactory& siriExecutionFactory() { return factoryStorage(); }

std::shared_ptr<SiriScriptRunner> SiriScriptRunner::create(IntentScriptSource source, IntentScriptInputs inputs,
                                                           std::shared_ptr<IntentScriptLocator> locator) {
    // The private constructor rules out make_shared. The shared_ptr comes first because the weak
    // pointers handed out below are made from it.
    auto self = std::shared_ptr<SiriScriptRunner>(new SiriScriptRunner());
    const auto& factory = siriExecutionFactory();
    if (!factory) throw std::logic_error("No script runtime is installed for Siri runs.");
    auto execution = factory(std::weak_ptr<SiriExecutorHooksDelegate>(self));
    self->runner = IntentScriptRunner::create(IntentRunnerType::siri(), std::move(source), std::move(inputs),
                                              std::move(execution), timeoutSeconds, std::move(locator));
    // The back reference is weak because this object owns the runner; a strong one would keep both
    // alive for ever. The caller has to hold the returned pointer for as long as it wants reports.
    self->runner->delegate = std::weak_ptr<IntentScriptRunnerDelegate>(self);
    return self;
}

void SiriScriptRunner::intentScriptRunnerDidFinish(IntentScriptRunner&) {
    if (!uiSpecification_) {
        if (auto d = delegate.lock()) d->siriScriptRunnerDidFinish(textToSpeak_);
        return;
    }
    std::weak_ptr<SiriScriptRunner> weak = weak_from_this();
    uiSpecificationManager_.write(*uiSpecification_, [weak](std::optional<std::string> error) {
        // The answer is given on the main thread, where the runner's state lives.
        platform::MainQueue::async([weak, error] {
            auto self = weak.lock();
            if (!self) return;
            auto d = self->delegate.lock();
            if (!d) return;
            // A failed write turns a finished run into a failure that carries the write's message,
            // and the spoken text is not delivered.
            if (error) d->siriScriptRunnerDidFail(SiriScriptRunnerFailure{*error});
            else d->siriScriptRunnerDidFinish(self->textToSpeak_);
        });
    });
}

void SiriScriptRunner::intentScriptRunnerDidFail(IntentScriptRunner&, const IntentScriptRunnerError& error) {
    if (auto d = delegate.lock()) d->siriScriptRunnerDidFail(SiriScriptRunnerFailure{error});
}

void SiriScriptRunner::intentScriptRunnerWillContinueInApp(IntentScriptRunner&) {
    if (auto d = delegate.lock()) d->siriScriptRunnerDidContinueInApp();
}

void SiriScriptRunner::siriExecutorHooksDidPresent(const intents::SiriUISpecification& specification) {
    runner->setHaveReceivedResult();
    // The last value wins: a later present replaces an earlier one or a refusal's text, and a
    // later refusal replaces a presented value.
    uiSpecification_ = specification;
}

void SiriScriptRunner::siriExecutorHooksDidRefuse(SiriExecutorHooksErrorCase error) {
    // Not a result: the refusal's text is only what Siri shows unless something replaces it.
    uiSpecification_ = intents::SiriUISpecification{intents::SiriUISpecification::PreviewString{description(error)}};
}

void SiriScriptRunner::siriExecutorHooksSpeak(const std::string& text) {
    runner->setHaveReceivedResult();
    textToSpeak_ = text;
}

void SiriScriptRunner::siriExecutorHooksDidSetShortcutOutput(const nlohmann::json& output) {
    runner->setHaveReceivedResult();
    if (auto d = delegate.lock()) d->siriScriptRunnerDidSetShortcutOutput(output);
}

void SiriScriptRunner::siriExecutorHooksDidCompleteScript() {
    // Completing counts as a result even when the script delivered nothing, and it is marked
    // before the runner is asked to terminate.
    runner->setHaveReceivedResult();
    runner->terminateIfReady();
}

}  // namespace velmora
