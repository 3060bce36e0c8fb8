/*
 * Compares the recorded version with the running one to decide whether release notes are due, then
 * loads and checks them. The asynchronous calls run the synchronous steps on a shared queue:
 * determineShowResult asks shouldShowWhatsNew first and opens the file only if that says yes.
 * Deciding and loading record nothing, so notes stay due until markCurrentVersionAsSeen is called.
 * Failures on the way become result values.
 */
#include "VelmoraKit/releasenotes/WhatsNewManager.h"

#include "VelmoraKit/settings/AppInfoStore.h"
#include "VelmoraKit/settings/SettingsStore.h"

#include "platform/BundleInfo.h"
#include "platform/OperationQueue.h"

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace velmora {

namespace {

std::string describe(WhatsNewManagerError::Kind kind, const std::string& underlying) {
    switch (kind) {
    case WhatsNewManagerError::Kind::failedLoadingWhatsNewFile:
        return "Failed loading the What's New file: " + underlying;
    case WhatsNewManagerError::Kind::failedParsingWhatsNewFile:
        return "Failed parsing the What's New file: " + underlying;
    case WhatsNewManagerError::Kind::whatsNewFileNotFound: return "The What's New file was not found.";
    case WhatsNewManagerError::Kind::failedReadingCurrentVersion: return "Failed reading the app's version.";
    }
    return "What's New failed.";
}

// Background work of all managers shares one concurrent queue for the process.
platform::OperationQueue& backgroundQueue() {
    // Allocated once and never deleted, so no static destructor takes the queue away from
    // operations still running at process exit.
    static auto* queue = new platform::OperationQueue(4, "whats-new");
    return *queue;
}

}  // namespace

WhatsNewManagerError::WhatsNewManagerError(Kind kind, std::string underlyingError)
    : std::runtime_error(describe(kind, underlyingError)), kind_(kind), underlying_(std::move(underlyingError)) {}

WhatsNewManager::WhatsNewManager()
    : WhatsNewManager(Environment{[]() -> std::optional<std::string> { return platform::BundleInfo::version(); },
                                  platform::resourcePath("whats_new.json"), platform::UserDefaults::appGroup()}) {}

WhatsNewManager::WhatsNewManager(Environment environment) : environment_(std::move(environment)) {}

// The bundle identifier is part of the key, so processes with different identifiers keep separate
// records even in one suite.
std::string WhatsNewManager::previousVersionKey() {
    return platform::BundleInfo::bundleIdentifier() + ".WhatsNewManager.previousVersion";
}

SemanticVersion WhatsNewManager::currentVersion() const {
    // Calling an empty std::function would throw bad_function_call, so an unset provider is
    // treated as a missing version.
    auto text = environment_.versionNumber ? environment_.versionNumber() : std::nullopt;
    if (!text) throw SemanticVersionError(SemanticVersionError::Kind::versionNotFoundInBundle, "");
    return SemanticVersion::parse(*text);
}

bool WhatsNewManager::shouldShowWhatsNew() const {
    if (auto stored = environment_.defaults.string(previousVersionKey())) {
        try {
            auto previous = SemanticVersion::parse(*stored);
            // Strictly older only: a recorded 1.4 with 1.5.0 running gives true, while the same
            // version or a downgrade gives false.
            return previous < currentVersion();
        } catch (const SemanticVersionError&) {
            // Reached when either the recorded or the running version is missing or does not
            // parse; without a comparison, no notes are due.
            return false;
        }
    }
    // Nothing recorded yet: an app used before this version gets the notes; a fresh
    // installation does not.
    AppInfoStore info(environment_.defaults);
    AppEventsStore events(environment_.defaults);
    // One sign of earlier use is enough.
    return info.havePromptedForReview() || events.scriptsCreatedSinceLastReviewPrompt() != 0 ||
           events.scriptsSuccessfullyRunSinceLastReviewPrompt() != 0;
}

WhatsNewLoadResult WhatsNewManager::readWhatsNewText() const {
    std::error_code ec;
    // The error_code overload does not throw; a path that cannot be examined gives false and is
    // reported as not found, like a directory.
    if (environment_.resourcePath.empty() || !std::filesystem::is_regular_file(environment_.resourcePath, ec))
        return WhatsNewManagerError(WhatsNewManagerError::Kind::whatsNewFileNotFound);
    std::ifstream in(environment_.resourcePath, std::ios::binary);
    if (!in) return WhatsNewManagerError(WhatsNewManagerError::Kind::failedLoadingWhatsNewFile, std::strerror(errno));
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad())
        return WhatsNewManagerError(WhatsNewManagerError::Kind::failedLoadingWhatsNewFile, "read error");
    try {
        return WhatsNewText::decode(bytes);
    } catch (const std::exception& error) {
        return WhatsNewManagerError(WhatsNewManagerError::Kind::failedParsingWhatsNewFile, error.what());
    }
}

WhatsNewTextShowResult WhatsNewManager::determineShowResult() const {
    using Kind = WhatsNewTextShowResult::Kind;
    if (!shouldShowWhatsNew()) return {Kind::dontShow, std::nullopt, std::nullopt};
    SemanticVersion current;
    // An unreadable running version gets here only when nothing was recorded; with a record,
    // shouldShowWhatsNew has already answered false.
    try {
        current = currentVersion();
    } catch (const SemanticVersionError&) {
        return {Kind::failure, std::nullopt, WhatsNewManagerError(WhatsNewManagerError::Kind::failedReadingCurrentVersion)};
    }
    auto read = readWhatsNewText();
    if (auto error = std::get_if<WhatsNewManagerError>(&read)) return {Kind::failure, std::nullopt, *error};
    auto& text = std::get<WhatsNewText>(read);
    // Notes written for another release are not shown after an update.
    if (text.version != current) return {Kind::dontShow, std::nullopt, std::nullopt};
    return {Kind::show, std::move(text), std::nullopt};
}

void WhatsNewManager::loadWhatsNewIfNeeded(std::function<void(WhatsNewTextShowResult)> completion) const {
    // The operation holds its own copy of the manager, so the caller may destroy the original
    // before it runs. The version provider is then called on the background thread too.
    backgroundQueue().addOperation([manager = *this, completion = std::move(completion)] {
        completion(manager.determineShowResult());
    });
}

// Reads the notes whether or not they are due, for showing them on request.
void WhatsNewManager::loadWhatsNew(std::function<void(WhatsNewLoadResult)> completion) const {
    backgroundQueue().addOperation([manager = *this, completion = std::move(completion)] {
        completion(manager.readWhatsNewText());
    });
}

void WhatsNewManager::markCurrentVersionAsSeen() const {
    // The text is stored as given, without parsing. If it is malformed, shouldShowWhatsNew answers
    // false until another version is recorded.
    auto text = environment_.versionNumber ? environment_.versionNumber() : std::nullopt;
    if (!text) return;
    auto defaults = environment_.defaults;
    // Settings that cannot be written (a read-only or full disk) leave the notes to show
    // again at the next start; the app goes on.
    writeOrReport(previousVersionKey(), [&] { defaults.set(previousVersionKey(), *text); });
}

}  // namespace velmora
