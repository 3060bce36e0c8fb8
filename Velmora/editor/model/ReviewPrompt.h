#pragma once
// Whether to ask for a review when the user closes a script screen with Done, and the
// record of having asked. There is no store with a review sheet on this desktop: the
// request is the environment's (the app asks whether to open the project's page, where
// reviews are written); the decision and the record stay as they are, so the same build
// is never asked about twice.

#include "platform/UserDefaults.h"

#include <functional>
#include <optional>
#include <string>

namespace velmora {

class ReviewPrompt {
public:
    // Where the desktop's review request leads.
    static constexpr const char* projectPageURL = "https://velmora.app/";

    struct Environment {
        platform::UserDefaults defaults;                                  // the app group's suite
        std::function<std::optional<std::string>()> buildNumber;          // the running build
        std::function<double()> now;                                      // seconds since 1970
        std::function<bool()> hasScene = [] { return true; };             // the closing view is in a window
        std::function<void()> requestReview = [] {};
    };
    // The running app: the app group's suite, the bundle's build, the clock.
    static Environment liveEnvironment(std::function<bool()> hasScene);

    explicit ReviewPrompt(Environment environment);
    // Runs the tests in order; when all pass, requests the review and records it.
    // Returns whether the request was made.
    bool presentReviewPromptIfNeeded();

private:
    Environment environment_;
};

}  // namespace velmora
