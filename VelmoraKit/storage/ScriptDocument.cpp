/*
 * Ties one script file's text and header variables to its bytes on disk, with reads and writes
 * going through a file coordinator. An open finishes any interrupted save, reads the size-limited
 * bytes, checks and parses them, and keeps the body; a save joins the header and the text and
 * hands them to the sidecar writer. The asynchronous forms run the synchronous ones on the
 * document's own queue and report back on the main queue. One mutex guards the fields shared
 * between these threads, and it is held only briefly, not across file work or calls to the
 * delegate.
 */
#include "VelmoraKit/storage/ScriptDocument.h"

#include "VelmoraKit/runtime/RunLimits.h"
#include "VelmoraKit/storage/FileVariablesManager.h"
#include "VelmoraKit/storage/RecoverableSave.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "platform/FileDescriptor.h"
#include "platform/MainQueue.h"
#include "platform/SecurityScope.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <glib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <system_error>

namespace velmora {

using platform::MainQueue;

// Every kind except unsupportedEncoding gets the not-a-file text here, so tooLarge and
// withoutHeader errors are built by the factories below, which pass their own text.
ScriptDocumentError::ScriptDocumentError(Kind kind)
    : ScriptDocumentError(kind, kind == Kind::unsupportedEncoding ? "The script is not UTF-8 text."
                                                                  : "The document's contents are not a file.") {}

ScriptDocumentError::ScriptDocumentError(Kind kind, const std::string& text) : std::runtime_error(text), kind_(kind) {}

ScriptDocumentError ScriptDocumentError::tooLarge(std::uintmax_t size) {
    return {Kind::tooLarge, "The script is " + scriptSizeText(size) + ", larger than the " + maximumScriptSizeText() +
                                " a script may have."};
}

// The first reason that applies wins: a link, then a file that cannot be written, then the
// parser's own complaint. The link test comes first because the access check below follows links,
// and would judge the target instead of the link.
ScriptDocumentError ScriptDocumentError::withoutHeader(const std::filesystem::path& fileURL, const std::string& headerProblem) {
    std::error_code error;
    if (std::filesystem::is_symlink(fileURL, error)) {
        const auto target = std::filesystem::read_symlink(fileURL, error);
        return {Kind::withoutHeader, "The script has no header, and it is a link to " + target.string() +
                                         ", which is never written through to give it one. Copy the file into the "
                                         "scripts folder to run it."};
    }
    // errno is turned into text at once, before another call can overwrite it. A file that has
    // vanished also fails this check, and the message then carries that reason.
    if (::access(fileURL.c_str(), W_OK) != 0) {
        const std::string reason = std::strerror(errno);
        return {Kind::withoutHeader, "The script has no header, and one cannot be written into it: " + reason + "."};
    }
    return {Kind::withoutHeader, headerProblem};
}

// Members are initialised in the order the class declares them, so fileVariables_ reads the record
// before fileRepresentation_ moves it away. Declaring fileRepresentation_ first would leave the
// pointer null at that read. Without a record the document gets fresh variables of its own, so
// fileVariables_ starts out non-null.
ScriptDocument::ScriptDocument(std::filesystem::path fileURL, FileRepresentationPtr fileRepresentation,
                               std::shared_ptr<FileRepresentationWatcher> watcher)
    : fileURL_(std::move(fileURL)),
      fileVariables_(fileRepresentation ? fileRepresentation->fileVariables() : std::make_shared<FileVariables>()),
      fileRepresentation_(std::move(fileRepresentation)),
      fileRepresentationWatcher_(watcher) {}

// Registration happens here and not in the constructor because both registries are given a shared
// pointer, which does not exist until construction has finished. The watcher may be null; the
// document then simply gets no record updates.
std::shared_ptr<ScriptDocument> ScriptDocument::create(std::filesystem::path fileURL, FileRepresentationPtr fileRepresentation,
                                                       std::shared_ptr<FileRepresentationWatcher> fileRepresentationWatcher) {
    std::shared_ptr<ScriptDocument> document(
        new ScriptDocument(std::move(fileURL), std::move(fileRepresentation), fileRepresentationWatcher));
    if (fileRepresentationWatcher) fileRepresentationWatcher->addObserver(document);
    platform::FileCoordinator::addFilePresenter(document);
    return document;
}

// Both removals go by raw pointer, since no shared pointer to the document can be made once its
// destructor runs. The watcher is held weakly and may already be gone.
ScriptDocument::~ScriptDocument() {
    platform::FileCoordinator::removeFilePresenter(this);
    if (auto watcher = fileRepresentationWatcher_.lock()) watcher->removeObserver(this);
}

std::filesystem::path ScriptDocument::fileURL() const {
    std::lock_guard lock(mutex_);
    return fileURL_;
}

std::string ScriptDocument::text() const {
    std::lock_guard lock(mutex_);
    return text_;
}

void ScriptDocument::setText(std::string text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
}

std::shared_ptr<FileVariables> ScriptDocument::fileVariables() const {
    std::lock_guard lock(mutex_);
    return fileVariables_;
}

FileRepresentationPtr ScriptDocument::fileRepresentation() const {
    std::lock_guard lock(mutex_);
    return fileRepresentation_;
}

void ScriptDocument::setDelegate(std::weak_ptr<ScriptDocumentDelegate> delegate) {
    std::lock_guard lock(mutex_);
    delegate_ = std::move(delegate);
}

bool ScriptDocument::isOpen() const {
    std::lock_guard lock(mutex_);
    return isOpen_;
}

// The getters each take the mutex themselves. It is not recursive, so taking it here around them
// would deadlock; the same holds for any method that calls fileURL(), text() or setText().
std::string ScriptDocument::contents() const {
    auto variables = fileVariables();
    return FileVariablesManager::header(*variables) + text();
}

// The whole input is validated before parsing, and a NUL byte counts as invalid because the length
// is given explicitly. The text is replaced only after parsing succeeds, so a failed load leaves
// the previous text in place.
void ScriptDocument::load(const std::string& contents) {
    if (!g_utf8_validate(contents.data(), static_cast<gssize>(contents.size()), nullptr))
        throw ScriptDocumentError(ScriptDocumentError::Kind::unsupportedEncoding);
    try {
        auto parsed = FileVariablesManager::fileVariablesWithBody(contents);
        setText(std::move(parsed.body));
    } catch (const FileVariablesManagerError& error) {
        std::cout << error.what() << std::endl;
        throw;
    }
}

namespace {

// The file's bytes, unless it is larger than a script may be: its size is asked first,
// so a file of gigabytes is refused without a byte of it read (or a page of memory
// taken for it).
std::string readScriptFile(const std::filesystem::path& item) {
    // The size is taken from the open descriptor, not from the path, so it describes the same file
    // that is then read even if the path is replaced in between.
    auto file = platform::openRegularFile(item, O_RDONLY);
    struct stat info {};
    if (::fstat(file.get(), &info) != 0) throw std::system_error(errno, std::generic_category(), item.string());
    if (std::uintmax_t(info.st_size) > maximumScriptSize) throw ScriptDocumentError::tooLarge(std::uintmax_t(info.st_size));
    // When the read overruns the limit the real size is unknown, so the error reports one byte
    // past the limit, the smallest size that is too large.
    try {
        return file.readAll(maximumScriptSize, info.st_size);
    } catch (const platform::FileTooLargeError&) {
        // It grew while it was read, or it reports no size.
        throw ScriptDocumentError::tooLarge(maximumScriptSize + 1);
    }
}

}  // namespace

// Errors inside the coordinated block are kept in `failure` and rethrown once coordination has
// ended, so the caller sees the original exception type. Parsing also waits until then, so the
// file is not held while its text is checked.
void ScriptDocument::openSynchronously() {
    auto url = fileURL();
    std::string data;
    std::exception_ptr failure;
    platform::SecurityScopedAccess access(url);
    // A save cut short leaves its sidecar; the document opens what that save wrote.
    RecoverableSave::recover(url);
    // Recovery takes the file's coordinated write for itself, which is why it comes before this
    // coordinated read and not inside it.
    platform::FileCoordinator coordinator;
    try {
        coordinator.coordinateReading(url, platform::FileCoordinator::readingNone, [&](const std::filesystem::path& item) {
            std::error_code ignored;
            // A directory is told apart before the open is tried, so it is reported with its own
            // error kind and not as a general file error.
            if (std::filesystem::is_directory(item, ignored)) {
                failure = std::make_exception_ptr(ScriptDocumentError(ScriptDocumentError::Kind::unsupportedContentsType));
                return;
            }
            try {
                data = readScriptFile(item);
            } catch (...) {
                failure = std::current_exception();
            }
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
    try {
        load(data);
    } catch (const FileVariablesManagerError& error) {
        // The listing writes a missing header into a script before it is opened; one it
        // could not write is told with its reason, not taken for a file that is gone.
        throw ScriptDocumentError::withoutHeader(url, error.what());
    }
    // The lock is taken only now because load() locks the same mutex through setText(). A failure
    // above skips this, leaving isOpen_ as it was.
    std::lock_guard lock(mutex_);
    isOpen_ = true;
}

ScriptDocument::OpenFailure ScriptDocument::openFailure() const {
    std::lock_guard lock(mutex_);
    return openFailure_;
}

// The bytes are composed before coordination starts, so an edit made while the write is waiting or
// running is left for the next save.
void ScriptDocument::saveSynchronously() {
    auto url = fileURL();
    auto data = contents();
    std::exception_ptr failure;
    platform::FileCoordinator coordinator;
    try {
        coordinator.coordinateWriting(url, platform::FileCoordinator::writingNone, [&](const std::filesystem::path& item) {
            try {
                // In place, so the file keeps its inode (the script's identity), and
                // through a sidecar, so a save cut short can be finished later. A
                // script linked from elsewhere is saved into the file it links to.
                RecoverableSave::write(item, data, RecoverableSave::LinkPolicy::followLinks);
            } catch (...) {
                failure = std::current_exception();
            }
        });
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) std::rethrow_exception(failure);
}

// The queued work holds the document weakly, so a waiting open does not keep it alive. If it is
// gone by then, the completion still runs, with false.
void ScriptDocument::open(Completion completion) {
    std::weak_ptr<ScriptDocument> weak = weak_from_this();
    queue_->addOperation([weak, completion = std::move(completion)] {
        bool success = false;
        if (auto self = weak.lock()) {
            OpenFailure failure;
            try {
                self->openSynchronously();
                success = true;
            } catch (const ScriptDocumentError& error) {
                std::cout << "Failed opening document: " << error.what() << std::endl;
                failure = {error.what(), error.kind()};
            } catch (const std::exception& error) {
                std::cout << "Failed opening document: " << error.what() << std::endl;
                failure = {error.what(), std::nullopt};
            }
            // Stored before the completion is posted, so the completion can already read
            // openFailure(). After a success the empty value replaces the reason of an earlier
            // failure.
            std::lock_guard lock(self->mutex_);
            self->openFailure_ = std::move(failure);
        }
        if (completion) MainQueue::async([completion, success] { completion(success); });
    });
}

void ScriptDocument::save(Completion completion) {
    std::weak_ptr<ScriptDocument> weak = weak_from_this();
    queue_->addOperation([weak, completion = std::move(completion)] {
        bool success = false;
        if (auto self = weak.lock()) {
            try {
                self->saveSynchronously();
                success = true;
            } catch (const std::exception& error) {
                std::cout << "Failed saving document: " << error.what() << std::endl;
            }
        }
        // The record is looked up when this block runs, so if the watcher swapped it during the
        // save, the current one is marked. A failed save leaves the flag set.
        MainQueue::async([weak, completion, success] {
            auto self = weak.lock();
            if (success && self) {
                if (auto record = self->fileRepresentation()) record->fileVariables()->setHasUnsavedChanges(false);
            }
            if (completion) completion(success);
        });
    });
}

void ScriptDocument::revert(Completion completion) {
    if (completion) completion(false);
}

// Waits for queued opens and saves before marking the document closed. The mutex must not be held
// during the wait, because those operations need it to finish.
void ScriptDocument::close() {
    queue_->waitUntilAllOperationsAreFinished();
    std::lock_guard lock(mutex_);
    isOpen_ = false;
}

// The new path is in place as soon as this returns, so later saves go to the moved file, while the
// delegate hears of it afterwards on the main queue. The delegate is called with the mutex
// released, so it can call the document's getters without deadlock.
void ScriptDocument::presentedItemDidMove(const std::filesystem::path& newURL) {
    {
        std::lock_guard lock(mutex_);
        fileURL_ = newURL;
    }
    std::weak_ptr<ScriptDocument> weak = weak_from_this();
    MainQueue::async([weak, newURL] {
        auto self = weak.lock();
        if (!self) return;
        std::shared_ptr<ScriptDocumentDelegate> delegate;
        {
            std::lock_guard lock(self->mutex_);
            delegate = self->delegate_.lock();
        }
        if (delegate) delegate->scriptDocumentDidMoveTo(*self, newURL);
    });
}

// Record and variables are swapped under one lock, so the two stay a matching pair. The first
// record with the same identifier is taken; with no match, the document keeps what it has. The
// text is not touched.
void ScriptDocument::fileRepresentationWatcher(FileRepresentationWatcher&, const FileRepresentationList& list) {
    std::lock_guard lock(mutex_);
    if (!fileRepresentation_) return;
    for (auto& record : list) {
        if (record->documentIdentifier() != fileRepresentation_->documentIdentifier()) continue;
        fileRepresentation_ = record;
        fileVariables_ = record->fileVariables();
        return;
    }
}

}  // namespace velmora
