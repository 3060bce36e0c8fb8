/*
 * Works out where scripts live and turns names and paths into one another. The cloud container's
 * documents folder is preferred when there is a container, with the app group's folder as the
 * fallback, and both can be created on demand. Folder failures are rewrapped as a locator error
 * that says which folder failed and why. The free functions at the end work on path text alone,
 * apart from the one that asks for the current cloud container.
 */
#include "VelmoraKit/storage/ScriptDocumentLocator.h"

#include "platform/AppGroup.h"
#include "platform/BundleInfo.h"
#include "platform/Ubiquity.h"

#include <glib.h>

namespace velmora {

using platform::BundleInfo;

// Built on first use and then kept for the life of the process, as are the two identifiers below.
// Initialising a local static is thread-safe, so callers need no lock.
const std::string& AppConfig::appGroupIdentifier() {
    static const std::string value = "group." + BundleInfo::bundleIdentifier();
    return value;
}

const std::string& AppConfig::ubiquityContainerIdentifier() {
    static const std::string value = "iCloud." + BundleInfo::bundleIdentifier();
    return value;
}

const std::string& AppConfig::keychainAccessGroupName() {
    // The team identifier is a deployment value; this build signs nothing.
    static const std::string value = "VELMORATM1." + BundleInfo::bundleIdentifier();
    return value;
}

namespace FileManagerLocations {

std::filesystem::path appGroupContainerURL() {
    return platform::AppGroup::containerURL();
}

std::filesystem::path appGroupDocumentsURL() {
    return appGroupContainerURL() / "Documents";
}

std::filesystem::path appGroupTemporaryDirectory() {
    return appGroupContainerURL() / "Temporary";
}

std::optional<std::filesystem::path> iCloudDocumentsURL() {
    auto container = platform::Ubiquity::containerURL();
    if (!container) return std::nullopt;
    return *container / "Documents";
}

// GLib returns null when no documents folder is configured, and it owns the string, which must not
// be freed here. A configured folder that is missing or cannot be examined also gives no value.
std::optional<std::filesystem::path> localDocumentsURL() {
    const char* documents = g_get_user_special_dir(G_USER_DIRECTORY_DOCUMENTS);
    if (!documents) return std::nullopt;
    std::error_code ignored;
    if (!std::filesystem::is_directory(documents, ignored)) return std::nullopt;
    return std::filesystem::path(documents);
}

void ensureDirectoryExists(const std::filesystem::path& directoryURL) {
    std::error_code error;
    if (std::filesystem::is_directory(directoryURL, error)) return;
    // create_directories returns false without an error when the folder already exists, for
    // example because another process made it just after the check above. Only false together with
    // an error is a failure.
    if (!std::filesystem::create_directories(directoryURL, error) && error)
        throw std::filesystem::filesystem_error("Could not create the folder", directoryURL, error);
    // Confirms that the path really ends up as a directory, and otherwise reports that something
    // else occupies it.
    if (!std::filesystem::is_directory(directoryURL, error))
        throw std::filesystem::filesystem_error("Could not create the folder", directoryURL,
                                                std::make_error_code(std::errc::file_exists));
}

}  // namespace FileManagerLocations

namespace {

std::string describeLocatorError(ScriptDocumentLocatorError::Kind kind, const std::filesystem::path& url,
                                 const std::string& underlying) {
    std::string lead = kind == ScriptDocumentLocatorError::Kind::failedCreatingiCloudDirectory
                           ? "The iCloud documents directory could not be created at "
                           : "The local app group directory could not be created at ";
    return lead + platform::fileURLString(url, true) + ".\n\n" + underlying;
}

// Uses only the error code's message, because what() may repeat the path that the locator error
// already names.
std::string describe(const std::filesystem::filesystem_error& error) {
    return error.code().message();
}

}  // namespace

// The base class is built first, while both parameters are still whole; they are moved into the
// members only afterwards.
ScriptDocumentLocatorError::ScriptDocumentLocatorError(Kind kind, std::filesystem::path directoryURL,
                                                       std::string underlyingDescription)
    : std::runtime_error(describeLocatorError(kind, directoryURL, underlyingDescription)),
      kind_(kind),
      directoryURL_(std::move(directoryURL)),
      underlying_(std::move(underlyingDescription)) {}

std::filesystem::path ScriptDocumentLocator::appGroupDirectoryURL() {
    return FileManagerLocations::appGroupDocumentsURL();
}

std::optional<std::filesystem::path> ScriptDocumentLocator::iCloudDirectoryURL() {
    return FileManagerLocations::iCloudDocumentsURL();
}

std::filesystem::path ScriptDocumentLocator::preferredDirectoryURL() {
    if (auto cloud = iCloudDirectoryURL()) return *cloud;
    return appGroupDirectoryURL();
}

// The test is case-sensitive and looks only at the last three characters: "a" becomes "a.js",
// "a.js" stays as it is, and "a.JS" becomes "a.JS.js".
std::string ScriptDocumentLocator::fileNameForScriptDocument(const std::string& name) {
    bool hasExtension = name.size() >= 3 && name.compare(name.size() - 3, 3, ".js") == 0;
    return hasExtension ? name : name + ".js";
}

std::filesystem::path ScriptDocumentLocator::preferredURLForScriptDocument(const std::string& name) {
    return preferredDirectoryURL() / fileNameForScriptDocument(name);
}

// The app group folder is created even when the cloud folder is the preferred one. A cloud failure
// throws before the app group folder is tried.
void ScriptDocumentLocator::ensureDirectoryExists() {
    if (auto cloud = iCloudDirectoryURL()) {
        try {
            FileManagerLocations::ensureDirectoryExists(*cloud);
        } catch (const std::filesystem::filesystem_error& error) {
            throw ScriptDocumentLocatorError(ScriptDocumentLocatorError::Kind::failedCreatingiCloudDirectory, *cloud,
                                             describe(error));
        }
    }
    auto local = appGroupDirectoryURL();
    try {
        FileManagerLocations::ensureDirectoryExists(local);
    } catch (const std::filesystem::filesystem_error& error) {
        throw ScriptDocumentLocatorError(ScriptDocumentLocatorError::Kind::failedCreatingAppGroupDirectory, local,
                                         describe(error));
    }
}

// Drops trailing slashes, then the folders, then the last extension: "/x/a.b.js/" gives "a.b". A
// name without a dot gives an empty string, and so does ".js", whose only dot comes first.
std::string fileNameOf(const std::filesystem::path& fileURL) {
    auto path = fileURL.string();
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    auto slash = path.rfind('/');
    std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    auto dot = last.rfind('.');
    if (dot == std::string::npos) return {};
    return last.substr(0, dot);
}

std::filesystem::path recreatingiCloudURLIfNecessary(const std::string& filePath) {
    auto container = platform::Ubiquity::containerURL();
    if (!container) return std::filesystem::path(filePath);
    auto containerPath = container->string();
    if (filePath.rfind(containerPath, 0) != 0) return std::filesystem::path(filePath);
    // With the container at "/c/box", "/c/box/Documents/a.js" leaves "/Documents/a.js". Its
    // leading slash has to go, because joining an absolute path with operator/ would discard the
    // container.
    auto rest = removingPrefix(filePath, containerPath);
    while (!rest.empty() && rest.front() == '/') rest.erase(0, 1);
    return *container / rest;
}

// Removes the prefix once at most: taking "a" from "aab" gives "ab".
std::string removingPrefix(const std::string& text, const std::string& prefix) {
    if (text.rfind(prefix, 0) == 0) return text.substr(prefix.size());
    return text;
}

// The size test comes first because the subtraction is unsigned and would wrap round for a suffix
// longer than the text.
std::string removingSuffix(const std::string& text, const std::string& suffix) {
    if (text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0)
        return text.substr(0, text.size() - suffix.size());
    return text;
}

}  // namespace velmora
