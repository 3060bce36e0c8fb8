#pragma once
// Holds the files and folders a run reaches with security-scoped access (its file
// inputs, picked files, resolved bookmarks) until the run's clean-up ends them all. Used
// on the main thread only.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class SecurityScopedURLManager {
public:
    static SecurityScopedURLManager& shared();

    // Starts access and keeps the URL, even when it is stored already or access failed.
    void storeURL(const std::filesystem::path& fileURL);
    // The first stored URL whose path equals `path` ("file://" and percent escapes
    // allowed); none when nothing matches.
    std::optional<std::filesystem::path> storedURL(const std::string& path) const;
    // Stops every access that started and forgets all URLs.
    void stopAccessingAll();

private:
    SecurityScopedURLManager() = default;
    struct StoredURL {
        std::filesystem::path fileURL;
        bool didStartAccessingSecurityScopedResource;
    };
    std::vector<StoredURL> storedURLs_;
};

}  // namespace velmora
