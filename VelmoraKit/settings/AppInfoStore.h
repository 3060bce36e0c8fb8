#pragma once
// Facts about the app itself, beside the preferences in the app group's suite: one-time
// flags, the review-prompt record and the version of the last launch.

#include "platform/UserDefaults.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class AppInfoStore {
public:
    AppInfoStore();  // over the app group's suite
    explicit AppInfoStore(platform::UserDefaults store);
    static std::string key(std::string_view name);

    bool hasImportedInitialScripts() const;
    void setHasImportedInitialScripts(bool value);
    bool hasClosedExampleScriptsHint() const;
    void setHasClosedExampleScriptsHint(bool value);
    // Setting none removes the key.
    std::optional<std::string> lastVersionPromptedForReview() const;
    void setLastVersionPromptedForReview(const std::optional<std::string>& value);
    std::optional<platform::DefaultsDate> lastDatePromptedForReview() const;
    void setLastDatePromptedForReview(const std::optional<platform::DefaultsDate>& value);
    bool havePromptedForReview() const;
    void setHavePromptedForReview(bool value);
    std::optional<std::string> versionNumber() const;
    void setVersionNumber(const std::optional<std::string>& value);
    std::optional<std::string> buildNumber() const;
    void setBuildNumber(const std::optional<std::string>& value);

private:
    void setOptionalString(const std::string& key, const std::optional<std::string>& value);
    platform::UserDefaults store_;
};

// Counts, since the last review prompt, scripts that ran without an error and scripts
// that were created. Increments are atomic across processes: the app and the intents
// extension may count at the same moment and neither count is lost.
class AppEventsStore {
public:
    explicit AppEventsStore(platform::UserDefaults store);
    static std::string key(std::string_view name);

    std::uint64_t scriptsSuccessfullyRunSinceLastReviewPrompt() const;
    std::uint64_t scriptsCreatedSinceLastReviewPrompt() const;
    // Add one; a counter at the largest value stays there.
    void scriptSuccessfullyRunEvent();
    void scriptCreatedEvent();
    void resetScriptsSuccessfullyRunSinceLastReviewPrompt();
    void resetScriptsCreatedSinceLastReviewPrompt();

    // A stored number read as an unsigned counter: negatives wrap as the platform's
    // unsigned reading does, fractions truncate; anything else reads 0.
    static std::uint64_t counterValue(const std::optional<platform::DefaultsValue>& value);

private:
    platform::UserDefaults store_;
};

}  // namespace velmora
