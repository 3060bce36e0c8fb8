/*
 * Checks whether a file is current and reports the outcome through a completion. download settles
 * what it can at once; only a "not downloaded" status stores the completion in handler_ and starts
 * a chain of one-second timers, each leading to checkIfFileIsDownloaded, which either finishes or
 * schedules the next. Both steps take the item's flags from reader_, which may be replaced, so
 * statuses that the default reader does not give are handled too.
 */
#include "VelmoraKit/storage/UbiquitousFileDownloader.h"

#include "platform/SecurityScope.h"
#include "platform/Ubiquity.h"

namespace velmora {

using platform::Result;

namespace {

// Puts a backslash before each double quote: say "no" becomes say \"no\".
std::string escaped(const std::string& text) {
    std::string result;
    for (char c : text) {
        if (c == '"') result += '\\';
        result += c;
    }
    return result;
}

std::string describe(UbiquitousFileDownloaderError::Kind kind, const std::string& detail) {
    using Kind = UbiquitousFileDownloaderError::Kind;
    switch (kind) {
        case Kind::failedReadingResourceValues:
            return "Failed reading the resource values of the file. Reason: " + escaped(detail);
        case Kind::unsupportedDownloadingStatus: return "The download status is not supported: " + detail;
        case Kind::failedStartingDownload: return "Failed starting download of file. Reason: " + escaped(detail);
        case Kind::fileDoesNotExist: return "Cannot download the file from iCloud because the file does not exist.";
        case Kind::isUbiquitousItemUnavailable: return "Failed determining if the file is ubiquitous.";
        case Kind::ubiquitousItemDownloadingStatusUnavailable: return "The download status is unavailable.";
        case Kind::failedCheckingDownloadStatus:
            return "Failed checking the download status of the file. Reason: " + escaped(detail);
    }
    return "";
}

// A missing status equals neither constant and so is not current; both callers deal with a missing
// one before asking.
bool isCurrent(const std::optional<std::string>& status) {
    return status == platform::ubiquitousItemDownloadingStatusCurrent ||
           status == platform::ubiquitousItemDownloadingStatusDownloaded;
}

}  // namespace

UbiquitousFileDownloaderError::UbiquitousFileDownloaderError(Kind kind, const std::string& detail)
    : std::runtime_error(describe(kind, detail)), kind_(kind) {}

UbiquitousFileDownloader::ResourceValues readUbiquityResourceValues(const std::filesystem::path& url) {
    std::error_code error;
    bool exists = std::filesystem::exists(url, error);
    // A missing file sets no error here, so this throw is for a path that could not be examined,
    // such as one behind a folder without search permission.
    if (error) throw std::filesystem::filesystem_error("Could not read the file's resource values", url, error);
    bool ubiquitous = platform::Ubiquity::isUbiquitousItem(url);
    if (!exists)
        throw std::filesystem::filesystem_error("Could not read the file's resource values", url,
                                                std::make_error_code(std::errc::no_such_file_or_directory));
    // Every item that exists is on this disk, in the container or not: it is current.
    UbiquitousFileDownloader::ResourceValues values;
    values.isUbiquitousItem = ubiquitous;
    values.downloadingStatus = platform::ubiquitousItemDownloadingStatusCurrent;
    return values;
}

// An empty reader is replaced by the default one, so reader_ can be called without a check.
UbiquitousFileDownloader::UbiquitousFileDownloader(std::filesystem::path fileURL, ResourceReader reader)
    : fileURL_(std::move(fileURL)), reader_(reader ? std::move(reader) : ResourceReader(readUbiquityResourceValues)) {}

// The constructor is private, so every downloader is made here and owned by a shared_ptr, which
// shared_from_this in scheduleCheck requires.
std::shared_ptr<UbiquitousFileDownloader> UbiquitousFileDownloader::create(std::filesystem::path fileURL, ResourceReader reader) {
    return std::shared_ptr<UbiquitousFileDownloader>(new UbiquitousFileDownloader(std::move(fileURL), std::move(reader)));
}

void UbiquitousFileDownloader::download(Completion completion) {
    using Kind = UbiquitousFileDownloaderError::Kind;
    // Calls the completion directly, before download returns. It serves only outcomes known at
    // once; later ones go through handler_.
    auto fail = [&](Kind kind, const std::string& detail = {}) {
        completion(Result<std::filesystem::path>::failure(UbiquitousFileDownloaderError(kind, detail)));
    };
    // The container keeps every item on this disk, so a path inside it at which nothing
    // is found names no item either: reading its values would only fail with a less
    // clear reason.
    std::error_code ignored;
    // exists gives false on an error as well, so a path that cannot be examined is also reported
    // as a file that does not exist.
    if (!std::filesystem::exists(fileURL_, ignored)) {
        fail(Kind::fileDoesNotExist);
        return;
    }
    ResourceValues values;
    try {
        // Access lasts for the block, which covers the whole reading of the values.
        platform::SecurityScopedAccess access(fileURL_);
        values = reader_(fileURL_);
    } catch (const std::exception& error) {
        fail(Kind::failedReadingResourceValues, error.what());
        return;
    }
    if (!values.isUbiquitousItem) return fail(Kind::isUbiquitousItemUnavailable);
    if (!values.downloadingStatus) return fail(Kind::ubiquitousItemDownloadingStatusUnavailable);
    // An item outside the container succeeds whatever its status says, but a status must be
    // present, as a missing one has failed just above.
    if (!*values.isUbiquitousItem || isCurrent(values.downloadingStatus)) {
        completion(Result<std::filesystem::path>::success(fileURL_));
        return;
    }
    if (values.downloadingStatus == platform::ubiquitousItemDownloadingStatusNotDownloaded) {
        // The container keeps every item local; there is no transfer to start, only the
        // status to watch until the item is there.
        handler_ = std::move(completion);
        scheduleCheck();
        return;
    }
    fail(Kind::unsupportedDownloadingStatus, *values.downloadingStatus);
}

void UbiquitousFileDownloader::scheduleCheck() {
    auto self = shared_from_this();  // the scheduled check keeps the downloader alive
    timer_ = platform::Timer::schedule(1000, false, [self](platform::Timer&) { self->checkIfFileIsDownloaded(); });
}

void UbiquitousFileDownloader::checkIfFileIsDownloaded() {
    using Kind = UbiquitousFileDownloaderError::Kind;
    // The timer's callback holds the downloader, so the timer is let go of here; otherwise the two
    // could keep each other alive after the outcome. scheduleCheck sets a new one if needed.
    timer_.reset();
    platform::SecurityScopedAccess access(fileURL_);
    auto finish = [&](Result<std::filesystem::path> result) {
        if (handler_) {
            // The handler is taken out and the member cleared before the call, so the outcome is
            // delivered once and the handler may start another download. If it throws a
            // std::exception, the catch below calls finish again, which then finds no handler and
            // does nothing.
            auto handler = std::move(handler_);
            handler_ = nullptr;
            handler(std::move(result));
        }
    };
    // A status that is present but not current, even one download would refuse as unsupported,
    // leads to another check a second later.
    try {
        auto values = reader_(fileURL_);
        if (!values.downloadingStatus)
            finish(Result<std::filesystem::path>::failure(UbiquitousFileDownloaderError(Kind::ubiquitousItemDownloadingStatusUnavailable)));
        else if (isCurrent(values.downloadingStatus))
            finish(Result<std::filesystem::path>::success(fileURL_));
        else
            scheduleCheck();
    } catch (const std::exception& error) {
        finish(Result<std::filesystem::path>::failure(UbiquitousFileDownloaderError(Kind::failedReadingResourceValues, error.what())));
    }
}

}  // namespace velmora
