#pragma once
// Makes one file of the cloud folder current on the device and reports when it is.
// Every item of the cloud folder is local, so a file that exists is current at once; a
// status that says otherwise is checked again once a second on the main loop.

#include "platform/Result.h"
#include "platform/Timer.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace velmora {

class UbiquitousFileDownloaderError : public std::runtime_error {
public:
    enum class Kind {
        failedReadingResourceValues,
        unsupportedDownloadingStatus,
        failedStartingDownload,
        fileDoesNotExist,
        isUbiquitousItemUnavailable,
        ubiquitousItemDownloadingStatusUnavailable,
        failedCheckingDownloadStatus,
    };
    // `detail`: the underlying error's description, or the unsupported status.
    UbiquitousFileDownloaderError(Kind kind, const std::string& detail = {});
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

class UbiquitousFileDownloader : public std::enable_shared_from_this<UbiquitousFileDownloader> {
public:
    using Completion = std::function<void(platform::Result<std::filesystem::path>)>;
    // The item's flags as the container reports them; tests stand in other readings.
    struct ResourceValues {
        std::optional<bool> isUbiquitousItem;
        std::optional<std::string> downloadingStatus;
    };
    using ResourceReader = std::function<ResourceValues(const std::filesystem::path&)>;

    static std::shared_ptr<UbiquitousFileDownloader> create(std::filesystem::path fileURL, ResourceReader reader = nullptr);

    // The outcome arrives once through `completion`: before this returns when it is known
    // at once, else from a later check on the main loop.
    void download(Completion completion);
    void checkIfFileIsDownloaded();

private:
    UbiquitousFileDownloader(std::filesystem::path fileURL, ResourceReader reader);
    void scheduleCheck();

    std::filesystem::path fileURL_;
    ResourceReader reader_;
    Completion handler_;
    std::shared_ptr<platform::Timer> timer_;
};

// Reads the cloud flags of a local path: whether it lies in the container, and, since
// every existing item is on this disk, the status current. A missing item throws.
UbiquitousFileDownloader::ResourceValues readUbiquityResourceValues(const std::filesystem::path& url);

}  // namespace velmora
