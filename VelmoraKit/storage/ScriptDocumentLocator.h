#pragma once
// Where scripts live. The cloud folder's Documents holds them whenever the platform
// gives a cloud container; otherwise the app group's Documents does. A script's file is
// its name with ".js" in that folder.

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace velmora {

// The identifiers that tie the app and its extensions together.
struct AppConfig {
    static const std::string& appGroupIdentifier();           // "group." + bundle identifier
    static const std::string& ubiquityContainerIdentifier();  // "iCloud." + bundle identifier
    static const std::string& keychainAccessGroupName();      // team identifier + "." + bundle identifier
};

// The folders of the app group and the cloud container.
namespace FileManagerLocations {
std::filesystem::path appGroupContainerURL();
std::filesystem::path appGroupDocumentsURL();
std::filesystem::path appGroupTemporaryDirectory();
std::optional<std::filesystem::path> iCloudDocumentsURL();
std::optional<std::filesystem::path> localDocumentsURL();
// Creates the folder with its missing parents unless a folder is there already; throws
// std::filesystem::filesystem_error (for example when a regular file is in the way).
void ensureDirectoryExists(const std::filesystem::path& directoryURL);
}  // namespace FileManagerLocations

class ScriptDocumentLocatorError : public std::runtime_error {
public:
    enum class Kind { failedCreatingiCloudDirectory, failedCreatingAppGroupDirectory };
    ScriptDocumentLocatorError(Kind kind, std::filesystem::path directoryURL, std::string underlyingDescription);

    Kind kind() const { return kind_; }
    const std::filesystem::path& directoryURL() const { return directoryURL_; }
    const std::string& underlyingDescription() const { return underlying_; }

private:
    Kind kind_;
    std::filesystem::path directoryURL_;
    std::string underlying_;
};

struct ScriptDocumentLocator {
    static std::filesystem::path appGroupDirectoryURL();
    static std::optional<std::filesystem::path> iCloudDirectoryURL();
    // The cloud Documents folder while a cloud container exists, else the app group's.
    static std::filesystem::path preferredDirectoryURL();
    // `name` + ".js", unless it already ends in ".js" (case-sensitively).
    static std::string fileNameForScriptDocument(const std::string& name);
    // That file name in the preferred folder.
    static std::filesystem::path preferredURLForScriptDocument(const std::string& name);
    // Creates the cloud folder (when there is a container) and the app group folder.
    static void ensureDirectoryExists();
};

// The script name of a file: its last component without the last extension
// ("a.b.js" → "a.b", "README" → "", ".js" → "").
std::string fileNameOf(const std::filesystem::path& fileURL);

// A file path another process stored, rebuilt on the current cloud container when it
// lies inside it.
std::filesystem::path recreatingiCloudURLIfNecessary(const std::string& filePath);

// Small text helpers shared by the storage code.
std::string removingPrefix(const std::string& text, const std::string& prefix);
std::string removingSuffix(const std::string& text, const std::string& suffix);

}  // namespace velmora
