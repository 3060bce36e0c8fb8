/*
 * Decides whether enough has happened since the last request to ask for a review, and writes down
 * that it asked. The stores are built on the same defaults at each call, so the record lives there
 * and not in the object. Each test returns early, and nothing is written unless all of them pass.
 */
#include "Velmora/editor/model/ReviewPrompt.h"

#include "VelmoraKit/settings/AppInfoStore.h"
#include "platform/BundleInfo.h"

#include <chrono>
#include <cmath>

namespace velmora {

ReviewPrompt::Environment ReviewPrompt::liveEnvironment(std::function<bool()> hasScene) {
    Environment environment{platform::UserDefaults::appGroup(),
                            [] { return std::optional<std::string>(platform::BundleInfo::build()); },
                            [] {
                                using namespace std::chrono;
                                return duration<double>(system_clock::now().time_since_epoch()).count();
                            }};
    // requestReview keeps its default, which does nothing, until the caller sets it.
    environment.hasScene = std::move(hasScene);
    return environment;
}

ReviewPrompt::ReviewPrompt(Environment environment) : environment_(std::move(environment)) {}

bool ReviewPrompt::presentReviewPromptIfNeeded() {
    AppEventsStore events(environment_.defaults);
    AppInfoStore info(environment_.defaults);

    auto runs = events.scriptsSuccessfullyRunSinceLastReviewPrompt();
    auto created = events.scriptsCreatedSinceLastReviewPrompt();
    // Before the first prompt, 5 runs and 2 created scripts are needed; afterwards 5 runs are
    // enough.
    bool counters = info.havePromptedForReview() ? runs > 4 : runs > 4 && created > 1;
    if (!counters) return false;

    if (auto last = info.lastDatePromptedForReview()) {
        // Rounds to whole days: 24.4 becomes 24 and fails, 24.5 becomes 25 and passes.
        double days = std::round((environment_.now() - last->secondsSince1970) / 86400.0);
        if (!(days > 24)) return false;
    }

    auto build = environment_.buildNumber();
    if (!build) return false;
    if (info.lastVersionPromptedForReview() == build) return false;

    if (!environment_.hasScene()) return false;
    environment_.requestReview();

    info.setHavePromptedForReview(true);
    info.setLastDatePromptedForReview(platform::DefaultsDate{environment_.now()});
    if (auto again = environment_.buildNumber()) info.setLastVersionPromptedForReview(*again);
    // Both counts restart, so another prompt needs five new runs.
    events.resetScriptsSuccessfullyRunSinceLastReviewPrompt();
    events.resetScriptsCreatedSinceLastReviewPrompt();
    return true;
}

}  // namespace velmora
