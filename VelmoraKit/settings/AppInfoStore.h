#pragma once
// Facts about the app itself, beside the preferences in the app group's suite: one-time
// flags, the review-prompt record and the version of the last launch. They are the
// app's own bookkeeping: a write that fails (a full or read-only disk, settings that
// cannot be locked) is said on standard error and answered false, and the user's action
// goes on.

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
    bool setHasImportedInitialScripts(bool value);
    bool hasClosedExampleScriptsHint() const;
    bool setHasClosedExampleScriptsHint(bool value);
    // Setting none removes the key.
    std::optional<std::string> lastVersionPromptedForReview() const;
    bool setLastVersionPromptedForReview(const std::optional<std::string>& value);
    std::optional<platform::DefaultsDate> lastDatePromptedForReview() const;
    bool setLastDatePromptedForReview(const std::optional<platform::DefaultsDate>& value);
    bool havePromptedForReview() const;
    bool setHavePromptedForReview(bool value);
    std::optional<std::string> versionNumber() const;
    bool setVersionNumber(const std::optional<std::string>& value);
    std::optional<std::string> buildNumber() const;
    bool setBuildNumber(const std::optional<std::string>& value);

private:
    bool setOptionalString(const std::string& key, const std::optional<std::string>& value);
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
    bool scriptSuccessfullyRunEvent();
    bool scriptCreatedEvent();
    bool resetScriptsSuccessfullyRunSinceLastReviewPrompt();
    bool resetScriptsCreatedSinceLastReviewPrompt();

    // A stored number read as an unsigned counter: negatives wrap as the platform's
    // unsigned reading does, fractions truncate; anything else reads 0.
    static std::uint64_t counterValue(const std::optional<platform::DefaultsValue>& value);

private:
    platform::UserDefaults store_;
};

}  // namespace velmora
