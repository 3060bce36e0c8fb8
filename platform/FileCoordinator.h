#pragma once
// File coordination between threads and processes, and file presenters.
//
// A coordinated read holds a shared `flock` on the item, a coordinated write an
// exclusive one, so a reader never sees another process's half-written file. Presenters
// hear of changes to their item: moves made through a coordinator at once, and any
// change on disk (other processes included) through a GFileMonitor on the main context.
// Callbacks run on the presenter's operation queue, or on the main queue when it has none.

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

namespace velmora::platform {

class OperationQueue;

class FilePresenter {
public:
    virtual ~FilePresenter() = default;
    virtual std::filesystem::path presentedItemURL() const = 0;
    // The queue for the callbacks below; none means the main queue.
    virtual std::shared_ptr<OperationQueue> presentedItemOperationQueue() const { return nullptr; }
    // The item (or, for a folder, something inside it) changed. A folder's presenter
    // hears of its visible items only: hidden ones (a leading dot) are where saves keep
    // their temporaries.
    virtual void presentedItemDidChange() {}
    // The item was moved or renamed to `newURL`.
    virtual void presentedItemDidMove(const std::filesystem::path& newURL) {}
};

class FileCoordinatorError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class FileCoordinator {
public:
    enum ReadingOptions : unsigned { readingNone = 0, readingWithoutChanges = 1 };
    enum WritingOptions : unsigned { writingNone = 0, writingForMoving = 2, writingForReplacing = 8 };

    using Accessor = std::function<void(const std::filesystem::path&)>;
    using PairAccessor = std::function<void(const std::filesystem::path&, const std::filesystem::path&)>;

    // Runs `accessor` with the item locked for reading. An item that does not exist is
    // handed over unlocked; the accessor's own access then fails. Throws
    // FileCoordinatorError when an existing item cannot be locked.
    void coordinateReading(const std::filesystem::path& url, unsigned options, const Accessor& accessor);
    void coordinateWriting(const std::filesystem::path& url, unsigned options, const Accessor& accessor);
    // A coordinated read of a regular file that hands the accessor the open descriptor
    // holding the shared lock (one open instead of two for hot paths). The accessor owns
    // the descriptor; closing it ends the coordination. Throws
    // std::filesystem::filesystem_error when the file cannot be opened, NotRegularFileError
    // (FileDescriptor.h) for a FIFO, device or folder (never blocking on them).
    void coordinateReadingOpenFile(const std::filesystem::path& url, const std::function<void(int fd)>& accessor);
    // Both items locked for writing (a move): source first, then destination.
    void coordinateWriting(const std::filesystem::path& first, unsigned firstOptions,
                           const std::filesystem::path& second, unsigned secondOptions,
                           const PairAccessor& accessor);

    // Tell presenters of `oldURL` that their item moves; call inside a coordinated write.
    void itemAtURLWillMove(const std::filesystem::path& oldURL, const std::filesystem::path& newURL);
    void itemAtURLDidMove(const std::filesystem::path& oldURL, const std::filesystem::path& newURL);
    // Called from inside an accessor after a failed step; later accessors of this
    // coordinator are not run.
    void cancel() { cancelled_ = true; }

    // Presenters are held weakly and never registered twice.
    static void addFilePresenter(const std::shared_ptr<FilePresenter>& presenter);
    static void removeFilePresenter(const FilePresenter* presenter);

private:
    bool cancelled_ = false;
};

}  // namespace velmora::platform
