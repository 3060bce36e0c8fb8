#pragma once
// Decides, once per app version, whether the release notes are due; reads them from
// the "whats_new.json" resource; remembers the version the user has seen. Results
// arrive on a background thread: callers move to the main queue themselves.

#include "VelmoraKit/releasenotes/WhatsNewText.h"

#include "platform/UserDefaults.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>

namespace velmora {

class WhatsNewManagerError : public std::runtime_error {
public:
    enum class Kind { failedLoadingWhatsNewFile, failedParsingWhatsNewFile, whatsNewFileNotFound, failedReadingCurrentVersion };
    WhatsNewManagerError(Kind kind, std::string underlyingError = {});
    Kind kind() const { return kind_; }
    // The description of the read or decoding error, for the two kinds that have one.
    const std::string& underlyingError() const { return underlying_; }

private:
    Kind kind_;
    std::string underlying_;
};

struct WhatsNewTextShowResult {
    enum class Kind { show, failure, dontShow };
    Kind kind = Kind::dontShow;
    std::optional<WhatsNewText> text;            // for show
    std::optional<WhatsNewManagerError> error;   // for failure
};

using WhatsNewLoadResult = std::variant<WhatsNewText, WhatsNewManagerError>;

class WhatsNewManager {
public:
    // What the manager reads: the app's short version, the resource file and the suite.
    struct Environment {
        std::function<std::optional<std::string>()> versionNumber;
        std::filesystem::path resourcePath;
        platform::UserDefaults defaults;
    };

    // The running app: its bundle version, resources/whats_new.json, the app group suite.
    WhatsNewManager();
    explicit WhatsNewManager(Environment environment);

    // The key of the version last recorded as seen.
    static std::string previousVersionKey();

    // Both call `completion` once, later, on a background thread.
    void loadWhatsNewIfNeeded(std::function<void(WhatsNewTextShowResult)> completion) const;
    void loadWhatsNew(std::function<void(WhatsNewLoadResult)> completion) const;
    // Records the running version as seen, on the caller's thread.
    void markCurrentVersionAsSeen() const;

    // The steps, for callers that need them synchronously.
    SemanticVersion currentVersion() const;  // throws SemanticVersionError
    bool shouldShowWhatsNew() const;
    WhatsNewTextShowResult determineShowResult() const;
    WhatsNewLoadResult readWhatsNewText() const;

private:
    Environment environment_;
};

}  // namespace velmora
