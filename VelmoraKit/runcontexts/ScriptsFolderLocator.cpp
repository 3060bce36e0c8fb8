#include "VelmoraKit/runcontexts/ScriptsFolderLocator.h"

#include "VelmoraKit/storage/LocalScriptListing.h"
#include "VelmoraKit/storage/ScriptDocument.h"
#include "VelmoraKit/storage/ScriptDocumentLocator.h"
#include "platform/OperationQueue.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace velmora {
namespace fs = std::filesystem;

namespace {

// Names compare exactly, letter case included.
FileRepresentationPtr recordNamed(const std::shared_ptr<FetchLocalScriptDocumentsOperation>& listing,
                                  const std::string& fileName) {
    auto result = listing->result();
    // A folder that cannot be listed holds no script to run.
    if (!result.isSuccess()) return nullptr;
    for (const auto& record : result.value())
        if (record->fileName() == fileName) return record;
    return nullptr;
}

// Why the script of that name cannot be looked at, when the listing could not read the
// folder, or found the file but could not read it: an unreadable folder or file is not
// the same as a script that is not there. Empty when neither.
std::string unreadableReason(const std::shared_ptr<FetchLocalScriptDocumentsOperation>& listing, const std::string& fileName) {
    auto result = listing->result();
    if (!result.isSuccess()) return unreadableScriptsFolderText(listing->directoryURL(), result.error());
    for (const auto& [file, failure] : listing->skippedFiles()) {
        if (fileNameOf(file) != fileName) continue;
        if (::access(file.c_str(), R_OK) != 0) {
            const std::string reason = std::strerror(errno);
            return "The script \"" + fileName + "\" cannot be read: " + reason + ".";
        }
        return "The script \"" + fileName + "\" cannot be read: " + failure;
    }
    return {};
}

FoundScript foundScript(const ScriptDocument& document, const FileRepresentation& record) {
    auto variables = document.fileVariables();
    return FoundScript{document.fileURL(), record.fileName(), document.text(), variables && variables->alwaysRunInApp()};
}

// What the document could say of why it did not open (a script too large, with its
// size; one without a header that cannot be given one) is told; a failure it knows no
// words for (a file gone meanwhile) says no more than that it could not be opened.
FoundScript cannotOpen(const ScriptDocument& document) {
    FoundScript script;
    const auto failure = document.openFailure();
    if (failure.kind) script.cannotOpenReason = failure.text;
    return script;
}

}  // namespace

ScriptsFolderLocator::ScriptsFolderLocator(std::optional<fs::path> folder) : folder_(std::move(folder)) {}

std::shared_ptr<ScriptsFolderLocator> ScriptsFolderLocator::create(std::optional<fs::path> folder) {
    return std::shared_ptr<ScriptsFolderLocator>(new ScriptsFolderLocator(std::move(folder)));
}

fs::path ScriptsFolderLocator::folder() const { return folder_ ? *folder_ : ScriptDocumentLocator::preferredDirectoryURL(); }

fs::path ScriptsFolderLocator::moduleDirectory() { return folder(); }

void ScriptsFolderLocator::locate(const std::string& fileName, Completion completion) {
    if (!queue_) queue_ = std::make_shared<platform::OperationQueue>(1, "script lookup");
    auto listing = std::make_shared<FetchLocalScriptDocumentsOperation>(folder());
    std::weak_ptr<ScriptsFolderLocator> weak = weak_from_this();
    // The completion block runs on the main queue.
    listing->setCompletionBlock([weak, listing, fileName, completion = std::move(completion)] {
        auto self = weak.lock();
        if (!self) return;
        auto record = recordNamed(listing, fileName);
        if (!record) {
            FoundScript unreadable;
            unreadable.cannotOpenReason = unreadableReason(listing, fileName);
            if (!unreadable.cannotOpenReason.empty()) return completion(Outcome::cannotOpen, unreadable);
            return completion(Outcome::notFound, {});
        }
        self->open(std::move(record), completion);
    });
    queue_->addOperation(listing);
}

void ScriptsFolderLocator::open(FileRepresentationPtr record, Completion completion) {
    document_ = ScriptDocument::create(record->fileURL(), record, nullptr);
    std::weak_ptr<ScriptsFolderLocator> weak = weak_from_this();
    document_->open([weak, record, completion = std::move(completion)](bool success) {
        auto self = weak.lock();
        if (!self || !self->document_) return;
        auto document = std::exchange(self->document_, nullptr);
        if (!success) return completion(Outcome::cannotOpen, cannotOpen(*document));
        // Only the text is needed: the document is closed before the script runs.
        document->close();
        completion(Outcome::found, foundScript(*document, *record));
    });
}

IntentScriptLocator::Outcome ScriptsFolderLocator::find(const std::string& fileName, FoundScript& found) {
    auto listing = std::make_shared<FetchLocalScriptDocumentsOperation>(folder());
    listing->start();
    auto record = recordNamed(listing, fileName);
    if (!record) {
        found.cannotOpenReason = unreadableReason(listing, fileName);
        return found.cannotOpenReason.empty() ? Outcome::notFound : Outcome::cannotOpen;
    }
    auto document = ScriptDocument::create(record->fileURL(), record, nullptr);
    try {
        document->openSynchronously();
    } catch (const ScriptDocumentError& error) {
        found.cannotOpenReason = error.what();
        return Outcome::cannotOpen;
    } catch (const std::exception&) {
        return Outcome::cannotOpen;
    }
    document->close();
    found = foundScript(*document, *record);
    return Outcome::found;
}

}  // namespace velmora
