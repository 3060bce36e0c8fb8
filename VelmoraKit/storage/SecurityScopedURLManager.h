#pragma once
// Holds the files and folders one run reaches with security-scoped access (its file
// inputs, picked files, resolved bookmarks) until the run's clean-up ends them all.
// It is state of the run's scope:
//
//   if (auto scope = RunScope::of(ctx)) scope->state<SecurityScopedURLManager>()->storeURL(url);
//
// and it gives the runtime the access to a run's input files (RunScope::InputFileAccess).
// Used on the main thread only.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class SecurityScopedURLManager {
public:
    // Starts access and keeps the URL, even when it is stored already or access failed.
    void storeURL(const std::filesystem::path& fileURL);
    // The first stored URL whose path equals `path` ("file://" and percent escapes
    // allowed); none when nothing matches.
    std::optional<std::filesystem::path> storedURL(const std::string& path) const;
    // Stops every access that started and forgets all URLs.
    void stopAccessingAll();

    // The run was cleaned up.
    void runDidEnd() { stopAccessingAll(); }

private:
    struct StoredURL {
        std::filesystem::path fileURL;
        bool didStartAccessingSecurityScopedResource;
    };
    std::vector<StoredURL> storedURLs_;
};

}  // namespace velmora
