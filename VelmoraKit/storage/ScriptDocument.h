#pragma once
// The open document of one script file: its body text, its header variables (shared
// with the script's listing record) and the record itself, which it swaps when the list
// watcher publishes a newer one. Saving writes the header and the text in place under
// file coordination, so the file keeps its inode (the script's identity), through a
// sidecar copy (RecoverableSave) so a save cut short is finished when the script is next
// opened or listed. A move of the file reaches the delegate once, on the main queue.

#include "VelmoraKit/storage/FileRepresentationWatcher.h"
#include "VelmoraKit/storage/FileVariables.h"
#include "platform/FileCoordinator.h"
#include "platform/OperationQueue.h"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace velmora {

class ScriptDocumentError : public std::runtime_error {
public:
    enum class Kind { unsupportedContentsType, unsupportedEncoding, tooLarge, withoutHeader };
    explicit ScriptDocumentError(Kind kind);
    // A file larger than a script may be, refused unread; the text names both sizes.
    static ScriptDocumentError tooLarge(std::uintmax_t size);
    // A file at `fileURL` without a complete header, which the listing could not give
    // one: the text says why (a link, which is never written through; a file this
    // process may not write), or else what the header lacks (`headerProblem`).
    static ScriptDocumentError withoutHeader(const std::filesystem::path& fileURL, const std::string& headerProblem);
    Kind kind() const { return kind_; }
    bool operator==(const ScriptDocumentError& other) const { return kind_ == other.kind_; }

private:
    ScriptDocumentError(Kind kind, const std::string& text);
    Kind kind_;
};

class ScriptDocument;

class ScriptDocumentDelegate {
public:
    virtual ~ScriptDocumentDelegate() = default;
    virtual void scriptDocumentDidMoveTo(ScriptDocument& document, const std::filesystem::path& newURL) = 0;
};

class ScriptDocument : public FileRepresentationWatcherObserver,
                       public platform::FilePresenter,
                       public std::enable_shared_from_this<ScriptDocument> {
public:
    using Completion = std::function<void(bool success)>;

    // Registers with the watcher (held weakly there) and with file coordination for
    // moves of its file.
    static std::shared_ptr<ScriptDocument> create(std::filesystem::path fileURL, FileRepresentationPtr fileRepresentation,
                                                  std::shared_ptr<FileRepresentationWatcher> fileRepresentationWatcher);
    ~ScriptDocument() override;

    std::filesystem::path fileURL() const;
    std::string text() const;
    void setText(std::string text);
    std::shared_ptr<FileVariables> fileVariables() const;
    FileRepresentationPtr fileRepresentation() const;
    void setDelegate(std::weak_ptr<ScriptDocumentDelegate> delegate);
    bool isOpen() const;

    // The bytes a save writes: the header of the variables, then the text.
    std::string contents() const;
    // Takes the bytes of the file: the body becomes the text; the variables stay the
    // ones the document holds. Throws ScriptDocumentError or FileVariablesManagerError.
    void load(const std::string& contents);

    // Reads the file under coordination and loads it; the completion runs on the main
    // queue with whether the document opened (openFailure() then says why it did not).
    void open(Completion completion);
    // Why the last open failed: its text as a user reads it, and its kind when it was a
    // ScriptDocumentError. Empty after a successful open.
    struct OpenFailure {
        std::string text;
        std::optional<ScriptDocumentError::Kind> kind;
    };
    OpenFailure openFailure() const;
    // Writes the contents in place; a successful save clears the record's unsaved
    // header changes. The completion runs on the main queue.
    void save(Completion completion = nullptr);
    // Refuses: an open text is never replaced by the file on disk. Calls back at once.
    void revert(Completion completion);
    void close();

    // The same work, on the caller's thread; they throw.
    void openSynchronously();
    void saveSynchronously();

    std::filesystem::path presentedItemURL() const override { return fileURL(); }
    void presentedItemDidMove(const std::filesystem::path& newURL) override;
    void fileRepresentationWatcher(FileRepresentationWatcher& watcher, const FileRepresentationList& list) override;

private:
    ScriptDocument(std::filesystem::path fileURL, FileRepresentationPtr fileRepresentation,
                   std::shared_ptr<FileRepresentationWatcher> watcher);

    mutable std::mutex mutex_;
    std::filesystem::path fileURL_;
    std::string text_;
    std::shared_ptr<FileVariables> fileVariables_;
    FileRepresentationPtr fileRepresentation_;
    std::weak_ptr<FileRepresentationWatcher> fileRepresentationWatcher_;
    std::weak_ptr<ScriptDocumentDelegate> delegate_;
    bool isOpen_ = false;
    OpenFailure openFailure_;
    std::shared_ptr<platform::OperationQueue> queue_ = std::make_shared<platform::OperationQueue>(1, "script document");
};

}  // namespace velmora
